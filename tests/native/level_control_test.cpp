// The rules both native backends share, through a backend of the test's own that counts what reaches it: a level
// outside 0 to 1 or a null pointer never reaches the device, and a report is rounded to four decimals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "level_control.h"

namespace tonmar_test {
namespace {

// What the device behind the volume control does, and what reached it.
struct Device {
  // The device lives on the test's stack, so reaching zero frees nothing; the tests read the count
  // instead.
  void add_ref() { ++references; }
  void release() { --references; }

  // The 1 is the test's own hold, so a count back at 1 means every reference taken through a
  // control has been given up.
  int references = 1;
  bool readable = true;
  bool takes_writes = true;
  double loudest = 0.25;
  int reads = 0;
  int writes = 0;
  // Outside 0 to 1, so it can't be mistaken for a level the control let through.
  float written = -1.0f;
};

// The part of a backend that LevelControl is built over: Owner names what the control keeps a
// reference to, and the two functions are its way to the device.
struct CountedLevel {
  using Owner = Device;

  // The value is filled in even when the read reports failure, so a control that passed it on
  // regardless would show 0.25 in the unreadable-device test.
  bool read_loudest(Device& device, double* loudest) const {
    ++device.reads;
    *loudest = device.loudest;
    return device.readable;
  }

  // The write is counted before the answer is given, so a refused write still shows as having
  // reached the device.
  bool write_level(Device& device, float level) const {
    ++device.writes;
    device.written = level;
    return device.takes_writes;
  }
};

using Control = native_level::LevelControl<CountedLevel>;

// Each control is made on the heap and let go through Release, as the backends' are.
struct Held {
  explicit Held(Device* device) : control(new Control(device)) {}
  ~Held() { control->Release(); }
  // A copy would call Release a second time on the same control.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Control* control;
};

// The status alone doesn't tell whether the device was reached: E_INVALIDARG stops before it,
// while E_FAIL comes back from it.
struct SetCase {
  const char* name;
  float level;
  bool takes_writes;
  HRESULT status;
  bool reaches_the_device;
};

// GoogleTest finds this by the argument's type, so it has to stay in SetCase's namespace.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class Set : public testing::TestWithParam<SetCase> {};

TEST_P(Set, WritesOnlyALevelFromZeroToOne) {
  const SetCase& c = GetParam();
  Device device;
  device.takes_writes = c.takes_writes;
  {
    // The inner block ends the control's life before the reference count is read below.
    Held held(&device);
    EXPECT_EQ(held.control->SetMasterVolumeLevelScalar(c.level, nullptr), c.status);
  }
  EXPECT_EQ(device.writes, c.reaches_the_device ? 1 : 0);
  if (c.reaches_the_device) {
    EXPECT_EQ(device.written, c.level);
  }
  EXPECT_EQ(device.references, 1) << "the control lets go of its device";
}

// The rejected values sit one float step outside each end, and NaN makes every comparison false,
// so a check written as "below 0 or above 1" would let it through.
INSTANTIATE_TEST_SUITE_P(
    Levels, Set,
    testing::Values(SetCase{"Zero", 0.0f, true, S_OK, true}, SetCase{"MinusZero", -0.0f, true, S_OK, true},
                    SetCase{"One", 1.0f, true, S_OK, true}, SetCase{"Half", 0.5f, true, S_OK, true},
                    SetCase{"JustBelowZero", -std::numeric_limits<float>::denorm_min(), true, E_INVALIDARG, false},
                    SetCase{"JustAboveOne", std::nextafter(1.0f, 2.0f), true, E_INVALIDARG, false},
                    SetCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), true, E_INVALIDARG, false},
                    SetCase{"Infinity", std::numeric_limits<float>::infinity(), true, E_INVALIDARG, false},
                    SetCase{"RefusedByTheDevice", 0.5f, false, E_FAIL, true}),
    [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

TEST(Get, ReportsTheLoudestChannelRoundedToFourDecimals) {
  Device device;
  // Times 10000 this is 1234.49, which rounds down to 1234 and reads as 0.1234.
  device.loudest = 0.123449;
  Held held(&device);
  float level = -1.0f;
  ASSERT_EQ(held.control->GetMasterVolumeLevelScalar(&level), S_OK);
  EXPECT_EQ(level, 0.1234f);
}

TEST(Get, AnUnreadableDeviceFailsAndLeavesTheLevelAlone) {
  Device device;
  device.readable = false;
  Held held(&device);
  float level = -1.0f;
  EXPECT_EQ(held.control->GetMasterVolumeLevelScalar(&level), E_FAIL);
  EXPECT_EQ(level, -1.0f);
}

TEST(Get, ANullLevelIsRefusedBeforeTheDeviceIsRead) {
  Device device;
  Held held(&device);
  EXPECT_EQ(held.control->GetMasterVolumeLevelScalar(nullptr), E_POINTER);
  EXPECT_EQ(device.reads, 0);
}

// A device whose volume control is there, or not.
struct ControlOrNone {
  using Owner = Device;

  // Each call makes a new control, whose first reference passes to the caller.
  IAudioEndpointVolume* open_level_control(Device* device) const {
    return has_control ? new Control(device) : nullptr;
  }

  bool has_control;
};

using LevelDevice = native_level::LevelDevice<ControlOrNone>;

struct ActivateCase {
  const char* name;
  bool has_control;
  const IID* iid;
  bool null_out;
  HRESULT status;
};

void PrintTo(const ActivateCase& c, std::ostream* os) { *os << c.name; }

class Activate : public testing::TestWithParam<ActivateCase> {};

TEST_P(Activate, HandsOutTheVolumeControlAlone) {
  const ActivateCase& c = GetParam();
  Device device;
  auto* endpoint = new LevelDevice(&device, c.has_control);
  void* control = &device;  // anything but null, to see it cleared
  EXPECT_EQ(endpoint->Activate(*c.iid, 0, nullptr, c.null_out ? nullptr : &control), c.status);
  if (c.status == S_OK) {
    ASSERT_NE(control, nullptr);
    // One hold is the test's own, one the endpoint's and one the control's.
    EXPECT_EQ(device.references, 3) << "the device and its control each hold the owner";
    // Activate hands out a void pointer, so the cast is right only if it stored an
    // IAudioEndpointVolume pointer.
    static_cast<IAudioEndpointVolume*>(control)->Release();
  } else if (!c.null_out) {
    EXPECT_EQ(control, nullptr);
  }
  endpoint->Release();
  EXPECT_EQ(device.references, 1);
}

// Each refused row departs from the first in one respect, so its status can come from that alone.
INSTANTIATE_TEST_SUITE_P(
    Requests, Activate,
    testing::Values(ActivateCase{"TheVolumeControl", true, &audio_ids::kIID_IAudioEndpointVolume, false, S_OK},
                    ActivateCase{"AnotherInterface", true, &audio_ids::kIID_IMMDevice, false, E_NOINTERFACE},
                    ActivateCase{"NoPlaceForTheControl", true, &audio_ids::kIID_IAudioEndpointVolume, true,
                                 E_POINTER},
                    ActivateCase{"ADeviceWithoutOne", false, &audio_ids::kIID_IAudioEndpointVolume, false,
                                 E_NOTFOUND}),
    [](const testing::TestParamInfo<ActivateCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tonmar_test
