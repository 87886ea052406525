// One client connection to a PulseAudio server (or PipeWire's pulse service), shared by the objects that need it
// and freed with the last of them. All the waits of one run share one deadline, so that a hung or slow server
// cannot hold the tool longer than that.
#ifndef TONMAR_PLATFORM_PULSE_SERVER_H
#define TONMAR_PLATFORM_PULSE_SERVER_H

#include <pulse/pulseaudio.h>
#include <stdint.h>

namespace pulse_backend {

// How long one run may wait on the server, all its waits together.
constexpr long long kRunDeadlineMicroseconds = 5LL * 1000 * 1000;

// What the one lookup of the default sink gave: enough to read and set its volume without asking again.
struct SinkState {
  uint32_t index = PA_INVALID_INDEX;
  pa_cvolume volume{};
};

class PulseServer {
 public:
  // The client library is set up and the run's deadline starts; nothing connects yet. Null when the library
  // cannot be set up.
  static PulseServer* create();

  void add_ref() { ++references_; }
  void release();

  // Connects without starting a server, retrying while the server's queue of new connections is full, then looks
  // up the default sink by the server's own name for it. False when there is no server or no default sink, or
  // the server does not answer within the deadline.
  bool default_sink(SinkState* sink);

  // True once the server confirmed the new volume of the sink.
  bool set_sink_volume(uint32_t index, const pa_cvolume& volume);

 private:
  explicit PulseServer(pa_mainloop* loop) : loop_(loop) {}
  ~PulseServer();

  struct Wait;
  bool connect();
  bool connect_once();
  bool server_was_busy() const;
  bool wait_for(Wait& wait);
  bool run_operation(pa_operation* operation, Wait& wait);
  long long time_left() const;
  uint32_t next_jitter();

  pa_mainloop* loop_;
  pa_context* context_ = nullptr;
  long long deadline_ = 0;
  uint32_t jitter_ = 1;
  int references_ = 1;
};

}  // namespace pulse_backend

#endif
