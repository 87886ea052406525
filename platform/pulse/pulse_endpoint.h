// The sound server as the source of the default output device.
#ifndef TONMAR_PLATFORM_PULSE_ENDPOINT_H
#define TONMAR_PLATFORM_PULSE_ENDPOINT_H

#include <mmdeviceapi.h>

#include "deadline.h"

namespace pulse_backend {

class PulseServer;

// The run's connection to come, kept to the run's deadline. end_run lets go of the caller's hold on it.
PulseServer* start_run(const Deadline& run);
void end_run(PulseServer* server);

// The server's default sink as a device. On failure (E_NOTFOUND), *no_server tells whether no server answered
// at all, or refused the tool, so that another backend may serve.
HRESULT open_default_sink(PulseServer* server, IMMDevice** endpoint, bool* no_server);

}  // namespace pulse_backend

#endif
