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

enum class SinkSearch {
  kServed,       // *endpoint is the server's default sink
  kNoServer,     // no sound server is there at all (none named, nothing where the tool looked): another backend may
                 // serve
  kServerFailed  // the user's server is there, but down, out of reach, refusing or failing the tool: no other backend
                 // may serve in its place
};

// The server's default sink as a device, where the search serves.
SinkSearch open_default_sink(PulseServer* server, IMMDevice** endpoint);

}  // namespace pulse_backend

#endif
