// The master volume control of the default audio output: opened stage by stage, read, set and closed.
#ifndef TONMAR_ENDPOINT_ENDPOINT_VOLUME_H
#define TONMAR_ENDPOINT_ENDPOINT_VOLUME_H

#include <objbase.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>

#include "com_ref.h"
#include "exit_status.h"

namespace tonmar {

class EndpointVolume {
 public:
  EndpointVolume() = default;
  EndpointVolume(const EndpointVolume&) = delete;
  EndpointVolume& operator=(const EndpointVolume&) = delete;
  ~EndpointVolume() { close(); }

  // kCompleted, or the exit status of the stage that failed; after a failure nothing is held and COM is left.
  ExitStatus open();

  // False when the platform could not read the level.
  bool read(float* level);

  // The platform's status for the set.
  HRESULT set(float level);

  // Releases the volume control, the device and the enumerator, newest first, then leaves COM. Safe to repeat.
  void close();

 private:
  ExitStatus acquire();

  bool com_initialized_ = false;
  ComRef<IMMDeviceEnumerator> enumerator_;
  ComRef<IMMDevice> device_;
  ComRef<IAudioEndpointVolume> volume_;
};

inline bool failed(HRESULT status) { return status < 0; }

}  // namespace tonmar

#endif
