// One line of a client configuration, as the sound server's client library reads it: white space (but a carriage
// return) skipped before it, a comment after # or ;, "key = value" with keys as the library knows them and values
// as it reads them (its yes and no, then the locale's; its numbers), [sections] taken but for [Properties], and
// ".include FILE". Which file an include leads to, and what it holds, is the reader's (client_config.h).
#ifndef TONMAR_PLATFORM_PULSE_CONFIG_GRAMMAR_H
#define TONMAR_PLATFORM_PULSE_CONFIG_GRAMMAR_H

#include "client_config.h"

namespace pulse_backend {

enum class Line { kApplied, kInclude, kRejected };

// Applies one line, which it may change in place, to `config`; for an include, `included` receives the name the line
// gives, as written (inside the line). A rejected line, the client library's end of the file, leaves `config` as it
// was.
Line apply_line(char* line, ClientConfig* config, const char** included);

}  // namespace pulse_backend

#endif
