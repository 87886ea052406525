// The three messages: their exact characters, and what each locale's encoding lets through.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/messages.h"
#include "cli/output.h"
#include "expected_texts.h"
#include "fake_audio.h"
#include "tool_run.h"

namespace tonmar_test {
namespace {

TEST(Messages, HaveExactlyTheirCharacters) {
  EXPECT_EQ(std::wstring(tonmar::kUsageText), kUsageWide);
  EXPECT_EQ(std::wstring(tonmar::kReportLine), kReportWide);
  EXPECT_EQ(std::wstring(tonmar::kConfirmationLine), kConfirmationWide);
  EXPECT_EQ(kUsageWide.size(), 42u);
  EXPECT_EQ(kReportWide.size(), 25u);
  EXPECT_EQ(kConfirmationWide.size(), 16u);
  // The tilde is U+FF5E FULLWIDTH TILDE, not U+301C WAVE DASH or ASCII.
  EXPECT_EQ(kUsageWide.find(L'\xFF5E'), 27u);
  EXPECT_EQ(kReportWide.find(L'\xFF5E'), 16u);
  // The arrow is U+2192 RIGHTWARDS ARROW. Positions count from 0, so three of the 16 characters
  // follow it.
  EXPECT_EQ(kConfirmationWide.find(L'\x2192'), 12u);
  // U+3002 is the IDEOGRAPHIC FULL STOP, with one character after it in the 42.
  EXPECT_EQ(kUsageWide[40], L'\x3002');
}

// The locale is set before anything is written, because wide characters are converted by the
// encoding in force at that time.
std::string written(const wchar_t* text, const char* locale) {
  ScopedLocale scoped(locale);
  std::setlocale(LC_ALL, "");
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  tonmar::write_text(out, text, std::wcslen(text));
  // Closing the stream brings buffer and size up to date, so it must come before they are read.
  // The buffer outlives the stream and is freed here.
  std::fclose(out);
  std::string bytes(buffer, size);
  std::free(buffer);
  return bytes;
}

TEST(WriteText, StopsAtTheFirstCharacterTheEncodingLacks) {
  // The literal is split because a hex escape takes every hex digit that follows, and c and d are
  // hex digits.
  EXPECT_EQ(written(L"ab\x4F7F" L"cd", "C"), "ab");
  EXPECT_EQ(written(L"\x4F7F" L"abc", "C"), "");
  EXPECT_EQ(written(L"ab\x4F7F" L"cd", "C.UTF-8"), u8"ab使cd");
}

struct LocaleCase {
  const char* name;
  const char* locale;
  std::vector<std::wstring> arguments;
  std::string output;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LocaleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, WritesWhatTheEncodingCanShow) {
  const LocaleCase& c = GetParam();
  FakeAudio audio(Script{});
  const RunResult result = run_tool(c.arguments, c.locale);
  // Text that the locale cannot show is no error: the status is 0 even when nothing was written.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, c.output);
}

// The decimal comma comes from the locale, so de_DE.UTF-8 must be installed where the tests run.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleTest,
    testing::Values(
        LocaleCase{"Utf8ShowsUsageAndReport", "C.UTF-8", {},
                   kUsage + report("0.200000")},
        LocaleCase{"CommaLocalePrintsTheComma", "de_DE.UTF-8", {L"1", L"2"},
                   kUsage + report("0,200000")},
        // Every message begins with Japanese, so an ASCII locale shows none of them.
        LocaleCase{"AsciiLocaleShowsNoReport", "C", {}, ""},
        LocaleCase{"AsciiLocaleShowsNoConfirmation", "C", {L"0.5"}, ""}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tonmar_test
