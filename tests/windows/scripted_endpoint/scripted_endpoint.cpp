// A scripted audio endpoint for the Wine prefix: an in-process COM server that stands in for the system's device
// enumerator class, so that the Windows executable runs every path on the Windows runtime (msvcrt's conversions,
// ole32's apartment, the i386 calling convention) against answers the test chooses.
//
// TONMAR_SCRIPT holds the answers, as space-separated NAME=VALUE words:
//   level=0.2             what GetMasterVolumeLevelScalar reads (default 0.2)
//   create=, endpoint=, activate=, read=, set=  the status a stage answers with, in hexadecimal (0x80004005) or
//                         decimal; unset stages succeed (S_OK), and an unset set refuses a level outside 0 to 1
//                         with E_INVALIDARG, as Windows does
//   null=STAGE            that stage (create, endpoint or activate) answers its status but hands out no interface
// TONMAR_SCRIPT_LOG names the file that gets one line a call: every call with its arguments (a level by its bits,
// an event context as null, GUID_NULL or other), every AddRef and Release with the count it leaves, every
// destruction, the apartment the object was created in, and the thread's CoUninitialize calls.
#include <windows.h>
#include <objbase.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>

#include <audio_identifiers.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The tool's own identifiers, which this endpoint answers to; each is checked against the Windows headers' below.
using audio_ids::kCLSID_MMDeviceEnumerator;
using audio_ids::kGUID_NULL;
using audio_ids::kIID_IAudioEndpointVolume;
using audio_ids::kIID_IMMDevice;
using audio_ids::kIID_IMMDeviceEnumerator;
using audio_ids::kIID_IUnknown;
constexpr IID kIID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIID_IInitializeSpy = {0x00000034, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool same(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof a) == 0; }

// The identifiers the tool defines for itself agree with the ones the Windows SDK's headers publish (MinGW-w64's
// here); where one does not, the class is not served and every Wine case fails.
bool identifiers_agree_with_the_windows_headers() {
  return same(kCLSID_MMDeviceEnumerator, __uuidof(MMDeviceEnumerator)) &&
         same(kIID_IMMDeviceEnumerator, __uuidof(IMMDeviceEnumerator)) &&
         same(kIID_IMMDevice, __uuidof(IMMDevice)) &&
         same(kIID_IAudioEndpointVolume, __uuidof(IAudioEndpointVolume)) && same(kIID_IUnknown, __uuidof(IUnknown)) &&
         same(kGUID_NULL, GUID_NULL);
}

// ---- the log ----

void log_line(const char* format, ...) {
  char path[MAX_PATH];
  if (GetEnvironmentVariableA("TONMAR_SCRIPT_LOG", path, sizeof path) == 0) return;
  char line[512];
  va_list values;
  va_start(values, format);
  const int length = vsnprintf(line, sizeof line - 1, format, values);
  va_end(values);
  if (length < 0) return;
  size_t size = static_cast<size_t>(length) < sizeof line - 1 ? static_cast<size_t>(length) : sizeof line - 2;
  line[size++] = '\n';
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
}

const char* guid_name(const GUID& guid) {
  if (same(guid, kCLSID_MMDeviceEnumerator)) return "CLSID_MMDeviceEnumerator";
  if (same(guid, kIID_IUnknown)) return "IID_IUnknown";
  if (same(guid, kIID_IClassFactory)) return "IID_IClassFactory";
  if (same(guid, kIID_IMMDeviceEnumerator)) return "IID_IMMDeviceEnumerator";
  if (same(guid, kIID_IMMDevice)) return "IID_IMMDevice";
  if (same(guid, kIID_IAudioEndpointVolume)) return "IID_IAudioEndpointVolume";
  if (same(guid, kGUID_NULL)) return "GUID_NULL";
  return "other";
}

const char* context_name(LPCGUID context) { return context == nullptr ? "null" : guid_name(*context); }

const char* clsctx_name(DWORD context) { return context == CLSCTX_ALL ? "CLSCTX_ALL" : "other"; }

