// The master volume control of the default audio output: opened stage by stage, read and set. Whatever it holds is
// released, newest first, when the binding goes; there is no other way to close it.
#ifndef TONMAR_ENDPOINT_ENDPOINT_VOLUME_H
#define TONMAR_ENDPOINT_ENDPOINT_VOLUME_H

#include <objbase.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>

#include "com_owners.h"

namespace tonmar {

// The binding's steps, in the order a run takes them; each can fail.
enum class Step {
  kNone,         // no step failed
  kApartment,    // CoInitializeEx
  kEnumerator,   // CoCreateInstance of the device enumerator
  kEndpoint,     // GetDefaultAudioEndpoint for rendering, console role
  kActivation,   // Activate of the endpoint's volume control
  kRead,         // GetMasterVolumeLevelScalar
  kSet,          // SetMasterVolumeLevelScalar
};

class EndpointVolume {
 public:
  EndpointVolume() = default;
  EndpointVolume(const EndpointVolume&) = delete;
  EndpointVolume& operator=(const EndpointVolume&) = delete;

  // Joins the apartment and acquires the enumerator, the device and the volume control. Returns kNone, or the step
  // that failed; then only what came before that step is held, and the caller lets the binding go.
  Step open();

  // Only on an open binding.
  HRESULT read(float* level) const;
  HRESULT set(float level) const;

 private:
  // Destroyed in reverse order: the volume control, the device, the enumerator, and last the apartment.
  ComApartment apartment_;
  ComRef<IMMDeviceEnumerator> enumerator_;
  ComRef<IMMDevice> device_;
  ComRef<IAudioEndpointVolume> volume_;
};

}  // namespace tonmar

#endif
