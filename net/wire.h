// Segment headers of the shared port, as they travel (network byte order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hvol {

constexpr uint8_t kSegmentStream = 0x12;
constexpr uint8_t kSegmentDatagram = 0x02;
constexpr size_t kStreamHeaderSize = 16;
constexpr size_t kDatagramHeaderSize = 8;

// Control flags.
constexpr uint8_t kFin = 0x01;
constexpr uint8_t kSyn = 0x02;
constexpr uint8_t kRst = 0x04;
constexpr uint8_t kPsh = 0x08;
constexpr uint8_t kAck = 0x10;

// Sizes.
constexpr size_t kMaxUdpPacket = 65507;
constexpr size_t kReceiveBufferSize = 65508;
constexpr size_t kMaxSegmentPayload = 65475;
constexpr uint32_t kStreamSendBuffer = 65491;
constexpr uint32_t kResendPiece = 1008;

struct StreamHeader {
  uint8_t type;
  uint8_t header_length;
  uint8_t security;
  uint8_t control;
  uint16_t source_port;       // network order
  uint16_t destination_port;  // network order
  uint32_t sequence;          // network order
  uint32_t acknowledgement;   // network order
};
static_assert(sizeof(StreamHeader) == 16);

struct DatagramHeader {
  uint8_t type;
  uint8_t header_length;
  uint8_t security;
  uint8_t control;
  uint16_t source_port;       // network order
  uint16_t destination_port;  // network order
};
static_assert(sizeof(DatagramHeader) == 8);

inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
// Network-order 16-bit fields are kept as they are in memory.
inline uint16_t Raw16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint16_t HostToNet16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint16_t NetToHost16(uint16_t v) { return HostToNet16(v); }

// Serial-number comparison of 32-bit stream offsets.
inline int32_t SeqDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

}  // namespace hvol
