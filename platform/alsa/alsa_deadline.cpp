#include "alsa_deadline.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace alsa_backend {
namespace {

// The tool's exit statuses for a device that could not be had and for a set that failed.
constexpr int kEndpointFailed = 2;
constexpr int kSetFailed = 5;

// Read by the signal handler; the tool runs one thread.
volatile sig_atomic_t g_status_at_deadline = kEndpointFailed;
timer_t g_timer;
bool g_armed = false;

// Only _exit: the handler may cut into any call of alsa-lib or a plugin, malloc's among them, so nothing that takes a
// lock or flushes a stream may run here.
extern "C" void end_run_at_deadline(int) { _exit(g_status_at_deadline); }

// A parent may hand the run SIGALRM ignored or blocked, which a new process keeps: the handler is installed and the
// signal unblocked, or the timer would go off unheard. One left pending from before is dropped first (ignoring a
// signal discards it), so that only the timer's ends the run.
bool take_over_alarm_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGALRM, &ignore, nullptr) != 0) return false;
  struct sigaction action {};
  action.sa_handler = end_run_at_deadline;
  sigfillset(&action.sa_mask);
  if (sigaction(SIGALRM, &action, nullptr) != 0) return false;
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  return sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr) == 0;
}

}  // namespace

bool arm_deadline(long long microseconds_left) {
  if (g_armed || microseconds_left <= 0 || !take_over_alarm_signal()) return false;
  g_status_at_deadline = kEndpointFailed;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  if (timer_create(CLOCK_MONOTONIC, &event, &g_timer) != 0) return false;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(microseconds_left / 1000000);
  when.it_value.tv_nsec = static_cast<long>(microseconds_left % 1000000) * 1000;
  if (timer_settime(g_timer, 0, &when, nullptr) != 0) {
    timer_delete(g_timer);
    return false;
  }
  g_armed = true;
  return true;
}

void deadline_ends_as_failed_set() { g_status_at_deadline = kSetFailed; }

void disarm_deadline() {
  if (!g_armed) return;
  timer_delete(g_timer);
  g_armed = false;
}

}  // namespace alsa_backend
