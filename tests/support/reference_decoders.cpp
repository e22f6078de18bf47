/*
 * Unpacks two compressed formats with plain loops: one driven by control bytes, the other by
 * variable-length numbers read bit by bit. Both check input, distance and remaining room before
 * writing, and return a status with the count of bytes produced so far.
 */
#include "tests/support/reference_decoders.h"

namespace orvex::test {

LzResult ReferenceDecodeLz(const uint8_t* packed, size_t packed_size, uint8_t* dest, size_t capacity) {
  if (packed == nullptr || packed_size < 16) return {LzStatus::kHeaderTooShort, 0};
  const size_t unpacked =
      uint32_t{packed[8]} | uint32_t{packed[9]} << 8 | uint32_t{packed[10]} << 16 | uint32_t{packed[11]} << 24;
  // With the declared size held within capacity, the later checks against unpacked also protect
  // dest.
  if (unpacked > capacity || (unpacked > 0 && dest == nullptr)) return {LzStatus::kOutputTooSmall, 0};
  size_t in = 16;
  size_t out = 0;
  for (;;) {
    if (in >= packed_size) return {LzStatus::kTruncatedInput, out};
    const unsigned t = packed[in++];
    // A zero control byte ends the stream, which is good only if exactly the declared size was
    // written.
    if (t == 0) return {out == unpacked ? LzStatus::kOk : LzStatus::kShortOutput, out};
    if (t >= 0x80) {
      if (in + 1 > packed_size) return {LzStatus::kTruncatedInput, out};
      // Length is 3..18 and distance 1..2048: bytes 0x8A 0x05 mean 4 bytes from 518 back.
      const size_t length = ((t >> 3) & 15) + 3;
      const size_t distance = ((t & 7) << 8 | packed[in]) + 1;
      in += 1;
      if (distance > out) return {LzStatus::kBadDistance, out};
      if (out + length > unpacked) return {LzStatus::kOverrun, out};
      // Must go forward byte by byte, since source and target may overlap: distance 1 repeats the
      // last byte.
      for (size_t i = 0; i < length; ++i, ++out) dest[out] = dest[out - distance];
    } else if (t >= 0x40) {
      if (in + 2 > packed_size) return {LzStatus::kTruncatedInput, out};
      // Bytes 0x41 0x02 give a run of 262.
      const size_t length = ((t & 0x3F) << 8 | packed[in]) + 4;
      const uint8_t value = packed[in + 1];
      in += 2;
      if (out + length > unpacked) return {LzStatus::kOverrun, out};
      for (size_t i = 0; i < length; ++i) dest[out++] = value;
    } else {
      if (in + t > packed_size) return {LzStatus::kTruncatedInput, out};
      if (out + t > unpacked) return {LzStatus::kOverrun, out};
      for (size_t i = 0; i < t; ++i) dest[out++] = packed[in++];
    }
  }
}

namespace {

struct Bits {
  const uint8_t* data;
  size_t size;
  size_t bit = 0;

  // Takes the highest bit of each byte first; -1 means the data has run out.
  int Read() {
    if (bit / 8 >= size) return -1;
    const int b = (data[bit / 8] >> (7 - bit % 8)) & 1;
    ++bit;
    return b;
  }

  // One number; false with *status set on a fault.
  bool Number(uint64_t* value, Lw2Status* status) {
    int ones = 0;
    for (;;) {
      const int b = Read();
      if (b < 0) {
        *status = Lw2Status::kTruncated;
        return false;
      }
      if (b == 0) break;
      // Caps the prefix, so m is at most 32 and the 64-bit arithmetic below cannot overflow.
      if (++ones == 32) {
        *status = Lw2Status::kBadCode;
        return false;
      }
    }
    // A prefix of n ones and a zero is followed by n + 1 value bits. Bits 1011 give m = 2 and q =
    // 3, so the value is 4 - 2 + 3 = 5.
    const int m = ones + 1;
    uint64_t q = 0;
    for (int i = 0; i < m; ++i) {
      const int b = Read();
      if (b < 0) {
        *status = Lw2Status::kTruncated;
        return false;
      }
      q = q << 1 | static_cast<uint64_t>(b);
    }
    *value = (uint64_t{1} << m) - 2 + q;
    return true;
  }
};

}  // namespace

Lw2Result ReferenceLw2Unpack(const uint8_t* packed, size_t packed_size, const uint8_t* alphabet, uint8_t* out,
                             size_t unpacked_size) {
  // A null input is read as empty, so it ends as truncated unless no output is wanted.
  Bits bits{packed, packed ? packed_size : 0};
  size_t produced = 0;
  Lw2Status status = Lw2Status::kOk;
  while (produced < unpacked_size) {
    uint64_t v = 0;
    if (!bits.Number(&v, &status)) break;
    if (v < 256) {
      out[produced++] = alphabet[v];
      continue;
    }
    uint64_t l = 0;
    if (!bits.Number(&l, &status)) break;
    const uint64_t distance = v - 256;
    // v = 256 yields distance 0, which is rejected.
    if (distance == 0 || distance > produced) {
      status = Lw2Status::kBadDistance;
      break;
    }
    // produced stays below unpacked_size here, so the subtraction cannot wrap.
    if (l + 3 > unpacked_size - produced) {
      status = Lw2Status::kOverrun;
      break;
    }
    for (uint64_t i = 0; i < l + 3; ++i, ++produced) out[produced] = out[produced - distance];
  }
  return {status, produced};
}

}  // namespace orvex::test
