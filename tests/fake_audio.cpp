/*
 * Answers a run's platform calls from a Script and writes each one to a single ordered log that
 * tests compare as text. Constructing a FakeAudio registers a factory for the enumerator; from
 * there the enumerator hands out a device and the device a volume control, each starting with one
 * reference that the caller owns. The objects hold the FakeAudio by reference and share its log,
 * live-object count and current level, so it must outlive them. In the calls that hand out an
 * interface, a scripted failure or null is answered before the requested interface is checked.
 */
#include "fake_audio.h"

#include <audio_identifiers.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tonmar_test {
namespace {

using audio_ids::kCLSID_MMDeviceEnumerator;
using audio_ids::kIID_IAudioEndpointVolume;
using audio_ids::kIID_IMMDevice;
using audio_ids::kIID_IMMDeviceEnumerator;
using audio_ids::kIID_IUnknown;

using audio_ids::kGUID_NULL;

// An identifier not listed here is shown by its first three fields only, so two that differ just
// in their last eight bytes look the same in the log.
std::string guid_name(const GUID& guid) {
  if (guid == kCLSID_MMDeviceEnumerator) return "CLSID_MMDeviceEnumerator";
  if (guid == kIID_IMMDeviceEnumerator) return "IID_IMMDeviceEnumerator";
  if (guid == kIID_IAudioEndpointVolume) return "IID_IAudioEndpointVolume";
  if (guid == kIID_IUnknown) return "IID_IUnknown";
  if (guid == kIID_IMMDevice) return "IID_IMMDevice";
  if (guid == kGUID_NULL) return "GUID_NULL";
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-...}", guid.Data1, guid.Data2, guid.Data3);
  return text;
}

std::string pointer_name(const void* pointer) { return pointer == nullptr ? "null" : "non-null"; }

// CLSCTX_ALL combines the in-process server, in-process handler, local server and remote server
// flags: 1 + 2 + 4 + 16 = 23.
std::string context_name(DWORD context) { return context == 23 ? "CLSCTX_ALL" : std::to_string(context); }

// Reference counting and logging shared by the three fake objects.
template <typename Interface>
class FakeObject : public Interface {
 public:
  FakeObject(FakeAudio& audio, const char* name, const IID& iid) : audio_(audio), name_(name), iid_(iid) {
    audio_.object_created();
  }
  // Release deletes through this base class, so the destructor has to be virtual for the derived
  // object to be destroyed properly.
  virtual ~FakeObject() = default;

  // Only the object's own interface and IUnknown are answered. Success adds a reference that the
  // caller must release; an unknown interface leaves null in the out pointer and the count
  // unchanged.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    audio_.record(name_ + ".QueryInterface(" + guid_name(iid) + ")");
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != iid_ && iid != kIID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    ++count_;
    audio_.record(name_ + ".AddRef -> " + std::to_string(count_));
    return static_cast<ULONG>(count_);
  }

  ULONG STDMETHODCALLTYPE Release() override {
    --count_;
    audio_.record(name_ + ".Release -> " + std::to_string(count_));
    // Kept in a local because count_ no longer exists after delete this, while the return value
    // still needs it.
    const int left = count_;
    if (left == 0) {
      // Logged and counted before the delete, since name_ and audio_ are members of the object
      // that goes away.
      audio_.record(name_ + " destroyed");
      audio_.object_destroyed();
      delete this;
    }
    return static_cast<ULONG>(left);
  }

 protected:
  FakeAudio& audio_;
  const std::string name_;

 private:
  const IID iid_;
  int count_ = 1;  // the reference handed out at creation
};

class FakeVolume final : public FakeObject<IAudioEndpointVolume> {
 public:
  explicit FakeVolume(FakeAudio& audio) : FakeObject(audio, "volume", kIID_IAudioEndpointVolume) {}

  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* level) override {
    audio_.record("volume.GetMasterVolumeLevelScalar");
    if (level == nullptr) return E_POINTER;
    // A scripted failure returns before the level is written, so the caller's variable keeps what
    // it held.
    if (audio_.script().read < 0) return audio_.script().read;
    *level = audio_.level();
    return audio_.script().read;
  }

  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float level, LPCGUID event_context) override {
    audio_.record("volume.SetMasterVolumeLevelScalar(" + float_bits(level) + ", " +
                  (event_context == nullptr ? std::string("null") : guid_name(*event_context)) + ")");
    // A scripted answer replaces the range check altogether, so a scripted success accepts even
    // 1.5. The range check is a negated "inside 0 to 1", which also refuses NaN, because both of
    // its comparisons are false.
    HRESULT status = S_OK;
    if (audio_.script().set) {
      status = *audio_.script().set;
    } else if (!(level >= 0.0f && level <= 1.0f)) {
      status = E_INVALIDARG;
    }
    // A failed set leaves the level alone. With level_after_set, a later read returns that value
    // instead of the requested one.
    if (status >= 0) audio_.store_level(audio_.script().level_after_set.value_or(level));
    return status;
  }
};

