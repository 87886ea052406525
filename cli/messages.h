// The tool's three messages, as wide format strings for the standard wide formatted output.
#ifndef TONMAR_CLI_MESSAGES_H
#define TONMAR_CLI_MESSAGES_H

namespace tonmar {

// Escapes keep the source ASCII and name each character exactly: U+FF5E is the full-width tilde, U+2192 the arrow,
// U+3002 the ideographic full stop.
// 使い方 / tonmar ボリューム値 / \tボリューム値は0～1.0の範囲で指定します。
constexpr wchar_t kUsageText[] =
    L"\x4F7F\x3044\x65B9\n"
    L"tonmar \x30DC\x30EA\x30E5\x30FC\x30E0\x5024\n"
    L"\t\x30DC\x30EA\x30E5\x30FC\x30E0\x5024\x306F" L"0\xFF5E" L"1.0\x306E\x7BC4\x56F2\x3067\x6307\x5B9A\x3057"
    L"\x307E\x3059\x3002\n";

// 現在のマスターボリュームの値(0～1.0) %f — the previous level.
constexpr wchar_t kReportLine[] =
    L"\x73FE\x5728\x306E\x30DE\x30B9\x30BF\x30FC\x30DC\x30EA\x30E5\x30FC\x30E0\x306E\x5024(0\xFF5E" L"1.0) %f\n";

// マスターボリューム %f→%f — the previous level, then the requested one.
constexpr wchar_t kConfirmationLine[] = L"\x30DE\x30B9\x30BF\x30FC\x30DC\x30EA\x30E5\x30FC\x30E0 %f\x2192%f\n";

}  // namespace tonmar

#endif
