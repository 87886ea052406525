// Writing the messages: formatted as wide text, then converted character by character to the locale's multibyte
// encoding, because C runtimes differ in what their wide output does with a character the encoding lacks.
#ifndef TONMAR_CLI_OUTPUT_H
#define TONMAR_CLI_OUTPUT_H

#include <stddef.h>
#include <stdio.h>
#include <wchar.h>

namespace tonmar {

// Writes text[0..length) up to its first character that the locale's encoding cannot represent; the rest is dropped.
void write_text(FILE* out, const wchar_t* text, size_t length);

// Formats a message as the standard wide formatted output would and writes it with write_text. A message takes
// at most two levels; those its format does not name are ignored, as the C library ignores surplus arguments.
void write_message(FILE* out, const wchar_t* format, double first = 0.0, double second = 0.0);

}  // namespace tonmar

#endif
