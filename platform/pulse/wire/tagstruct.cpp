/*
 * Reads and writes the tagged values that make up a payload. Reads advance at_ through take(), or
 * through string() for text of unknown length; writes all end in bytes(), which advances length_.
 * A failure is sticky on both sides: later calls do nothing more, so a caller can run through a
 * whole payload and ask once at the end. Until then a zero, false or null from the reader may be a
 * real value or a failure.
 */
#include "tagstruct.h"

#include <string.h>

namespace pulse_backend {
namespace {

using namespace pulse_protocol;

// What the server's own client library takes as a property name: not empty, and ASCII throughout.
bool valid_property_key(const char* key) {
  for (const char* c = key; *c != '\0'; ++c) {
    // Plain char may be signed, and a byte such as 0xC3 would then be negative and pass the
    // comparison without the cast.
    if (static_cast<unsigned char>(*c) >= 0x80) return false;
  }
  return key[0] != '\0';
}

}  // namespace

const uint8_t* TagReader::take(size_t count) {
  // Comparing with what is left, rather than adding `count` to at_, cannot overflow; it relies on
  // at_ never exceeding length_.
  if (failed_ || count > length_ - at_) {
    failed_ = true;
    return nullptr;
  }
  const uint8_t* start = data_ + at_;
  at_ += count;
  return start;
}

bool TagReader::take_tag(uint8_t tag) {
  const uint8_t* found = take(1);
  if (found != nullptr && *found == tag) return true;
  failed_ = true;
  return false;
}

uint32_t TagReader::raw_u32() {
  const uint8_t* b = take(4);
  return b == nullptr ? 0 : read_word(b);
}

uint32_t TagReader::u32() { return take_tag(kTagU32) ? raw_u32() : 0; }

uint32_t TagReader::volume() { return take_tag(kTagVolume) ? raw_u32() : 0; }

uint8_t TagReader::u8() {
  if (!take_tag(kTagU8)) return 0;
  const uint8_t* b = take(1);
  return b == nullptr ? 0 : *b;
}

uint64_t TagReader::usec() {
  if (!take_tag(kTagUsec)) return 0;
  // The high word is read in a statement of its own: the operands of | may be evaluated in either
  // order, and each read moves at_.
  const uint64_t high = raw_u32();
  return high << 32 | raw_u32();
}

bool TagReader::boolean() {
  const uint8_t* tag = take(1);
  if (tag != nullptr && (*tag == kTagTrue || *tag == kTagFalse)) return *tag == kTagTrue;
  failed_ = true;
  return false;
}

// Null means either the null string or a failure, which only failed_ tells apart. The text is not
// copied: the pointer leads into the payload and lives no longer than it.
const char* TagReader::string() {
  const uint8_t* tag = take(1);
  if (tag == nullptr) return nullptr;
  if (*tag == kTagStringNull) return nullptr;
  if (*tag != kTagString) {
    failed_ = true;
    return nullptr;
  }
  const void* end = memchr(data_ + at_, '\0', length_ - at_);
  if (end == nullptr) {
    failed_ = true;  // a string without its terminator
    return nullptr;
  }
  const char* start = reinterpret_cast<const char*>(data_ + at_);
  at_ = static_cast<size_t>(static_cast<const uint8_t*>(end) - data_) + 1;
  return start;
}

void TagReader::sample_spec() {
  if (take_tag(kTagSampleSpec)) take(1 + 1 + 4);
}

void TagReader::channel_map() {
  if (!take_tag(kTagChannelMap)) return;
  const uint8_t* count = take(1);
  if (count == nullptr) return;
  if (*count > kMaxChannels) {
    failed_ = true;
    return;
  }
  take(*count);
}

ChannelVolumes TagReader::cvolume() {
  ChannelVolumes volumes;
  if (!take_tag(kTagCvolume)) return volumes;
  const uint8_t* count = take(1);
  if (count == nullptr) return volumes;
  // Checked before the loop, because `values` has room for just kMaxChannels entries.
  if (*count > kMaxChannels) {
    failed_ = true;
    return volumes;
  }
  volumes.channels = *count;
  for (uint8_t i = 0; i < volumes.channels; ++i) volumes.values[i] = raw_u32();
  return volumes;
}

void TagReader::proplist() {
  if (!take_tag(kTagProplist)) return;
  while (!failed_) {
    const char* key = string();
    // failed_ is tested along with the null key, so a broken key ends the loop as the terminator
    // does, but leaves the reader failed.
    if (failed_ || key == nullptr) return;  // the null string ends the list
    const uint32_t length = u32();
    if (!valid_property_key(key) || length > kLargestProperty) {
      failed_ = true;
      return;
    }
    // The value comes once more with its own length, which must agree.
    if (take_tag(kTagArbitrary) && raw_u32() != length) failed_ = true;
    // After a mismatch above this takes nothing, as failed_ is already set, and the loop then
    // ends.
    take(length);
  }
}

void TagReader::format_info() {
  if (!take_tag(kTagFormatInfo)) return;
  u8();  // the encoding
  proplist();
}

void TagWriter::byte(uint8_t value) { bytes(&value, 1); }

void TagWriter::raw_u32(uint32_t value) {
  uint8_t b[4];
  write_word(b, value);
  bytes(b, sizeof b);
}

void TagWriter::bytes(const void* data, size_t count) {
  // A piece that does not fit is left out whole, and failed_ keeps a shorter one after it from
  // slipping in and leaving a gap in the payload.
  if (failed_ || count > capacity_ - length_) {
    failed_ = true;
    return;
  }
  memcpy(buffer_ + length_, data, count);
  length_ += count;
}

void TagWriter::u32(uint32_t value) {
  byte(kTagU32);
  raw_u32(value);
}

void TagWriter::string(const char* value) {
  if (value == nullptr) {
    byte(kTagStringNull);
    return;
  }
  byte(kTagString);
  bytes(value, strlen(value) + 1);
}

void TagWriter::arbitrary(const void* data, uint32_t length) {
  byte(kTagArbitrary);
  raw_u32(length);
  bytes(data, length);
}

void TagWriter::cvolume(const ChannelVolumes& volumes) {
  byte(kTagCvolume);
  byte(volumes.channels);
  for (uint8_t i = 0; i < volumes.channels; ++i) raw_u32(volumes.values[i]);
}

void TagWriter::begin_proplist() { byte(kTagProplist); }

// A string value travels with its terminator, as the server's own client library stores it.
void TagWriter::property(const char* key, const char* value) {
  // The terminator counts: "tonmar" gives 7. The length goes out twice, as a tagged number and
  // again inside the arbitrary value, the form TagReader::proplist() checks.
  const auto length = static_cast<uint32_t>(strlen(value) + 1);
  string(key);
  u32(length);
  arbitrary(value, length);
}

void TagWriter::end_proplist() { string(nullptr); }

}  // namespace pulse_backend
