/*
 * Turns a seed into a reproducible stream of framed messages and checks such a stream on arrival.
 * The writer tops up a buffer that its caller drains through Accepted. The reader gathers
 * fragments of whatever size and recomputes the expected payload from the same seed.
 */
#include "tests/net/support/message_stream.h"

#include "foundation/byte_order.h"

namespace orvex::test {

MessageWriter::MessageWriter(uint32_t seed, uint32_t count, uint32_t min_size, uint32_t max_size)
    : rng_(seed), seed_(seed), count_(count), min_size_(min_size), max_size_(max_size) {}

const std::string& MessageWriter::Pending() {
  while (pending_.size() < 4096 && next_ < count_) {
    uint32_t size = min_size_ + rng_() % (max_size_ - min_size_ + 1);
    uint32_t index = next_++;
    for (int b = 0; b < 4; ++b) pending_.push_back(static_cast<char>(index >> (8 * b)));
    // The length field holds 16 bits, so max_size must not exceed 65535.
    pending_.push_back(static_cast<char>(size));
    pending_.push_back(static_cast<char>(size >> 8));
    for (uint32_t i = 0; i < size; ++i) pending_.push_back(MessageByte(seed_, index, i));
  }
  return pending_;
}

bool MessageReader::Feed(const char* data, size_t n) {
  buffer_.append(data, n);
  size_t at = 0;
  while (ok_ && buffer_.size() - at >= 6) {
    const auto* p = reinterpret_cast<const uint8_t*>(buffer_.data() + at);
    uint32_t index = byte_order::LoadLe32(p);
    uint32_t size = byte_order::LoadLe16(p + 4);
    // An incomplete message waits for the next Feed: with size 10, nothing is checked before 16
    // bytes are there.
    if (buffer_.size() - at < 6u + size) break;
    if (index != next_) ok_ = false;
    for (uint32_t i = 0; ok_ && i < size; ++i) {
      if (buffer_[at + 6 + i] != MessageByte(seed_, index, i)) ok_ = false;
    }
    ++next_;
    at += 6 + size;
  }
  buffer_.erase(0, at);
  return ok_;
}

}  // namespace orvex::test
