// The facts of the sound server's native protocol that the tool relies on: PulseAudio's, which PipeWire's pulse
// service speaks too. Every number here is the protocol's own; the two the lookup needs too are in
// protocol_constants.h.
#ifndef TONMAR_PLATFORM_PULSE_PROTOCOL_H
#define TONMAR_PLATFORM_PULSE_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#include "protocol_constants.h"

namespace pulse_protocol {

enum Command : uint32_t {
  kError = 0,
  kReply = 2,
  kAuth = 8,
  kSetClientName = 9,
  kGetSinkInfo = 21,
  kSetSinkVolume = 36,
};

// The type tag before each value in a payload.
enum Tag : uint8_t {
  kTagString = 't',
  kTagStringNull = 'N',
  kTagU32 = 'L',
  kTagU8 = 'B',
  kTagSampleSpec = 'a',
  kTagArbitrary = 'x',
  kTagTrue = '1',
  kTagFalse = '0',
  kTagUsec = 'U',
  kTagChannelMap = 'm',
  kTagCvolume = 'v',
  kTagProplist = 'P',
  kTagVolume = 'V',
  kTagFormatInfo = 'f',
};

// The version the tool speaks; a server answers with its own, and both then use the lower. The tool needs 13, the
// first with property lists, which PulseAudio 0.9.11 (2008) brought.
constexpr uint32_t kOurVersion = 35;
constexpr uint32_t kOldestVersion = 13;
// The low 16 bits of the server's version word are the version; the high ones are flags (shared memory).
constexpr uint32_t kVersionMask = 0x0000FFFF;

// Every number on the wire is a big-endian word.
inline uint32_t read_word(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}
inline void write_word(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}

constexpr uint32_t kInvalidIndex = 0xFFFFFFFF;
constexpr uint32_t kMaxChannels = 32;
// The longest value a property list may hold.
constexpr uint32_t kLargestProperty = 64 * 1024;
// The highest a port's availability may be: unknown, no, yes.
constexpr uint32_t kHighestPortAvailability = 2;

}  // namespace pulse_protocol

#endif
