// A sink's volume, one value per channel, on the server's scale (65536 is the normal volume, 100 %), and the tool's
// master level on top of it.
#ifndef TONMAR_PLATFORM_PULSE_CHANNEL_VOLUMES_H
#define TONMAR_PLATFORM_PULSE_CHANNEL_VOLUMES_H

#include <stdint.h>

#include "protocol.h"

namespace pulse_backend {

constexpr uint32_t kNormalVolume = 0x10000;
constexpr uint32_t kLoudestVolume = 0x7FFFFFFF;

struct ChannelVolumes {
  uint8_t channels = 0;
  uint32_t values[pulse_protocol::kMaxChannels] = {};
};

// At least one channel, at most the protocol's number, none louder than the server allows.
bool volumes_valid(const ChannelVolumes& volumes);

uint32_t loudest_channel(const ChannelVolumes& volumes);

// The master level: the loudest channel against the normal volume, as pactl shows it in percent.
double master_level(const ChannelVolumes& volumes);

// The server's volume for a level from 0 to 1, to the nearest step.
uint32_t volume_for_level(float level);

// Scales every channel by the same factor so that the loudest becomes `loudest`, keeping the balance, as the
// server's own client library does (each channel rounded down). A volume of all zeros has no balance left: every
// channel becomes `loudest`.
void scale_to(ChannelVolumes* volumes, uint32_t loudest);

}  // namespace pulse_backend

#endif
