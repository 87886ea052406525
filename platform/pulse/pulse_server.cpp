#include "pulse_server.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace pulse_backend {
namespace {

// The first wait between connection attempts, and the longest; the waits double in between.
constexpr long long kFirstRetryMicroseconds = 2000;
constexpr long long kLongestRetryMicroseconds = 100000;

long long now_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void sleep_microseconds(long long microseconds) {
  timespec pause{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The client library writes its own diagnostics to standard error (a foreign runtime folder, a malformed client
// configuration). The tool reports by exit status alone, so they go nowhere while the library works.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    if (saved_ < 0) return;  // what could not be put back is better left alone
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  const int saved_;
};

// True when connecting to the socket at path fails only because the server's queue of new connections is full,
// or would now succeed: then another attempt is worth it. A missing socket or a refusal is no server.
bool socket_accepts_later(const char* path) {
  sockaddr_un address{};
  if (path == nullptr || path[0] != '/' || strlen(path) >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path, strlen(path) + 1);
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  const bool queue_full = !connected && errno == EAGAIN;
  close(probe);
  return connected || queue_full;
}

// The socket path in a server address such as "unix:/run/user/1000/pulse/native" or "{machine}/tmp/native".
const char* socket_path(const char* server) {
  if (server == nullptr) return nullptr;
  if (server[0] == '{') {
    server = strchr(server, '}');
    if (server == nullptr) return nullptr;
    ++server;
  }
  if (strncmp(server, "unix:", 5) == 0) server += 5;
  return server;
}

// The user's own socket, the first the client library tries when no server is named.
bool user_socket_accepts_later() {
  const char* runtime = getenv("PULSE_RUNTIME_PATH");
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  char path[sizeof(sockaddr_un{}.sun_path)];
  int length = -1;
  if (runtime != nullptr) {
    length = snprintf(path, sizeof path, "%s/native", runtime);
  } else if (xdg != nullptr) {
    length = snprintf(path, sizeof path, "%s/pulse/native", xdg);
  }
  return length > 0 && static_cast<size_t>(length) < sizeof path && socket_accepts_later(path);
}

}  // namespace

// What a wait is for: done once the server answered, succeeded if the answer was the wanted one.
struct PulseServer::Wait {
  bool done = false;
  bool succeeded = false;
  SinkState* sink = nullptr;
};

PulseServer* PulseServer::create() {
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return nullptr;
  auto* server = new PulseServer(loop);
  const long long now = now_microseconds();
  server->deadline_ = now + kRunDeadlineMicroseconds;
  server->jitter_ = (static_cast<uint32_t>(now) ^ (static_cast<uint32_t>(getpid()) << 16)) | 1U;
  return server;
}

PulseServer::~PulseServer() {
  const QuietStandardError quiet;
  if (context_ != nullptr) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  pa_mainloop_free(loop_);
}

void PulseServer::release() {
  if (--references_ == 0) delete this;
}

long long PulseServer::time_left() const { return deadline_ - now_microseconds(); }

// A small generator of its own (xorshift), seeded apart in each process, so that the tool leaves the C library's
// random state alone.
uint32_t PulseServer::next_jitter() {
  jitter_ ^= jitter_ << 13;
  jitter_ ^= jitter_ >> 17;
  jitter_ ^= jitter_ << 5;
  return jitter_;
}

bool PulseServer::wait_for(Wait& wait) {
  while (!wait.done) {
    const long long left = time_left();
    if (left <= 0) return false;
    // The loop takes its timeout in milliseconds; round up, so that the last partial millisecond is waited too.
    if (pa_mainloop_prepare(loop_, static_cast<int>((left + 999) / 1000)) < 0) return false;
    if (pa_mainloop_poll(loop_) < 0) return false;
    if (pa_mainloop_dispatch(loop_) < 0) return false;
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
  }
  return wait.succeeded;
}

bool PulseServer::run_operation(pa_operation* operation, Wait& wait) {
  if (operation == nullptr) return false;
  const bool succeeded = wait_for(wait);
  if (!wait.done) pa_operation_cancel(operation);  // the server did not answer in time
  pa_operation_unref(operation);
  return succeeded;
}

// One attempt with a new context; a context that failed to connect cannot be used again.
bool PulseServer::connect_once() {
  if (context_ != nullptr) pa_context_unref(context_);
  context_ = pa_context_new(pa_mainloop_get_api(loop_), "tonmar");
  if (context_ == nullptr) return false;
  Wait wait;
  pa_context_set_state_callback(
      context_,
      [](pa_context* context, void* userdata) {
        Wait& wait = *static_cast<Wait*>(userdata);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) {
          wait.done = true;
          wait.succeeded = state == PA_CONTEXT_READY;
        }
      },
      &wait);
  // The user's server or none: starting one would leave a daemon behind that nobody asked for.
  const bool connected =
      pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 && wait_for(wait);
  pa_context_set_state_callback(context_, nullptr, nullptr);
  return connected;
}

// Whether a failed connection was to a server that is there but busy: PulseAudio refuses new connections while
// its queue of them is full, and PipeWire's pulse service hangs up on a client past its limit of clients.
bool PulseServer::server_was_busy() const {
  switch (pa_context_errno(context_)) {
    case PA_ERR_CONNECTIONREFUSED:
      return socket_accepts_later(socket_path(pa_context_get_server(context_))) || user_socket_accepts_later();
    case PA_ERR_CONNECTIONTERMINATED:
      return true;
    default:
      return false;
  }
}

// A busy server fails each attempt at once; the next comes after a doubling pause, for as long as the deadline
// allows.
bool PulseServer::connect() {
  long long pause = kFirstRetryMicroseconds;
  while (!connect_once()) {
    if (!server_was_busy() || time_left() <= pause) return false;
    // Spread the retries of many clients that failed together.
    sleep_microseconds(pause / 2 + static_cast<long long>(next_jitter() % static_cast<uint32_t>(pause / 2 + 1)));
    if (pause < kLongestRetryMicroseconds) pause *= 2;
  }
  return true;
}

bool PulseServer::default_sink(SinkState* sink) {
  const QuietStandardError quiet;
  if (!connect()) return false;
  Wait wait;
  wait.sink = sink;
  pa_operation* operation = pa_context_get_sink_info_by_name(
      context_, "@DEFAULT_SINK@",
      [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        Wait& wait = *static_cast<Wait*>(userdata);
        if (eol != 0) {
          wait.done = true;  // the list ended: with the sink before it, or with an error when there is none
          return;
        }
        if (info == nullptr || pa_cvolume_valid(&info->volume) == 0) return;
        wait.sink->index = info->index;
        wait.sink->volume = info->volume;
        wait.succeeded = true;
      },
      &wait);
  return run_operation(operation, wait);
}

bool PulseServer::set_sink_volume(uint32_t index, const pa_cvolume& volume) {
  const QuietStandardError quiet;
  Wait wait;
  pa_operation* operation = pa_context_set_sink_volume_by_index(
      context_, index, &volume,
      [](pa_context*, int success, void* userdata) {
        Wait& wait = *static_cast<Wait*>(userdata);
        wait.done = true;
        wait.succeeded = success != 0;
      },
      &wait);
  return run_operation(operation, wait);
}

}  // namespace pulse_backend
