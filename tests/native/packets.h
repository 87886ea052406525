// Server packets made by hand for the tests: tagged values in the protocol's byte order, each packet with its
// descriptor, and a sink's description in the form of each protocol version.
#ifndef TONMAR_TESTS_NATIVE_PACKETS_H
#define TONMAR_TESTS_NATIVE_PACKETS_H

#include <cstdint>
#include <string>
#include <vector>

#include "packet.h"
#include "protocol.h"

namespace tonmar_test {

using Bytes = std::vector<std::uint8_t>;

class Payload {
 public:
  Payload& raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  Payload& word(std::uint32_t value) {
    return raw({static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
  }
  Payload& u32(std::uint32_t value) { return raw({pulse_protocol::kTagU32}).word(value); }
  Payload& raw_text(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  Payload& u8(std::uint8_t value) { return raw({pulse_protocol::kTagU8, value}); }
  Payload& string(const std::string& text) {
    raw({pulse_protocol::kTagString});
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return raw({0});
  }
  Payload& null_string() { return raw({pulse_protocol::kTagStringNull}); }
  Payload& boolean(bool value) { return raw({value ? pulse_protocol::kTagTrue : pulse_protocol::kTagFalse}); }
  Payload& usec(std::uint64_t value) {
    raw({pulse_protocol::kTagUsec});
    return word(static_cast<std::uint32_t>(value >> 32)).word(static_cast<std::uint32_t>(value));
  }
  Payload& volume(std::uint32_t value) { return raw({pulse_protocol::kTagVolume}).word(value); }
  Payload& sample_spec(std::uint8_t channels) { return raw({pulse_protocol::kTagSampleSpec, 3, channels}).word(48000); }
  Payload& channel_map(std::uint8_t channels) {
    raw({pulse_protocol::kTagChannelMap, channels});
    for (std::uint8_t i = 0; i < channels; ++i) raw({static_cast<std::uint8_t>(i + 1)});
    return *this;
  }
  Payload& cvolume(const std::vector<std::uint32_t>& values) {
    raw({pulse_protocol::kTagCvolume, static_cast<std::uint8_t>(values.size())});
    for (std::uint32_t value : values) word(value);
    return *this;
  }
  // A property with a string value, its terminator included, as servers send them.
  Payload& property(const std::string& key, const std::string& value) {
    const auto length = static_cast<std::uint32_t>(value.size() + 1);
    string(key).u32(length).raw({pulse_protocol::kTagArbitrary}).word(length);
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return raw({0});
  }
  Payload& proplist(const std::vector<std::pair<std::string, std::string>>& properties) {
    raw({pulse_protocol::kTagProplist});
    for (const auto& [key, value] : properties) property(key, value);
    return null_string();
  }

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The payload with its descriptor on the command channel.
inline Bytes packet(const Payload& payload, std::uint32_t channel = pulse_backend::kCommandChannel,
                    std::uint32_t flags = 0) {
  Payload whole;
  whole.word(static_cast<std::uint32_t>(payload.bytes().size())).word(channel).word(0).word(0).word(flags);
  Bytes bytes = whole.bytes();
  bytes.insert(bytes.end(), payload.bytes().begin(), payload.bytes().end());
  return bytes;
}

inline Payload reply_head(std::uint32_t tag) { return Payload().u32(pulse_protocol::kReply).u32(tag); }

inline Payload error_reply(std::uint32_t tag, std::uint32_t error) {
  return Payload().u32(pulse_protocol::kError).u32(tag).u32(error);
}

// One fault in an otherwise well-formed sink description; the defaults are none.
struct SinkFault {
  std::size_t property_size = 7;      // the bytes of the property's value ("A sink" and its terminator)
  std::int64_t value_length = -1;     // the length the value's own tag says, if not the one the key says
  std::uint32_t port_availability = 2;
  std::string description = "A sink";
  std::int16_t map_channels = -1;  // the channels of the sample format and the map, if not the volume's
};

// A default sink's description as a server of `version` sends it, with the volume and the fields each version
// added: a property list and latency (13), base volume, state, steps and card (15), ports (16), the ports'
// availability (24), their group and type (34), and the formats (21).
inline Payload sink_info_fields(Payload reply, std::uint32_t version, const std::vector<std::uint32_t>& volume,
                                std::uint32_t index = 7, std::uint8_t formats = 1, const SinkFault& fault = {}) {
  const auto channels = static_cast<std::uint8_t>(fault.map_channels < 0 ? volume.size() : fault.map_channels);
  reply.u32(index).string("sink").string(fault.description).sample_spec(channels).channel_map(channels).u32(1)
      .cvolume(volume)
      .boolean(false).u32(8).string("sink.monitor").usec(0).string("module-null-sink.c").u32(0);
  if (version >= 13) {
    const auto size = static_cast<std::uint32_t>(fault.property_size);
    const auto said = fault.value_length < 0 ? size : static_cast<std::uint32_t>(fault.value_length);
    reply.raw({pulse_protocol::kTagProplist}).string("device.description").u32(size);
    reply.raw({pulse_protocol::kTagArbitrary}).word(said);
    const std::string value = std::string("A sink").substr(0, fault.property_size > 0 ? fault.property_size - 1 : 0);
    reply.raw_text(value + std::string(fault.property_size - value.size(), '\0'));
    reply.null_string().usec(0);
  }
  if (version >= 15) reply.volume(0x10000).u32(0).u32(0x10001).u32(0xFFFFFFFF);
  if (version >= 16) {
    reply.u32(1).string("analog-output").string("Analog Output").u32(100);
    if (version >= 24) reply.u32(fault.port_availability);
    if (version >= 34) reply.null_string().u32(0);
    reply.string("analog-output");
  }
  if (version >= 21) {
    reply.u8(formats);
    for (std::uint8_t i = 0; i < formats; ++i) reply.raw({pulse_protocol::kTagFormatInfo}).u8(1).proplist({});
  }
  return reply;
}

}  // namespace tonmar_test

#endif
