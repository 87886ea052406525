#include "pulse_server.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

namespace pulse_backend {
namespace {

// Long enough for a loaded desktop, short enough that a script notices a hung server quickly.
constexpr long long kWaitLimitMicroseconds = 5LL * 1000 * 1000;

long long now_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

// What a wait is for: done once the server answered, succeeded if the answer was the wanted one.
struct PulseServer::Wait {
  bool done = false;
  bool succeeded = false;
  char* sink_name = nullptr;
  pa_cvolume* volume = nullptr;
};

PulseServer* PulseServer::create() {
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return nullptr;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "tonmar");
  if (context == nullptr) {
    pa_mainloop_free(loop);
    return nullptr;
  }
  return new PulseServer(loop, context);
}

PulseServer::~PulseServer() {
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  pa_mainloop_free(loop_);
}

void PulseServer::release() {
  if (--references_ == 0) delete this;
}

bool PulseServer::wait_for(Wait& wait) {
  const long long deadline = now_microseconds() + kWaitLimitMicroseconds;
  while (!wait.done) {
    const long long left = deadline - now_microseconds();
    if (left <= 0) return false;
    if (pa_mainloop_prepare(loop_, static_cast<int>(left)) < 0) return false;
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

bool PulseServer::connect() {
  if (connect_started_) return pa_context_get_state(context_) == PA_CONTEXT_READY;
  connect_started_ = true;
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

bool PulseServer::default_sink(char (&name)[kMaxSinkName]) {
  Wait wait;
  wait.sink_name = name;
  pa_operation* operation = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* userdata) {
        Wait& wait = *static_cast<Wait*>(userdata);
        wait.done = true;
        const char* sink = info == nullptr ? nullptr : info->default_sink_name;
        if (sink == nullptr || sink[0] == '\0' || strlen(sink) >= kMaxSinkName) return;
        snprintf(wait.sink_name, kMaxSinkName, "%s", sink);
        wait.succeeded = true;
      },
      &wait);
  // A default sink name can outlive its sink; the endpoint exists only if the sink does.
  return run_operation(operation, wait) && sink_exists(name);
}

bool PulseServer::sink_exists(const char* name) {
  pa_cvolume volume;
  return sink_volume(name, &volume);
}

bool PulseServer::sink_volume(const char* name, pa_cvolume* volume) {
  Wait wait;
  wait.volume = volume;
  pa_operation* operation = pa_context_get_sink_info_by_name(
      context_, name,
      [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        Wait& wait = *static_cast<Wait*>(userdata);
        if (eol != 0) {
          wait.done = true;  // the list ended: with the sink before it, or with an error when there is none
          return;
        }
        if (info == nullptr) return;
        *wait.volume = info->volume;
        wait.succeeded = pa_cvolume_valid(&info->volume) != 0;
      },
      &wait);
  return run_operation(operation, wait);
}

bool PulseServer::set_sink_volume(const char* name, const pa_cvolume& volume) {
  Wait wait;
  pa_operation* operation = pa_context_set_sink_volume_by_name(
      context_, name, &volume,
      [](pa_context*, int success, void* userdata) {
        Wait& wait = *static_cast<Wait*>(userdata);
        wait.done = true;
        wait.succeeded = success != 0;
      },
      &wait);
  return run_operation(operation, wait);
}

}  // namespace pulse_backend
