// The connection to one server address: a local socket or TCP, every wait bounded by the run's deadline.
#ifndef TONMAR_PLATFORM_PULSE_SOCKET_CHANNEL_H
#define TONMAR_PLATFORM_PULSE_SOCKET_CHANNEL_H

#include <netdb.h>

#include "deadline.h"
#include "packet.h"
#include "server_address.h"

namespace pulse_backend {

enum class Connection {
  kConnected,
  kBusy,          // a local server whose queue of new connections is full: it may take one shortly
  kNothingThere,  // no socket or nothing listening at a local path, a refused TCP port, a name that stands for
                  // no address
  kUnreachable    // something is there but could not be reached: no right to, a path too long to reach, a name
                  // or a connection that took all its time, a network that could not be reached, or no socket
                  // could be made
};

class SocketChannel final : public PacketChannel {
 public:
  explicit SocketChannel(const Deadline& deadline) : deadline_(deadline) {}
  SocketChannel(const SocketChannel&) = delete;
  SocketChannel& operator=(const SocketChannel&) = delete;
  ~SocketChannel() { close(); }

  // Closes any earlier connection first. Resolving the name and connecting end by `attempt`, which ends no later
  // than the run's deadline.
  Connection connect(const ServerAddress& address, const Deadline& attempt);
  void close();
  bool is_local() const { return local_; }

  Transfer send(const uint8_t* packet, size_t length, bool with_credentials) override;
  Transfer receive(PacketBuffer* payload) override;

 private:
  Connection connect_local(const char* path);
  Connection connect_tcp(const ServerAddress& address, const Deadline& attempt);
  Connection connect_to_each(const addrinfo* found, const Deadline& attempt);
  Connection finish_connecting(int descriptor);
  // False once the deadline passed without the descriptor becoming ready.
  static bool wait_for(int descriptor, short events, const Deadline& deadline);
  Transfer read_exactly(uint8_t* bytes, size_t count);

  const Deadline& deadline_;
  int descriptor_ = -1;
  bool local_ = false;
};

}  // namespace pulse_backend

#endif
