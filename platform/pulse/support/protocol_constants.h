// The numbers of the sound server's native protocol that the lookup needs as well as the wire: the port a TCP
// address without one means, and the length of the cookie the lookup reads and the wire sends.
#ifndef TONMAR_PLATFORM_PULSE_PROTOCOL_CONSTANTS_H
#define TONMAR_PLATFORM_PULSE_PROTOCOL_CONSTANTS_H

#include <stddef.h>
#include <stdint.h>

namespace pulse_protocol {

constexpr size_t kCookieLength = 256;
constexpr uint16_t kDefaultPort = 4713;

}  // namespace pulse_protocol

#endif