unsigned bits_of(float value) {
  unsigned bits = 0;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

// ---- the script ----

struct Script {
  float level = 0.2f;
  HRESULT create = S_OK;
  HRESULT endpoint = S_OK;
  HRESULT activate = S_OK;
  HRESULT read = S_OK;
  HRESULT set = S_OK;
  bool set_scripted = false;
  char null_stage[16] = "";
};

Script load_script() {
  Script script;
  char text[1024];
  if (GetEnvironmentVariableA("TONMAR_SCRIPT", text, sizeof text) == 0) return script;
  for (char* word = strtok(text, " "); word != nullptr; word = strtok(nullptr, " ")) {
    char* value = strchr(word, '=');
    if (value == nullptr) continue;
    *value++ = '\0';
    const HRESULT status = static_cast<HRESULT>(strtoul(value, nullptr, 0));
    if (strcmp(word, "level") == 0) script.level = static_cast<float>(strtod(value, nullptr));
    if (strcmp(word, "create") == 0) script.create = status;
    if (strcmp(word, "endpoint") == 0) script.endpoint = status;
    if (strcmp(word, "activate") == 0) script.activate = status;
    if (strcmp(word, "read") == 0) script.read = status;
    if (strcmp(word, "set") == 0) script.set = status, script.set_scripted = true;
    if (strcmp(word, "null") == 0) snprintf(script.null_stage, sizeof script.null_stage, "%s", value);
  }
  return script;
}

Script& script() {
  static Script loaded = load_script();
  return loaded;
}

bool hands_out_null(const char* stage) { return strcmp(script().null_stage, stage) == 0; }

// ---- the apartment, as the thread that creates the enumerator sees it ----

const char* apartment_name() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
  switch (type) {
    case APTTYPE_MTA: return "MTA";
    case APTTYPE_STA: return "STA";
    case APTTYPE_MAINSTA: return "main STA";
    default: return "other";
  }
}

// An object that lives as long as the module, and so counts no references; it is not part of the log.
template <typename Interface>
class Static : public Interface {
 public:
  explicit Static(const IID& iid) : iid_(iid) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!same(iid, kIID_IUnknown) && !same(iid, iid_)) return *object = nullptr, E_NOINTERFACE;
    *object = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

 private:
  const IID iid_;
};

// Sees the thread's CoUninitialize calls from the moment the enumerator is created.
class UninitializeSpy final : public Static<IInitializeSpy> {
 public:
  UninitializeSpy() : Static(kIID_IInitializeSpy) {}
  HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT status, DWORD, DWORD) override { return status; }
  HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD references) override {
    log_line("CoUninitialize (apartment references %lu)", references);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD references) override {
    if (references == 0) log_line("left the apartment");
    return S_OK;
  }
};

UninitializeSpy spy;

// ---- the objects ----

template <typename Interface>
class Logged : public Interface {
 public:
  Logged(const char* name, const IID& iid) : name_(name), iid_(iid) {}
  virtual ~Logged() { log_line("%s destroyed", name_); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    log_line("%s.QueryInterface(%s)", name_, guid_name(iid));
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!same(iid, iid_) && !same(iid, kIID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    const ULONG count = static_cast<ULONG>(InterlockedIncrement(&count_));
    log_line("%s.AddRef -> %lu", name_, count);
    return count;
  }

  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG count = static_cast<ULONG>(InterlockedDecrement(&count_));
    log_line("%s.Release -> %lu", name_, count);
    if (count == 0) delete this;
    return count;
  }

 protected:
  HRESULT not_implemented(const char* method) const {
    log_line("%s.%s (not implemented)", name_, method);
    return E_NOTIMPL;
  }

 private:
  const char* const name_;
  const IID iid_;
  LONG count_ = 1;  // the reference handed out at creation
};

