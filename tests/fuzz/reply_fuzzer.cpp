// The whole conversation with a sound server, fed by whatever bytes the fuzzer makes up as the server's side:
// framing, every reply of a set (authentication, client name, the default sink, the confirmation), each read by
// the version the bytes negotiate. Whatever they are, the session must end without reading past a packet, and what
// it hands on must be a volume the tool can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "channel_volumes.h"
#include "native/recorded_server.h"
#include "session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tonmar_test::RecordedServer server(data, size);
  pulse_backend::Session session(&server);
  std::uint8_t cookie[pulse_protocol::kCookieLength] = {};
  if (session.handshake(cookie, true) != pulse_backend::Handshake::kReady) return 0;
  if (session.version() < pulse_protocol::kOldestVersion || session.version() > pulse_protocol::kOurVersion) {
    std::abort();
  }
  pulse_backend::SinkState sink;
  if (!session.default_sink(&sink)) return 0;
  if (!pulse_backend::volumes_valid(sink.volume)) std::abort();
  pulse_backend::ChannelVolumes volume = sink.volume;
  pulse_backend::scale_to(&volume, pulse_backend::volume_for_level(0.5f));
  if (!pulse_backend::volumes_valid(volume)) std::abort();
  session.set_sink_volume(sink.index, volume);
  return 0;
}
