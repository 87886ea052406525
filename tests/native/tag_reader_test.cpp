// The tag reader reads only the payload it was given, however many bytes lie beyond it in memory: a value that
// runs past the payload's end fails, though the bytes after would complete it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tagstruct.h"

namespace tonmar_test {
namespace {

using pulse_backend::TagReader;

// A whole value in `buffer`, of which only the first `payload` bytes are the payload.
struct CutValue {
  const char* name;
  std::vector<std::uint8_t> buffer;
  std::size_t payload;
  void (*read)(TagReader&);
};

void PrintTo(const CutValue& c, std::ostream* os) { *os << c.name; }

class CutValues : public testing::TestWithParam<CutValue> {};

TEST_P(CutValues, FailAtThePayloadsEnd) {
  const CutValue& c = GetParam();
  TagReader whole(c.buffer.data(), c.buffer.size());
  c.read(whole);
  ASSERT_TRUE(whole.finished()) << "the whole buffer holds one good value";
  TagReader cut(c.buffer.data(), c.payload);
  c.read(cut);
  EXPECT_TRUE(cut.failed());
}

INSTANTIATE_TEST_SUITE_P(
    Values, CutValues,
    testing::Values(
        CutValue{"Word", {'L', 0, 0, 1, 0}, 3, [](TagReader& in) { in.u32(); }},
        CutValue{"StringWhoseTerminatorLiesBeyond", {'t', 'a', 'b', 0}, 3, [](TagReader& in) { in.string(); }},
        CutValue{"Usec", {'U', 0, 0, 0, 0, 0, 0, 0, 9}, 6, [](TagReader& in) { in.usec(); }},
        CutValue{"Cvolume", {'v', 2, 0, 1, 0, 0, 0, 1, 0, 0}, 7, [](TagReader& in) { in.cvolume(); }},
        CutValue{"PropertyValue",
                 {'P', 't', 'k', 0, 'L', 0, 0, 0, 3, 'x', 0, 0, 0, 3, 'a', 'b', 0, 'N'},
                 15,
                 [](TagReader& in) { in.proplist(); }}),
    [](const testing::TestParamInfo<CutValue>& info) { return info.param.name; });

}  // namespace
}  // namespace tonmar_test
