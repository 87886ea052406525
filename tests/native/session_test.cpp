// The conversation with a sound server, from the server's side: real replies recorded from PulseAudio and from
// PipeWire's pulse service, and replies made by hand that no server should send.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "native/packets.h"
#include "native/recorded_server.h"
#include "session.h"

namespace tonmar_test {
namespace {

using pulse_backend::Handshake;
using pulse_backend::Session;
using pulse_backend::SinkState;

// EXPECT_TRUE records a missing file but lets the function go on, since a fatal assertion cannot
// be used in a function that returns a value. The caller then gets empty bytes, which a session
// takes as a server hanging up before its first answer, so the handshake check fails as well.
Bytes recorded(const std::string& name) {
  std::ifstream file(std::string(TONMAR_REPLY_CORPUS) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << "no recording " << name;
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The descriptor takes bytes 0 to 19 and the word's type tag byte 20, so the command is bytes 21
// to 24, highest first: 0, 0, 0, 8 reads as 8. The packet must have at least 25 bytes, as nothing
// here checks its size.
std::uint32_t command_of(const Bytes& sent) {
  // After the descriptor: the tag of the command word, then the word.
  return std::uint32_t{sent[21]} << 24 | std::uint32_t{sent[22]} << 16 | std::uint32_t{sent[23]} << 8 | sent[24];
}

struct Recording {
  const char* name;
  std::uint32_t sink_index;
  std::uint32_t channel_volume;
  // Whether the recording goes on to the confirmation of a volume change. It is also the result
  // expected from set_sink_volume.
  bool has_set;
};

// GoogleTest finds this by the type of its argument and prints the name when a case fails, instead
// of the raw bytes of the struct.
void PrintTo(const Recording& r, std::ostream* os) { *os << r.name; }

class RecordedReplies : public testing::TestWithParam<Recording> {};

TEST_P(RecordedReplies, ReadAsTheServerMeantThem) {
  const Recording& r = GetParam();
  RecordedServer server(recorded(r.name));
  Session session(&server);
  const std::uint8_t cookie[pulse_protocol::kCookieLength] = {};
  // The calls must follow the order of the recording. Replies are matched to requests by tag, and
  // the session numbers its requests from 0, so another order would meet a reply with the wrong
  // tag.
  ASSERT_EQ(session.handshake(cookie, true), Handshake::kReady);
  EXPECT_EQ(session.version(), 35u);
  SinkState sink;
  ASSERT_TRUE(session.default_sink(&sink));
  EXPECT_EQ(sink.index, r.sink_index);
  ASSERT_EQ(sink.volume.channels, 2);
  EXPECT_EQ(sink.volume.values[0], r.channel_volume);
  EXPECT_EQ(sink.volume.values[1], r.channel_volume);
  // A report's recording ends after the lookup: there is no confirmation to read.
  EXPECT_EQ(session.set_sink_volume(sink.index, sink.volume), r.has_set);

  // The handshake sends two requests, the lookup and the change one each. The count is four for
  // the report recordings too: the change is sent before its confirmation is found to be absent.
  // Being an ASSERT, it also guards the indexing below.
  ASSERT_EQ(server.sent().size(), 4u);
  EXPECT_EQ(command_of(server.sent()[0]), pulse_protocol::kAuth);
  EXPECT_EQ(command_of(server.sent()[1]), pulse_protocol::kSetClientName);
  EXPECT_EQ(command_of(server.sent()[2]), pulse_protocol::kGetSinkInfo);
  EXPECT_EQ(command_of(server.sent()[3]), pulse_protocol::kSetSinkVolume);
  // Only the first packet carries the credentials.
  EXPECT_EQ(server.credentials(), (std::vector<bool>{true, false, false, false}));
}

// Each server is recorded twice, once with and once without a volume change. The expected index
// and volume are those of the machine recorded, so a new recording needs its own numbers here.
INSTANTIATE_TEST_SUITE_P(
    BothServers, RecordedReplies,
    testing::Values(Recording{"pulseaudio-report", 0, 0x8000, false}, Recording{"pulseaudio-set", 0, 0x8000, true},
                    Recording{"pipewire-report", 30, 0x10000, false}, Recording{"pipewire-set", 30, 0x10000, true}),
    [](const testing::TestParamInfo<Recording>& info) {
      // GoogleTest accepts only letters, digits and underscores in the name of a case, while the
      // file names have hyphens: pulseaudio-report becomes pulseaudio_report.
      std::string name = info.param.name;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// The requests themselves, byte for byte where it matters: the version without flags for shared memory, the
// cookie, the sink asked for by the server's name for the default, the volume set by index.
TEST(Requests, AskForNoSharedMemoryAndSetByIndex) {
  // The answers are laid end to end before the session starts, tagged 0 to 3 in the order of its
  // requests: authentication, client name, lookup, change. The sink has index 9 and channels at
  // 100 and 200, numbers that are looked for again in the last request.
  Bytes answers = packet(reply_head(0).u32(35));
  const Bytes named = packet(reply_head(1).u32(3));
  const Bytes sink = packet(sink_info_fields(reply_head(2), 35, {100, 200}, 9));
  const Bytes done = packet(reply_head(3));
  for (const Bytes* more : {&named, &sink, &done}) answers.insert(answers.end(), more->begin(), more->end());
  RecordedServer server(answers);
  Session session(&server);
  std::uint8_t cookie[pulse_protocol::kCookieLength];
  // Every byte of the cookie differs from the others, 0 to 255, so a cookie sent shifted, cut or
  // in another order fails the comparison below.
  for (std::size_t i = 0; i < sizeof cookie; ++i) cookie[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(session.handshake(cookie, false), Handshake::kReady);
  SinkState found;
  ASSERT_TRUE(session.default_sink(&found));
  // Only the first channel changes. The second must travel from the lookup's reply into the
  // request untouched, which is why 200 is expected there.
  found.volume.values[0] = 0x1234;
  ASSERT_TRUE(session.set_sink_volume(found.index, found.volume));

  const Bytes auth = server.sent()[0];
  // command 8, tag 0, version 35 with no flag bits, then the cookie as 256 bytes.
  Bytes head =
      packet(Payload().u32(pulse_protocol::kAuth).u32(0).u32(35).raw({pulse_protocol::kTagArbitrary}).word(256));
  // The expected head is built without the cookie, so its descriptor gives a payload 256 bytes
  // shorter than the one sent: 20 against 276. That is why the comparison skips the first four
  // bytes, which hold the length.
  ASSERT_EQ(auth.size(), head.size() + 256);
  EXPECT_TRUE(std::equal(head.begin() + 4, head.end(), auth.begin() + 4));  // all but the length
  EXPECT_TRUE(std::equal(cookie, cookie + 256, auth.end() - 256));

  // 0xFFFFFFFF is the protocol's invalid index, which leaves the name to choose the sink.
  const Bytes lookup =
      packet(Payload().u32(pulse_protocol::kGetSinkInfo).u32(2).u32(0xFFFFFFFF).string("@DEFAULT_SINK@"));
  EXPECT_EQ(server.sent()[2], lookup);
  // Here it is the other way round: the index found by the lookup, 9, and a null name. The change
  // goes to the sink whose volume was read, even if the default has moved in between.
  const Bytes set =
      packet(Payload().u32(pulse_protocol::kSetSinkVolume).u32(3).u32(9).null_string().cvolume({0x1234, 200}));
  EXPECT_EQ(server.sent()[3], set);
}

// Replies of every version the tool can speak, each with the fields that version has.
TEST(SinkInfo, ReadByEveryVersion) {
  // Both ends are included. Each version gets a new server and session, since the version is
  // settled in the handshake.
  for (std::uint32_t version = pulse_protocol::kOldestVersion; version <= pulse_protocol::kOurVersion; ++version) {
    Bytes answers = packet(reply_head(0).u32(version));
    const Bytes named = packet(reply_head(1).u32(3));
    // The reply is written with the fields of this version. A reader that expects one field more
    // or fewer loses its place or leaves bytes over, and the lookup fails.
    const Bytes sink = packet(sink_info_fields(reply_head(2), version, {300, 600, 900}));
    answers.insert(answers.end(), named.begin(), named.end());
    answers.insert(answers.end(), sink.begin(), sink.end());
    RecordedServer server(answers);
    Session session(&server);
    const std::uint8_t cookie[pulse_protocol::kCookieLength] = {};
    ASSERT_EQ(session.handshake(cookie, false), Handshake::kReady) << "version " << version;
    EXPECT_EQ(session.version(), version);
    SinkState found;
    ASSERT_TRUE(session.default_sink(&found)) << "version " << version;
    EXPECT_EQ(found.volume.channels, 3);
    // The last of three channels is the one to check: it is right only if the channels before it
    // were read at their full width.
    EXPECT_EQ(found.volume.values[2], 900u);
  }
}

// What a server answers, and how the conversation takes it.
struct HostileCase {
  const char* name;
  // All that the server will ever say, in order. When these bytes run out, the session sees a
  // server that has hung up.
  Bytes answers;
  Handshake handshake;  // the outcome of authenticating and naming
  bool lookup;          // whether the lookup then succeeds
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Objects in one file are initialised in the order they are declared. These two must stay above
// kGoodSink and kHostileCases, whose initialisers copy them.
const Bytes kAuthorised = packet(reply_head(0).u32(35));
const Bytes kNamed = packet(reply_head(1).u32(3));

// Puts a good handshake before the reply, so that the case turns on the answer to the lookup
// alone. That reply must carry tag 2, the third request's.
Bytes sink_reply(Payload reply) { return join({kAuthorised, kNamed, packet(reply)}); }

// Writes the length over the first four bytes of the descriptor, highest byte first, and leaves
// the rest as it was. The packet then claims a size that it does not have. The input needs at
// least four bytes.
Bytes with_length(Bytes bytes, std::uint32_t length) {
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  return bytes;
}

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsTheConversationWithoutTrustingIt) {
  const HostileCase& c = GetParam();
  RecordedServer server(c.answers);
  Session session(&server);
  const std::uint8_t cookie[pulse_protocol::kCookieLength] = {};
  EXPECT_EQ(session.handshake(cookie, true), c.handshake);
  // A session that never became ready has nothing to look up, so the lookup column is not read for
  // these cases.
  if (c.handshake != Handshake::kReady) return;
  SinkState sink;
  EXPECT_EQ(session.default_sink(&sink), c.lookup);
}

const Bytes kGoodSink = sink_reply(sink_info_fields(reply_head(2), 35, {100, 100}));

// The 7 and 1 are the sink's index and its number of formats, spelled out only to reach the fault
// after them. In a fault such as {7, 8, 2}, the first two numbers are a property's two lengths,
// where -1 makes the second agree, and the third is a port's availability.
Bytes sink_with(const SinkFault& fault, const std::vector<std::uint32_t>& volume = {100, 100}) {
  return sink_reply(sink_info_fields(reply_head(2), 35, volume, 7, 1, fault));
}

// A well-formed sink reply whose payload is `size` bytes, made so by the length of its description.
Bytes sink_of_payload_size(std::size_t size) {
  SinkFault fault;
  fault.description.clear();
  // Measures the reply with an empty description; each character added then makes the payload one
  // byte longer. The arguments must match those sink_with passes, or the size comes out wrong. A
  // size below this shortest one would wrap round in the subtraction.
  const std::size_t shortest = sink_info_fields(reply_head(2), 35, {100, 100}, 7, 1, fault).bytes().size();
  fault.description.assign(size - shortest, 'd');
  return sink_with(fault);
}

// A volume of `count` channels on a sink whose sample format and map have two.
Bytes volume_on_a_stereo_map(std::size_t count) {
  SinkFault fault;
  // A map of 33 channels is refused as well, so the map is held at two: a refusal then tells of
  // the volume's own count.
  fault.map_channels = 2;
  return sink_with(fault, std::vector<std::uint32_t>(count, 100));
}

// Limits come in pairs, the last value taken and the first refused. A hang-up is kBusy only before
// any answer. An error reply to either handshake request is kRefused, but kFailed if its code is 0
// or absent. The version lies in the low bits, under the flags: 0x8000FFFF means 65535, so both
// sides speak 35, while 0xC0000000 means 0, which is too old. Faults in the lookup's reply leave
// the handshake kReady and fail only the lookup.
const HostileCase kHostileCases[] = {
        HostileCase{"AWellFormedSinkIsTaken", kGoodSink, Handshake::kReady, true},
        HostileCase{"HangUpBeforeAnyAnswerIsABusyServer", {}, Handshake::kBusy, false},
        HostileCase{"HangUpAfterAuthenticatingIsAFailure", kAuthorised, Handshake::kFailed, false},
        HostileCase{"RefusedAuthentication", packet(error_reply(0, 1)), Handshake::kRefused, false},
        HostileCase{"RefusedClientName", join({kAuthorised, packet(error_reply(1, 1))}), Handshake::kRefused, false},
        HostileCase{"ErrorWithTheCodeForNoError", packet(error_reply(0, 0)), Handshake::kFailed, false},
        HostileCase{"ErrorWithoutACode", packet(Payload().u32(0).u32(0)), Handshake::kFailed, false},
        // A whole conversation, but for the server's version, one older than the tool speaks.
        HostileCase{"VersionOlderThanTheToolSpeaks",
                    join({packet(reply_head(0).u32(pulse_protocol::kOldestVersion - 1)), kNamed,
                          packet(sink_info_fields(reply_head(2), pulse_protocol::kOldestVersion - 1, {1}))}),
                    Handshake::kFailed, false},
        HostileCase{"OldestVersionTheToolSpeaks",
                    join({packet(reply_head(0).u32(pulse_protocol::kOldestVersion)), kNamed,
                          packet(sink_info_fields(reply_head(2), pulse_protocol::kOldestVersion, {1}))}),
                    Handshake::kReady, true},
        HostileCase{"VersionZero", packet(reply_head(0).u32(0)), Handshake::kFailed, false},
        // A whole conversation, but for the server's version: flags alone, the version itself 0.
        HostileCase{"VersionOnlyInTheFlagBits",
                    join({packet(reply_head(0).u32(0xC0000000)), kNamed,
                          packet(sink_info_fields(reply_head(2), 35, {1}))}),
                    Handshake::kFailed, false},
        HostileCase{"NewerServerSpeaksTheToolsVersion", join({packet(reply_head(0).u32(0x8000FFFF)), kNamed,
                                                               packet(sink_info_fields(reply_head(2), 35, {1}))}),
                    Handshake::kReady, true},
        HostileCase{"ReplyToAnotherTag", packet(reply_head(5).u32(35)), Handshake::kFailed, false},
        HostileCase{"AnUnknownCommand", packet(Payload().u32(63).u32(0).u32(35)), Handshake::kFailed, false},
        HostileCase{"BytesAfterTheVersion", packet(reply_head(0).u32(35).u32(1)), Handshake::kFailed, false},
        HostileCase{"InvalidClientIndex", join({kAuthorised, packet(reply_head(1).u32(0xFFFFFFFF))}),
                    Handshake::kFailed, false},
        HostileCase{"AbsurdLength", with_length(kAuthorised, 0x7FFFFFFF), Handshake::kFailed, false},
        HostileCase{"LengthJustPastTheLimit", with_length(kAuthorised, pulse_backend::kLargestPayload + 1),
                    Handshake::kFailed, false},
        HostileCase{"PayloadAtTheLargest", sink_of_payload_size(pulse_backend::kLargestPayload), Handshake::kReady,
                    true},
        HostileCase{"PayloadJustPastTheLargest", sink_of_payload_size(pulse_backend::kLargestPayload + 1),
                    Handshake::kReady, false},
        HostileCase{"PacketCutShort", Bytes(kAuthorised.begin(), kAuthorised.end() - 1), Handshake::kFailed, false},
        HostileCase{"DescriptorCutShort", Bytes(kAuthorised.begin(), kAuthorised.begin() + 10), Handshake::kFailed,
                    false},
        HostileCase{"AudioChannelInsteadOfCommands", packet(reply_head(0).u32(35), 0), Handshake::kFailed, false},
        HostileCase{"WrongTypeForTheVersion", packet(reply_head(0).string("35")), Handshake::kFailed, false},
        HostileCase{"UnknownTag", packet(reply_head(0).raw({'Z'}).word(35)), Handshake::kFailed, false},
        HostileCase{"EmptyPacket", packet(Payload()), Handshake::kFailed, false},
        HostileCase{"NoDefaultSink", join({kAuthorised, kNamed, packet(error_reply(2, 5))}), Handshake::kReady,
                    false},
        HostileCase{"ThirtyThreeChannels",
                    sink_reply(sink_info_fields(reply_head(2), 35, std::vector<std::uint32_t>(33, 100))),
                    Handshake::kReady, false},
        HostileCase{"ThirtyTwoChannels",
                    sink_reply(sink_info_fields(reply_head(2), 35, std::vector<std::uint32_t>(32, 100))),
                    Handshake::kReady, true},
        // The volume's own count is bounded, whatever the map said before it.
        HostileCase{"ThirtyTwoChannelVolumeOnAStereoMap", volume_on_a_stereo_map(32), Handshake::kReady, true},
        HostileCase{"ThirtyThreeChannelVolumeOnAStereoMap", volume_on_a_stereo_map(33), Handshake::kReady, false},
        HostileCase{"NoChannels", sink_reply(sink_info_fields(reply_head(2), 35, {})), Handshake::kReady, false},
        HostileCase{"ChannelLouderThanAllowed", sink_reply(sink_info_fields(reply_head(2), 35, {0x80000000})),
                    Handshake::kReady, false},
        HostileCase{"StringWithoutItsEnd", sink_reply(reply_head(2).u32(1).raw({'t', 'a', 'b'})), Handshake::kReady,
                    false},
        HostileCase{"SinkCutShort", sink_reply(reply_head(2).u32(1).string("sink")), Handshake::kReady, false},
        HostileCase{"TwoSinks", sink_reply(sink_info_fields(sink_info_fields(reply_head(2), 35, {1}), 35, {1})),
                    Handshake::kReady, false},
        // Each of these is a whole, well-formed reply but for the one fault its name gives.
        HostileCase{"PropertyLengthsDisagree", sink_with(SinkFault{7, 8, 2}), Handshake::kReady, false},
        HostileCase{"PropertyAtItsLimit", sink_with(SinkFault{pulse_protocol::kLargestProperty, -1, 2}),
                    Handshake::kReady, true},
        HostileCase{"PropertyOverItsLimit", sink_with(SinkFault{pulse_protocol::kLargestProperty + 1, -1, 2}),
                    Handshake::kReady, false},
        HostileCase{"NoFormats", sink_reply(sink_info_fields(reply_head(2), 35, {1}, 7, 0)), Handshake::kReady,
                    false},
        HostileCase{"PortAvailabilityAtItsHighest", sink_with(SinkFault{7, -1, 2}), Handshake::kReady, true},
        HostileCase{"PortAvailabilityOutOfRange", sink_with(SinkFault{7, -1, 3}), Handshake::kReady, false},
        HostileCase{"SharedMemoryPacket",
                    join({kAuthorised, kNamed, packet(sink_info_fields(reply_head(2), 35, {100, 100}),
                                                      pulse_backend::kCommandChannel, 0x80000000)}),
                    Handshake::kReady, false},
};

// The names go to GoogleTest as they are, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Replies, Hostile, testing::ValuesIn(kHostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tonmar_test
