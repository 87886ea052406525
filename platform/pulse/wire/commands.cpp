#include "commands.h"

#include "decimal_text.h"

namespace pulse_backend {
namespace {

using namespace pulse_protocol;

void write_head(TagWriter& out, Command command, uint32_t tag) {
  out.u32(command);
  out.u32(tag);
}

// Since version 16 a sink lists its ports; versions 24 and 34 added fields to each.
void read_ports(TagReader& in, uint32_t version) {
  const uint32_t ports = in.u32();
  for (uint32_t i = 0; i < ports && !in.failed(); ++i) {
    in.string();  // name
    in.string();  // description
    in.u32();     // priority
    if (version >= 24 && in.u32() > kHighestPortAvailability) in.fail();
    if (version >= 34) {
      in.string();  // availability group
      in.u32();     // type
    }
  }
  in.string();  // the active port
}

// Since version 21 a sink lists the formats it takes, at least one.
void read_formats(TagReader& in) {
  const uint8_t formats = in.u8();
  if (formats == 0) in.fail();
  for (uint8_t i = 0; i < formats && !in.failed(); ++i) in.format_info();
}

}  // namespace

void write_auth(TagWriter& out, uint32_t tag, const uint8_t* cookie) {
  write_head(out, kAuth, tag);
  // No flag for shared memory: the tool moves no audio, and plain packets are all it needs.
  out.u32(kOurVersion);
  out.arbitrary(cookie, kCookieLength);
}

void write_set_client_name(TagWriter& out, uint32_t tag, uint32_t process_id) {
  const DecimalText pid(process_id);
  write_head(out, kSetClientName, tag);
  out.begin_proplist();
  out.property("application.name", "tonmar");
  out.property("application.process.id", pid.get());
  out.property("application.process.binary", "tonmar");
  out.end_proplist();
}

void write_get_sink_info(TagWriter& out, uint32_t tag, const char* sink_name) {
  write_head(out, kGetSinkInfo, tag);
  out.u32(kInvalidIndex);  // by name, not by index
  out.string(sink_name);
}

void write_set_sink_volume(TagWriter& out, uint32_t tag, uint32_t index, const ChannelVolumes& volumes) {
  write_head(out, kSetSinkVolume, tag);
  out.u32(index);
  out.string(nullptr);  // by index, not by name
  out.cvolume(volumes);
}

ReplyKind read_reply_head(TagReader& in, uint32_t tag) {
  const uint32_t command = in.u32();
  const uint32_t reply_tag = in.u32();
  if (in.failed() || reply_tag != tag) return ReplyKind::kMalformed;
  if (command == kReply) return ReplyKind::kReply;
  if (command != kError) return ReplyKind::kMalformed;
  const uint32_t error = in.u32();
  // An error without a code, or with the code for no error, is no error the server meant.
  return in.finished() && error != 0 ? ReplyKind::kError : ReplyKind::kMalformed;
}

uint32_t read_auth_reply(TagReader& in) {
  const uint32_t version = in.u32() & kVersionMask;
  if (!in.finished() || version < kOldestVersion) return 0;
  return version < kOurVersion ? version : kOurVersion;
}

bool read_set_client_name_reply(TagReader& in) {
  const uint32_t client_index = in.u32();
  return in.finished() && client_index != kInvalidIndex;
}

bool read_sink_info_reply(TagReader& in, uint32_t version, SinkState* sink) {
  SinkState found;
  found.index = in.u32();
  in.string();  // name
  in.string();  // description
  in.sample_spec();
  in.channel_map();
  in.u32();  // owner module
  found.volume = in.cvolume();
  in.boolean();  // mute
  in.u32();      // monitor source
  in.string();   // monitor source name
  in.usec();      // latency
  in.string();   // driver
  in.u32();      // flags
  in.proplist();  // every version the tool speaks has these two
  in.usec();      // configured latency
  if (version >= 15) {
    in.volume();  // base volume
    in.u32();     // state
    in.u32();     // volume steps
    in.u32();     // card
  }
  if (version >= 16) read_ports(in, version);
  if (version >= 21) read_formats(in);
  if (!in.finished() || !volumes_valid(found.volume)) return false;
  *sink = found;
  return true;
}

bool read_empty_reply(TagReader& in) { return in.finished(); }

}  // namespace pulse_backend
