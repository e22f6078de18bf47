// The rendezvous messages byte for byte and the rules that accept an
// answer: only the exact length with the own nonce.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/match/match_packets.h"
#include "tests/online/support/match_test_world.h"

namespace online {
namespace {

using orvex::test::MatchIpv4;
using orvex::test::NetOrder;
using Bytes = std::vector<uint8_t>;

// Writes two digits per byte with the high half first, in memory order. A little-endian field
// therefore reads backwards in the expected strings: 0x01020304 shows as "04030201".
std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}
// Takes an encoder's returned array whole, so comparing the strings also fixes the message length:
// 16 bytes must give exactly 32 digits.
template <size_t N>
std::string Hex(const std::array<uint8_t, N>& a) {
  return Hex(a.data(), N);
}

// The initialiser order is public IP, private IP, public port, private port. The ports are stored
// in network order, so 40001 (0x9C41) appears on the wire as 9c41 and 3594 (0x0E0A) as 0e0a.
HvolNetAddress OwnAddress() {
  return HvolNetAddress{MatchIpv4(198, 51, 100, 7), MatchIpv4(10, 0, 0, 2), NetOrder(40001), NetOrder(3594)};
}

TEST(MatchPackets, GoldenMessages) {
  EXPECT_EQ(Hex(EncodeA0Request(0x12345678)),
            "a000000000000000"
            "78563412"
            "00000000");
  EXPECT_EQ(Hex(EncodeC0Probe(0x7FFFFFFE)),
            "c0000000"
            "feffff7f");
  // The three runs start at different values, so two fields that traded places, or a copy of the
  // wrong length, would change the expected string.
  uint8_t ticket[16], session[16], mac[8];
  for (int i = 0; i < 16; ++i) ticket[i] = uint8_t(0xC0 + i);
  for (int i = 0; i < 16; ++i) session[i] = uint8_t(0x50 + i);
  for (int i = 0; i < 8; ++i) mac[i] = uint8_t(0x90 + i);
  // Host: key flag 1 and its keys.
  EXPECT_EQ(Hex(EncodeB0Request(1, 0x01020304, OwnAddress(), ticket, session, mac)),
            "b0010000"
            "04030201"
            "c6336407"
            "0a000002"
            "9c41"
            "0e0a"
            "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf"
            "505152535455565758595a5b5c5d5e5f"
            "9091929394959697");
  // Guest: key flag 0 and zero keys.
  EXPECT_EQ(Hex(EncodeB0Request(0, 0x01020304, OwnAddress(), ticket, nullptr, nullptr)),
            "b0000000"
            "04030201"
            "c6336407"
            "0a000002"
            "9c41"
            "0e0a"
            "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf" +
                std::string(48, '0'));
}

TEST(MatchPackets, AnswersNeedTheExactLengthAndTheOwnNonce) {
  const uint32_t nonce = 0x0A0B0C0D;
  // One byte longer than an accepted answer, so the case with length 17 hands over a message that
  // is wrong in its length alone. The B0 and C0 buffers are built the same way, with 41 and 9
  // bytes.
  Bytes a0(17, 0);
  // The nonce in little-endian order. It opens the A0 and B0 answers, while in the C0 probe it
  // follows the four type bytes.
  const uint8_t n[4] = {0x0D, 0x0C, 0x0B, 0x0A};
  std::memcpy(a0.data(), n, 4);
  const uint8_t ip[4] = {203, 0, 113, 5};
  std::memcpy(a0.data() + 4, ip, 4);
  a0[8] = 0x9C;
  a0[9] = 0x41;
  Bytes b0(41, 0x77);
  std::memcpy(b0.data(), n, 4);
  Bytes c0 = {0xC0, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 0};
  struct Case {
    const char* name;
    uint8_t type;
    size_t length;
    bool wrong_nonce;
    bool accepted;
  } cases[] = {
      {"A0 16", 0xA0, 16, false, true},    {"A0 15", 0xA0, 15, false, false},   {"A0 17", 0xA0, 17, false, false},
      {"A0 nonce", 0xA0, 16, true, false}, {"A0 empty", 0xA0, 0, false, false}, {"B0 40", 0xB0, 40, false, true},
      {"B0 39", 0xB0, 39, false, false},   {"B0 41", 0xB0, 41, false, false},   {"B0 nonce", 0xB0, 40, true, false},
      {"C0 8", 0xC0, 8, false, true},      {"C0 7", 0xC0, 7, false, false},     {"C0 9", 0xC0, 9, false, false},
  };
  for (const Case& c : cases) {
    Bytes data = c.type == 0xA0 ? a0 : c.type == 0xB0 ? b0 : c0;
    // No case asks for more than its buffer holds, so this cuts the tail off and never adds bytes.
    // Length 0 leaves an empty vector.
    data.resize(c.length);
    // Byte 3 is the nonce's top byte in A0 and B0, so 0x0A0B0C0D becomes 0x0B0B0C0D. In a C0 probe
    // the nonce starts at byte 4, so this flip would miss it.
    if (c.wrong_nonce) data[3] ^= 0x01;
    bool got = false;
    if (c.type == 0xA0) {
      // Four different start values show which fields the parser writes: an accepted answer
      // replaces the public pair, and a refused one must leave the 1 in place.
      HvolNetAddress address{1, 2, 3, 4};
      got = ParseA0Answer(data.data(), data.size(), nonce, &address);
      if (got) {
        EXPECT_EQ(address.public_ip, MatchIpv4(203, 0, 113, 5));
        EXPECT_EQ(address.public_port, NetOrder(40001));
        EXPECT_EQ(address.private_ip, 2u);  // the rest of the record stays
        EXPECT_EQ(address.private_port, 4);
      } else {
        EXPECT_EQ(address.public_ip, 1u) << c.name;
      }
    } else if (c.type == 0xB0) {
      B0Reply reply{};
      got = ParseB0Answer(data.data(), data.size(), nonce, &reply);
      if (got) {
        EXPECT_EQ(reply.session_key[0], 0x77);
        EXPECT_EQ(reply.mac_key[7], 0x77);
      }
    } else {
      // The probe parser takes no expected nonce. It hands out the one it read, and the comparison
      // is left to the caller.
      uint32_t seen = 0;
      got = ParseC0Probe(data.data(), data.size(), &seen);
      if (got) {
        EXPECT_EQ(seen, nonce);
      }
    }
    EXPECT_EQ(got, c.accepted) << c.name;
  }
  // A probe of another type is no probe; its nonce is the caller's business.
  Bytes other = {0xC1, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_FALSE(ParseC0Probe(other.data(), other.size(), nullptr));
  // The lengths are the accepted ones, so the refusal has to come from the missing data and not
  // from the size check.
  EXPECT_FALSE(ParseA0Answer(nullptr, 16, nonce, nullptr));
  EXPECT_FALSE(ParseB0Answer(nullptr, 40, nonce, nullptr));
}

}  // namespace
}  // namespace online
