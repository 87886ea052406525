// The framing of the native protocol: every packet is a descriptor of five big-endian words (payload length,
// channel, two offset words, flags), then its payload. Commands and their replies travel on the command channel;
// audio on the others. Here are the descriptor, the payload as received, and the channel that carries packets: a
// socket in the tool, recorded bytes in the tests.
#ifndef TONMAR_PLATFORM_PULSE_PACKET_H
#define TONMAR_PLATFORM_PULSE_PACKET_H

#include <stddef.h>
#include <stdint.h>

namespace pulse_backend {

constexpr size_t kDescriptorSize = 20;
constexpr uint32_t kCommandChannel = 0xFFFFFFFF;
// The flag bits that only audio in shared memory may carry.
constexpr uint32_t kSharedMemoryFlags = 0xFF000000;
// The largest reply the tool accepts. A sink's description runs to a few kilobytes; this leaves a wide margin and
// still keeps an absurd length from costing memory.
constexpr uint32_t kLargestPayload = 1024 * 1024;

// A packet's descriptor for a command payload of `length` bytes.
void write_descriptor(uint8_t* descriptor, uint32_t length);
// The payload length a server's descriptor announces; false for a descriptor that is no command packet, or for a
// length beyond any reply the tool takes.
bool read_descriptor(const uint8_t* descriptor, uint32_t* length);

// The payload of the packet last received, in memory of exactly its size, so that no read past it goes unseen
// under a memory checker.
class PacketBuffer {
 public:
  PacketBuffer() = default;
  PacketBuffer(const PacketBuffer&) = delete;
  PacketBuffer& operator=(const PacketBuffer&) = delete;
  ~PacketBuffer();

  // Room for a payload of `length` bytes (at most kLargestPayload, as the descriptor was checked).
  uint8_t* reserve(uint32_t length);
  const uint8_t* data() const { return data_; }
  uint32_t length() const { return length_; }

 private:
  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
};

enum class Transfer {
  kDone,
  kHungUp,  // the server closed the connection before the first byte of this packet
  kFailed   // anything else: time ran out, a packet cut short or malformed, an error of the socket
};

class PacketChannel {
 public:
  // A whole packet, descriptor included; with_credentials attaches the sender's credentials where the channel can.
  virtual Transfer send(const uint8_t* packet, size_t length, bool with_credentials) = 0;
  // The next packet's payload, its descriptor checked.
  virtual Transfer receive(PacketBuffer* payload) = 0;

 protected:
  ~PacketChannel() = default;
};

}  // namespace pulse_backend

#endif
