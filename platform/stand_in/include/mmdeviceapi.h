// Stand-in for the MMDevice API: the device enumerator and the device, with the methods the tool calls.
#ifndef TONMAR_STAND_IN_MMDEVICEAPI_H
#define TONMAR_STAND_IN_MMDEVICEAPI_H

#include <objbase.h>

enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2 };

struct PROPVARIANT;  // activation parameters; the tool passes none

struct IMMDevice : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters,
                                             void** interface_out) = 0;

 protected:
  ~IMMDevice() = default;
};

struct IMMDeviceEnumerator : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** endpoint) = 0;

 protected:
  ~IMMDeviceEnumerator() = default;
};

#endif
