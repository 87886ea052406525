// The rules both native backends keep for the device and its volume control, whichever backend serves: the COM
// face (null pointers, the interface asked for, the range of a level, the rounding of a report) is here once, and a
// backend supplies only its steps, named for what they work from and for the class they serve (SinkControlSteps for
// a LevelControl, MixerDeviceSteps for a LevelDevice). Each class here is the final one, with the backend's steps as
// a member, so that no class stands between a backend and the stand-in's, and no step is called through a table of
// virtual functions.
#ifndef TONMAR_PLATFORM_NATIVE_LEVEL_LEVEL_CONTROL_H
#define TONMAR_PLATFORM_NATIVE_LEVEL_LEVEL_CONTROL_H

#include <audio_identifiers.h>
#include <com_stand_in/single_interface.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include "reported_level.h"

namespace native_level {

// A volume control that works from a shared Steps::Owner (a connection, an opened mixer) and keeps it alive until
// it goes. Steps holds what the backend knows of the control, with its two steps:
//   bool read_loudest(Owner& owner, double* loudest): the loudest channel's level, 1 being the device's normal
//     volume; false when the device cannot tell;
//   bool write_level(Owner& owner, float level): sets the loudest channel to `level`, from 0 to 1, keeping the
//     balance; false when the device refused it.
template <typename Steps>
class LevelControl final : public com_stand_in::SharesOwner<IAudioEndpointVolume, typename Steps::Owner> {
 public:
  // The steps are made in place, from `what` (what the backend knows of the control).
  template <typename... What>
  explicit LevelControl(typename Steps::Owner* owner, const What&... what)
      : com_stand_in::SharesOwner<IAudioEndpointVolume, typename Steps::Owner>(
            owner, audio_ids::kIID_IAudioEndpointVolume),
        steps_{what...} {}

  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* level) override {
    if (level == nullptr) return E_POINTER;
    double loudest = 0.0;
    if (!steps_.read_loudest(*this->owner_, &loudest)) return E_FAIL;
    *level = reported_level(loudest);
    return S_OK;
  }

  // A level outside 0 to 1 (or no number at all) never reaches the device.
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float level, LPCGUID) override {
    if (!(level >= 0.0f && level <= 1.0f)) return E_INVALIDARG;
    return steps_.write_level(*this->owner_, level) ? S_OK : E_FAIL;
  }

 private:
  Steps steps_;
};

// The device, which hands out its volume control and nothing else. Steps holds what the backend knows of the
// device, with its one step:
//   IAudioEndpointVolume* open_level_control(Owner* owner): the device's volume control, with the reference the
//     caller takes over; null where the device has none (E_NOTFOUND).
template <typename Steps>
class LevelDevice final : public com_stand_in::SharesOwner<IMMDevice, typename Steps::Owner> {
 public:
  template <typename... What>
  explicit LevelDevice(typename Steps::Owner* owner, const What&... what)
      : com_stand_in::SharesOwner<IMMDevice, typename Steps::Owner>(owner, audio_ids::kIID_IMMDevice),
        steps_{what...} {}

  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** interface_out) override {
    if (interface_out == nullptr) return E_POINTER;
    *interface_out = nullptr;
    if (iid != audio_ids::kIID_IAudioEndpointVolume) return E_NOINTERFACE;
    IAudioEndpointVolume* control = steps_.open_level_control(this->owner_);
    if (control == nullptr) return E_NOTFOUND;
    *interface_out = control;
    return S_OK;
  }

 private:
  const Steps steps_;
};

}  // namespace native_level

#endif
