#include "endpoint_volume.h"

namespace tonmar {
namespace {

// The published identifiers, defined here so that the binding needs no GUID library on any platform.
constexpr CLSID CLSID_MMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr IID IID_IMMDeviceEnumerator = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr IID IID_IAudioEndpointVolume = {
    0x5CDF2C82, 0x841E, 0x4546, {0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A}};
constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace

ExitStatus EndpointVolume::open() {
  // S_FALSE (already initialised on this thread) is a success and is balanced like S_OK.
  if (failed(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return kEnumeratorFailed;
  com_initialized_ = true;
  const ExitStatus status = acquire();
  if (status != kCompleted) close();
  return status;
}

// A reference is taken over only from a call that succeeded and handed one out.
ExitStatus EndpointVolume::acquire() {
  void* enumerator = nullptr;
  HRESULT status =
      CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, &enumerator);
  if (failed(status) || enumerator == nullptr) return kEnumeratorFailed;
  enumerator_.attach(static_cast<IMMDeviceEnumerator*>(enumerator));

  IMMDevice* device = nullptr;
  status = enumerator_.get()->GetDefaultAudioEndpoint(eRender, eConsole, &device);
  if (failed(status) || device == nullptr) return kEndpointFailed;
  device_.attach(device);

  void* volume = nullptr;
  status = device_.get()->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, &volume);
  if (failed(status) || volume == nullptr) return kActivationFailed;
  volume_.attach(static_cast<IAudioEndpointVolume*>(volume));
  return kCompleted;
}

bool EndpointVolume::read(float* level) {
  if (volume_.get() == nullptr) return false;
  return !failed(volume_.get()->GetMasterVolumeLevelScalar(level));
}

HRESULT EndpointVolume::set(float level) {
  if (volume_.get() == nullptr) return E_UNEXPECTED;
  return volume_.get()->SetMasterVolumeLevelScalar(level, &GUID_NULL);
}

void EndpointVolume::close() {
  volume_.reset();
  device_.reset();
  enumerator_.reset();
  if (com_initialized_) {
    com_initialized_ = false;
    CoUninitialize();
  }
}

}  // namespace tonmar
