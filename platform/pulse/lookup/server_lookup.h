// Where the sound server is, and the cookie to show it, found as the server's own client library finds them:
//   1. PULSE_SERVER, a list of addresses tried in turn, whatever the client configuration holds or whether it could
//      be read at all;
//   2. else the client configuration's default-server (client_config.h), where the configuration could be read;
//   3. else the user's socket (PULSE_RUNTIME_PATH, XDG_RUNTIME_DIR/pulse, or the legacy runtime link
//      ~/.config/pulse/MACHINE-runtime; none that another user owns), then the system's, /run/pulse/native, then,
//      if the configuration says auto-connect-localhost, TCP on this machine, then, if it says auto-connect-display,
//      the host of DISPLAY (the text before its first colon; none for a local display such as ":0").
// The cookie: PULSE_COOKIE, the configuration's cookie-file, ~/.config/pulse/cookie, ~/.pulse-cookie.
// Not done: the X11 root window's properties, and creating a cookie where none exists.
#ifndef TONMAR_PLATFORM_PULSE_SERVER_LOOKUP_H
#define TONMAR_PLATFORM_PULSE_SERVER_LOOKUP_H

#include <stddef.h>
#include <stdint.h>

#include "client_config.h"
#include "deadline.h"
#include "environment.h"
#include "owned_string.h"
#include "server_address.h"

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

 private:
  char** entries_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
};

// One run's search for the server, for the tool and for the presence helper alike: the addresses in the client
// library's order, each parsed as it comes, with its share of the run's time.
class ServerSearch {
 public:
  ServerSearch(const Environment& environment, const ClientConfig& config, const UserFolders& folders);
  ServerSearch(const ServerSearch&) = delete;
  ServerSearch& operator=(const ServerSearch&) = delete;

  // Whether the user has a sound server there, whatever the addresses hold: one is named (by PULSE_SERVER, even
  // empty, the configuration's default-server, or a display host the configuration follows), the configuration
  // could not be read (nothing is tried then, and what it would have named is unknown), or a place that holds a
  // server was passed over (a runtime folder of another user's). Where none of these is so, only addresses with
  // nothing at them make a machine without a server.
  bool server_there() const { return server_there_; }

  // The next entry that this machine may use, and its share of `run`: the time left in equal parts, one for each
  // entry from this one on and a few for the conversation with the server that answers, so that one whose name or
  // connection never completes leaves time for the ones after it and for the set, however long the list. The last
  // entry has all that is left. False once every entry was given, or the run's time is up.
  bool next(const Deadline& run, ServerAddress* address, Deadline* share);

  // The cookie from the first source that has one; all zeros (and false) when none does.
  bool load_cookie(uint8_t* cookie) const;

  const ServerList& entries() const { return servers_; }

 private:
  const char* machine();
  void add_display_host(const Environment& environment, const ClientConfig& config);

  const Environment& environment_;
  const ClientConfig& config_;
  const UserFolders& folders_;
  OwnedString machine_;
  bool machine_known_ = false;
  ServerList servers_;
  size_t next_ = 0;
  bool server_there_ = false;
};

}  // namespace pulse_backend

#endif
