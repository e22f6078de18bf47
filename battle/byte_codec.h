// Little-endian field-by-field readers and writers for the battle's byte
// formats (setup record, command records, packets, replay files). A reader
// never reads past its end: a short read marks it failed and yields 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace battle {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  uint32_t U32() {
    if (!Have(4)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 4;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int16_t I16() {
    if (!Have(2)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 2;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
  }
  uint8_t U8() {
    if (!Have(1)) return 0;
    return data_[pos_++];
  }
  void Bytes(void* out, std::size_t n) {
    if (!Have(n)) {
      std::memset(out, 0, n);
      return;
    }
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
  }

  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }

 private:
  bool Have(std::size_t n) {
    if (!ok_ || size_ - pos_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  ByteWriter(uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void U32(uint32_t v) {
    if (!Have(4)) return;
    uint8_t* p = data_ + pos_;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
    pos_ += 4;
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I16(int16_t v) {
    if (!Have(2)) return;
    const auto u = static_cast<uint16_t>(v);
    data_[pos_] = static_cast<uint8_t>(u);
    data_[pos_ + 1] = static_cast<uint8_t>(u >> 8);
    pos_ += 2;
  }
  void U8(uint8_t v) {
    if (!Have(1)) return;
    data_[pos_++] = v;
  }
  void Bytes(const void* in, std::size_t n) {
    if (!Have(n)) return;
    std::memcpy(data_ + pos_, in, n);
    pos_ += n;
  }

  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }

 private:
  bool Have(std::size_t n) {
    if (!ok_ || size_ - pos_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace battle
