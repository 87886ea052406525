#include "socket_channel.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "decimal_text.h"
#include "name_resolution.h"

namespace pulse_backend {
namespace {

int new_socket(int family) {
  return socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

bool hung_up(int error) { return error == EPIPE || error == ECONNRESET; }

}  // namespace

void SocketChannel::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

Connection SocketChannel::connect(const ServerAddress& address, const Deadline& attempt) {
  close();
  local_ = address.kind == ServerAddress::kUnix;
  return local_ ? connect_local(address.path) : connect_tcp(address, attempt);
}

// A local connection is made or refused at once. Nothing there, or a socket nobody listens at, is no server; a
// socket the user may not reach, or at a path too long to name, is a server the tool cannot reach.
Connection SocketChannel::connect_local(const char* path) {
  sockaddr_un socket_address{};
  const size_t length = strlen(path);
  if (length >= sizeof socket_address.sun_path) {
    struct stat status{};
    return stat(path, &status) == 0 ? Connection::kUnreachable : Connection::kNothingThere;
  }
  socket_address.sun_family = AF_UNIX;
  memcpy(socket_address.sun_path, path, length + 1);
  const int descriptor = new_socket(AF_UNIX);
  if (descriptor < 0) return Connection::kUnreachable;
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) == 0) {
    descriptor_ = descriptor;
    return Connection::kConnected;
  }
  const int error = errno;
  ::close(descriptor);
  if (error == EAGAIN) return Connection::kBusy;  // the server's queue of new connections is full
  return error == ENOENT || error == ENOTDIR || error == ECONNREFUSED ? Connection::kNothingThere
                                                                       : Connection::kUnreachable;
}

Connection SocketChannel::connect_tcp(const ServerAddress& address, const Deadline& attempt) {
  addrinfo hints{};
  hints.ai_family = address.kind == ServerAddress::kTcp4 ? AF_INET : address.kind == ServerAddress::kTcp6 ? AF_INET6
                                                                                                          : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  const DecimalText port(address.port);
  addrinfo* found = nullptr;
  switch (resolve_within(address.host, port.get(), hints, attempt, &found)) {
    case Resolution::kResolved: break;
    case Resolution::kNoAddress: return Connection::kNothingThere;
    case Resolution::kTimedOut: return Connection::kUnreachable;
  }
  const Connection outcome = connect_to_each(found, attempt);
  freeaddrinfo(found);
  return outcome;
}

// Each address the host name stands for, in the resolver's order, each with an equal part of the attempt's time, so
// that one whose connection never completes leaves time for the ones after it. A refused port is no server; any
// other failure makes the host one the tool could not reach, unless a later address connects.
Connection SocketChannel::connect_to_each(const addrinfo* found, const Deadline& attempt) {
  long long addresses_left = 0;
  for (const addrinfo* each = found; each != nullptr; each = each->ai_next) ++addresses_left;
  Connection outcome = Connection::kNothingThere;
  for (const addrinfo* each = found; each != nullptr && !attempt.passed(); each = each->ai_next, --addresses_left) {
    const int descriptor = new_socket(each->ai_family);
    if (descriptor < 0) {
      // A host without IPv6 still has the next address to try; any other failure is the tool's own.
      if (errno != EAFNOSUPPORT) return Connection::kUnreachable;
      continue;
    }
    int error = 0;
    if (::connect(descriptor, each->ai_addr, each->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        socklen_t size = sizeof error;
        const bool writable = wait_for(descriptor, POLLOUT, attempt.part_of(addresses_left));
        if (!writable) error = ETIMEDOUT;
        else if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      }
    }
    if (error == 0) return finish_connecting(descriptor);
    ::close(descriptor);
    if (error != ECONNREFUSED) outcome = Connection::kUnreachable;
  }
  return attempt.passed() ? Connection::kUnreachable : outcome;
}

// Requests are small and each waits for its answer, so nothing is gained by holding them back.
Connection SocketChannel::finish_connecting(int descriptor) {
  const int on = 1;
  setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  descriptor_ = descriptor;
  return Connection::kConnected;
}

// The wait is to the microsecond: a long list gives each address a few milliseconds, and waits rounded up to whole
// milliseconds would spend the time of the addresses after it.
bool SocketChannel::wait_for(int descriptor, short events, const Deadline& deadline) {
  for (;;) {
    pollfd watched{descriptor, events, 0};
    const long long left = deadline.microseconds_left();
    if (left <= 0) return false;
    const timespec timeout = timespec_of(left);
    const int ready = ppoll(&watched, 1, &timeout, nullptr);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// The first packet on a local socket carries the sender's credentials, which a server checks in place of, or
// besides, the cookie. Nothing is sent once the deadline has passed: a request the run will report as failed is
// never made.
Transfer SocketChannel::send(const uint8_t* packet, size_t length, bool with_credentials) {
  if (descriptor_ < 0 || deadline_.passed()) return Transfer::kFailed;
  size_t done = 0;
  while (done < length) {
    ssize_t sent = -1;
    if (with_credentials && local_ && done == 0) {
      iovec part{const_cast<uint8_t*>(packet), length};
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
      const ucred credentials{getpid(), getuid(), getgid()};
      memcpy(CMSG_DATA(header), &credentials, sizeof credentials);
      sent = sendmsg(descriptor_, &message, MSG_NOSIGNAL);
    } else {
      sent = ::send(descriptor_, packet + done, length - done, MSG_NOSIGNAL);
    }
    if (sent > 0) {
      done += static_cast<size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && errno == EAGAIN) {
      if (!wait_for(descriptor_, POLLOUT, deadline_)) return Transfer::kFailed;
    } else {
      return sent < 0 && hung_up(errno) && done == 0 ? Transfer::kHungUp : Transfer::kFailed;
    }
  }
  return Transfer::kDone;
}

Transfer SocketChannel::read_exactly(uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = recv(descriptor_, bytes + done, count - done, 0);
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got == 0) {
      return done == 0 ? Transfer::kHungUp : Transfer::kFailed;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN) {
      if (!wait_for(descriptor_, POLLIN, deadline_)) return Transfer::kFailed;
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
  const Transfer body = read_exactly(room, length);
  return body == Transfer::kDone ? Transfer::kDone : Transfer::kFailed;
}

}  // namespace pulse_backend
