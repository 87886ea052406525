/*
 * Runs the conversation one request at a time: a Request is filled through its writer, exchange()
 * frames it, sends it and reads the head of the answer, and the caller then parses the remaining
 * fields. handshake() must come first, since it starts the tags anew and sets version_, by which
 * default_sink() parses the sink's fields.
 */
#include "session.h"

#include <unistd.h>

namespace pulse_backend {

Session::Exchange Session::exchange(Request* request, bool with_credentials) {
  const TagWriter& written = request->writer;
  if (written.failed()) return Exchange::kFailed;
  // Written after the payload, whose length is known only now; the writer started kDescriptorSize
  // bytes into the buffer to leave room for it.
  write_descriptor(request->bytes, static_cast<uint32_t>(written.length()));
  const Transfer sent = channel_->send(request->bytes, kDescriptorSize + written.length(), with_credentials);
  if (sent != Transfer::kDone) return sent == Transfer::kHungUp ? Exchange::kHungUp : Exchange::kFailed;
  const Transfer received = channel_->receive(&received_);
  if (received != Transfer::kDone) return received == Transfer::kHungUp ? Exchange::kHungUp : Exchange::kFailed;
  // received_ holds one payload at a time, so a reply's fields must be read before the next
  // exchange replaces it.
  request->reply = TagReader(received_.data(), received_.length());
  switch (read_reply_head(request->reply, request->tag)) {
    case ReplyKind::kReply: return Exchange::kReply;
    case ReplyKind::kError: return Exchange::kRefused;
    case ReplyKind::kMalformed: return Exchange::kFailed;
  }
  return Exchange::kFailed;
}

Handshake Session::handshake(const uint8_t* cookie, bool with_credentials) {
  // A new connection starts a new conversation.
  version_ = 0;
  next_tag_ = 0;

  Request auth(next_tag_++);
  write_auth(auth.writer, auth.tag, cookie);
  const Exchange authorised = exchange(&auth, with_credentials);
  // A hang-up counts as a busy server only here; once authentication is answered, a hang-up while
  // naming the client is kFailed.
  if (authorised == Exchange::kHungUp) return Handshake::kBusy;
  if (authorised == Exchange::kRefused) return Handshake::kRefused;
  if (authorised != Exchange::kReply) return Handshake::kFailed;
  version_ = read_auth_reply(auth.reply);
  if (version_ == 0) return Handshake::kFailed;

  Request name(next_tag_++);
  write_set_client_name(name.writer, name.tag, static_cast<uint32_t>(getpid()));
  const Exchange named = exchange(&name, false);
  if (named == Exchange::kRefused) return Handshake::kRefused;
  if (named != Exchange::kReply) return Handshake::kFailed;
  return read_set_client_name_reply(name.reply) ? Handshake::kReady : Handshake::kFailed;
}

bool Session::default_sink(SinkState* sink) {
  Request lookup(next_tag_++);
  write_get_sink_info(lookup.writer, lookup.tag, "@DEFAULT_SINK@");
  return exchange(&lookup, false) == Exchange::kReply && read_sink_info_reply(lookup.reply, version_, sink);
}

bool Session::set_sink_volume(uint32_t index, const ChannelVolumes& volumes) {
  Request set(next_tag_++);
  write_set_sink_volume(set.writer, set.tag, index, volumes);
  return exchange(&set, false) == Exchange::kReply && read_empty_reply(set.reply);
}

}  // namespace pulse_backend
