// The default output device and its volume control, served by a PulseAudio server (or PipeWire's pulse service).
// One request looks up the default sink; the device and its volume control work from what that answer gave, so
// that a report asks the server once after connecting and a set twice.
#include "pulse_endpoint.h"

#include "channel_volumes.h"
#include "level_control.h"
#include "pulse_server.h"

namespace pulse_backend {
namespace {

// The volume control's steps, from the sink as the lookup gave it and as each set left it. The device and its
// volume control each hold the shared server connection until they go.
struct SinkControlSteps {
  using Owner = PulseServer;

  bool read_loudest(PulseServer&, double* loudest) const {
    *loudest = master_level(sink.volume);
    return true;
  }

  // Every channel is scaled alike, so that the balance between them stays as it was. A sink at 0 has no balance
  // left to keep: every channel then gets the level.
  bool write_level(PulseServer& server, float level) {
    ChannelVolumes volume = sink.volume;
    scale_to(&volume, volume_for_level(level));
    if (!server.set_sink_volume(sink.index, volume)) return false;
    sink.volume = volume;
    return true;
  }

  SinkState sink;
};

// The device's step, from the sink as the lookup gave it.
struct SinkDeviceSteps {
  using Owner = PulseServer;

  IAudioEndpointVolume* open_level_control(PulseServer* server) const {
    return new native_level::LevelControl<SinkControlSteps>(server, sink);
  }

  SinkState sink;
};

}  // namespace

PulseServer* start_run(const Deadline& run) { return new PulseServer(run); }

void end_run(PulseServer* server) { server->release(); }

SinkSearch open_default_sink(PulseServer* server, IMMDevice** endpoint) {
  *endpoint = nullptr;
  SinkState sink;
  switch (server->default_sink(&sink)) {
    case PulseServer::Lookup::kFound: break;
    case PulseServer::Lookup::kNoServer: return SinkSearch::kNoServer;
    case PulseServer::Lookup::kFailed: return SinkSearch::kServerFailed;
  }
  *endpoint = new native_level::LevelDevice<SinkDeviceSteps>(server, sink);
  return SinkSearch::kServed;
}

}  // namespace pulse_backend
