// Stand-in for the MMDevice API: the device enumerator and the device, with the methods the tool calls.
#ifndef TONMAR_STAND_IN_MMDEVICEAPI_H
#define TONMAR_STAND_IN_MMDEVICEAPI_H

#include <objbase.h>

// The flow and role the tool asks for, with their published values; it asks for no other.
enum EDataFlow { eRender = 0 };
enum ERole { eConsole = 0 };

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
