// One entry of a server list, as the server's own client library reads it, and this machine's identifier, which
// an entry may begin with.
#ifndef TONMAR_PLATFORM_PULSE_SERVER_ADDRESS_H
#define TONMAR_PLATFORM_PULSE_SERVER_ADDRESS_H

#include <stdint.h>

#include "owned_string.h"
#include "protocol_constants.h"

namespace pulse_backend {

struct ServerAddress {
  enum Kind { kUnix, kTcp4, kTcp6, kTcpAny };
  Kind kind = kUnix;
  const char* path = nullptr;  // kUnix: points into the entry
  char host[256] = {};         // the TCP kinds
  uint16_t port = pulse_protocol::kDefaultPort;
};

// Reads one entry: "unix:PATH" or an absolute PATH; "tcp:HOST[:PORT]", "tcp4:", "tcp6:[ADDRESS][:PORT]" or a bare
// HOST[:PORT]; any of them after "{MACHINE-ID}", which must be this machine's; or a whole IPv6 address alone, at
// the default port. False for an entry that is not this machine's or not in one of these forms: such an entry is
// skipped, as the client library skips it.
bool parse_server_address(const char* entry, const char* machine_id, ServerAddress* address);

// This machine's identifier: /etc/machine-id, /var/lib/dbus/machine-id, or else the host name.
OwnedString machine_id();

}  // namespace pulse_backend

#endif
