// Where the sound server is, and the cookie to show it, found as the server's own client library finds them:
//   1. PULSE_SERVER, a list of addresses tried in turn;
//   2. else the client configuration's default-server (client_config.h);
//   3. else the user's socket (PULSE_RUNTIME_PATH, XDG_RUNTIME_DIR/pulse, or the legacy runtime link
//      ~/.config/pulse/MACHINE-runtime; none that another user owns), then the system's, /run/pulse/native, then,
//      if the configuration says auto-connect-localhost, TCP on this machine.
// The cookie: PULSE_COOKIE, the configuration's cookie-file, ~/.config/pulse/cookie, ~/.pulse-cookie.
// Not done: the X11 root window's properties, and creating a cookie where none exists.
#ifndef TONMAR_PLATFORM_PULSE_SERVER_LOOKUP_H
#define TONMAR_PLATFORM_PULSE_SERVER_LOOKUP_H

#include <stddef.h>
#include <stdint.h>

#include "client_config.h"
#include "environment.h"
#include "owned_string.h"

namespace pulse_backend {

// The addresses to try, in order.
class ServerList {
 public:
  ServerList() = default;
  ServerList(const ServerList&) = delete;
  ServerList& operator=(const ServerList&) = delete;
  ~ServerList();

  // Adds each entry of a list separated by white space.
  void add_entries(const char* list);
  void add(OwnedString entry);

  size_t size() const { return count_; }
  const char* operator[](size_t i) const { return entries_[i]; }
  // True when a place that holds a server was left out: a runtime folder of another user's.
  bool passed_over_a_server() const { return passed_over_a_server_; }

 private:
  friend void find_servers(const Environment& environment, const ClientConfig& config, ServerList* servers);
  bool passed_over_a_server_ = false;
  char** entries_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
};

void find_servers(const Environment& environment, const ClientConfig& config, ServerList* servers);

// Whether the user has a sound server whatever the addresses hold: one is named (by PULSE_SERVER, even empty, or
// the configuration's default-server), the configuration could not be read, or a place that holds a server was
// passed over. Where none of these is so, only addresses with nothing at them make a machine without a server.
bool a_server_is_named(const Environment& environment, const ClientConfig& config, const ServerList& servers);

// The cookie from the first source that has one; all zeros (and false) when none does.
bool load_cookie(const Environment& environment, const ClientConfig& config, uint8_t* cookie);

}  // namespace pulse_backend

#endif
