// The argument conversion against a plain reference: the longest prefix that the decimal grammar matches,
// converted by the C library. The argument sits in a buffer of exactly its size, so that AddressSanitizer sees any
// read past its end, and it must come back unchanged.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>
#include <regex>
#include <string>

#include "cli/argument.h"
#include "fuzz_input.h"

namespace {

const std::regex kDecimal("[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)([eE][+-]?[0-9]+)?");

double reference_value(const wchar_t* argument, std::size_t length) {
  std::size_t start = 0;
  while (start < length && std::iswspace(static_cast<wint_t>(argument[start]))) ++start;
  std::string ascii;
  for (std::size_t i = start; i < length; ++i) {
    const wchar_t c = argument[i];
    ascii.push_back(c > 0 && c < 0x80 ? static_cast<char>(c) : '?');
  }
  for (std::size_t n = ascii.size(); n > 0; --n) {
    const std::string prefix = ascii.substr(0, n);
    if (std::regex_match(prefix, kDecimal)) return std::strtod(prefix.c_str(), nullptr);
  }
  return 0.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<wchar_t> text = tonmar_fuzz::wide_text(data, size);
  // A terminator inside the text ends the argument, as it would on the command line.
  std::size_t length = 0;
  while (length < text.size() && text[length] != L'\0') ++length;

  std::unique_ptr<wchar_t[]> argument(new wchar_t[length + 1]);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), argument.get());
  argument[length] = L'\0';

  const double value = tonmar::convert_argument(argument.get());
  if (!std::equal(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), argument.get()) ||
      argument[length] != L'\0') {
    std::abort();  // the argument was left changed
  }
  const double expected = reference_value(argument.get(), length);
  if (std::memcmp(&value, &expected, sizeof value) != 0) std::abort();
  return 0;
}
