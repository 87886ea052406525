// The tool's connection to a PulseAudio server (or PipeWire's pulse service), shared by the objects that need it
// and closed with the last of them. All the waits of one run share one deadline, so that a hung or slow server
// cannot hold the tool longer than that.
#ifndef TONMAR_PLATFORM_PULSE_SERVER_H
#define TONMAR_PLATFORM_PULSE_SERVER_H

#include <stdint.h>

#include "commands.h"
#include "deadline.h"
#include "session.h"
#include "socket_channel.h"

namespace pulse_backend {

class PulseServer {
 public:
  // The run's deadline starts; nothing connects yet.
  PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  void add_ref() { ++references_; }
  void release();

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

  Deadline deadline_;
  SocketChannel channel_;
  Session session_;
  uint32_t jitter_;
  int references_ = 1;
};

}  // namespace pulse_backend

#endif
