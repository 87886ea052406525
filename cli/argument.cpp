#include "argument.h"

#include <locale.h>
#include <wctype.h>

#include <limits>

namespace tonmar {
namespace {

bool is_ascii_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

size_t skip_digits(const wchar_t* text, size_t at) {
  while (is_ascii_digit(text[at])) ++at;
  return at;
}

// The end of an exponent part starting at `at`, or `at` itself when no digit follows the letter and sign.
size_t skip_exponent(const wchar_t* text, size_t at) {
  if (text[at] != L'e' && text[at] != L'E') return at;
  size_t digits = at + 1;
  if (text[digits] == L'+' || text[digits] == L'-') ++digits;
  if (!is_ascii_digit(text[digits])) return at;
  return skip_digits(text, digits);
}

}  // namespace

DecimalPrefix find_decimal_prefix(const wchar_t* argument, wchar_t decimal_separator) {
  size_t start = 0;
  while (argument[start] != L'\0' && iswspace(static_cast<wint_t>(argument[start])) != 0) ++start;

  size_t at = start;
  if (argument[at] == L'+' || argument[at] == L'-') ++at;
  const size_t integer_end = skip_digits(argument, at);
  size_t mantissa_end = integer_end;
  if (argument[integer_end] == decimal_separator) {
    const size_t fraction_end = skip_digits(argument, integer_end + 1);
    // "5." is a number; "." alone is not.
    if (fraction_end > integer_end + 1 || integer_end > at) mantissa_end = fraction_end;
  }
  if (mantissa_end == at) return DecimalPrefix{start, 0};
  return DecimalPrefix{start, skip_exponent(argument, mantissa_end) - start};
}

wchar_t locale_decimal_separator() {
  const char* point = localeconv()->decimal_point;
  wchar_t separator = L'.';
  if (point == nullptr || point[0] == '\0') return separator;
  mbstate_t state{};
  size_t length = 0;
  while (point[length] != '\0') ++length;
  if (mbrtowc(&separator, point, length, &state) > length) return L'.';
  return separator;
}

double convert_argument(wchar_t* argument) {
  const DecimalPrefix prefix = find_decimal_prefix(argument, locale_decimal_separator());
  if (prefix.length == 0) return 0.0;
  wchar_t* number = argument + prefix.start;
  const wchar_t after_number = number[prefix.length];
  number[prefix.length] = L'\0';
  const double value = wcstod(number, nullptr);
  number[prefix.length] = after_number;
  return value;
}

// A double beyond float's range (1e39) narrows to infinity, and the set then refuses it: IEEE 754's rule, which C++
// leaves undefined unless float is IEEE 754's single format.
static_assert(std::numeric_limits<float>::is_iec559, "a level beyond float's range must narrow to infinity");
float narrow_level(double value) { return static_cast<float>(value); }

}  // namespace tonmar
