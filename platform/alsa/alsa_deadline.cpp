#include "alsa_deadline.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform_exit_statuses.h"

namespace alsa_backend {
namespace {

enum State : int {
  kDisarmed,
  kBeforeWrite,  // the deadline ends the run as one without a device
  kWriteBegun,   // the deadline ends the run as a failed set
  kEnded         // the watchdog is ending the run as one without a device: no write may begin
};

// The one thing the watchdog shares with the rest of the process. Its changes are exchanges, so that the watchdog's
// choice of status and the start of a write cannot cross.
std::atomic<int> g_state{kDisarmed};
// Written before the watchdog starts, and only read after.
timespec g_at;
bool g_started = false;

// Sleeps to the deadline and ends the process there unless disarmed by then. It calls nothing but the clock and
// _exit: the rest of the process may be stopped anywhere, inside malloc or holding any lock, so nothing that takes a
// lock or flushes a stream may run here.
void* watch(void*) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &g_at, nullptr) == EINTR) {
  }
  int state = kBeforeWrite;
  if (g_state.compare_exchange_strong(state, kEnded)) _exit(platform_exit::kNoDevice);
  if (state == kWriteBegun) _exit(platform_exit::kSetFailed);
  return nullptr;
}

// The watchdog makes two calls, so its stack is small, but never below the least a thread may have here (128 KiB on
// arm64, whose pages may be 64 KiB).
size_t watchdog_stack_size() {
  constexpr long kSmallStack = 64L * 1024;
  const long least = sysconf(_SC_THREAD_STACK_MIN);
  return static_cast<size_t>(least > kSmallStack ? least : kSmallStack);
}

// The watchdog is born with every signal blocked (a new thread takes its creator's mask), so that no signal is ever
// delivered to it and no handler a plugin installs runs on it.
bool start_watchdog() {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  if (pthread_sigmask(SIG_SETMASK, &all, &before) != 0) return false;
  pthread_attr_t attributes;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_t thread;
    started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
              pthread_attr_setstacksize(&attributes, watchdog_stack_size()) == 0 &&
              pthread_create(&thread, &attributes, watch, nullptr) == 0;
    pthread_attr_destroy(&attributes);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace

bool arm_deadline(const timespec& at) {
  if (g_started) return false;
  g_at = at;
  g_state.store(kBeforeWrite);
  g_started = start_watchdog();
  if (!g_started) g_state.store(kDisarmed);
  return g_started;
}

void deadline_ends_as_failed_set() {
  int state = kBeforeWrite;
  if (g_state.compare_exchange_strong(state, kWriteBegun) || state != kEnded) return;
  for (;;) pause();
}

void disarm_deadline() { g_state.store(kDisarmed); }

}  // namespace alsa_backend
