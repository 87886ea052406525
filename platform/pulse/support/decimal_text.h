// A number in decimal digits, for the texts the tool hands on: the client's process id to the server, a port to the
// resolver. By hand, so that no formatting of the C library's (nor its locale) comes into it.
#ifndef TONMAR_PLATFORM_PULSE_DECIMAL_TEXT_H
#define TONMAR_PLATFORM_PULSE_DECIMAL_TEXT_H

#include <stdint.h>

namespace pulse_backend {

class DecimalText {
 public:
  explicit DecimalText(uint32_t number) {
    char reversed[kMostDigits];
    int count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    for (int i = 0; i < count; ++i) text_[i] = reversed[count - 1 - i];
    text_[count] = '\0';
  }

  const char* get() const { return text_; }

 private:
  static constexpr int kMostDigits = 10;  // 4294967295
  char text_[kMostDigits + 1];
};

}  // namespace pulse_backend

#endif
