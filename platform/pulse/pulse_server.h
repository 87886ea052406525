// One client connection to a PulseAudio server (or PipeWire's pulse service), shared by the objects that need it
// and freed with the last of them. Every wait on the server is bounded, so that a hung server cannot hang the tool.
#ifndef TONMAR_PLATFORM_PULSE_SERVER_H
#define TONMAR_PLATFORM_PULSE_SERVER_H

#include <pulse/pulseaudio.h>

namespace pulse_backend {

constexpr int kMaxSinkName = 256;

class PulseServer {
 public:
  // The client library is set up, but nothing connects yet; null when the library cannot be set up.
  static PulseServer* create();

  void add_ref() { ++references_; }
  void release();

  // Connects on first use, without starting a server. False when none is reachable in time.
  bool connect();

  // The server's default sink. False when there is none, or the server does not answer in time.
  bool default_sink(char (&name)[kMaxSinkName]);

  // False when the sink is gone or the server does not answer in time.
  bool sink_exists(const char* name);

  // The sink's volume, channel by channel. False when the sink is gone or the server does not answer in time.
  bool sink_volume(const char* name, pa_cvolume* volume);

  // True once the server confirmed the new volume.
  bool set_sink_volume(const char* name, const pa_cvolume& volume);

 private:
  PulseServer(pa_mainloop* loop, pa_context* context) : loop_(loop), context_(context) {}
  ~PulseServer();

  struct Wait;
  bool wait_for(Wait& wait);
  bool run_operation(pa_operation* operation, Wait& wait);

  pa_mainloop* loop_;
  pa_context* context_;
  bool connect_started_ = false;
  int references_ = 1;
};

}  // namespace pulse_backend

#endif
