// Scanning the short texts the lookup reads: variables, configuration lines, addresses. By hand, for texts of a few
// dozen bytes, where the C library's vector versions of strspn and strcspn cost more pages than they save.
#ifndef TONMAR_PLATFORM_PULSE_TEXT_H
#define TONMAR_PLATFORM_PULSE_TEXT_H

#include <stddef.h>
#include <string.h>

namespace pulse_backend {

constexpr const char* kWhiteSpace = " \t\r\n";

inline bool in_set(char c, const char* set) {
  for (; *set != '\0'; ++set) {
    if (*set == c) return true;
  }
  return false;
}

// How many of the first characters of `text` are in `set`.
inline size_t span_of(const char* text, const char* set) {
  size_t length = 0;
  while (text[length] != '\0' && in_set(text[length], set)) ++length;
  return length;
}

// How many of the first characters of `text` are not in `set`.
inline size_t span_until(const char* text, const char* set) {
  size_t length = 0;
  while (text[length] != '\0' && !in_set(text[length], set)) ++length;
  return length;
}

inline bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace pulse_backend

#endif
