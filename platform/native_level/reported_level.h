// How the native backends round: the one rounding to the nearest whole number, and the level the native tool
// reports, whichever backend serves, rounded with it to four decimals. A server's or a mixer's steps are finer than
// the whole percents users set with pactl, amixer or alsamixer, so a level set that way (or to four decimals) reads
// back as exactly that level, as Windows reads back 0.35 when 0.35 was set.
#ifndef TONMAR_PLATFORM_NATIVE_LEVEL_REPORTED_LEVEL_H
#define TONMAR_PLATFORM_NATIVE_LEVEL_REPORTED_LEVEL_H

#include <stdint.h>

namespace native_level {

// Rounds a value that is not negative to the nearest whole number, halves away from zero. The fraction is computed
// exactly for every value below 2^52, so no sum of the value and one half can round up wrongly.
inline uint64_t round_half_up(double value) {
  const auto whole = static_cast<uint64_t>(value);
  return value - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// Halves away from zero, on either side of it.
inline float reported_level(double level) {
  const double magnitude = (level < 0.0 ? -level : level) * 10000.0;
  const double result = static_cast<double>(round_half_up(magnitude)) / 10000.0;
  return static_cast<float>(level < 0.0 ? -result : result);
}

}  // namespace native_level

#endif
