// One entry of a server list, whatever its bytes: the parser stays within the entry and the host's room, and what
// it takes is an address the tool can use: a path inside the entry, or a host written in the entry with a port that
// is not 0. An entry for another machine is never taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "server_address.h"

namespace {

constexpr const char* kMachine = "0123abcd";

bool inside(const char* text, const char* begin, std::size_t length) {
  return text >= begin && text + std::strlen(text) == begin + length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An entry from the environment or a configuration ends at its first zero byte; the copy is exactly that long, so
  // that a read past its end is caught.
  const std::size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  std::vector<char> entry(data, data + length);
  entry.push_back('\0');
  pulse_backend::ServerAddress address;
  if (!pulse_backend::parse_server_address(entry.data(), kMachine, &address)) return 0;
  if (address.kind == pulse_backend::ServerAddress::kUnix) {
    if (address.path == nullptr || address.path[0] == '\0' || !inside(address.path, entry.data(), length)) {
      std::abort();
    }
    return 0;
  }
  const std::size_t host_length = strnlen(address.host, sizeof address.host);
  if (host_length == 0 || host_length == sizeof address.host) std::abort();
  if (std::strstr(entry.data(), address.host) == nullptr || address.port == 0) std::abort();
  // Another machine's entry.
  if (entry[0] == '{' && std::strncmp(entry.data(), "{0123abcd}", 10) != 0) std::abort();
  return 0;
}
