// Where the sound server is, and the cookie to show it, found as the server's own client library finds them:
//   1. PULSE_SERVER, a list of addresses tried in turn;
//   2. else the client configuration's default-server: the file PULSE_CLIENTCONFIG names, else the user's
//      (~/.pulse/client.conf, ~/.config/pulse/client.conf), else /etc/pulse/client.conf, each followed by the
//      *.conf files of the folder of its name with ".d" added;
//   3. else the user's socket (PULSE_RUNTIME_PATH, XDG_RUNTIME_DIR/pulse, or the legacy runtime link
//      ~/.config/pulse/MACHINE-runtime), then the system's, /run/pulse/native, then, if the configuration says
//      auto-connect-localhost, TCP on this machine.
// The cookie: PULSE_COOKIE, the configuration's cookie-file, ~/.config/pulse/cookie, ~/.pulse-cookie.
// Not done: the X11 root window's properties, and creating a cookie where none exists.
#ifndef TONMAR_PLATFORM_PULSE_SERVER_LOOKUP_H
#define TONMAR_PLATFORM_PULSE_SERVER_LOOKUP_H

#include <stddef.h>
#include <stdint.h>

#include "files.h"
#include "protocol.h"

namespace pulse_backend {

// The environment variables the lookup reads; null where unset.
struct Environment {
  const char* pulse_server = nullptr;
  const char* pulse_clientconfig = nullptr;
  const char* pulse_config_path = nullptr;
  const char* pulse_cookie = nullptr;
  const char* pulse_runtime_path = nullptr;
  const char* xdg_runtime_dir = nullptr;
  const char* xdg_config_home = nullptr;
  const char* home = nullptr;

  static Environment of_process();
};

// What the client configuration says; a later file's word replaces an earlier one's.
struct ClientConfig {
  OwnedString default_server;
  OwnedString cookie_file;
  bool auto_connect_localhost = false;
};

// Reads the configuration files as the client library reads them: "key = value" lines, comments after # or ;,
// [sections] ignored, ".include FILE" read in place. A line it cannot read ends that file there, keeping what came
// before.
ClientConfig read_client_config(const Environment& environment);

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

void find_servers(const Environment& environment, const ClientConfig& config, ServerList* servers);

struct ServerAddress {
  enum Kind { kUnix, kTcp4, kTcp6, kTcpAny };
  Kind kind = kUnix;
  const char* path = nullptr;  // kUnix: points into the entry
  char host[256] = {};         // the TCP kinds
  uint16_t port = pulse_protocol::kDefaultPort;
};

// Reads one entry: "unix:PATH" or an absolute PATH; "tcp:HOST[:PORT]", "tcp4:", "tcp6:[ADDRESS][:PORT]" or a bare
// HOST[:PORT]; any of them after "{MACHINE-ID}", which must be this machine's. False for an entry that is not
// this machine's or not in one of these forms: such an entry is skipped, as the client library skips it.
bool parse_server_address(const char* entry, const char* machine_id, ServerAddress* address);

// This machine's identifier: /etc/machine-id, /var/lib/dbus/machine-id, or else the host name.
OwnedString machine_id();

// The cookie from the first source that has one; all zeros (and false) when none does.
bool load_cookie(const Environment& environment, const ClientConfig& config, uint8_t* cookie);

}  // namespace pulse_backend

#endif
