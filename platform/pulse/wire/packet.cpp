/*
 * Writes and checks the descriptor that goes in front of a payload, and manages the memory a
 * received payload is kept in.
 */
#include "packet.h"

#include <stdlib.h>

#include "allocation.h"
#include "protocol.h"

namespace pulse_backend {

using pulse_protocol::read_word;
using pulse_protocol::write_word;

void write_descriptor(uint8_t* descriptor, uint32_t length) {
  write_word(descriptor, length);
  write_word(descriptor + 4, kCommandChannel);
  write_word(descriptor + 8, 0);
  write_word(descriptor + 12, 0);
  write_word(descriptor + 16, 0);
}

// *length is set even when the result is false, so a caller must test the result before using it.
bool read_descriptor(const uint8_t* descriptor, uint32_t* length) {
  *length = read_word(descriptor);
  const uint32_t channel = read_word(descriptor + 4);
  const uint32_t flags = read_word(descriptor + 16);
  return channel == kCommandChannel && (flags & kSharedMemoryFlags) == 0 && *length <= kLargestPayload;
}

PacketBuffer::~PacketBuffer() { free(data_); }

uint8_t* PacketBuffer::reserve(uint32_t length) {
  // The old payload is freed, not carried over: pointers into it are dead after this call.
  free(data_);
  length_ = 0;
  data_ = static_cast<uint8_t*>(allocation::allocate(length));
  length_ = length;
  return data_;
}

}  // namespace pulse_backend
