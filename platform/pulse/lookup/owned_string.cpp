/*
 * Each maker fills a fresh heap buffer and wraps it in the adopting constructor; the destructor
 * frees whatever was not moved out or released.
 */
#include "owned_string.h"

#include <stdlib.h>
#include <string.h>

#include "allocation.h"

namespace pulse_backend {

OwnedString& OwnedString::operator=(OwnedString&& other) noexcept {
  // A self-move would otherwise free the text and leave this string null.
  if (this != &other) {
    free(text_);
    text_ = other.text_;
    other.text_ = nullptr;
  }
  return *this;
}

OwnedString::~OwnedString() { free(text_); }

OwnedString OwnedString::copy(const char* text) { return text == nullptr ? OwnedString() : copy(text, strlen(text)); }

// `text` needs no terminator within `length`, so one entry can be cut from a longer list.
OwnedString OwnedString::copy(const char* text, size_t length) {
  char* copied = static_cast<char*>(allocation::allocate(length + 1));
  memcpy(copied, text, length);
  copied[length] = '\0';
  return OwnedString(copied);
}

OwnedString OwnedString::joined(const char* first, const char* second, const char* third) {
  const size_t lengths[3] = {strlen(first), strlen(second), strlen(third)};
  // "/run", "/" and "pulse" take 4 + 1 + 5 bytes, plus the terminator: 11.
  char* text = static_cast<char*>(allocation::allocate(lengths[0] + lengths[1] + lengths[2] + 1));
  char* end = text;
  const char* parts[3] = {first, second, third};
  for (int i = 0; i < 3; ++i) {
    memcpy(end, parts[i], lengths[i]);
    end += lengths[i];
  }
  *end = '\0';
  return OwnedString(text);
}

OwnedString OwnedString::path(const char* first, const char* second) {
  // An empty `second` still gets the slash: "/run" gives "/run/".
  return second[0] == '/' ? joined("", "", second) : joined(first, "/", second);
}

}  // namespace pulse_backend
