/*
 * Reads a clock that changes to the system's time of day do not set back, and turns microseconds
 * into the forms the waits need.
 */
#include "deadline.h"

#include <errno.h>
#include <time.h>

namespace pulse_backend {

long long monotonic_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

timespec timespec_of(long long microseconds) {
  if (microseconds < 0) microseconds = 0;
  return timespec{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
}

void sleep_microseconds(long long microseconds) {
  timespec pause = timespec_of(microseconds);
  // nanosleep stores the unslept remainder in pause, so a signal does not lengthen the total.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace pulse_backend
