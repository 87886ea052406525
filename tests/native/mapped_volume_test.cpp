// alsamixer's scale for a mixer element: cubic over wide dB ranges, linear in dB over narrow ones, linear in raw
// steps without dB, with the values amixer -M reads and writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mapped_volume.h"

namespace tonmar_test {
namespace {

using alsa_backend::kMuteDecibels;
using alsa_backend::level_of;
using alsa_backend::value_for;
using alsa_backend::VolumeRange;

double exp10_of(double x) { return std::pow(10.0, x); }
double log10_of(double x) { return std::log10(x); }
long lrint_of(double x) { return std::lrint(x); }
const alsa_backend::Maths kMaths{exp10_of, log10_of, lrint_of};

constexpr VolumeRange kSixtyDecibels{true, -6000, 0};
constexpr VolumeRange kTwentyDecibels{true, -2000, 0};
constexpr VolumeRange kMuting{true, kMuteDecibels, 0};
constexpr VolumeRange kThirtyOneSteps{false, 0, 31};

TEST(MappedVolume, IsCubicOverAWideRangeWithItsLowestDecibelAtZero) {
  EXPECT_DOUBLE_EQ(level_of(kSixtyDecibels, 0, kMaths), 1.0);
  EXPECT_DOUBLE_EQ(level_of(kSixtyDecibels, -6000, kMaths), 0.0);
  // -15 dB: a factor of 10^(-1/4) against the range's 10^-1 at its bottom.
  EXPECT_NEAR(level_of(kSixtyDecibels, -1500, kMaths), (std::pow(10.0, -0.25) - 0.1) / 0.9, 1e-12);
  EXPECT_EQ(value_for(kSixtyDecibels, 0.5, kMaths), -1558);  // where amixer -M sset 50% puts it
}

TEST(MappedVolume, IsLinearInDecibelsOverANarrowRange) {
  EXPECT_DOUBLE_EQ(level_of(kTwentyDecibels, -500, kMaths), 0.75);
  EXPECT_EQ(value_for(kTwentyDecibels, 0.25, kMaths), -1500);
  // 24 dB is still narrow; just above it the scale is cubic.
  EXPECT_DOUBLE_EQ(level_of(VolumeRange{true, -2400, 0}, -1200, kMaths), 0.5);
  EXPECT_LT(level_of(VolumeRange{true, -2401, 0}, -1200, kMaths), 0.45);
}

TEST(MappedVolume, IsLinearInStepsWithoutDecibels) {
  EXPECT_DOUBLE_EQ(level_of(kThirtyOneSteps, 31, kMaths), 1.0);
  EXPECT_DOUBLE_EQ(level_of(VolumeRange{false, 10, 20}, 15, kMaths), 0.5);
  EXPECT_EQ(value_for(kThirtyOneSteps, 0.5, kMaths), 16);  // 15.5 rounds to even, as amixer's does
  EXPECT_EQ(value_for(VolumeRange{false, 1, 32}, 0.5, kMaths), 17);  // the offset from the bottom is rounded
}

TEST(MappedVolume, AMutingBottomIsZeroAndLevelZeroGoesThere) {
  EXPECT_NEAR(level_of(kMuting, -4500, kMaths), std::pow(10.0, -0.75), 1e-12);
  EXPECT_EQ(value_for(kMuting, 0.0, kMaths), kMuteDecibels);
  EXPECT_EQ(value_for(kMuting, 1.0, kMaths), 0);
}

// amixer -M's steps: INT32_MAX / 100 of them for 0 to 100 %.
constexpr double kAmixerSteps = 21474836;

TEST(MappedVolume, TheIntendedLevelIsTheUsersDecimalOnAmixersSteps) {
  // 35 % is step 7516192.6, rounded up: the float 0.35 (0.3499999940) alone would round down.
  EXPECT_EQ(alsa_backend::intended_level(0.35f, kMaths), 7516193 / kAmixerSteps);
  EXPECT_EQ(alsa_backend::intended_level(0.15f, kMaths), 3221225 / kAmixerSteps);
  EXPECT_EQ(alsa_backend::intended_level(0.75f, kMaths), 0.75);
  EXPECT_EQ(alsa_backend::intended_level(1.0f, kMaths), 1.0);
  EXPECT_EQ(alsa_backend::intended_level(0.0f, kMaths), 0.0);
}

// A range as wide as a long holds: its span is no long, and every value stays within the range.
TEST(MappedVolume, TheWidestRangesStayWithinThemselves) {
  constexpr long kLowest = std::numeric_limits<long>::min();
  constexpr long kHighest = std::numeric_limits<long>::max();
  for (const VolumeRange& range : {VolumeRange{false, kLowest, kHighest}, VolumeRange{true, kLowest + 1, kHighest}}) {
    EXPECT_EQ(value_for(range, 0.0, kMaths), range.min);
    EXPECT_EQ(value_for(range, 1.0, kMaths), range.max);
    EXPECT_DOUBLE_EQ(level_of(range, range.max, kMaths), 1.0);
    EXPECT_DOUBLE_EQ(level_of(range, range.min, kMaths), 0.0);
  }
  EXPECT_DOUBLE_EQ(level_of(VolumeRange{false, kLowest, kHighest}, 0, kMaths), 0.5);
  EXPECT_NEAR(static_cast<double>(value_for(VolumeRange{false, kLowest, kHighest}, 0.5, kMaths)), 0.0, 4096.0);
}

TEST(MappedVolume, EveryValueOfARangeReadsBackAsItself) {
  for (const VolumeRange& range : {kSixtyDecibels, kTwentyDecibels, kThirtyOneSteps, VolumeRange{true, -10350, 600}}) {
    for (long value = range.min; value <= range.max; ++value) {
      ASSERT_EQ(value_for(range, level_of(range, value, kMaths), kMaths), value) << range.min << ".." << range.max;
    }
  }
}

TEST(MappedVolume, LevelsOutsideZeroToOneStayWithinTheRange) {
  EXPECT_EQ(value_for(kSixtyDecibels, -0.5, kMaths), -6000);
  EXPECT_EQ(value_for(kSixtyDecibels, 1.5, kMaths), 0);
  EXPECT_EQ(value_for(kThirtyOneSteps, std::nan(""), kMaths), 0);
}

TEST(MappedVolume, AnEmptyRangeIsAtZero) {
  EXPECT_DOUBLE_EQ(level_of(VolumeRange{false, 5, 5}, 5, kMaths), 0.0);
  EXPECT_EQ(value_for(VolumeRange{false, 5, 5}, 0.7, kMaths), 5);
}

}  // namespace
}  // namespace tonmar_test
