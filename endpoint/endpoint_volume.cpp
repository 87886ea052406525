#include "endpoint_volume.h"

#include <audio_identifiers.h>

namespace tonmar {

using audio_ids::kCLSID_MMDeviceEnumerator;
using audio_ids::kGUID_NULL;
using audio_ids::kIID_IAudioEndpointVolume;
using audio_ids::kIID_IMMDeviceEnumerator;

// A reference is taken over only from a call that succeeded and handed one out: a call that claims success but
// hands out nothing fails its step, so that no later call goes through a null pointer.
Step EndpointVolume::open() {
  if (failed(apartment_.join())) return Step::kApartment;

  void* enumerator = nullptr;
  HRESULT status =
      CoCreateInstance(kCLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, kIID_IMMDeviceEnumerator, &enumerator);
  if (failed(status) || enumerator == nullptr) return Step::kEnumerator;
  enumerator_.attach(static_cast<IMMDeviceEnumerator*>(enumerator));

  IMMDevice* device = nullptr;
  status = enumerator_.get()->GetDefaultAudioEndpoint(eRender, eConsole, &device);
  if (failed(status) || device == nullptr) return Step::kEndpoint;
  device_.attach(device);

  void* volume = nullptr;
  status = device_.get()->Activate(kIID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, &volume);
  if (failed(status) || volume == nullptr) return Step::kActivation;
  volume_.attach(static_cast<IAudioEndpointVolume*>(volume));
  return Step::kNone;
}

HRESULT EndpointVolume::read(float* level) const { return volume_.get()->GetMasterVolumeLevelScalar(level); }

// The event context is a pointer to the all-zero identifier, never a null pointer.
HRESULT EndpointVolume::set(float level) const {
  return volume_.get()->SetMasterVolumeLevelScalar(level, &kGUID_NULL);
}

}  // namespace tonmar
