// The tag reader reads only the payload it was given, however many bytes lie beyond it in memory: a value that
// runs past the payload's end fails, though the bytes after would complete it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tagstruct.h"

namespace tonmar_test {
namespace {

using pulse_backend::TagReader;

// A whole value in `buffer`, of which only the first `payload` bytes are the payload: the value read is cut exactly
// one byte short, so that a bound which lets one byte too many through is seen.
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
        CutValue{"Word", {'L', 0, 0, 1, 0}, 4, [](TagReader& in) { in.u32(); }},
        CutValue{"Byte", {'B', 7}, 1, [](TagReader& in) { in.u8(); }},
        CutValue{"Volume", {'V', 0, 1, 0, 0}, 4, [](TagReader& in) { in.volume(); }},
        CutValue{"StringWhoseTerminatorLiesBeyond", {'t', 'a', 'b', 0}, 3, [](TagReader& in) { in.string(); }},
        CutValue{"Usec", {'U', 0, 0, 0, 0, 0, 0, 0, 9}, 8, [](TagReader& in) { in.usec(); }},
        CutValue{"SampleSpec", {'a', 3, 2, 0, 0, 0xBB, 0x80}, 6, [](TagReader& in) { in.sample_spec(); }},
        CutValue{"ChannelMap", {'m', 2, 1, 2}, 3, [](TagReader& in) { in.channel_map(); }},
        CutValue{"Cvolume", {'v', 2, 0, 1, 0, 0, 0, 1, 0, 0}, 9, [](TagReader& in) { in.cvolume(); }},
        // Cut one byte short of the property's value. The list's end comes after the value, and its read fails
        // too, so this row sees a value's bound that fails outright; the rows above see one off by a byte.
        CutValue{"PropertyValue",
                 {'P', 't', 'k', 0, 'L', 0, 0, 0, 3, 'x', 0, 0, 0, 3, 'a', 'b', 0, 'N'},
                 16,
                 [](TagReader& in) { in.proplist(); }}),
    [](const testing::TestParamInfo<CutValue>& info) { return info.param.name; });

// A map or a volume of `count` channels, each channel whole; the protocol allows 32.
std::vector<std::uint8_t> channels_of(std::uint8_t tag, std::uint8_t count, std::size_t bytes_each) {
  std::vector<std::uint8_t> value = {tag, count};
  value.resize(2 + count * bytes_each, 1);
  return value;
}

struct ChannelCount {
  const char* name;
  std::vector<std::uint8_t> value;
  void (*read)(TagReader&);
  bool taken;
};

void PrintTo(const ChannelCount& c, std::ostream* os) { *os << c.name; }

class ChannelCounts : public testing::TestWithParam<ChannelCount> {};

TEST_P(ChannelCounts, AreBoundedThoughEveryChannelIsThere) {
  const ChannelCount& c = GetParam();
  TagReader in(c.value.data(), c.value.size());
  c.read(in);
  EXPECT_EQ(in.finished(), c.taken);
  EXPECT_EQ(in.failed(), !c.taken);
}

void read_map(TagReader& in) { in.channel_map(); }
void read_volume(TagReader& in) { in.cvolume(); }

INSTANTIATE_TEST_SUITE_P(
    Counts, ChannelCounts,
    testing::Values(ChannelCount{"MapOfThirtyTwo", channels_of('m', 32, 1), read_map, true},
                    ChannelCount{"MapOfThirtyThree", channels_of('m', 33, 1), read_map, false},
                    ChannelCount{"VolumeOfThirtyTwo", channels_of('v', 32, 4), read_volume, true},
                    ChannelCount{"VolumeOfThirtyThree", channels_of('v', 33, 4), read_volume, false},
                    ChannelCount{"VolumeOfTheMostAByteCanSay", channels_of('v', 255, 4), read_volume, false}),
    [](const testing::TestParamInfo<ChannelCount>& info) { return info.param.name; });

}  // namespace
}  // namespace tonmar_test
