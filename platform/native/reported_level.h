// The level the native tool reports, whichever backend serves: rounded to four decimals. A server's or a mixer's
// steps are finer than the whole percents users set with pactl, amixer or alsamixer, so a level set that way (or
// to four decimals) reads back as exactly that level, as Windows reads back 0.35 when 0.35 was set.
#ifndef TONMAR_PLATFORM_NATIVE_REPORTED_LEVEL_H
#define TONMAR_PLATFORM_NATIVE_REPORTED_LEVEL_H

#include <stdint.h>

namespace native_backend {

// Halves away from zero. The fraction is computed exactly for every magnitude below 2^52, so no sum with one half
// can round wrongly.
inline float reported_level(double level) {
  const double magnitude = (level < 0.0 ? -level : level) * 10000.0;
  const auto whole = static_cast<uint64_t>(magnitude);
  const uint64_t rounded = magnitude - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
  const double result = static_cast<double>(rounded) / 10000.0;
  return static_cast<float>(level < 0.0 ? -result : result);
}

}  // namespace native_backend

#endif
