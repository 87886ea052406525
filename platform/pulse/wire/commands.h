// The four requests the tool sends and the replies it reads, each by the protocol version both sides agreed on.
// A reply is checked whole: every field of its version, and nothing after the last.
#ifndef TONMAR_PLATFORM_PULSE_COMMANDS_H
#define TONMAR_PLATFORM_PULSE_COMMANDS_H

#include <stddef.h>
#include <stdint.h>

#include "channel_volumes.h"
#include "tagstruct.h"

namespace pulse_backend {

// What the one lookup of the default sink gave: enough to read and set its volume without asking again.
struct SinkState {
  uint32_t index = pulse_protocol::kInvalidIndex;
  ChannelVolumes volume;
};

// Each writes one request's payload: the command, its tag (the number its reply will carry), its fields.
void write_auth(TagWriter& out, uint32_t tag, const uint8_t* cookie);
void write_set_client_name(TagWriter& out, uint32_t tag, uint32_t process_id);
void write_get_sink_info(TagWriter& out, uint32_t tag, const char* sink_name);
void write_set_sink_volume(TagWriter& out, uint32_t tag, uint32_t index, const ChannelVolumes& volumes);

enum class ReplyKind {
  kReply,     // the request was done; its fields follow
  kError,     // the server refused the request, with a well-formed error
  kMalformed  // not an answer to that request, or not one in the protocol's form
};

// Reads the head of a reply to the request with `tag`. For kReply the reader stands at the reply's fields.
ReplyKind read_reply_head(TagReader& in, uint32_t tag);

// The version both sides speak, from the server's answer to the authentication; 0 when its answer is malformed or
// its version older than the tool speaks.
uint32_t read_auth_reply(TagReader& in);
bool read_set_client_name_reply(TagReader& in);
// Exactly one sink with a usable volume.
bool read_sink_info_reply(TagReader& in, uint32_t version, SinkState* sink);
bool read_empty_reply(TagReader& in);

}  // namespace pulse_backend

#endif
