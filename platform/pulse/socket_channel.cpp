/*
 * Moves whole packets over one non-blocking stream socket, local or TCP. connect replaces any
 * earlier connection and leaves the new one in descriptor_, which send and receive then use;
 * without it both fail at once. When the kernel is not ready, the methods turn to wait_for, which
 * polls against the shared deadline, and then try again. A hang-up is reported only at a packet's
 * boundary; a packet broken off partway is a failure.
 */
#include "socket_channel.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>


namespace pulse_backend {
namespace {

// Non-blocking, so that a stalled server shows up as EAGAIN or EINPROGRESS and the waiting is left
// to wait_for. Close-on-exec keeps the socket out of programs started later.
int new_socket(int family) {
  return socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

bool hung_up(int error) { return error == EPIPE || error == ECONNRESET; }

}  // namespace

void SocketChannel::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  // Resetting to -1 makes a repeated close do nothing, rather than close a descriptor number that
  // has since been reused.
  descriptor_ = -1;
}

Connection SocketChannel::connect(const ServerAddress& address) {
  close();
  // Kept for send, which attaches credentials on local sockets only.
  local_ = address.kind == ServerAddress::kUnix;
  return local_ ? connect_local(address.path) : connect_tcp(address);
}

Connection SocketChannel::connect_local(const char* path) {
  sockaddr_un socket_address{};
  const size_t length = strlen(path);
  // The terminator has to fit as well, so a path exactly as long as sun_path is already refused.
  if (length >= sizeof socket_address.sun_path) return Connection::kNoServer;
  socket_address.sun_family = AF_UNIX;
  memcpy(socket_address.sun_path, path, length + 1);
  const int descriptor = new_socket(AF_UNIX);
  if (descriptor < 0) return Connection::kFailed;
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) == 0) {
    descriptor_ = descriptor;
    return Connection::kConnected;
  }
  // Saved first, because closing the descriptor may change errno.
  const int error = errno;
  ::close(descriptor);
  // A local connection is made or refused at once; EAGAIN means the server's queue is full.
  return error == EAGAIN ? Connection::kBusy : Connection::kNoServer;
}

// Each address the host name stands for, in the order the resolver gives them.
Connection SocketChannel::connect_tcp(const ServerAddress& address) {
  addrinfo hints{};
  hints.ai_family = address.kind == ServerAddress::kTcp4 ? AF_INET : address.kind == ServerAddress::kTcp6 ? AF_INET6
                                                                                                          : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  // The longest port, 65535, takes five digits and a terminator.
  char port[8];
  snprintf(port, sizeof port, "%u", static_cast<unsigned>(address.port));
  addrinfo* found = nullptr;
  if (getaddrinfo(address.host, port, &hints, &found) != 0) return Connection::kNoServer;
  Connection outcome = Connection::kNoServer;
  // The loop goes on only while the outcome is kNoServer: a refused address leads to the next one,
  // while a connection or a failure ends the search.
  for (const addrinfo* each = found; each != nullptr && outcome == Connection::kNoServer; each = each->ai_next) {
    const int descriptor = new_socket(each->ai_family);
    // A host without IPv6 still has the next address to try; any other failure is the tool's own.
    if (descriptor < 0 && errno == EAFNOSUPPORT) continue;
    if (descriptor < 0) {
      outcome = Connection::kFailed;
      break;
    }
    if (::connect(descriptor, each->ai_addr, each->ai_addrlen) == 0) {
      outcome = finish_connecting(descriptor);
    } else if (errno == EINPROGRESS) {
      // A socket becomes writable when the attempt ends, whether well or badly; SO_ERROR then
      // tells which.
      const bool writable = wait_for(descriptor, POLLOUT);
      int error = 0;
      socklen_t size = sizeof error;
      if (!writable) {
        ::close(descriptor);
        // The deadline covers all the addresses together, so once it has passed there is no time
        // for another.
        outcome = Connection::kFailed;
      } else if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
        outcome = finish_connecting(descriptor);
      } else {
        ::close(descriptor);
      }
    } else {
      ::close(descriptor);
    }
  }
  freeaddrinfo(found);
  return outcome;
}

