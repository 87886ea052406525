// What ALSA's default control device is, as its configuration defines it.
#ifndef TONMAR_PLATFORM_ALSA_DEFAULT_CONTROL_H
#define TONMAR_PLATFORM_ALSA_DEFAULT_CONTROL_H

#include "alsa_library.h"

namespace alsa_backend {

// Readies ALSA's global configuration for the default control device and tells whether that device may be used.
// The tool turns to ALSA only where it found no sound server, so nothing of the server's client library is wanted:
// alsa-plugins' hook, which loads the library to ask whether a server runs (and which makes runtime folders and
// reads the user's client configuration, however that blocks), is disarmed wherever the configuration holds it,
// and the rest of the configuration, the user's hooks among it, is read as it is. The device is not usable when it
// is alsa-plugins' pulse plugin (by its type's open function or library, whatever its file or type is called),
// which would ask that library for the servers the tool found none at, or when the hooks could not be disarmed.
// Any other device, PipeWire's plugin among them, is usable.
bool default_control_is_usable(const AlsaLibrary& alsa);

}  // namespace alsa_backend

#endif
