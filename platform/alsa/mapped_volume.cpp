#include "mapped_volume.h"

namespace alsa_backend {
namespace {

// Ranges this narrow are shown linear in dB, so that each step looks the same size.
constexpr long kWidestLinearDecibels = 2400;  // 24 dB

// Range arithmetic is done in double: a range may be as wide as a long holds, and its span would overflow a long.
double span_of(const VolumeRange& range) {
  return static_cast<double>(range.max) - static_cast<double>(range.min);
}

bool cubic(const VolumeRange& range) { return range.decibels && span_of(range) > kWidestLinearDecibels; }

// The linear factor of the range's lowest dB against its highest, which the cubic scale maps to 0.
double lowest_factor(const VolumeRange& range, const Maths& maths) {
  return range.min == kMuteDecibels ? 0.0 : maths.exp10(-span_of(range) / 6000.0);
}

// An offset rounded as alsamixer rounds it (lrint), added to `base` and kept within the range. Offsets beyond 2^52
// are whole already and beyond what lrint may take.
long within_range(const VolumeRange& range, double base, double offset, const Maths& maths) {
  constexpr double kWholeBeyond = 4503599627370496.0;  // 2^52
  const bool roundable = offset > -kWholeBeyond && offset < kWholeBeyond;
  const double value = base + (roundable ? static_cast<double>(maths.lrint(offset)) : offset);
  if (!(value > static_cast<double>(range.min))) return range.min;
  if (value >= static_cast<double>(range.max)) return range.max;
  return static_cast<long>(value);
}

}  // namespace

double level_of(const VolumeRange& range, long value, const Maths& maths) {
  if (range.max <= range.min) return 0.0;
  if (!cubic(range)) return (static_cast<double>(value) - static_cast<double>(range.min)) / span_of(range);
  const double lowest = lowest_factor(range, maths);
  const double factor = maths.exp10((static_cast<double>(value) - static_cast<double>(range.max)) / 6000.0);
  return (factor - lowest) / (1.0 - lowest);
}

double intended_level(float level, const Maths& maths) {
  constexpr double kAmixerSteps = 21474836.0;  // INT32_MAX / 100, in whole steps
  const double decimal = static_cast<double>(maths.lrint(static_cast<double>(level) * 1e7)) / 1e7;
  return static_cast<double>(maths.lrint(decimal * kAmixerSteps)) / kAmixerSteps;
}

// As alsamixer does, the offset from the range's top (cubic) or bottom (linear) is what is rounded, which decides
// where halves go. It is kept within the range: on a range whose lowest step mutes, level 0 has no dB of its own
// (minus infinity), and goes to that step.
long value_for(const VolumeRange& range, double level, const Maths& maths) {
  if (range.max <= range.min) return range.min;
  const double span = span_of(range);
  if (cubic(range)) {
    const double lowest = lowest_factor(range, maths);
    const double below_top = 6000.0 * maths.log10(level * (1.0 - lowest) + lowest);
    if (!(below_top >= -span)) return range.min;
    if (below_top > 0.0) return range.max;
    return within_range(range, static_cast<double>(range.max), below_top, maths);
  }
  const double above_bottom = level * span;
  if (!(above_bottom >= 0.0)) return range.min;
  if (above_bottom > span) return range.max;
  return within_range(range, static_cast<double>(range.min), above_bottom, maths);
}

}  // namespace alsa_backend
