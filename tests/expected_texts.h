// The tool's three messages as a user sees them under a UTF-8 locale, written out with their real characters so
// that the tests judge the tool's escaped form against an independent copy.
#ifndef TONMAR_TESTS_EXPECTED_TEXTS_H
#define TONMAR_TESTS_EXPECTED_TEXTS_H

#include <string>

namespace tonmar_test {

inline const std::wstring kUsageWide = L"使い方\ntonmar ボリューム値\n\tボリューム値は0～1.0の範囲で指定します。\n";
inline const std::wstring kReportWide = L"現在のマスターボリュームの値(0～1.0) %f\n";
inline const std::wstring kConfirmationWide = L"マスターボリューム %f→%f\n";

inline const std::string kUsage = u8"使い方\ntonmar ボリューム値\n\tボリューム値は0～1.0の範囲で指定します。\n";

// The report line with a printed level, such as "0.200000".
inline std::string report(const std::string& level) { return u8"現在のマスターボリュームの値(0～1.0) " + level + "\n"; }

// The confirmation line with the previous and the requested level as printed.
inline std::string confirmation(const std::string& previous, const std::string& requested) {
  return u8"マスターボリューム " + previous + u8"→" + requested + "\n";
}

}  // namespace tonmar_test

#endif
