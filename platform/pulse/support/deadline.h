// The one deadline of a run: every wait on the server, all together, ends by it.
#ifndef TONMAR_PLATFORM_PULSE_DEADLINE_H
#define TONMAR_PLATFORM_PULSE_DEADLINE_H

#include <time.h>

namespace pulse_backend {

// How long one run may wait on the server, all its waits together.
constexpr long long kRunDeadlineMicroseconds = 5LL * 1000 * 1000;

long long monotonic_microseconds();

// A span of microseconds as a timespec; none left is zero.
timespec timespec_of(long long microseconds);

void sleep_microseconds(long long microseconds);

class Deadline {
 public:
  explicit Deadline(long long microseconds_from_now) : at_(monotonic_microseconds() + microseconds_from_now) {}

  long long microseconds_left() const { return at_ - monotonic_microseconds(); }
  bool passed() const { return microseconds_left() <= 0; }
  // The instant itself, on CLOCK_MONOTONIC, for a wait that ends there (clock_nanosleep's TIMER_ABSTIME).
  timespec monotonic_time() const { return timespec_of(at_); }
  // A deadline for one of `parts` steps still to come: an equal part of the time left.
  Deadline part_of(long long parts) const { return Deadline(microseconds_left() / (parts > 0 ? parts : 1)); }

 private:
  long long at_;
};

}  // namespace pulse_backend

#endif
