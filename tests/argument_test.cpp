// The level argument: what the run passes to the platform, bit for bit, and what it prints, for each form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cli/argument.h"
#include "expected_texts.h"
#include "fake_audio.h"
#include "tool_run.h"

namespace tonmar_test {
namespace {

// One row: argument and locale go into a whole run, and the last three fields are what must come
// out of it. level_set is compared by its bits, so it has to be the exact float that reaches the
// platform, even in rows where the platform then refuses it.
struct ConversionCase {
  // Becomes part of the GoogleTest test name, so it must be unique in the table and hold only
  // letters and digits.
  const char* name;
  const wchar_t* argument;
  const char* locale;
  float level_set;
  // 0 when the level was set, 5 in the rows where the fake platform answers the set with
  // E_INVALIDARG.
  int status;
  std::string output;  // confirmation line; empty when the platform refused the level
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ConversionCase; without it a failure would show the struct's raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

const char* const kUtf8 = "C.UTF-8";
const char* const kComma = "de_DE.UTF-8";

// The previous level is the 0.2 that a default Script starts with, so changing that default breaks
// these lines. Rows under the comma locale call confirmation directly, because there both levels
// print with a comma.
std::string confirms(const char* requested) { return confirmation("0.200000", requested); }

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, SetsAndPrintsTheNarrowedDecimalValue) {
  const ConversionCase& c = GetParam();
  // Must exist before the run, since its constructor registers the enumerator class and the hooks,
  // and must outlive it, since the log is read afterwards.
  FakeAudio audio(Script{});
  const RunResult result = run_tool({c.argument}, c.locale);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.output, c.output);
  const std::string set_call =
      "volume.SetMasterVolumeLevelScalar(" + float_bits(c.level_set) + ", GUID_NULL)";
  // The call may stand anywhere in the log. It is found for refused levels too, because the fake
  // records the call before it judges the level.
  EXPECT_NE(std::find(audio.log().begin(), audio.log().end(), set_call), audio.log().end())
      << "expected " << set_call;
}

const float kInfinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Forms, ConversionTest,
    testing::Values(
        ConversionCase{"Half", L"0.5", kUtf8, 0.5f, 0, confirms("0.500000")},
        // As a double 0.1234565 prints 0.123456; its single-precision neighbour prints 0.123457.
        ConversionCase{"NarrowsToSinglePrecision", L"0.1234565", kUtf8, 0.1234565f, 0, confirms("0.123457")},
        ConversionCase{"LeadingBlanksAreSkipped", L"  \t0.25", kUtf8, 0.25f, 0, confirms("0.250000")},
        ConversionCase{"TrailingLettersAreIgnored", L"0.25abc", kUtf8, 0.25f, 0, confirms("0.250000")},
        ConversionCase{"ExplicitPlusSign", L"+0.5", kUtf8, 0.5f, 0, confirms("0.500000")},
        ConversionCase{"NoIntegerDigits", L".75", kUtf8, 0.75f, 0, confirms("0.750000")},
        ConversionCase{"NoFractionDigits", L"1.", kUtf8, 1.0f, 0, confirms("1.000000")},
        ConversionCase{"Exponent", L"25E-2", kUtf8, 0.25f, 0, confirms("0.250000")},
        ConversionCase{"ExponentWithoutDigitsIsNotPartOfTheNumber", L"0.5e+", kUtf8, 0.5f, 0,
                       confirms("0.500000")},
        ConversionCase{"LettersOnlySetZero", L"abc", kUtf8, 0.0f, 0, confirms("0.000000")},
        ConversionCase{"EmptySetsZero", L"", kUtf8, 0.0f, 0, confirms("0.000000")},
        ConversionCase{"SeparatorAloneSetsZero", L".", kUtf8, 0.0f, 0, confirms("0.000000")},
        ConversionCase{"InfinityIsNoNumber", L"inf", kUtf8, 0.0f, 0, confirms("0.000000")},
        ConversionCase{"InfinitySpelledOutIsNoNumber", L"INFINITY", kUtf8, 0.0f, 0, confirms("0.000000")},
        ConversionCase{"NotANumberIsNoNumber", L"nan", kUtf8, 0.0f, 0, confirms("0.000000")},
        ConversionCase{"HexadecimalEndsAtItsLeadingZero", L"0x1", kUtf8, 0.0f, 0, confirms("0.000000")},
        ConversionCase{"HexadecimalFloatEndsAtItsLeadingZero", L"0x1p-1", kUtf8, 0.0f, 0,
                       confirms("0.000000")},
        // Some C runtimes take D as an exponent letter.
        ConversionCase{"OnlyEIsAnExponentLetter", L"1d-1", kUtf8, 1.0f, 0, confirms("1.000000")},
        ConversionCase{"FullWidthDigitsAreNoNumber", L"\xFF10\xFF0E\xFF15", kUtf8, 0.0f, 0,
                       confirms("0.000000")},
        ConversionCase{"CommaLocaleReadsTheComma", L"0,5", kComma, 0.5f, 0, confirmation("0,200000", "0,500000")},
        ConversionCase{"CommaLocaleStopsAtThePoint", L"0.5", kComma, 0.0f, 0, confirmation("0,200000", "0,000000")},
        ConversionCase{"PointLocaleStopsAtTheComma", L"0,5", kUtf8, 0.0f, 0, confirms("0.000000")},
        // Nothing clamps: the platform itself refuses a level outside 0 to 1.
        ConversionCase{"AboveOneGoesToThePlatformUnchanged", L"1.5", kUtf8, 1.5f, 5, ""},
        ConversionCase{"NegativeGoesToThePlatformUnchanged", L"-1", kUtf8, -1.0f, 5, ""},
        ConversionCase{"OutOfRangeExponentGoesToThePlatformAsInfinity", L"1e999", kUtf8, kInfinity, 5, ""}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

// The blank is skipped, 0.25e1 gives 2.5 and xyz is left over. data() hands out a writable buffer,
// so the second check catches any character that the conversion overwrote and did not put back.
TEST(ConvertArgument, LeavesTheArgumentAsItWas) {
  std::wstring argument = L" 0.25e1xyz";
  EXPECT_EQ(tonmar::convert_argument(argument.data()), 2.5);
  EXPECT_EQ(argument, L" 0.25e1xyz");
}

// The prefix the scan hands to wcstod, so that a C runtime that would read more (such as "d" as an exponent letter,
// or hexadecimal) never sees more than the decimal number.
struct PrefixCase {
  const wchar_t* argument;
  wchar_t separator;
  // Counts the skipped blanks even when no number follows: two blanks and a lone minus sign give
  // start 2 and length 0.
  size_t start;
  size_t length;
};

class FindDecimalPrefixTest : public testing::TestWithParam<PrefixCase> {};

// The separator is passed in directly, so these rows need no locale and test the scan apart from
// the conversion.
TEST_P(FindDecimalPrefixTest, FindsExactlyTheDecimalNumber) {
  const PrefixCase& c = GetParam();
  const tonmar::DecimalPrefix prefix = tonmar::find_decimal_prefix(c.argument, c.separator);
  EXPECT_EQ(prefix.start, c.start);
  EXPECT_EQ(prefix.length, c.length);
}

// In the first row the tab and the blank give start 2, and -12.5e+3 is 8 characters long, ended by
// the x. An exponent without digits is dropped whole, sign included, so 0.5e- has length 3, and a
// second separator ends the number, so 1.2.3 has length 3 as well.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, FindDecimalPrefixTest,
    testing::Values(PrefixCase{L"\t -12.5e+3x", L'.', 2, 8},
                    PrefixCase{L"  -", L'.', 2, 0},
                    PrefixCase{L"1d-1", L'.', 0, 1},
                    PrefixCase{L"1D1", L'.', 0, 1},
                    PrefixCase{L"0x1", L'.', 0, 1},
                    PrefixCase{L"0.5e", L'.', 0, 3},
                    PrefixCase{L"0.5e-", L'.', 0, 3},
                    PrefixCase{L"0,5", L',', 0, 3},
                    PrefixCase{L"0,5", L'.', 0, 1},
                    PrefixCase{L"1.2.3", L'.', 0, 3},
                    PrefixCase{L"inf", L'.', 0, 0},
                    PrefixCase{L"\xFF10", L'.', 0, 0}));

}  // namespace
}  // namespace tonmar_test
