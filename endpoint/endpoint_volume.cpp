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

// A reference is taken over only from a call that succeeded and handed one out: a call that claims success but
// hands out nothing fails its step, so that no later call goes through a null pointer.
Step EndpointVolume::open() {
  if (failed(apartment_.join())) return Step::kApartment;

  void* enumerator = nullptr;
  HRESULT status =
      CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, &enumerator);
  if (failed(status) || enumerator == nullptr) return Step::kEnumerator;
  enumerator_.attach(static_cast<IMMDeviceEnumerator*>(enumerator));

  IMMDevice* device = nullptr;
  status = enumerator_.get()->GetDefaultAudioEndpoint(eRender, eConsole, &device);
  if (failed(status) || device == nullptr) return Step::kEndpoint;
  device_.attach(device);

  void* volume = nullptr;
  status = device_.get()->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, &volume);
  if (failed(status) || volume == nullptr) return Step::kActivation;
  volume_.attach(static_cast<IAudioEndpointVolume*>(volume));
  return Step::kNone;
}

HRESULT EndpointVolume::read(float* level) const { return volume_.get()->GetMasterVolumeLevelScalar(level); }

// The event context is a pointer to the all-zero identifier, never a null pointer.
HRESULT EndpointVolume::set(float level) const {
  return volume_.get()->SetMasterVolumeLevelScalar(level, &GUID_NULL);
}

}  // namespace tonmar
