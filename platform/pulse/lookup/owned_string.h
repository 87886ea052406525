// A string on the heap with one owner, for the paths and values the lookup builds from the environment and from
// files of unknown length.
#ifndef TONMAR_PLATFORM_PULSE_OWNED_STRING_H
#define TONMAR_PLATFORM_PULSE_OWNED_STRING_H

#include <stddef.h>

namespace pulse_backend {

// Null when empty. Out of memory, making one ends the run (allocation.h).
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

}  // namespace pulse_backend

#endif
