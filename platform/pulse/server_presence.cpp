// Says whether the native tool would find the user's sound server here, by the tool's own lookup and its own test
// of each address, short of speaking to a server: exit status 0 when a server is there (named, or something at an
// address the tool tries), 1 when there is none at all, where the tool turns to ALSA. scripts/run asks it.
#include "client_config.h"
#include "deadline.h"
#include "environment.h"
#include "server_address.h"
#include "server_lookup.h"
#include "socket_channel.h"

namespace pulse_backend {
namespace {

constexpr int kServerThere = 0;
constexpr int kNoServer = 1;
constexpr long long kLookupMicroseconds = 5LL * 1000 * 1000;

int presence() {
  const Environment environment = Environment::of_process();
  const ClientConfig config = read_client_config(environment);
  ServerList servers;
  find_servers(environment, config, &servers);
  if (a_server_is_named(environment, config, servers)) return kServerThere;
  const Deadline deadline(kLookupMicroseconds);
  SocketChannel channel(deadline);
  const OwnedString machine = machine_id();
  for (size_t i = 0; i < servers.size(); ++i) {
    ServerAddress address;
    if (!parse_server_address(servers[i], machine.get(), &address)) continue;
    const Connection found = channel.connect(address, deadline.part_of(static_cast<long long>(servers.size() - i)));
    channel.close();
    if (found != Connection::kNothingThere) return kServerThere;
  }
  return kNoServer;
}

}  // namespace
}  // namespace pulse_backend

int main() { return pulse_backend::presence(); }