// Requests are small and each waits for its answer, so nothing is gained by holding them back.
Connection SocketChannel::finish_connecting(int descriptor) {
  const int on = 1;
  // The result is not checked, since the connection works without the option, only with more
  // delay.
  setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  descriptor_ = descriptor;
  return Connection::kConnected;
}

bool SocketChannel::wait_for(int descriptor, short events) const {
  for (;;) {
    pollfd watched{descriptor, events, 0};
    // Taken anew in each round, so a signal that interrupts poll does not start the full wait
    // over.
    const int timeout = deadline_.poll_timeout();
    if (timeout == 0) return false;
    const int ready = poll(&watched, 1, timeout);
    // An error or hang-up on the socket also counts as ready; the caller's next call on it then
    // reports what happened.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// The first packet on a local socket carries the sender's credentials, which a server checks in place of, or
// besides, the cookie.
Transfer SocketChannel::send(const uint8_t* packet, size_t length, bool with_credentials) {
  if (descriptor_ < 0) return Transfer::kFailed;
  size_t done = 0;
  while (done < length) {
    ssize_t sent = -1;
    // Credentials go with the first bytes only. If that attempt is interrupted or would block,
    // done is still 0 and the retry attaches them again.
    if (with_credentials && local_ && done == 0) {
      iovec part{const_cast<uint8_t*>(packet), length};
      // The macros that walk this buffer expect a cmsghdr's alignment, which a plain char array
      // does not promise.
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_CREDENTIALS;
      header->cmsg_len = CMSG_LEN(sizeof(ucred));
      // The kernel checks these ids against the sending process and refuses foreign ones from an
      // unprivileged sender.
      const ucred credentials{getpid(), getuid(), getgid()};
      memcpy(CMSG_DATA(header), &credentials, sizeof credentials);
      sent = sendmsg(descriptor_, &message, MSG_NOSIGNAL);
    } else {
      // After a partial send the rest follows from where it stopped: with 200 of 300 bytes gone,
      // this sends the last 100. MSG_NOSIGNAL turns a closed connection into EPIPE instead of a
      // signal that would end the process.
      sent = ::send(descriptor_, packet + done, length - done, MSG_NOSIGNAL);
    }
    if (sent > 0) {
      done += static_cast<size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && errno == EAGAIN) {
      if (!wait_for(descriptor_, POLLOUT)) return Transfer::kFailed;
    } else {
      return sent < 0 && hung_up(errno) && done == 0 ? Transfer::kHungUp : Transfer::kFailed;
    }
  }
  return Transfer::kDone;
}

// Collects exactly count bytes across as many reads as it takes, as a stream keeps no packet
// boundaries. A count of 0 is done at once.
Transfer SocketChannel::read_exactly(uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = recv(descriptor_, bytes + done, count - done, 0);
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got == 0) {
      // The peer closed the connection: between packets that is a hang-up, within one it is a
      // failure.
      return done == 0 ? Transfer::kHungUp : Transfer::kFailed;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN) {
      if (!wait_for(descriptor_, POLLIN)) return Transfer::kFailed;
    } else {
      return hung_up(errno) && done == 0 ? Transfer::kHungUp : Transfer::kFailed;
    }
  }
  return Transfer::kDone;
}

Transfer SocketChannel::receive(PacketBuffer* payload) {
  if (descriptor_ < 0) return Transfer::kFailed;
  uint8_t descriptor[kDescriptorSize];
  const Transfer head = read_exactly(descriptor, sizeof descriptor);
  if (head != Transfer::kDone) return head;
  uint32_t length = 0;
  if (!read_descriptor(descriptor, &length)) return Transfer::kFailed;
  uint8_t* room = payload->reserve(length);
  if (room == nullptr) return Transfer::kFailed;
  const Transfer body = read_exactly(room, length);
  // Even a hang-up before the first body byte is a failure here, because the descriptor had
  // already arrived.
  return body == Transfer::kDone ? Transfer::kDone : Transfer::kFailed;
}

}  // namespace pulse_backend
