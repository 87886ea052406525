// The decimal digits the tool hands on: the client's process id to the server, a TCP port to the resolver.
#include <gtest/gtest.h>

#include <cstdint>

#include "decimal_text.h"

namespace tonmar_test {
namespace {

TEST(DecimalText, WritesEachNumberOfTheRangeWhole) {
  const struct {
    std::uint32_t number;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {4713, "4713"}, {65535, "65535"}, {4294967295U, "4294967295"}};
  for (const auto& c : cases) EXPECT_STREQ(pulse_backend::DecimalText(c.number).get(), c.text) << c.number;
}

}  // namespace
}  // namespace tonmar_test
