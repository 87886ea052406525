// The connection to one server address: a local socket or TCP, every wait bounded by the run's deadline.
#ifndef TONMAR_PLATFORM_PULSE_SOCKET_CHANNEL_H
#define TONMAR_PLATFORM_PULSE_SOCKET_CHANNEL_H

#include "deadline.h"
#include "packet.h"
#include "server_address.h"

namespace pulse_backend {

enum class Connection {
  kConnected,
  kBusy,      // a local server whose queue of new connections is full: it may take one shortly
  kNoServer,  // nothing listens there, or nothing is there: the next address is worth a try
  kFailed     // the deadline passed while connecting, or no socket could be made
};

class SocketChannel final : public PacketChannel {
 public:
  explicit SocketChannel(const Deadline& deadline) : deadline_(deadline) {}
  SocketChannel(const SocketChannel&) = delete;
  SocketChannel& operator=(const SocketChannel&) = delete;
  ~SocketChannel() { close(); }

  // Closes any earlier connection first.
  Connection connect(const ServerAddress& address);
  void close();
  bool is_local() const { return local_; }

  Transfer send(const uint8_t* packet, size_t length, bool with_credentials) override;
  Transfer receive(PacketBuffer* payload) override;

 private:
  Connection connect_local(const char* path);
  Connection connect_tcp(const ServerAddress& address);
  Connection finish_connecting(int descriptor);
  // False once the deadline passed without the descriptor becoming ready.
  bool wait_for(int descriptor, short events) const;
  Transfer read_exactly(uint8_t* bytes, size_t count);

  const Deadline& deadline_;
  int descriptor_ = -1;
  bool local_ = false;
};

}  // namespace pulse_backend

#endif
