/*
 * Carries on the conversation with the server as strict pairs of one request and one reply over
 * the channel. Each method builds its request in a local buffer, and exchange frames it, sends it,
 * receives the answer into the shared received_ buffer and sorts the outcome. handshake has to
 * succeed first, since it sets the version_ that default_sink needs to parse its reply.
 */
#include "session.h"

#include <unistd.h>

namespace pulse_backend {
namespace {

// Room for the largest request: the authentication with its cookie, or a volume of every channel.
constexpr size_t kRequestCapacity = 512;

}  // namespace

Session::Exchange Session::exchange(uint8_t* request, const TagWriter& written, uint32_t tag, bool with_credentials,
                                    TagReader* reply) {
  // A writer that ran out of room is caught here, before a cut-off request can reach the server.
  if (written.failed()) return Exchange::kFailed;
  // The descriptor states the payload's length alone, while the send below covers descriptor and
  // payload together.
  write_descriptor(request, static_cast<uint32_t>(written.length()));
  const Transfer sent = channel_->send(request, kDescriptorSize + written.length(), with_credentials);
  // A hang-up is kept apart from other failures because handshake gives it a meaning of its own.
  if (sent != Transfer::kDone) return sent == Transfer::kHungUp ? Exchange::kHungUp : Exchange::kFailed;
  const Transfer received = channel_->receive(&received_);
  if (received != Transfer::kDone) return received == Transfer::kHungUp ? Exchange::kHungUp : Exchange::kFailed;
  *reply = TagReader(received_.data(), received_.length());
  switch (read_reply_head(*reply, tag)) {
    case ReplyKind::kReply: return Exchange::kReply;
    case ReplyKind::kError: return Exchange::kRefused;
    case ReplyKind::kMalformed: return Exchange::kFailed;
  }
  return Exchange::kFailed;
}

Handshake Session::handshake(const uint8_t* cookie, bool with_credentials) {
  // A new connection starts a new conversation.
  version_ = 0;
  // Tags restart with the connection: the authentication takes 0, the client name 1, and later
  // requests count on from 2.
  next_tag_ = 0;
  uint8_t request[kRequestCapacity];
  TagReader reply(nullptr, 0);

  // The payload is written behind a gap of kDescriptorSize bytes, which exchange fills in once the
  // length is known.
  TagWriter auth(request + kDescriptorSize, sizeof request - kDescriptorSize);
  uint32_t tag = next_tag_++;
  write_auth(auth, tag, cookie);
  const Exchange authorised = exchange(request, auth, tag, with_credentials, &reply);
  // Only a hang-up during authentication is reported as busy; the same event during the naming
  // step below is a plain failure.
  if (authorised == Exchange::kHungUp) return Handshake::kBusy;
  if (authorised == Exchange::kRefused) return Handshake::kRefused;
  if (authorised != Exchange::kReply) return Handshake::kFailed;
  version_ = read_auth_reply(reply);
  // Zero serves as "no version", so it cannot pass for a negotiated one.
  if (version_ == 0) return Handshake::kFailed;

  TagWriter name(request + kDescriptorSize, sizeof request - kDescriptorSize);
  tag = next_tag_++;
  write_set_client_name(name, tag, static_cast<uint32_t>(getpid()));
  const Exchange named = exchange(request, name, tag, false, &reply);
  if (named == Exchange::kRefused) return Handshake::kRefused;
  if (named != Exchange::kReply) return Handshake::kFailed;
  return read_set_client_name_reply(reply) ? Handshake::kReady : Handshake::kFailed;
}

// The sink's contents are to be relied on only when this returns true, as parsing may stop
// partway.
bool Session::default_sink(SinkState* sink) {
  uint8_t request[kRequestCapacity];
  TagReader reply(nullptr, 0);
  TagWriter lookup(request + kDescriptorSize, sizeof request - kDescriptorSize);
  const uint32_t tag = next_tag_++;
  write_get_sink_info(lookup, tag, "@DEFAULT_SINK@");
  return exchange(request, lookup, tag, false, &reply) == Exchange::kReply &&
         read_sink_info_reply(reply, version_, sink);
}

bool Session::set_sink_volume(uint32_t index, const ChannelVolumes& volumes) {
  uint8_t request[kRequestCapacity];
  TagReader reply(nullptr, 0);
  TagWriter set(request + kDescriptorSize, sizeof request - kDescriptorSize);
  const uint32_t tag = next_tag_++;
  write_set_sink_volume(set, tag, index, volumes);
  // Success takes both a matching reply and one that read_empty_reply accepts.
  return exchange(request, set, tag, false, &reply) == Exchange::kReply && read_empty_reply(reply);
}

}  // namespace pulse_backend
