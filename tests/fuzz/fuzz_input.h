// Turns fuzzer bytes into wide text: ASCII bytes stand for themselves, so that seeds are readable, and a byte at or
// above 0x80 starts a wide character made of it and the next two bytes, within Unicode's range (the most that the
// UTF-16 text of Windows can hold).
#ifndef TONMAR_TESTS_FUZZ_INPUT_H
#define TONMAR_TESTS_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonmar_fuzz {

inline std::vector<wchar_t> wide_text(const std::uint8_t* data, std::size_t size) {
  std::vector<wchar_t> text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 0x80 || i + 2 >= size) {
      text.push_back(static_cast<wchar_t>(data[i]));
    } else {
      const std::uint32_t high = data[i] & 0x7F;
      const std::uint32_t code = (high << 16 | std::uint32_t{data[i + 1]} << 8 | data[i + 2]) % 0x110000;
      text.push_back(static_cast<wchar_t>(code));
      i += 2;
    }
  }
  return text;
}

}  // namespace tonmar_fuzz

#endif
