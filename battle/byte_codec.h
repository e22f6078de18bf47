// Little-endian field-by-field readers and writers for the battle's byte
// formats (setup record, command records, packets, replay files). A reader
// never reads past its end: a short read marks it failed and yields 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/byte_order.h"

namespace battle {

// Failure is sticky: once one read comes up short, later reads yield zero even if they would fit,
// so a caller can decode a whole record and test ok() once at the end. The buffer is borrowed and
// must outlive the reader.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  uint32_t U32() {
    if (!Have(4)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 4;
    return byte_order::LoadLe32(p);
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int16_t I16() {
    if (!Have(2)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 2;
    return byte_order::LoadLeI16(p);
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
  // Comparing with the remaining size instead of adding n to pos_ avoids overflow, and the
  // subtraction cannot wrap because pos_ never passes size_. With 6 bytes and pos_ at 4, U32()
  // fails and leaves pos_ at 4.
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

// Mirrors the reader's cursor: a write that does not fit stores nothing, leaves pos_ alone and
// blocks later writes, so pos() is the length of the intact prefix.
class ByteWriter {
 public:
  ByteWriter(uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void U32(uint32_t v) {
    if (!Have(4)) return;
    byte_order::StoreLe32(data_ + pos_, v);
    pos_ += 4;
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I16(int16_t v) {
    if (!Have(2)) return;
    byte_order::StoreLe16(data_ + pos_, static_cast<uint16_t>(v));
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
