// The few files the tool reads (client configurations, cookies, the machine id) and the strings it builds from
// them. Every descriptor the tool opens lies above the standard three, so that, should one of those be closed,
// nothing of the tool's lands where standard input, output or error belongs.
#ifndef TONMAR_PLATFORM_PULSE_FILES_H
#define TONMAR_PLATFORM_PULSE_FILES_H

#include <stddef.h>
#include <stdint.h>

namespace pulse_backend {

// A string on the heap with one owner; null when empty or when memory ran out.
class OwnedString {
 public:
  OwnedString() = default;
  explicit OwnedString(char* adopted) : text_(adopted) {}
  OwnedString(const OwnedString&) = delete;
  OwnedString& operator=(const OwnedString&) = delete;
  OwnedString(OwnedString&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  OwnedString& operator=(OwnedString&& other) noexcept;
  ~OwnedString();

  static OwnedString copy(const char* text);
  static OwnedString copy(const char* text, size_t length);
  static OwnedString joined(const char* first, const char* second, const char* third);
  // "first/second", or second alone when it is an absolute path.
  static OwnedString path(const char* first, const char* second);

  const char* get() const { return text_; }
  // Hands the string over to the caller, who frees it.
  char* release() {
    char* text = text_;
    text_ = nullptr;
    return text;
  }
  bool empty() const { return text_ == nullptr || text_[0] == '\0'; }

 private:
  char* text_ = nullptr;
};

// Moves a descriptor that landed on 0, 1 or 2 above them; returns the descriptor to use, or -1.
int off_standard_descriptors(int descriptor);

// The whole of a regular file of at most `limit` bytes, ended by a terminator; null for anything else, with errno
// ENOENT where nothing is there.
OwnedString read_small_file(const char* path, size_t limit);

// The first `count` bytes of a regular file; false when it has fewer or cannot be read.
bool read_file_start(const char* path, uint8_t* bytes, size_t count);

}  // namespace pulse_backend

#endif
