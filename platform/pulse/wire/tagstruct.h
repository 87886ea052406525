// Reading and writing the typed values of a packet's payload. Each value is a type tag followed by its bytes, big
// endian. The reader trusts nothing: every read checks the tag and the bytes left, and the first read that fails
// leaves the reader failed, so that a caller reads a whole reply and checks once at the end.
#ifndef TONMAR_PLATFORM_PULSE_TAGSTRUCT_H
#define TONMAR_PLATFORM_PULSE_TAGSTRUCT_H

#include <stddef.h>
#include <stdint.h>

#include "channel_volumes.h"

namespace pulse_backend {

class TagReader {
 public:
  TagReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}

  uint32_t u32();
  uint8_t u8();
  uint64_t usec();  // a time in microseconds
  bool boolean();
  uint32_t volume();
  // The string's bytes up to its terminator, which lies inside the payload; null for the null string.
  const char* string();
  // Sample format, channel count and rate, checked only for their form.
  void sample_spec();
  void channel_map();
  ChannelVolumes cvolume();
  // A property list: keys that are valid names, each with a value of a bounded length. Only its form is checked.
  void proplist();
  void format_info();

  bool failed() const { return failed_; }
  // True when every byte was read and no read failed.
  bool finished() const { return !failed_ && at_ == length_; }
  void fail() { failed_ = true; }

 private:
  bool take_tag(uint8_t tag);
  const uint8_t* take(size_t count);
  uint32_t raw_u32();

  const uint8_t* data_;
  size_t length_;
  size_t at_ = 0;
  bool failed_ = false;
};

// Writes a request into a buffer of fixed size; a value that does not fit fails the writer.
class TagWriter {
 public:
  TagWriter(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void u32(uint32_t value);
  void string(const char* value);  // null writes the null string
  void arbitrary(const void* bytes, uint32_t length);
  void cvolume(const ChannelVolumes& volumes);
  // Starts a property list; each property() adds a string value; end_proplist() closes it.
  void begin_proplist();
  void property(const char* key, const char* value);
  void end_proplist();

  size_t length() const { return length_; }
  bool failed() const { return failed_; }

 private:
  void byte(uint8_t value);
  void raw_u32(uint32_t value);
  void bytes(const void* data, size_t count);

  uint8_t* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  bool failed_ = false;
};

}  // namespace pulse_backend

#endif
