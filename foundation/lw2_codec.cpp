#include "foundation/lw2_codec.h"

#include <bit>
#include <cstring>

#include "foundation/overlap_copy.h"

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// MSB-first reader over a 64-bit buffer; bits past `bits_` are zero.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : in_(data), end_(data + size) {}

  void Refill() {
    if (end_ - in_ >= 8) {
      // The next 8 bytes, most significant first.
      uint64_t v;
      std::memcpy(&v, in_, 8);
      if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
      buffer_ |= v >> bits_;
      in_ += (63 - bits_) >> 3;
      bits_ |= 56;
    } else {
      while (bits_ <= 56 && in_ < end_) {
        buffer_ |= uint64_t{*in_++} << (56 - bits_);
        bits_ += 8;
      }
    }
  }

  // One number of the code; false with *status set on a fault.
  bool ReadNumber(uint64_t* value, Lw2Status* status) {
    if (bits_ < 33) Refill();
    const int ones = std::countl_one(buffer_);
    if (ones >= kLw2MaxPrefixBits) {
      *status = Lw2Status::kBadCode;
      return false;
    }
    const int m = ones + 1;
    if (2 * m <= bits_) [[likely]] {
      // The prefix, its zero and Q are all in the buffer (bits_ <= 63, so
      // both shifts stay below 64).
      const uint64_t q = (buffer_ << m) >> (64 - m);
      Consume(2 * m);
      *value = ((uint64_t{1} << m) - 2) + q;
      return true;
    }
    if (m > bits_) {
      *status = Lw2Status::kTruncated;
      return false;
    }
    Consume(m);
    if (bits_ < m) Refill();
    if (bits_ < m) {
      *status = Lw2Status::kTruncated;
      return false;
    }
    const uint64_t q = buffer_ >> (64 - m);
    Consume(m);
    *value = ((uint64_t{1} << m) - 2) + q;
    return true;
  }

  // Up to four literals of at most 14 bits (a prefix of at most six ones:
  // V <= 253) while 8 input bytes remain: one refill leaves at least 56
  // bits, enough for all four, so none of them tests the buffer's fill or
  // its end. Stops at the first longer number (a back-reference or a rare
  // literal) for ReadNumber to take; returns the literals written.
  size_t ShortLiterals(uint8_t* out, size_t room, const uint8_t* alphabet) {
    if (end_ - in_ < 8) return 0;
    Refill();
    const size_t most = room < 4 ? room : 4;
    size_t n = 0;
    for (; n < most; ++n) {
      const int ones = std::countl_one(buffer_);
      if (ones > 6) break;
      const int m = ones + 1;
      const uint64_t q = (buffer_ << m) >> (64 - m);
      Consume(2 * m);
      out[n] = alphabet[((uint64_t{1} << m) - 2) + q];
    }
    return n;
  }

 private:
  void Consume(int n) {
    buffer_ <<= n;
    bits_ -= n;
  }

  const uint8_t* in_;
  const uint8_t* end_;
  uint64_t buffer_ = 0;
  int bits_ = 0;
};

}  // namespace

Lw2EntryRecord ReadLw2EntryRecord(const uint8_t* image, size_t index) {
  const uint8_t* p = image + kLw2HeaderSize + kLw2EntryRecordSize * index;
  uint32_t offset = Be32(p + 8);
  if (offset & 0x80000000u) offset = 0;
  return {Be32(p), Be32(p + 4), offset};
}

size_t Lw2EntryCount(const uint8_t* image, size_t size) {
  if (image == nullptr || size < kLw2HeaderSize + kLw2EntryRecordSize) return 0;
  const uint32_t first = ReadLw2EntryRecord(image, 0).data_offset;
  if (first < kLw2HeaderSize + kLw2EntryRecordSize) return 0;
  const size_t count = (first - kLw2HeaderSize) / kLw2EntryRecordSize;
  const size_t fit = (size - kLw2HeaderSize) / kLw2EntryRecordSize;
  return count < fit ? count : fit;
}

Lw2Result Lw2Unpack(const uint8_t* packed, size_t packed_size, const uint8_t* alphabet, uint8_t* out,
                    size_t unpacked_size) {
  BitReader reader(packed, packed ? packed_size : 0);
  uint8_t* const begin = out;
  uint8_t* const end = out + unpacked_size;
  Lw2Status status = Lw2Status::kOk;
  while (out < end) {
    const size_t literals = reader.ShortLiterals(out, static_cast<size_t>(end - out), alphabet);
    out += literals;
    if (literals == 4) continue;
    if (out == end) break;
    uint64_t v = 0;
    if (!reader.ReadNumber(&v, &status)) break;
    if (v < 256) {
      *out++ = alphabet[v];
      continue;
    }
    uint64_t l = 0;
    if (!reader.ReadNumber(&l, &status)) break;
    const uint64_t distance = v - 256;
    if (distance == 0 || distance > static_cast<uint64_t>(out - begin)) {
      status = Lw2Status::kBadDistance;
      break;
    }
    const uint64_t length = l + 3;
    if (length > static_cast<uint64_t>(end - out)) {
      status = Lw2Status::kOverrun;
      break;
    }
    if (distance >= 16 && static_cast<uint64_t>(end - out) >= length + 32) [[likely]] {
      // 16 bytes a step, each read from bytes already written.
      const uint8_t* from = out - distance;
      uint8_t chunk[16];
      size_t i = 0;
      do {
        std::memcpy(chunk, from + i, 16);
        std::memcpy(out + i, chunk, 16);
        i += 16;
      } while (i < length);
    } else {
      overlap_copy::CopyMatchBounded(out, static_cast<size_t>(distance), static_cast<size_t>(length), end);
    }
    out += length;
  }
  return {status, static_cast<size_t>(out - begin)};
}
