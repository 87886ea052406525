// Says whether the native tool would find the user's sound server here, by the tool's own search and its own test
// of each address, short of speaking to a server: exit status 0 when a server is there (named, or something at an
// address the tool tries), 1 when there is none at all, where the tool turns to ALSA. scripts/run asks it.
#include "client_config.h"
#include "deadline.h"
#include "environment.h"
#include "server_address.h"
#include "server_lookup.h"
#include "socket_channel.h"

namespace {

constexpr int kServerThere = 0;
constexpr int kNoServer = 1;

int presence() {
  using namespace pulse_backend;
  const Environment environment = Environment::of_process();
  const UserFolders folders = UserFolders::of(environment);
  const ClientConfig config = read_client_config(environment, folders);
  ServerSearch search(environment, config, folders);
  if (search.server_there()) return kServerThere;
  const Deadline run(kRunDeadlineMicroseconds);
  SocketChannel channel(run);
  ServerAddress address;
  Deadline share(0);
  while (search.next(run, &address, &share)) {
    const Connection found = channel.connect(address, share);
    channel.close();
    if (found != Connection::kNothingThere) return kServerThere;
  }
  return kNoServer;
}

}  // namespace

int main() { return presence(); }
