// One conversation with a sound server: authenticate, name the client, look up the default sink, set its volume.
// Each request waits for its own reply before the next goes out, as the server's own client library does. The
// packets travel over a PacketChannel, a socket in the tool and recorded bytes in the tests.
#ifndef TONMAR_PLATFORM_PULSE_SESSION_H
#define TONMAR_PLATFORM_PULSE_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include "commands.h"
#include "packet.h"

namespace pulse_backend {

enum class Handshake {
  kReady,
  kBusy,     // the server hung up before it answered: a server at its limit of clients does so
  kRefused,  // the server said no, in a well-formed error: the cookie or the credentials were not good enough
  kFailed    // malformed, cut short, or no answer in time
};

class Session {
 public:
  explicit Session(PacketChannel* channel) : channel_(channel) {}

  // Authenticates with the cookie (and, where the channel carries them, the credentials) and names the client.
  Handshake handshake(const uint8_t* cookie, bool with_credentials);
  // Looks up the server's default sink by the server's own name for it.
  bool default_sink(SinkState* sink);
  bool set_sink_volume(uint32_t index, const ChannelVolumes& volumes);

  uint32_t version() const { return version_; }

 private:
  // Room for the largest request: the authentication with its cookie, or a volume of every channel.
  static constexpr size_t kRequestCapacity = 512;

  // One request as it is written, with the next tag of the conversation; after a kReply, `reply` stands at the
  // reply's fields.
  struct Request {
    explicit Request(uint32_t request_tag)
        : writer(bytes + kDescriptorSize, sizeof bytes - kDescriptorSize), tag(request_tag) {}
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    uint8_t bytes[kRequestCapacity];
    TagWriter writer;
    const uint32_t tag;
    TagReader reply{nullptr, 0};
  };

  enum class Exchange { kReply, kRefused, kHungUp, kFailed };
  // Sends the request and reads its reply.
  Exchange exchange(Request* request, bool with_credentials);

  PacketChannel* channel_;
  PacketBuffer received_;
  uint32_t version_ = 0;
  uint32_t next_tag_ = 0;
};

}  // namespace pulse_backend

#endif
