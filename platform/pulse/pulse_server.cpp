#include "pulse_server.h"

#include <unistd.h>

#include "client_config.h"
#include "server_address.h"
#include "server_lookup.h"

namespace pulse_backend {
namespace {

// The first wait between connection attempts to a busy server, and the longest; the waits double in between.
constexpr long long kFirstRetryMicroseconds = 2000;
constexpr long long kLongestRetryMicroseconds = 100000;

}  // namespace

PulseServer::PulseServer()
    : deadline_(kRunDeadlineMicroseconds),
      channel_(deadline_),
      session_(&channel_),
      jitter_((static_cast<uint32_t>(monotonic_microseconds()) ^ (static_cast<uint32_t>(getpid()) << 16)) | 1U) {}

void PulseServer::release() {
  if (--references_ == 0) delete this;
}

// A small generator of its own (xorshift), seeded apart in each process, so that the tool leaves the C library's
// random state alone.
uint32_t PulseServer::next_jitter() {
  jitter_ ^= jitter_ << 13;
  jitter_ ^= jitter_ >> 17;
  jitter_ ^= jitter_ << 5;
  return jitter_;
}

// A busy server fails each attempt at once: PulseAudio refuses new connections while its queue of them is full,
// and PipeWire's pulse service hangs up on a client past its limit of clients. The next attempt comes after a
// doubling pause, for as long as the deadline allows. Anything else ends the attempts at this address.
PulseServer::Attempt PulseServer::connect_to(const ServerAddress& address, const uint8_t* cookie) {
  long long pause = kFirstRetryMicroseconds;
  for (;;) {
    bool busy = false;
    switch (channel_.connect(address)) {
      case Connection::kConnected: {
        const Handshake handshake = session_.handshake(cookie, channel_.is_local());
        if (handshake == Handshake::kReady) return Attempt::kReady;
        busy = handshake == Handshake::kBusy;
        if (!busy) {
          // A server the tool is done with is hung up on at once, not at the end of the run.
          channel_.close();
          return handshake == Handshake::kRefused ? Attempt::kRefused : Attempt::kFailed;
        }
        break;
      }
      case Connection::kBusy: busy = true; break;
      case Connection::kNoServer: return Attempt::kNoServer;
      case Connection::kFailed: return Attempt::kFailed;
    }
    channel_.close();
    if (!busy || deadline_.microseconds_left() <= pause) return Attempt::kFailed;
    // Spread the retries of many clients that failed together.
    sleep_microseconds(pause / 2 + static_cast<long long>(next_jitter() % static_cast<uint32_t>(pause / 2 + 1)));
    if (pause < kLongestRetryMicroseconds) pause *= 2;
  }
}

// As the client library does, the first address with a server decides: a server that refuses the tool ends the
// search too.
PulseServer::Attempt PulseServer::connect() {
  const Environment environment = Environment::of_process();
  const ClientConfig config = read_client_config(environment);
  ServerList servers;
  find_servers(environment, config, &servers);
  uint8_t cookie[pulse_protocol::kCookieLength];
  load_cookie(environment, config, cookie);
  OwnedString machine;
  bool machine_known = false;
  for (size_t i = 0; i < servers.size(); ++i) {
    if (servers[i][0] == '{' && !machine_known) {
      machine = machine_id();
      machine_known = true;
    }
    ServerAddress address;
    if (!parse_server_address(servers[i], machine.get(), &address)) continue;
    const Attempt attempt = connect_to(address, cookie);
    if (attempt != Attempt::kNoServer) return attempt;
  }
  return Attempt::kNoServer;
}

PulseServer::Lookup PulseServer::default_sink(SinkState* sink) {
  switch (connect()) {
    case Attempt::kReady: return session_.default_sink(sink) ? Lookup::kFound : Lookup::kFailed;
    case Attempt::kNoServer:
    case Attempt::kRefused: return Lookup::kNoServer;
    case Attempt::kFailed: return Lookup::kFailed;
  }
  return Lookup::kFailed;
}

bool PulseServer::set_sink_volume(uint32_t index, const ChannelVolumes& volumes) {
  return session_.set_sink_volume(index, volumes);
}

}  // namespace pulse_backend
