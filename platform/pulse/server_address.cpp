#include "server_address.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "files.h"
#include "text.h"

namespace pulse_backend {
namespace {

// A port as the client library reads one: a whole number in C's notation (decimal, 0x... hexadecimal, or octal
// after a leading 0), nothing before or after it; an empty one, or 0, is the default port. The library cuts a number
// above 65535 down to 16 bits, which would reach another port than the one written: such an entry is refused.
bool parse_port(const char* text, uint16_t* port) {
  if (text[0] == '\0') return true;
  if (text[0] == '-' || text[0] == '+' || in_set(text[0], kWhiteSpace)) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long number = strtoul(text, &end, 0);
  if (errno != 0 || *end != '\0' || number > 65535) return false;
  if (number != 0) *port = static_cast<uint16_t>(number);
  return true;
}

// "[ADDRESS]" or "[ADDRESS]:PORT"; else "HOST" or "HOST:PORT", split at the last colon, as the client library
// splits it (so "::1" is host "::" and port 1, and an IPv6 address without brackets needs a port).
bool parse_host(const char* text, ServerAddress* address) {
  const char* host = text;
  size_t host_length = 0;
  const char* port = nullptr;
  if (text[0] == '[') {
    const char* close = strchr(text + 1, ']');
    if (close == nullptr || (close[1] != '\0' && close[1] != ':')) return false;
    host = text + 1;
    host_length = static_cast<size_t>(close - host);
    if (close[1] == ':') port = close + 2;
  } else {
    const char* colon = strrchr(text, ':');
    host_length = colon == nullptr ? strlen(text) : static_cast<size_t>(colon - text);
    if (colon != nullptr) port = colon + 1;
  }
  if (host_length == 0 || host_length >= sizeof address->host) return false;
  memcpy(address->host, host, host_length);
  address->host[host_length] = '\0';
  address->port = pulse_protocol::kDefaultPort;
  return port == nullptr || parse_port(port, &address->port);
}

}  // namespace

bool parse_server_address(const char* entry, const char* machine_id, ServerAddress* address) {
  const char* at = entry;
  if (at[0] == '{') {
    const size_t id_length = machine_id == nullptr ? 0 : strlen(machine_id);
    if (id_length == 0 || strncmp(at + 1, machine_id, id_length) != 0 || at[1 + id_length] != '}') return false;
    at += id_length + 2;
  }
  if (at[0] == '/' || starts_with(at, "unix:")) {
    address->kind = ServerAddress::kUnix;
    address->path = at[0] == '/' ? at : at + 5;
    return address->path[0] != '\0';
  }
  address->kind = ServerAddress::kTcpAny;
  if (starts_with(at, "tcp:")) {
    address->kind = ServerAddress::kTcp4;
    at += 4;
  } else if (starts_with(at, "tcp4:")) {
    address->kind = ServerAddress::kTcp4;
    at += 5;
  } else if (starts_with(at, "tcp6:")) {
    address->kind = ServerAddress::kTcp6;
    at += 5;
  }
  return parse_host(at, address);
}

OwnedString machine_id() {
  static const char* const files[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  for (const char* path : files) {
    OwnedString text = read_small_file(path, 4096);
    if (text.empty()) continue;
    const size_t length = span_until(text.get(), "\r\n");
    if (length > 0) return OwnedString::copy(text.get(), length < 32 ? length : 32);
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return OwnedString();
  return OwnedString::copy(host);
}

}  // namespace pulse_backend
