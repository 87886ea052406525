// The default output device where no sound server answered: ALSA's default control device, and its volume control
// the first simple mixer element with a playback volume, in the order Master, PCM, Speaker, Headphone, then
// whichever comes first in the mixer. Levels are on alsamixer's scale (mapped_volume.h).
#ifndef TONMAR_PLATFORM_ALSA_ENDPOINT_H
#define TONMAR_PLATFORM_ALSA_ENDPOINT_H

#include <mmdeviceapi.h>
#include <time.h>

#include "alsa_library.h"

namespace alsa_backend {

// Opens ALSA's default control device as the output device, loading `alsa` first where it is not loaded yet:
// E_NOTFOUND when there is none, it is the pulse plugin, or libasound is not installed. Every call into ALSA from
// here to the device's end is bound by the run's deadline, `deadline` on CLOCK_MONOTONIC (alsa_deadline.h), which
// the caller sees has not passed yet. Its Activate fails with E_NOTFOUND when the device has no playback volume; reading fails
// when the device's values cannot be read, and a set fails when the device refuses it or the level is outside 0 to 1.
HRESULT open_default_device(AlsaLibrary* alsa, const timespec& deadline, IMMDevice** device);

}  // namespace alsa_backend

#endif
