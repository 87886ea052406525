#include "config_grammar.h"

#include <errno.h>
#include <langinfo.h>
#include <regex.h>
#include <stdlib.h>
#include <string.h>

#include "text.h"

namespace pulse_backend {
namespace {

// What the client library skips before a line: a carriage return is not among it, so that a line of a carriage
// return alone is a line without '=' to it. Keys, values and included names lose every kind of kWhiteSpace.
constexpr const char* kLineStart = " \t\n";

bool same_ignoring_ascii_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char la = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char lb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (la != lb) return false;
  }
  return *a == *b;
}

// Whether a value answers the locale's own yes or no question (nl_langinfo's expressions: ^[yY] and ^[nN] in C).
bool matches_locale_answer(const char* value, nl_item which) {
  const char* expression = nl_langinfo(which);
  if (expression == nullptr || expression[0] == '\0') return false;
  regex_t compiled;
  if (regcomp(&compiled, expression, REG_EXTENDED | REG_NOSUB) != 0) return false;
  const bool matches = regexec(&compiled, value, 0, nullptr, 0) == 0;
  regfree(&compiled);
  return matches;
}

// The client library's yes and no: 1, y, t, yes, true, on and their opposites, in any case, then whatever the
// locale takes for yes or no. -1 for neither.
int parse_boolean(const char* value) {
  static const char* const yes[] = {"1", "y", "t", "yes", "true", "on"};
  static const char* const no[] = {"0", "n", "f", "no", "false", "off"};
  for (const char* word : yes) {
    if (same_ignoring_ascii_case(value, word)) return 1;
  }
  for (const char* word : no) {
    if (same_ignoring_ascii_case(value, word)) return 0;
  }
  if (matches_locale_answer(value, YESEXPR)) return 1;
  if (matches_locale_answer(value, NOEXPR)) return 0;
  return -1;
}

// A number of 32 bits as the client library reads one: decimal (a leading zero is still decimal), or hexadecimal
// after a lowercase "0x"; a digit first (no sign, no white space), nothing after it.
bool parse_unsigned(const char* value) {
  if (value[0] < '0' || value[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long number = strtoul(value, &end, starts_with(value, "0x") ? 16 : 10);
  return errno == 0 && *end == '\0' && number <= 0xFFFFFFFFUL;
}

// Cuts white space off both ends, in place.
char* strip(char* text) {
  text += span_of(text, kWhiteSpace);
  size_t length = strlen(text);
  while (length > 0 && in_set(text[length - 1], kWhiteSpace)) text[--length] = '\0';
  return text;
}

// One "key = value" of a client configuration; false for a key the client library does not know or a value it
// cannot read, which ends the file.
bool assign(const char* key, const char* value, ClientConfig* config) {
  static const char* const strings[] = {"daemon-binary", "extra-arguments", "default-sink", "default-source",
                                        "default-dbus-server"};
  static const char* const booleans[] = {"autospawn", "disable-shm", "enable-shm", "enable-memfd"};
  if (strcmp(key, "default-server") == 0) {
    config->default_server = value[0] == '\0' ? OwnedString() : OwnedString::copy(value);
    return true;
  }
  if (strcmp(key, "cookie-file") == 0) {
    config->cookie_file = value[0] == '\0' ? OwnedString() : OwnedString::copy(value);
    return true;
  }
  bool* const flag = strcmp(key, "auto-connect-localhost") == 0 ? &config->auto_connect_localhost
                     : strcmp(key, "auto-connect-display") == 0  ? &config->auto_connect_display
                                                                 : nullptr;
  if (flag != nullptr) {
    const int yes = parse_boolean(value);
    if (yes >= 0) *flag = yes == 1;
    return yes >= 0;
  }
  if (strcmp(key, "shm-size-bytes") == 0) return parse_unsigned(value);
  for (const char* known : strings) {
    if (strcmp(key, known) == 0) return true;
  }
  for (const char* known : booleans) {
    if (strcmp(key, known) == 0) return parse_boolean(value) >= 0;
  }
  return false;
}

}  // namespace

Line apply_line(char* line, ClientConfig* config, const char** included) {
  line += span_of(line, kLineStart);
  line[span_until(line, "#;\n")] = '\0';
  if (line[0] == '\0') return Line::kApplied;
  if (starts_with(line, ".include ")) {
    *included = strip(line + 9);
    return Line::kInclude;
  }
  if (line[0] == '[') {
    const size_t length = strlen(line);
    if (line[length - 1] != ']') return Line::kRejected;
    return strcmp(line, "[Properties]") == 0 ? Line::kRejected : Line::kApplied;
  }
  char* equals = strchr(line, '=');
  if (equals == nullptr) return Line::kRejected;
  *equals = '\0';
  return assign(strip(line), strip(equals + 1), config) ? Line::kApplied : Line::kRejected;
}

}  // namespace pulse_backend
