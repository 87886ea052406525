#include "server_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <unistd.h>

#include "files.h"
#include "text.h"

namespace pulse_backend {
namespace {

constexpr long kHighestPort = 65535;

// The value of a hexadecimal digit, or -1 for any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A port as the client library reads one: decimal digits (a leading zero is still decimal), or hexadecimal ones
// after a lowercase "0x"; at least one digit, nothing before or after them. 0 is the default port. The library cuts
// a number above 65535 down to 16 bits, which would reach another port than the one written: such an entry is
// refused.
bool parse_port(const char* text, uint16_t* port) {
  const bool hexadecimal = text[0] == '0' && text[1] == 'x';
  const char* digits = hexadecimal ? text + 2 : text;
  const int base = hexadecimal ? 16 : 10;
  if (digits[0] == '\0') return false;
  long number = 0;
  for (const char* at = digits; *at != '\0'; ++at) {
    const int digit = hex_digit(*at);
    if (digit < 0 || digit >= base) return false;
    number = number * base + digit;
    if (number > kHighestPort) return false;
  }
  *port = number == 0 ? pulse_protocol::kDefaultPort : static_cast<uint16_t>(number);
  return true;
}

// The client library takes an entry that is a whole IPv6 address as that address in brackets: "::1" is [::1] at the
// default port, where the last colon would otherwise split it.
bool is_ipv6_address(const char* entry) {
  in6_addr parsed{};
  return inet_pton(AF_INET6, entry, &parsed) == 1;
}

// The host as written, with the default port until a port is read.
bool set_host(const char* host, size_t length, ServerAddress* address) {
  if (length == 0 || length >= sizeof address->host) return false;
  memcpy(address->host, host, length);
  address->host[length] = '\0';
  address->port = pulse_protocol::kDefaultPort;
  return true;
}

// "[ADDRESS]" or "[ADDRESS]:PORT"; else "HOST" or "HOST:PORT", split at the last colon, as the client library
// splits it (so "tcp6:::1" is host ":" and port 1). A colon must have a port after it.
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
  return set_host(host, host_length, address) && (port == nullptr || parse_port(port, &address->port));
}

}  // namespace

bool parse_server_address(const char* entry, const char* machine_id, ServerAddress* address) {
  if (is_ipv6_address(entry)) {
    address->kind = ServerAddress::kTcpAny;
    return set_host(entry, strlen(entry), address);
  }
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
    // The first file there decides, as for the client library: an empty one means the host name.
    OwnedString text = read_small_file(path, 4096);
    if (text.get() == nullptr) continue;
    const size_t length = span_until(text.get(), "\r\n");
    if (length > 0) return OwnedString::copy(text.get(), length < 32 ? length : 32);
    break;
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return OwnedString();
  return OwnedString::copy(host);
}

}  // namespace pulse_backend
