/*
 * Builds and checks the matching's small packets as plain byte arrays, with field positions taken
 * from the layout structs. Encoders start from a zeroed array and write only the fields that carry
 * a value, so unused bytes go out as zero. Parsers check the length before they read and write
 * their output only after the packet has been accepted. A null output pointer turns a parser into
 * a pure check.
 */
#include "online/match/match_packets.h"

#include <cstring>

#include "foundation/byte_order.h"

namespace online {
namespace {

// Writes 12 bytes: public IP at 0, private IP at 4, public port at 8, private port at 10. Nothing
// is swapped, since the values are already in network order, and memcpy works at unaligned
// positions. GetAddress must mirror these offsets.
void PutAddress(uint8_t* p, const HvolNetAddress& a) {
  std::memcpy(p, &a.public_ip, 4);
  std::memcpy(p + 4, &a.private_ip, 4);
  std::memcpy(p + 8, &a.public_port, 2);
  std::memcpy(p + 10, &a.private_port, 2);
}
HvolNetAddress GetAddress(const uint8_t* p) {
  HvolNetAddress a{};
  std::memcpy(&a.public_ip, p, 4);
  std::memcpy(&a.private_ip, p + 4, 4);
  std::memcpy(&a.public_port, p + 8, 2);
  std::memcpy(&a.private_port, p + 10, 2);
  return a;
}
bool HasNonce(const uint8_t* data, std::size_t length, std::size_t expected, uint32_t nonce) {
  // The length test comes before the load, so a short datagram is not read past its end. Answers
  // carry the nonce at offset 0, with no type byte before it.
  return data != nullptr && length == expected && byte_order::LoadLe32(data) == nonce;
}

}  // namespace

std::array<uint8_t, kA0RequestBytes> EncodeA0Request(uint32_t nonce) {
  std::array<uint8_t, kA0RequestBytes> out{};
  out[0] = kPacketA0;
  // The nonce lies at offset 8 here, after the type and seven zero bytes: 0x12345678 is stored as
  // 78 56 34 12.
  byte_order::StoreLe32(out.data() + offsetof(A0Request, nonce), nonce);
  return out;
}

bool ParseA0Answer(const uint8_t* data, std::size_t length, uint32_t nonce, HvolNetAddress* address) {
  if (!HasNonce(data, length, kA0AnswerBytes, nonce)) return false;
  // Only the public half is filled in; the caller's private IP and port keep their values.
  if (address != nullptr) {
    std::memcpy(&address->public_ip, data + offsetof(A0Answer, public_ip), 4);
    std::memcpy(&address->public_port, data + offsetof(A0Answer, public_port), 2);
  }
  return true;
}

std::array<uint8_t, kB0RequestBytes> EncodeB0Request(uint8_t key_flag, uint32_t nonce, const HvolNetAddress& own,
                                                     const uint8_t* ticket, const uint8_t* session_key,
                                                     const uint8_t* mac_key) {
  std::array<uint8_t, kB0RequestBytes> out{};
  out[0] = kPacketB0;
  out[offsetof(B0Request, key_flag)] = key_flag;
  byte_order::StoreLe32(out.data() + offsetof(B0Request, nonce), nonce);
  PutAddress(out.data() + offsetof(B0Request, address), own);
  // A null ticket, like a null key, leaves its field zero.
  if (ticket != nullptr) std::memcpy(out.data() + offsetof(B0Request, ticket), ticket, kMatchTicketBytes);
  if (session_key != nullptr) std::memcpy(out.data() + offsetof(B0Request, session_key), session_key, 16);
  if (mac_key != nullptr) std::memcpy(out.data() + offsetof(B0Request, mac_key), mac_key, 8);
  return out;
}

bool ParseB0Answer(const uint8_t* data, std::size_t length, uint32_t nonce, B0Reply* reply) {
  if (!HasNonce(data, length, kB0AnswerBytes, nonce)) return false;
  if (reply != nullptr) {
    reply->peer = GetAddress(data + offsetof(B0Answer, address));
    std::memcpy(reply->session_key, data + offsetof(B0Answer, session_key), 16);
    std::memcpy(reply->mac_key, data + offsetof(B0Answer, mac_key), 8);
  }
  return true;
}

std::array<uint8_t, kC0ProbeBytes> EncodeC0Probe(uint32_t nonce) {
  std::array<uint8_t, kC0ProbeBytes> out{};
  out[0] = kPacketC0;
  byte_order::StoreLe32(out.data() + offsetof(C0Probe, nonce), nonce);
  return out;
}

// The nonce is handed back and not compared, so the caller must decide whether the probe is its
// own. Bytes 1 to 3 are not checked.
bool ParseC0Probe(const uint8_t* data, std::size_t length, uint32_t* nonce) {
  if (data == nullptr || length != kC0ProbeBytes || data[0] != kPacketC0) return false;
  if (nonce != nullptr) *nonce = byte_order::LoadLe32(data + offsetof(C0Probe, nonce));
  return true;
}

}  // namespace online
