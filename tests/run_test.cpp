// Whole runs against the scripted platform: the two modes, every failure stage, and what is released when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_texts.h"
#include "fake_audio.h"
#include "tool_run.h"

namespace tonmar_test {
namespace {

using Log = std::vector<std::string>;

// Expected of a run whose Script is left at its defaults, where the level reads 0.2.
const std::string kReportOf02 = report("0.200000");

const char* const kInitialize = "CoInitializeEx(null, COINIT_MULTITHREADED)";
const char* const kCreate =
    "CoCreateInstance(CLSID_MMDeviceEnumerator, null, CLSCTX_ALL, IID_IMMDeviceEnumerator)";
const char* const kEndpoint = "enumerator.GetDefaultAudioEndpoint(eRender, eConsole)";
const char* const kActivate = "device.Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, null)";
const char* const kRead = "volume.GetMasterVolumeLevelScalar";
const char* const kUninitialize = "CoUninitialize";
// The level is matched by its bits, so a rounding slip in parsing would show: 0x3f000000 has
// exponent field 126, which gives 2^(126-127) = 0.5 exactly.
const char* const kSetHalf = "volume.SetMasterVolumeLevelScalar(0x3f000000, GUID_NULL)";

// A count of 0 shows that the run gave back its last reference; one AddRef too many would leave 1,
// and the destroyed line would be absent.
Log releases_of_volume() { return {"volume.Release -> 0", "volume destroyed"}; }
Log releases_of_device() { return {"device.Release -> 0", "device destroyed"}; }
Log releases_of_enumerator() { return {"enumerator.Release -> 0", "enumerator destroyed"}; }

// Parts are joined in the order given, which is the call order the tests compare. A braced
// constant such as {kUninitialize} becomes a one-entry Log.
Log concat(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Log open_and_read() { return {kInitialize, kCreate, kEndpoint, kActivate, kRead}; }
// Interfaces go back newest first, and CoUninitialize comes last because COM objects must be
// released while the apartment still exists.
Log close_all() {
  return concat({releases_of_volume(), releases_of_device(), releases_of_enumerator(), {kUninitialize}});
}

struct ModeCase {
  const char* name;
  Script script;
  std::vector<std::wstring> arguments;
  std::string output;
  Log log;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeTest : public testing::TestWithParam<ModeCase> {};

// The whole log is compared, so an extra, absent or reordered call fails. The fake outlives the
// run so that its log and object count can still be read, and depth 0 shows that the run balanced
// its own join.
TEST_P(ModeTest, WritesAndCallsExactlyThis) {
  const ModeCase& c = GetParam();
  FakeAudio audio(c.script);
  const RunResult result = run_tool(c.arguments);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(audio.log(), c.log);
  EXPECT_EQ(audio.live_objects(), 0);
  EXPECT_EQ(apartment_depth(), 0);
}

const Log kReportCalls = concat({open_and_read(), close_all()});
const Log kSetHalfCalls = concat({open_and_read(), {kSetHalf}, close_all()});

Script at_level(float level) {
  Script script;
  script.level = level;
  return script;
}

// The platform stores something else than was asked for, and answers the set with S_FALSE, a success like S_OK.
Script storing_another_level() {
  Script script;
  script.set = S_FALSE;
  // Differs from both the starting 0.2 and the requested 0.5, so a tool that read the level back
  // would confirm 0.9 and fail the case.
  script.level_after_set = 0.9f;
  return script;
}

// One argument selects set mode; none, two or three give the usage text and a report. The lambda
// makes each name part of a test name, so names must be unique and use letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    ArgumentCount, ModeTest,
    testing::Values(
        ModeCase{"NoArgumentPrintsUsageAndReportsWithoutSetting", Script(), {}, kUsage + kReportOf02, kReportCalls},
        ModeCase{"TwoArgumentsAreIgnoredLikeNone", Script(), {L"0.5", L"0.7"}, kUsage + kReportOf02, kReportCalls},
        ModeCase{"ThreeArgumentsAreIgnoredLikeNone", Script(), {L"0.5", L"0.7", L"1"}, kUsage + kReportOf02,
                 kReportCalls},
        ModeCase{"OneArgumentSetsWithTheNullEventContextAndConfirms", Script(), {L"0.5"},
                 confirmation("0.200000", "0.500000"), kSetHalfCalls},
        ModeCase{"SetsEvenWhenTheLevelIsAlreadyInForce", at_level(0.5f), {L"0.5"},
                 confirmation("0.500000", "0.500000"), kSetHalfCalls},
        // The level is read once, before the set, and never again.
        ModeCase{"ConfirmsTheRequestedLevelWithoutReadingItBack", storing_another_level(), {L"0.5"},
                 confirmation("0.200000", "0.500000"), kSetHalfCalls}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// The status is the tool's exit code and not an HRESULT: 1 for initialization or creation, 2 for
// the endpoint, 3 for activation, 4 for the read, 5 for the set.
struct FailureCase {
  const char* name;
  Script script;
  std::vector<std::wstring> arguments;
  int status;
  std::string output;
  Log log;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// A stage's status is an HRESULT, or an optional one where the stage has an answer of its own when none is set.
template <typename Status>
Script failing(Status Script::*stage, HRESULT status) {
  Script script;
  // The member pointer picks one stage and leaves the others at their defaults; Status is deduced
  // from it, so both kinds of member fit.
  script.*stage = status;
  return script;
}

Script handing_out_null(bool Script::*stage) {
  Script script;
  // The stage's status is left alone and still reports success, so the run has to check the
  // pointer as well as the status.
  script.*stage = true;
  return script;
}

class FailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, EndsWithTheStageStatusAfterReleasingNewestFirst) {
  const FailureCase& c = GetParam();
  FakeAudio audio(c.script);
  const RunResult result = run_tool(c.arguments);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(audio.log(), c.log);
  EXPECT_EQ(audio.live_objects(), 0);
  EXPECT_EQ(apartment_depth(), 0);
}

// Each log runs up to the failing call and then undoes just what earlier stages obtained. A failed
// endpoint gives three calls, two enumerator lines and CoUninitialize, six entries; a failed
// initialization has nothing to undo. Output stays empty in set mode, while report mode has
// written its usage text by the time these stages fail.
INSTANTIATE_TEST_SUITE_P(
    Stages, FailureTest,
    testing::Values(
        FailureCase{"FailedInitializationExits1WithoutUninitializing",
                    failing(&Script::initialize, RPC_E_CHANGED_MODE), {L"0.5"}, 1, "", {kInitialize}},
        FailureCase{"FailedEnumeratorUninitializesAndExits1",
                    failing(&Script::create, REGDB_E_CLASSNOTREG), {L"0.5"}, 1, "",
                    {kInitialize, kCreate, kUninitialize}},
        FailureCase{"FailedEndpointReleasesOnlyTheEnumeratorAndExits2",
                    failing(&Script::endpoint, E_NOTFOUND), {L"0.5"}, 2, "",
                    concat({{kInitialize, kCreate, kEndpoint}, releases_of_enumerator(), {kUninitialize}})},
        FailureCase{"EnumeratorClaimingSuccessWithoutAnObjectExits1",
                    handing_out_null(&Script::create_hands_out_null), {L"0.5"}, 1, "",
                    {kInitialize, kCreate, kUninitialize}},
        FailureCase{"EndpointClaimingSuccessWithoutADeviceExits2",
                    handing_out_null(&Script::endpoint_hands_out_null), {L"0.5"}, 2, "",
                    concat({{kInitialize, kCreate, kEndpoint}, releases_of_enumerator(), {kUninitialize}})},
        FailureCase{"FailedActivationReleasesDeviceThenEnumeratorAndExits3",
                    failing(&Script::activate, E_NOINTERFACE), {L"0.5"}, 3, "",
                    concat({{kInitialize, kCreate, kEndpoint, kActivate}, releases_of_device(),
                            releases_of_enumerator(), {kUninitialize}})},
        FailureCase{"FailedReadReleasesAllThreeAndExits4BeforeSetting",
                    failing(&Script::read, E_FAIL), {L"0.5"}, 4, "", concat({open_and_read(), close_all()})},
        FailureCase{"FailedSetWritesNoConfirmationAndExits5",
                    failing(&Script::set, E_FAIL), {L"0.5"}, 5, "",
                    concat({open_and_read(), {kSetHalf}, close_all()})},
        FailureCase{"ActivationClaimingSuccessWithoutAControlExits3",
                    handing_out_null(&Script::activate_hands_out_null), {L"0.5"}, 3, "",
                    concat({{kInitialize, kCreate, kEndpoint, kActivate}, releases_of_device(),
                            releases_of_enumerator(), {kUninitialize}})},
        FailureCase{"FailureInReportModeLeavesOnlyTheUsageText",
                    failing(&Script::activate, E_OUTOFMEMORY), {}, 3, kUsage,
                    concat({{kInitialize, kCreate, kEndpoint, kActivate}, releases_of_device(),
                            releases_of_enumerator(), {kUninitialize}})},
        FailureCase{"FailedReadInReportModeLeavesOnlyTheUsageText",
                    failing(&Script::read, E_FAIL), {L"1", L"2"}, 4, kUsage,
                    concat({open_and_read(), close_all()})}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(Apartment, AnAlreadyInitializedThreadIsBalancedOnce) {
  // This join comes before the fake exists and its balance after the fake is gone, so
  // uninitialize_calls counts the run alone. Depth goes from 1 to 2 during the run and back to 1.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  {
    // The braces matter: with Script() this line would declare a function.
    FakeAudio audio(Script{});
    const RunResult result = run_tool({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(audio.uninitialize_calls(), 1);
    EXPECT_EQ(apartment_depth(), 1);  // the runtime answered S_FALSE to the nested call
  }
  CoUninitialize();
}

// S_FALSE is 1, so a tool that compared with S_OK instead of testing the sign would stop early. A
// join answered with S_FALSE still needs its CoUninitialize, hence the one call expected. The set
// stage is left out because report mode makes no set call.
TEST(Apartment, PositiveStatusesFromEveryStageCountAsSuccess) {
  Script script;
  script.initialize = S_FALSE;
  script.create = S_FALSE;
  script.endpoint = S_FALSE;
  script.activate = S_FALSE;
  script.read = S_FALSE;
  FakeAudio audio(script);
  const RunResult result = run_tool({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kUsage + kReportOf02);
  EXPECT_EQ(audio.uninitialize_calls(), 1);
  EXPECT_EQ(audio.live_objects(), 0);
}

}  // namespace
}  // namespace tonmar_test