class Volume final : public Logged<IAudioEndpointVolume> {
 public:
  Volume() : Logged("volume", kIID_IAudioEndpointVolume) {}

  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* level) override {
    log_line("volume.GetMasterVolumeLevelScalar");
    if (level == nullptr) return E_POINTER;
    if (FAILED(script().read)) return script().read;
    *level = script().level;
    return script().read;
  }

  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float level, LPCGUID context) override {
    log_line("volume.SetMasterVolumeLevelScalar(0x%08x, %s)", bits_of(level), context_name(context));
    if (script().set_scripted) return script().set;
    return level >= 0.0f && level <= 1.0f ? S_OK : E_INVALIDARG;
  }

  HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback*) override {
    return not_implemented("RegisterControlChangeNotify");
  }
  HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback*) override {
    return not_implemented("UnregisterControlChangeNotify");
  }
  HRESULT STDMETHODCALLTYPE GetChannelCount(UINT*) override { return not_implemented("GetChannelCount"); }
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float, LPCGUID) override {
    return not_implemented("SetMasterVolumeLevel");
  }
  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float*) override { return not_implemented("GetMasterVolumeLevel"); }
  HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, float, LPCGUID) override {
    return not_implemented("SetChannelVolumeLevel");
  }
  HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT, float, LPCGUID) override {
    return not_implemented("SetChannelVolumeLevelScalar");
  }
  HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, float*) override {
    return not_implemented("GetChannelVolumeLevel");
  }
  HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT, float*) override {
    return not_implemented("GetChannelVolumeLevelScalar");
  }
  HRESULT STDMETHODCALLTYPE SetMute(BOOL, LPCGUID) override { return not_implemented("SetMute"); }
  HRESULT STDMETHODCALLTYPE GetMute(BOOL*) override { return not_implemented("GetMute"); }
  HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT*, UINT*) override { return not_implemented("GetVolumeStepInfo"); }
  HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID) override { return not_implemented("VolumeStepUp"); }
  HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID) override { return not_implemented("VolumeStepDown"); }
  HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override {
    return not_implemented("QueryHardwareSupport");
  }
  HRESULT STDMETHODCALLTYPE GetVolumeRange(float*, float*, float*) override {
    return not_implemented("GetVolumeRange");
  }
};

class Device final : public Logged<IMMDevice> {
 public:
  Device() : Logged("device", kIID_IMMDevice) {}

  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters, void** object) override {
    log_line("device.Activate(%s, %s, %s)", guid_name(iid), clsctx_name(context),
             parameters == nullptr ? "null" : "non-null");
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (FAILED(script().activate) || hands_out_null("activate")) return script().activate;
    if (!same(iid, kIID_IAudioEndpointVolume)) return E_NOINTERFACE;
    *object = static_cast<IAudioEndpointVolume*>(new Volume);
    return script().activate;
  }

  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore**) override {
    return not_implemented("OpenPropertyStore");
  }
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR*) override { return not_implemented("GetId"); }
  HRESULT STDMETHODCALLTYPE GetState(DWORD*) override { return not_implemented("GetState"); }
};

class Enumerator final : public Logged<IMMDeviceEnumerator> {
 public:
  Enumerator() : Logged("enumerator", kIID_IMMDeviceEnumerator) {}

  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** endpoint) override {
    log_line("enumerator.GetDefaultAudioEndpoint(%s, %s)", flow == eRender ? "eRender" : "other flow",
             role == eConsole ? "eConsole" : "other role");
    if (endpoint == nullptr) return E_POINTER;
    *endpoint = nullptr;
    if (FAILED(script().endpoint) || hands_out_null("endpoint")) return script().endpoint;
    if (flow != eRender || role != eConsole) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    *endpoint = new Device;
    return script().endpoint;
  }

  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override {
    return not_implemented("EnumAudioEndpoints");
  }
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return not_implemented("GetDevice"); }
  HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override {
    return not_implemented("RegisterEndpointNotificationCallback");
  }
  HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
    return not_implemented("UnregisterEndpointNotificationCallback");
  }
};

class Factory final : public Static<IClassFactory> {
 public:
  Factory() : Static(kIID_IClassFactory) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    log_line("apartment: %s", apartment_name());
    ULARGE_INTEGER cookie;
    CoRegisterInitializeSpy(&spy, &cookie);
    log_line("factory.CreateInstance(%s, %s)", outer == nullptr ? "null" : "non-null", guid_name(iid));
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (FAILED(script().create) || hands_out_null("create")) return script().create;
    if (!same(iid, kIID_IMMDeviceEnumerator) && !same(iid, kIID_IUnknown)) return E_NOINTERFACE;
    *object = static_cast<IMMDeviceEnumerator*>(new Enumerator);
    return script().create;
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

// The spy stays registered after the last CoUninitialize, when COM frees the libraries it loaded, so this module
// keeps itself loaded until the process ends.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                         void** object) {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCSTR>(&DllGetClassObject), &self);
  log_line("DllGetClassObject(%s, %s)", guid_name(clsid), guid_name(iid));
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!identifiers_agree_with_the_windows_headers()) {
    log_line("the tool's identifiers disagree with the Windows headers'");
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  if (!same(clsid, kCLSID_MMDeviceEnumerator)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
