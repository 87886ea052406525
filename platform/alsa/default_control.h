// What ALSA's default control device is, as its configuration defines it.
#ifndef TONMAR_PLATFORM_ALSA_DEFAULT_CONTROL_H
#define TONMAR_PLATFORM_ALSA_DEFAULT_CONTROL_H

#include "alsa_library.h"

namespace alsa_backend {

// True when the default control device is alsa-plugins' pulse plugin (type "pulse", or a type whose library is
// that plugin's): it would only ask the sound server's client library for the servers the tool found none at, and
// could start one. Any other device, PipeWire's plugin among them, is usable.
bool default_control_is_pulse_plugin(const AlsaLibrary& alsa);

}  // namespace alsa_backend

#endif
