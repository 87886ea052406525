#include "mapped_volume.h"

namespace alsa_backend {
namespace {

// Ranges this narrow are shown linear in dB, so that each step looks the same size.
constexpr long kWidestLinearDecibels = 2400;  // 24 dB

bool cubic(const VolumeRange& range) { return range.decibels && range.max - range.min > kWidestLinearDecibels; }

// The linear factor of the range's lowest dB against its highest, which the cubic scale maps to 0.
double lowest_factor(const VolumeRange& range, const Maths& maths) {
  return range.min == kMuteDecibels ? 0.0 : maths.exp10(static_cast<double>(range.min - range.max) / 6000.0);
}

}  // namespace

double level_of(const VolumeRange& range, long value, const Maths& maths) {
  if (range.max <= range.min) return 0.0;
  if (!cubic(range)) return static_cast<double>(value - range.min) / static_cast<double>(range.max - range.min);
  const double lowest = lowest_factor(range, maths);
  const double factor = maths.exp10(static_cast<double>(value - range.max) / 6000.0);
  return (factor - lowest) / (1.0 - lowest);
}

// As alsamixer does, the offset from the range's top (cubic) or bottom (linear) is what is rounded, which decides
// where halves go. It is kept within the range first: on a range whose lowest step mutes, level 0 has no dB of its
// own (minus infinity), and goes to that step.
long value_for(const VolumeRange& range, double level, const Maths& maths) {
  const double span = static_cast<double>(range.max - range.min);
  if (cubic(range)) {
    const double lowest = lowest_factor(range, maths);
    const double below_top = 6000.0 * maths.log10(level * (1.0 - lowest) + lowest);
    if (!(below_top >= -span)) return range.min;
    if (below_top > 0.0) return range.max;
    return maths.lrint(below_top) + range.max;
  }
  const double above_bottom = level * span;
  if (!(above_bottom >= 0.0)) return range.min;
  if (above_bottom > span) return range.max;
  return maths.lrint(above_bottom) + range.min;
}

}  // namespace alsa_backend
