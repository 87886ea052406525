// The output conversion against a plain reference, under the C locale (ASCII) and under UTF-8: the text's
// encoding up to its first character the locale cannot represent. The text sits in a buffer of exactly its length,
// without a terminator, so that AddressSanitizer sees any read past its end.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cli/output.h"
#include "fuzz_input.h"

namespace {

void append_utf8(std::string& bytes, std::uint32_t c) {
  if (c < 0x80) {
    bytes.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | c >> 6));
    bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    bytes.push_back(static_cast<char>(0xE0 | c >> 12));
    bytes.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    bytes.push_back(static_cast<char>(0xF0 | c >> 18));
    bytes.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string reference_bytes(const wchar_t* text, std::size_t length, bool utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<std::uint32_t>(text[i]);
    // glibc's C locale converts the Unicode tag characters to nothing rather than refusing them.
    if (!utf8 && c >= 0xE0000 && c <= 0xE007F) continue;
    const bool representable = utf8 ? c < 0xD800 || c > 0xDFFF : c < 0x80;
    if (!representable) break;
    append_utf8(bytes, c);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  std::setlocale(LC_ALL, utf8 ? "C.UTF-8" : "C");
  const std::vector<wchar_t> wide = tonmar_fuzz::wide_text(data + 1, size - 1);
  std::unique_ptr<wchar_t[]> text(new wchar_t[wide.size()]);
  std::copy(wide.begin(), wide.end(), text.get());

  char* buffer = nullptr;
  std::size_t written = 0;
  std::FILE* out = open_memstream(&buffer, &written);
  tonmar::write_text(out, text.get(), wide.size());
  std::fclose(out);
  const std::string actual(buffer, written);
  std::free(buffer);
  if (actual != reference_bytes(text.get(), wide.size(), utf8)) {
    std::fprintf(stderr, "[%s] vs [%s]\n", actual.c_str(), reference_bytes(text.get(), wide.size(), utf8).c_str());
    std::abort();
  }
  return 0;
}
