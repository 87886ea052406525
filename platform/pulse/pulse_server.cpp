#include "pulse_server.h"

#include <unistd.h>

#include "client_config.h"
#include "server_lookup.h"

namespace pulse_backend {
namespace {

// The first wait between connection attempts to a busy server, and the longest; the waits double in between.
constexpr long long kFirstRetryMicroseconds = 2000;
constexpr long long kLongestRetryMicroseconds = 100000;

}  // namespace

PulseServer::PulseServer(const Deadline& run)
    : deadline_(run),
      channel_(deadline_),
      session_(&channel_),
      jitter_((static_cast<uint32_t>(monotonic_microseconds()) ^ (static_cast<uint32_t>(getpid()) << 16)) | 1U) {}

// A small generator of its own (xorshift), seeded apart in each process, so that the tool leaves the C library's
// random state alone.
uint32_t PulseServer::next_jitter() {
  jitter_ ^= jitter_ << 13;
  jitter_ ^= jitter_ >> 17;
  jitter_ ^= jitter_ << 5;
  return jitter_;
}

// A busy server fails each attempt at once: PulseAudio refuses new connections while its queue of them is full, and
// both PulseAudio (past 64 clients) and PipeWire's pulse service (past its limit of clients) take a connection and
// hang up on it before they answer. Each is tried again after a doubling pause. A full queue is retried for as long
// as the address's share of the deadline allows, which leaves the rest to the addresses after it. A server that took
// the connection, though, is the one the client library would have stayed with (it ends with "Connection
// terminated"): after a hang-up the same address is tried for as long as the run's deadline allows, and never the
// next one. A server that answers decides: it is ready, or it refused or failed the tool, and the tool hangs up on
// it at once.
PulseServer::Attempt PulseServer::connect_to(const ServerAddress& address, const uint8_t* cookie,
                                             const Deadline& share) {
  const Deadline* window = &share;
  bool hung_up = false;
  long long pause = kFirstRetryMicroseconds;
  for (;;) {
    const Connection connection = channel_.connect(address, *window);
    if (connection == Connection::kConnected) {
      const Handshake handshake = session_.handshake(cookie, channel_.is_local());
      if (handshake == Handshake::kReady) return Attempt::kReady;
      if (handshake != Handshake::kBusy) {
        channel_.close();
        return Attempt::kAnswered;
      }
      hung_up = true;
      window = &deadline_;
    } else if (connection != Connection::kBusy) {
      if (hung_up) return Attempt::kAnswered;
      return connection == Connection::kNothingThere ? Attempt::kNothingThere : Attempt::kUnreachable;
    }
    channel_.close();
    if (window->microseconds_left() <= pause) return hung_up ? Attempt::kAnswered : Attempt::kUnreachable;
    // Spread the retries of many clients that failed together.
    sleep_microseconds(pause / 2 + static_cast<long long>(next_jitter() % static_cast<uint32_t>(pause / 2 + 1)));
    if (pause < kLongestRetryMicroseconds) pause *= 2;
  }
}

// As the client library does, each address is tried in turn until one takes the connection, and the first server
// that does decides: one that refuses the tool, or keeps hanging up on it, ends the search too. Each address has its
// share of the time left (ServerSearch::next).
//
// Another backend may serve only where no sound server is there at all: none is named (by PULSE_SERVER, even an
// empty one, or the configuration), the configuration could be read, and every place the tool looked held
// nothing. A named server that is down, or one that could not be reached, is the user's server all the same.
PulseServer::Lookup PulseServer::connect() {
  const Environment environment = Environment::of_process();
  const UserFolders folders = UserFolders::of(environment);
  const ClientConfig config = read_client_config(environment, folders);
  ServerSearch search(environment, config, folders);
  bool server_there = search.server_there();
  uint8_t cookie[pulse_protocol::kCookieLength];
  search.load_cookie(cookie);
  ServerAddress address;
  Deadline share(0);
  while (search.next(deadline_, &address, &share)) {
    switch (connect_to(address, cookie, share)) {
      case Attempt::kReady: return Lookup::kFound;
      case Attempt::kAnswered: return Lookup::kFailed;
      case Attempt::kUnreachable: server_there = true; break;
      case Attempt::kNothingThere: break;
    }
  }
  return server_there ? Lookup::kFailed : Lookup::kNoServer;
}

PulseServer::Lookup PulseServer::default_sink(SinkState* sink) {
  const Lookup found = connect();
  if (found != Lookup::kFound) return found;
  return session_.default_sink(sink) ? Lookup::kFound : Lookup::kFailed;
}

bool PulseServer::set_sink_volume(uint32_t index, const ChannelVolumes& volumes) {
  return session_.set_sink_volume(index, volumes);
}

}  // namespace pulse_backend
