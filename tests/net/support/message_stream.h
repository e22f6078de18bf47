// Numbered, self-checking messages over a byte stream: each message is
// [4-byte index][2-byte length][payload made from the seed and the index].
// The reader checks exactly once, in order, and nothing corrupt.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace orvex::test {

class MessageWriter {
 public:
  MessageWriter(uint32_t seed, uint32_t count, uint32_t min_size, uint32_t max_size);
  // Bytes not yet accepted by the transport (refilled from the next messages).
  const std::string& Pending();
  void Accepted(size_t n) { pending_.erase(0, n); }
  bool Done() const { return next_ == count_ && pending_.empty(); }
  uint32_t written() const { return next_; }

 private:
  std::mt19937 rng_;
  uint32_t seed_;
  uint32_t count_;
  uint32_t min_size_;
  uint32_t max_size_;
  uint32_t next_ = 0;
  std::string pending_;
};

class MessageReader {
 public:
  explicit MessageReader(uint32_t seed) : seed_(seed) {}
  // False on the first message out of order or corrupt.
  bool Feed(const char* data, size_t n);
  uint32_t received() const { return next_; }
  bool ok() const { return ok_; }

 private:
  uint32_t seed_;
  uint32_t next_ = 0;
  bool ok_ = true;
  std::string buffer_;
};

// The payload byte i of message `index`.
inline char MessageByte(uint32_t seed, uint32_t index, uint32_t i) {
  return static_cast<char>((seed * 131u + index * 7u + i * 13u) ^ (i >> 3));
}

}  // namespace orvex::test
