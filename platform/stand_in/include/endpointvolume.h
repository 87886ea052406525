// Stand-in for the EndpointVolume API: the endpoint's volume control, with the methods the tool calls.
#ifndef TONMAR_STAND_IN_ENDPOINTVOLUME_H
#define TONMAR_STAND_IN_ENDPOINTVOLUME_H

#include <objbase.h>

struct IAudioEndpointVolume : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* level) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float level, LPCGUID event_context) = 0;

 protected:
  ~IAudioEndpointVolume() = default;
};

#endif
