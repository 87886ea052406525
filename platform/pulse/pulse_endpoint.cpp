// The default output device and its volume control, served by a PulseAudio server (or PipeWire's pulse service).
// One request looks up the default sink; the device and its volume control work from what that answer gave, so
// that a report asks the server once after connecting and a set twice.
#include "pulse_endpoint.h"

#include <audio_identifiers.h>
#include <com_stand_in/single_interface.h>
#include <endpointvolume.h>

#include "channel_volumes.h"
#include "pulse_server.h"
#include "reported_level.h"

namespace pulse_backend {
namespace {

using audio_ids::kIID_IAudioEndpointVolume;
using audio_ids::kIID_IMMDevice;

// The device and its volume control each hold the shared server connection until they go.
template <typename Interface>
using Counted = com_stand_in::SharesOwner<Interface, PulseServer>;

class SinkVolume final : public Counted<IAudioEndpointVolume> {
 public:
  SinkVolume(PulseServer* server, const SinkState& sink)
      : SharesOwner(server, kIID_IAudioEndpointVolume), sink_(sink) {}

  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* level) override {
    if (level == nullptr) return E_POINTER;
    *level = native_backend::reported_level(master_level(sink_.volume));
    return S_OK;
  }

  // Every channel is scaled alike, so that the balance between them stays as it was. A sink at 0 has no balance
  // left to keep: every channel then gets the level.
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float level, LPCGUID) override {
    if (!(level >= 0.0f && level <= 1.0f)) return E_INVALIDARG;
    ChannelVolumes volume = sink_.volume;
    scale_to(&volume, volume_for_level(level));
    if (!owner_->set_sink_volume(sink_.index, volume)) return E_FAIL;
    sink_.volume = volume;
    return S_OK;
  }

 private:
  SinkState sink_;
};

class Sink final : public Counted<IMMDevice> {
 public:
  Sink(PulseServer* server, const SinkState& sink) : SharesOwner(server, kIID_IMMDevice), sink_(sink) {}

  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** interface_out) override {
    if (interface_out == nullptr) return E_POINTER;
    *interface_out = nullptr;
    if (iid != kIID_IAudioEndpointVolume) return E_NOINTERFACE;
    *interface_out = static_cast<IAudioEndpointVolume*>(new SinkVolume(owner_, sink_));
    return S_OK;
  }

 private:
  const SinkState sink_;
};

}  // namespace

PulseServer* start_run() { return new PulseServer(); }

void end_run(PulseServer* server) { server->release(); }

HRESULT open_default_sink(PulseServer* server, IMMDevice** endpoint, bool* no_server) {
  *endpoint = nullptr;
  SinkState sink;
  const PulseServer::Lookup lookup = server->default_sink(&sink);
  *no_server = lookup == PulseServer::Lookup::kNoServer;
  if (lookup != PulseServer::Lookup::kFound) return E_NOTFOUND;
  *endpoint = new Sink(server, sink);
  return S_OK;
}

}  // namespace pulse_backend
