// The device enumerator of the native tool, the stand-in platform's built-in class for CLSID_MMDeviceEnumerator:
// the default output device is the sound server's default sink, or, only where no sound server is there at all,
// ALSA's default control device, with standard error silenced from then on. Both keep the run's one deadline,
// counted from the enumerator's creation.
#include <audio_identifiers.h>
#include <com_stand_in/runtime.h>
#include <com_stand_in/single_interface.h>
#include <mmdeviceapi.h>
#include <stdio.h>

#include "alsa_endpoint.h"
#include "alsa_library.h"
#include "deadline.h"
#include "pulse_endpoint.h"
#include "silenced_standard_error.h"

namespace native_platform {
namespace {

using audio_ids::kIID_IMMDeviceEnumerator;
using audio_ids::kIID_IUnknown;

class DefaultDevices final : public com_stand_in::SingleInterface<IMMDeviceEnumerator> {
 public:
  DefaultDevices()
      : SingleInterface(kIID_IMMDeviceEnumerator),
        deadline_(pulse_backend::kRunDeadlineMicroseconds),
        server_(pulse_backend::start_run(deadline_)) {}

  // The stand-in's only flow is output (mmdeviceapi.h), and every role is served by the one default device.
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice** endpoint) override {
    if (endpoint == nullptr) return E_POINTER;
    *endpoint = nullptr;
    const pulse_backend::SinkSearch found = pulse_backend::open_default_sink(server_, endpoint);
    if (found == pulse_backend::SinkSearch::kServed) return S_OK;
    if (found == pulse_backend::SinkSearch::kServerFailed) return E_NOTFOUND;
    if (deadline_.passed()) return E_NOTFOUND;
    silence_standard_error();
    // ALSA's deadline ends the process where it stands, with no time to flush: what the run wrote so far leaves now.
    fflush(stdout);
    return alsa_backend::open_default_device(&alsa_, deadline_.monotonic_time(), endpoint);
  }

 private:
  ~DefaultDevices() override { pulse_backend::end_run(server_); }

  // The run's one deadline, made here once and handed to whichever backend serves.
  const pulse_backend::Deadline deadline_;
  pulse_backend::PulseServer* const server_;
  // Loaded where the run first turns to ALSA; each device opened from it keeps its own copy.
  alsa_backend::AlsaLibrary alsa_;
};

HRESULT create_enumerator(void*, REFIID iid, void** object) {
  if (iid != kIID_IMMDeviceEnumerator && iid != kIID_IUnknown) return E_NOINTERFACE;
  *object = static_cast<IMMDeviceEnumerator*>(new DefaultDevices());
  return S_OK;
}

const com_stand_in::ClassEntry kClasses[] = {
    {audio_ids::kCLSID_MMDeviceEnumerator, &create_enumerator, nullptr},
};

}  // namespace
}  // namespace native_platform

namespace com_stand_in {

const ClassEntry* builtin_classes(int* count) {
  *count = static_cast<int>(sizeof native_platform::kClasses / sizeof native_platform::kClasses[0]);
  return native_platform::kClasses;
}

}  // namespace com_stand_in
