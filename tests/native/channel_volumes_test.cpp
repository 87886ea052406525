// The master level over a sink's channels: read as the loudest channel, set by scaling every channel alike.
#include <gtest/gtest.h>

#include <cmath>

#include "channel_volumes.h"
#include "reported_level.h"

namespace tonmar_test {
namespace {

using pulse_backend::ChannelVolumes;

ChannelVolumes volumes(std::initializer_list<std::uint32_t> values) {
  ChannelVolumes v;
  for (std::uint32_t value : values) v.values[v.channels++] = value;
  return v;
}

// What the sink's volume control reports.
float reported(const ChannelVolumes& v) { return native_level::reported_level(pulse_backend::master_level(v)); }

TEST(MasterLevel, IsTheLoudestChannelRoundedToFourDecimals) {
  EXPECT_EQ(reported(volumes({19661, 10000})), 0.3f);  // pactl's 30 %
  EXPECT_EQ(reported(volumes({0x10000})), 1.0f);
  EXPECT_EQ(reported(volumes({0, 0})), 0.0f);
  EXPECT_EQ(reported(volumes({98304})), 1.5f);  // above 100 % is read as it is
}

TEST(ReportedLevel, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(native_level::reported_level(0.12345), 0.1235f);
  EXPECT_EQ(native_level::reported_level(0.12344), 0.1234f);
  EXPECT_EQ(native_level::reported_level(-0.00005), -0.0001f);
}

// Halves exactly representable in binary, so that each row's value lies exactly on or just off its half.
struct Rounding {
  const char* name;
  double value;
  std::uint64_t rounded;
};

void PrintTo(const Rounding& r, std::ostream* os) { *os << r.name; }

class RoundHalfUp : public testing::TestWithParam<Rounding> {};

TEST_P(RoundHalfUp, RoundsToTheNearestWholeWithHalvesUp) {
  EXPECT_EQ(native_level::round_half_up(GetParam().value), GetParam().rounded);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundHalfUp,
    testing::Values(Rounding{"ExactHalfGoesUp", 2.5, 3}, Rounding{"JustBelowAHalfGoesDown", std::nextafter(2.5, 0.0), 2},
                    Rounding{"JustAboveAWholeGoesDown", std::nextafter(2.0, 3.0), 2},
                    Rounding{"HalfBelowTwoToThe52GoesUp", 4503599627370495.5, 4503599627370496u}),
    [](const testing::TestParamInfo<Rounding>& info) { return info.param.name; });

// A level whose step on the server's scale is exactly a half step: 2^-17 is half of one 65536th.
TEST(VolumeForLevel, AnExactHalfStepRoundsUp) {
  EXPECT_EQ(pulse_backend::volume_for_level(0x1p-17f), 1u);
  EXPECT_EQ(pulse_backend::volume_for_level(0x3p-17f), 2u);
  EXPECT_EQ(pulse_backend::volume_for_level(std::nextafter(0x1p-17f, 0.0f)), 0u);
}

TEST(MasterLevel, EveryLevelOfFourDecimalsReadsBackAsItWasSet) {
  for (int tenthousandths = 0; tenthousandths <= 10000; ++tenthousandths) {
    const float level = static_cast<float>(tenthousandths / 10000.0);
    ChannelVolumes v = volumes({0x10000, 0x10000});
    pulse_backend::scale_to(&v, pulse_backend::volume_for_level(level));
    ASSERT_EQ(reported(v), level) << tenthousandths;
  }
}

TEST(Scale, KeepsTheBalanceAndRoundsEachChannelDown) {
  ChannelVolumes v = volumes({52429, 26214, 0});  // 80 %, 40 %, silent
  pulse_backend::scale_to(&v, pulse_backend::volume_for_level(0.6f));
  EXPECT_EQ(v.values[0], 39322u);
  EXPECT_EQ(v.values[1], 19660u);  // 26214 * 39322 / 52429, rounded down
  EXPECT_EQ(v.values[2], 0u);
}

TEST(Scale, ASilentSinkGetsTheLevelOnEveryChannel) {
  ChannelVolumes v = volumes({0, 0});
  pulse_backend::scale_to(&v, 1000);
  EXPECT_EQ(v.values[0], 1000u);
  EXPECT_EQ(v.values[1], 1000u);
}

TEST(Validity, NeedsAChannelAndNoneTooLoud) {
  EXPECT_FALSE(pulse_backend::volumes_valid(volumes({})));
  EXPECT_TRUE(pulse_backend::volumes_valid(volumes({0x7FFFFFFF})));
  EXPECT_FALSE(pulse_backend::volumes_valid(volumes({1, 0x80000000})));
}

}  // namespace
}  // namespace tonmar_test
