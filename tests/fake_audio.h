// A scripted audio platform for driving whole runs in-process: the device enumerator class registered with the
// stand-in COM runtime, the device and the volume control it hands out, and hooks on the apartment calls. Every
// call is logged with its arguments, every AddRef and Release with the count it leaves, and every destruction.
#ifndef TONMAR_TESTS_FAKE_AUDIO_H
#define TONMAR_TESTS_FAKE_AUDIO_H

#include "scripted_runtime.h"

#include <optional>
#include <string>
#include <vector>

namespace tonmar_test {

// What each platform call answers with. A failing call also nulls its out pointer, as Windows does.
struct Script {
  std::optional<HRESULT> initialize;  // replaces the runtime's own answer when set
  HRESULT create = S_OK;
  HRESULT endpoint = S_OK;
  HRESULT activate = S_OK;
  HRESULT read = S_OK;
  std::optional<HRESULT> set;  // unset: refuse a level outside 0 to 1 with E_INVALIDARG, as Windows does
  // A platform that claims success at a stage but hands out no interface there.
  bool create_hands_out_null = false;
  bool endpoint_hands_out_null = false;
  bool activate_hands_out_null = false;
  float level = 0.2f;
  std::optional<float> level_after_set;  // what a successful set stores; unset: the level that was set
};

class FakeAudio final : public RuntimeHooks {
 public:
  explicit FakeAudio(const Script& script);
  ~FakeAudio();
  FakeAudio(const FakeAudio&) = delete;
  FakeAudio& operator=(const FakeAudio&) = delete;

  const std::vector<std::string>& log() const { return log_; }
  int live_objects() const { return live_objects_; }
  int uninitialize_calls() const;
  float level() const { return level_; }

  // Used by the fake objects.
  void record(std::string entry) { log_.push_back(std::move(entry)); }
  void object_created() { ++live_objects_; }
  void object_destroyed() { --live_objects_; }
  const Script& script() const { return script_; }
  void store_level(float level) { level_ = level; }

 private:
  HRESULT on_initialize(void* reserved, DWORD coinit, HRESULT status) override;
  void on_uninitialize() override;
  void on_create_instance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid) override;
  static HRESULT create_enumerator(void* context, REFIID iid, void** object);

  Script script_;
  std::vector<std::string> log_;
  int live_objects_ = 0;
  float level_;
};

// "0x3f000000": a level bit for bit.
std::string float_bits(float value);

}  // namespace tonmar_test

#endif
