// The rendezvous packets of the matching and the connection report uploaded
// after every attempt. Each packet is one message of a peer-to-peer
// datagram: the library puts the datagram header and the byte count in
// front of it. Nonces are little-endian; addresses and ports stay in
// network order, as HvolNetAddress holds them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "net/hvol.h"

namespace online {

inline constexpr uint8_t kPacketA0 = 0xA0;
inline constexpr uint8_t kPacketB0 = 0xB0;
inline constexpr uint8_t kPacketC0 = 0xC0;
inline constexpr uint32_t kMaxNonce = 0x7FFFFFFF;
inline constexpr std::size_t kMatchTicketBytes = 16;

// Byte layouts. Multi-byte fields are byte arrays: no padding, no byte order
// of the host.
struct A0Request {  // to the match server: what is my public endpoint?
  uint8_t type;     // 0xA0
  uint8_t zero[7];
  uint8_t nonce[4];
  uint8_t tail[4];
};
struct A0Answer {
  uint8_t nonce[4];
  uint8_t public_ip[4];    // network order
  uint8_t public_port[2];  // network order
  uint8_t unused[6];
};
struct B0Request {   // to the match server: register my address (and the keys)
  uint8_t type;      // 0xB0
  uint8_t key_flag;  // 1 when this side made the keys
  uint8_t zero[2];
  uint8_t nonce[4];
  uint8_t address[12];  // own HvolNetAddress
  uint8_t ticket[kMatchTicketBytes];
  uint8_t session_key[16];
  uint8_t mac_key[8];
};
struct B0Answer {
  uint8_t nonce[4];
  uint8_t address[12];  // the peer's HvolNetAddress
  uint8_t session_key[16];
  uint8_t mac_key[8];
};
struct C0Probe {  // between the players; echoed unchanged
  uint8_t type;   // 0xC0
  uint8_t zero[3];
  uint8_t nonce[4];
};
static_assert(sizeof(A0Request) == 16);
static_assert(sizeof(A0Answer) == 16);
static_assert(sizeof(B0Request) == 60);
static_assert(offsetof(B0Request, nonce) == 4);
static_assert(offsetof(B0Request, address) == 8);
static_assert(offsetof(B0Request, ticket) == 20);
static_assert(offsetof(B0Request, session_key) == 36);
static_assert(offsetof(B0Request, mac_key) == 52);
static_assert(sizeof(B0Answer) == 40);
static_assert(offsetof(B0Answer, session_key) == 16);
static_assert(offsetof(B0Answer, mac_key) == 32);
static_assert(sizeof(C0Probe) == 8);

inline constexpr std::size_t kA0RequestBytes = sizeof(A0Request);
inline constexpr std::size_t kA0AnswerBytes = sizeof(A0Answer);
inline constexpr std::size_t kB0RequestBytes = sizeof(B0Request);
inline constexpr std::size_t kB0AnswerBytes = sizeof(B0Answer);
inline constexpr std::size_t kC0ProbeBytes = sizeof(C0Probe);

std::array<uint8_t, kA0RequestBytes> EncodeA0Request(uint32_t nonce);
// Only exactly 16 bytes whose first four are `nonce` are an answer; the
// public address and port are then written to `address`.
bool ParseA0Answer(const uint8_t* data, std::size_t length, uint32_t nonce, HvolNetAddress* address);

// Zero keys when `session_key`/`mac_key` are null.
std::array<uint8_t, kB0RequestBytes> EncodeB0Request(uint8_t key_flag, uint32_t nonce, const HvolNetAddress& own,
                                                     const uint8_t* ticket, const uint8_t* session_key,
                                                     const uint8_t* mac_key);
struct B0Reply {
  HvolNetAddress peer;
  uint8_t session_key[16];
  uint8_t mac_key[8];
};
// Only exactly 40 bytes whose first four are `nonce`.
bool ParseB0Answer(const uint8_t* data, std::size_t length, uint32_t nonce, B0Reply* reply);

std::array<uint8_t, kC0ProbeBytes> EncodeC0Probe(uint32_t nonce);
// Only exactly 8 bytes of type 0xC0; the nonce they carry.
bool ParseC0Probe(const uint8_t* data, std::size_t length, uint32_t* nonce);

// The connection report of one attempt, uploaded as its 384 bytes
// (little-endian integers; addresses and ports in network order).
struct MatchConnectReport {
  uint8_t ticket[kMatchTicketBytes];  // 0
  uint8_t zero0[285];                 // 16
  uint8_t host_flag;                  // 301
  uint8_t phase;                      // 302: last punching phase reached
  uint8_t zero1;                      // 303
  int32_t own_user_id;                // 304
  int32_t peer_user_id;               // 308
  uint8_t zero2[12];                  // 312
  uint32_t own_public_ip;             // 324
  uint32_t own_private_ip;            // 328
  uint32_t peer_public_ip;            // 332: as the match server announced it
  uint32_t peer_private_ip;           // 336
  uint8_t zero3[12];                  // 340
  uint16_t own_public_port;           // 352: from the 0xA0 answer
  uint16_t own_private_port;          // 354
  uint16_t peer_public_port;          // 356: the source port of the peer's probe once one arrived
  uint16_t peer_private_port;         // 358
  uint16_t own_library_port;          // 360: the public port the library reported first
  uint16_t peer_announced_port;       // 362: as the match server announced it
  uint8_t zero4[20];                  // 364
};
static_assert(std::endian::native == std::endian::little, "the report is uploaded as it lies in memory");
static_assert(sizeof(MatchConnectReport) == 384);
static_assert(offsetof(MatchConnectReport, host_flag) == 301);
static_assert(offsetof(MatchConnectReport, phase) == 302);
static_assert(offsetof(MatchConnectReport, own_user_id) == 304);
static_assert(offsetof(MatchConnectReport, peer_user_id) == 308);
static_assert(offsetof(MatchConnectReport, own_public_ip) == 324);
static_assert(offsetof(MatchConnectReport, own_private_ip) == 328);
static_assert(offsetof(MatchConnectReport, peer_public_ip) == 332);
static_assert(offsetof(MatchConnectReport, peer_private_ip) == 336);
static_assert(offsetof(MatchConnectReport, own_public_port) == 352);
static_assert(offsetof(MatchConnectReport, own_private_port) == 354);
static_assert(offsetof(MatchConnectReport, peer_public_port) == 356);
static_assert(offsetof(MatchConnectReport, peer_private_port) == 358);
static_assert(offsetof(MatchConnectReport, own_library_port) == 360);
static_assert(offsetof(MatchConnectReport, peer_announced_port) == 362);
static_assert(offsetof(MatchConnectReport, zero4) == 364);
inline constexpr std::size_t kMatchConnectReportBytes = sizeof(MatchConnectReport);

}  // namespace online
