#include "output.h"

#include <limits.h>

namespace tonmar {
namespace {

// Room for the longest message with two levels printed in full (a float prints with at most 39 integer digits).
constexpr size_t kMessageCapacity = 256;

}  // namespace

void write_text(FILE* out, const wchar_t* text, size_t length) {
  char bytes[MB_LEN_MAX];
  mbstate_t state{};
  for (size_t i = 0; i < length; ++i) {
    const size_t count = wcrtomb(bytes, text[i], &state);
    if (count == static_cast<size_t>(-1)) return;
    fwrite(bytes, 1, count, out);
  }
}

void write_message(FILE* out, const wchar_t* format, double first, double second) {
  wchar_t message[kMessageCapacity];
  const int length = swprintf(message, kMessageCapacity, format, first, second);
  if (length < 0) return;
  write_text(out, message, static_cast<size_t>(length));
}

}  // namespace tonmar