class FakeDevice final : public FakeObject<IMMDevice> {
 public:
  explicit FakeDevice(FakeAudio& audio) : FakeObject(audio, "device", kIID_IMMDevice) {}

  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters,
                                     void** interface_out) override {
    audio_.record("device.Activate(" + guid_name(iid) + ", " + context_name(context) + ", " +
                  pointer_name(parameters) + ")");
    if (interface_out == nullptr) return E_POINTER;
    *interface_out = nullptr;
    if (audio_.script().activate < 0) return audio_.script().activate;
    if (audio_.script().activate_hands_out_null) return audio_.script().activate;
    if (iid != kIID_IAudioEndpointVolume) return E_NOINTERFACE;
    *interface_out = static_cast<IAudioEndpointVolume*>(new FakeVolume(audio_));
    // Returns the scripted code rather than S_OK, so a script can also answer with another success
    // code.
    return audio_.script().activate;
  }
};

class FakeEnumerator final : public FakeObject<IMMDeviceEnumerator> {
 public:
  explicit FakeEnumerator(FakeAudio& audio) : FakeObject(audio, "enumerator", kIID_IMMDeviceEnumerator) {}

  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** endpoint) override {
    audio_.record("enumerator.GetDefaultAudioEndpoint(" + std::string(flow == eRender ? "eRender" : "other flow") +
                  ", " + (role == eConsole ? "eConsole" : "other role") + ")");
    if (endpoint == nullptr) return E_POINTER;
    *endpoint = nullptr;
    if (audio_.script().endpoint < 0) return audio_.script().endpoint;
    if (audio_.script().endpoint_hands_out_null) return audio_.script().endpoint;
    // A run that asks for any endpoint but the console rendering one gets no device, so a wrong
    // request fails the run as well as showing in the log.
    if (flow != eRender || role != eConsole) return E_NOTFOUND;
    *endpoint = new FakeDevice(audio_);
    return audio_.script().endpoint;
  }
};

}  // namespace

// The level is copied out of the script, so a set changes level_ while script_ keeps the starting
// value.
FakeAudio::FakeAudio(const Script& script) : script_(script), level_(script.level) {
  register_class(kCLSID_MMDeviceEnumerator, &FakeAudio::create_enumerator, this);
  set_runtime_hooks(this);
}

// The runtime holds pointers to this object through the hooks and the class registration; both
// must be withdrawn before it goes, or a later call would reach a destroyed object.
FakeAudio::~FakeAudio() {
  set_runtime_hooks(nullptr);
  unregister_class(kCLSID_MMDeviceEnumerator);
}

// Matches whole entries, so the text must stay the same as the one on_uninitialize records.
int FakeAudio::uninitialize_calls() const {
  return static_cast<int>(std::count(log_.begin(), log_.end(), "CoUninitialize"));
}

HRESULT FakeAudio::on_initialize(void* reserved, DWORD coinit, HRESULT status) {
  record("CoInitializeEx(" + pointer_name(reserved) + ", " +
         (coinit == COINIT_MULTITHREADED ? std::string("COINIT_MULTITHREADED") : std::to_string(coinit)) + ")");
  // status is the runtime's own answer and is passed on unless the script sets one.
  return script_.initialize.value_or(status);
}

void FakeAudio::on_uninitialize() { record("CoUninitialize"); }

void FakeAudio::on_create_instance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid) {
  record("CoCreateInstance(" + guid_name(clsid) + ", " + pointer_name(outer) + ", " + context_name(context) + ", " +
         guid_name(iid) + ")");
}

// Static so that it can be registered as a plain function; context is the this pointer given at
// registration.
HRESULT FakeAudio::create_enumerator(void* context, REFIID iid, void** object) {
  FakeAudio& audio = *static_cast<FakeAudio*>(context);
  *object = nullptr;
  if (audio.script_.create < 0 || audio.script_.create_hands_out_null) return audio.script_.create;
  if (iid != kIID_IMMDeviceEnumerator) return E_NOINTERFACE;
  *object = static_cast<IMMDeviceEnumerator*>(new FakeEnumerator(audio));
  return audio.script_.create;
}

// Copies the bytes with memcpy, as reading a float through an integer pointer would be undefined.
// 1.0f gives 0x3f800000, and values that print alike with %f still differ here.
std::string float_bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", bits);
  return text;
}

}  // namespace tonmar_test
