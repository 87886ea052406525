/*
 * Checks, measures and rescales a sink's per-channel volumes. The loudest channel stands for the
 * whole, so master_level() and scale_to() both start from loudest_channel().
 */
#include "channel_volumes.h"

#include "reported_level.h"

namespace pulse_backend {

using native_level::round_half_up;

bool volumes_valid(const ChannelVolumes& volumes) {
  if (volumes.channels == 0 || volumes.channels > pulse_protocol::kMaxChannels) return false;
  for (uint8_t i = 0; i < volumes.channels; ++i) {
    if (volumes.values[i] > kLoudestVolume) return false;
  }
  return true;
}

uint32_t loudest_channel(const ChannelVolumes& volumes) {
  uint32_t loudest = 0;
  for (uint8_t i = 0; i < volumes.channels; ++i) {
    if (volumes.values[i] > loudest) loudest = volumes.values[i];
  }
  return loudest;
}

double master_level(const ChannelVolumes& volumes) {
  return static_cast<double>(loudest_channel(volumes)) / kNormalVolume;
}

uint32_t volume_for_level(float level) {
  return static_cast<uint32_t>(round_half_up(static_cast<double>(level) * kNormalVolume));
}

void scale_to(ChannelVolumes* volumes, uint32_t loudest) {
  // Taken once before the loop, which overwrites the values it is derived from.
  const uint32_t current = loudest_channel(*volumes);
  for (uint8_t i = 0; i < volumes->channels; ++i) {
    if (current == 0) {
      volumes->values[i] = loudest;
    } else {
      // The product needs 64 bits. With channels at 65536 and 32768 and `loudest` 49152, the
      // second becomes 32768 * 49152 / 65536 = 24576, still half the first.
      const uint64_t scaled = uint64_t{volumes->values[i]} * loudest / current;
      volumes->values[i] = scaled > kLoudestVolume ? kLoudestVolume : static_cast<uint32_t>(scaled);
    }
  }
}

}  // namespace pulse_backend
