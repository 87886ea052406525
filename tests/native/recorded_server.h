// A server that answers from recorded bytes: what a real server sent the tool on one connection, or bytes a test
// or the fuzzer makes up. What the client sends is kept, to be looked at.
#ifndef TONMAR_TESTS_NATIVE_RECORDED_SERVER_H
#define TONMAR_TESTS_NATIVE_RECORDED_SERVER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "packet.h"

namespace tonmar_test {

class RecordedServer final : public pulse_backend::PacketChannel {
 public:
  RecordedServer(const std::uint8_t* bytes, std::size_t length) : answers_(bytes, bytes + length) {}
  explicit RecordedServer(std::vector<std::uint8_t> answers) : answers_(std::move(answers)) {}

  pulse_backend::Transfer send(const std::uint8_t* packet, std::size_t length, bool with_credentials) override {
    sent_.emplace_back(packet, packet + length);
    credentials_.push_back(with_credentials);
    return pulse_backend::Transfer::kDone;
  }

  // Packets as the socket reads them: descriptor first, checked the same way; running out of bytes before a
  // packet begins is the server hanging up.
  pulse_backend::Transfer receive(pulse_backend::PacketBuffer* payload) override {
    if (at_ == answers_.size()) return pulse_backend::Transfer::kHungUp;
    if (answers_.size() - at_ < pulse_backend::kDescriptorSize) return pulse_backend::Transfer::kFailed;
    std::uint32_t length = 0;
    if (!pulse_backend::read_descriptor(&answers_[at_], &length)) return pulse_backend::Transfer::kFailed;
    at_ += pulse_backend::kDescriptorSize;
    if (answers_.size() - at_ < length) return pulse_backend::Transfer::kFailed;
    std::uint8_t* room = payload->reserve(length);
    if (room == nullptr) return pulse_backend::Transfer::kFailed;
    if (length > 0) std::memcpy(room, &answers_[at_], length);
    at_ += length;
    return pulse_backend::Transfer::kDone;
  }

  const std::vector<std::vector<std::uint8_t>>& sent() const { return sent_; }
  const std::vector<bool>& credentials() const { return credentials_; }

 private:
  std::vector<std::uint8_t> answers_;
  std::size_t at_ = 0;
  std::vector<std::vector<std::uint8_t>> sent_;
  std::vector<bool> credentials_;
};

}  // namespace tonmar_test

#endif
