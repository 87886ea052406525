// The tool's connection to a PulseAudio server (or PipeWire's pulse service), shared by the objects that need it
// and closed with the last of them. All the waits of one run share one deadline, so that a hung or slow server
// cannot hold the tool longer than that.
#ifndef TONMAR_PLATFORM_PULSE_SERVER_H
#define TONMAR_PLATFORM_PULSE_SERVER_H

#include <com_stand_in/reference_counted.h>
#include <stdint.h>

#include "commands.h"
#include "deadline.h"
#include "session.h"
#include "socket_channel.h"

namespace pulse_backend {

class PulseServer final : public com_stand_in::ReferenceCounted<PulseServer> {
 public:
  // Nothing connects yet; every wait from here on ends by the run's deadline.
  explicit PulseServer(const Deadline& run);

  enum class Lookup {
    kFound,
    kNoServer,  // no sound server at all: none named, and nothing at any place the tool looked
    kFailed     // the user's server: named but down or out of reach, refusing the tool, misbehaving, without a
                // default sink, or not done within the deadline; or a configuration that could not be read
  };

  // Finds the server as its client library would and tries each address in turn, again while one is busy; then
  // authenticates, names the client and looks up the default sink.
  Lookup default_sink(SinkState* sink);

  // True once the server confirmed the new volume of the sink.
  bool set_sink_volume(uint32_t index, const ChannelVolumes& volumes);

 private:
  friend class ReferenceCounted<PulseServer>;
  ~PulseServer() = default;

  enum class Attempt {
    kReady,
    kAnswered,      // a server took the connection, and refused or failed the tool, or kept hanging up on it
    kUnreachable,   // something is there, but could not be reached in the attempt's time
    kNothingThere
  };
  Lookup connect();
  Attempt connect_to(const ServerAddress& address, const uint8_t* cookie, const Deadline& share);
  uint32_t next_jitter();

  // The run's one deadline, the instant the enumerator fixed, kept by value: the connection may outlive the enumerator.
  const Deadline deadline_;
  SocketChannel channel_;
  Session session_;
  uint32_t jitter_;
};

}  // namespace pulse_backend

#endif
