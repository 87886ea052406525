// The conversion of the level argument: decimal notation only, in the current locale, whatever the C runtime's
// wcstod would also accept (hexadecimal, infinity, not-a-number, other exponent letters).
#ifndef TONMAR_CLI_ARGUMENT_H
#define TONMAR_CLI_ARGUMENT_H

#include <stddef.h>
#include <wchar.h>

namespace tonmar {

struct DecimalPrefix {
  size_t start;   // first character after the leading white space
  size_t length;  // characters of the number from start; 0 when the argument does not begin with one
};

// Finds the decimal number the argument begins with: white space, an optional sign, ASCII digits with at most one
// decimal separator, and an optional exponent that has digits.
DecimalPrefix find_decimal_prefix(const wchar_t* argument, wchar_t decimal_separator);

// The current locale's decimal separator as a wide character.
wchar_t locale_decimal_separator();

// The value of the decimal number the argument begins with; 0 when it begins with none. The argument is ended at
// the number for the one call to wcstod and put back before the return.
double convert_argument(wchar_t* argument);

// The level that is set and printed: the converted value, rounded to nearest single precision.
float narrow_level(double value);

}  // namespace tonmar

#endif
