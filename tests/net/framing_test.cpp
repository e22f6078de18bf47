// Length prefixes: sizes, encodings, decodings and the limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/connection.h"
#include "net/context.h"
#include "tests/net/support/p2p_harness.h"

namespace {

// Checks the length prefix in both directions at the values where its size changes, then the
// buffer needs and parameter checks of the transport table, and last the comparison and conversion
// of addresses. The calls need no started library: a null context is passed where one is asked
// for. A prefix takes 1 byte up to 127, 2 up to 0x3FFF and 4 up to 0x1FFFFFFF.
TEST(Framing, PrefixEncodingsAndLimits) {
  struct Case {
    uint32_t length;
    const char* prefix;
  } cases[] = {{0, "00"}, {127, "7f"}, {128, "8080"}, {0x3FFF, "bfff"}, {0x4000, "c0004000"}, {0x1FFFFFFF, "dfffffff"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Two hex digits make one byte, so length 128 with prefix 8080 needs 128 + 2 = 130 bytes.
    EXPECT_EQ(hvolNetPrefixSize(nullptr, c.length), c.length + std::string(c.prefix).size() / 2);
    uint8_t buf[8];
    uint32_t expected_size = static_cast<uint32_t>(std::string(c.prefix).size() / 2);
    // Only the short lengths are really encoded, as the largest would need a buffer of half a
    // gigabyte. The others are checked by size and decoding.
    if (c.length <= 200) {
      std::string data(c.length, 'd');
      std::string out(c.length + 8, '\0');
      ASSERT_EQ(hvolNetPrefixEncode(nullptr, reinterpret_cast<uint8_t*>(out.data()), static_cast<uint32_t>(out.size()),
                                    data.data(), c.length),
                static_cast<long>(c.length + expected_size));
      EXPECT_EQ(orvex::test::Hex(out.substr(0, expected_size)), c.prefix);
    }
    std::string bytes = orvex::test::Unhex(c.prefix);
    // Only the prefix is copied: decoding succeeds without the message behind it.
    std::memcpy(buf, bytes.data(), bytes.size());
    uint32_t size = 0, length = 0;
    ASSERT_EQ(hvolNetPrefixDecode(buf, static_cast<uint32_t>(bytes.size()), &size, &length), 1);
    EXPECT_EQ(size, expected_size);
    EXPECT_EQ(length, c.length);
    // One byte short is incomplete.
    EXPECT_EQ(hvolNetPrefixDecode(buf, static_cast<uint32_t>(bytes.size()) - 1, &size, &length),
              bytes.size() == 1 ? 0 : 0);
  }
  // One above the largest length has no encoding, which is reported as size 0.
  EXPECT_EQ(hvolNetPrefixSize(nullptr, 0x20000000), 0u);
  uint8_t invalid = 0xF0;
  uint32_t size = 0, length = 0;
  EXPECT_EQ(hvolNetPrefixDecode(&invalid, 1, &size, &length), -1);
  // The 0x20 bit of the first byte is accepted but does not count towards the length, so these
  // bytes give 0x100, not 0x20000100.
  uint8_t reserved[4] = {0xE0, 0, 1, 0};
  EXPECT_EQ(hvolNetPrefixDecode(reserved, 4, &size, &length), 1);
  EXPECT_EQ(length, 256u);
  // Three bytes and their prefix need 4, so a buffer of 2 is refused.
  uint8_t small[2];
  EXPECT_EQ(hvolNetPrefixEncode(nullptr, small, 2, "abc", 3), -1);
}

TEST(Framing, BufferNeedsOfTheTwoConnections) {
  HvolNetOpenParams battle{};
  battle.type = kHvolTypeP2PStream | kHvolTypePrefixed;
  battle.send_size = 1024;
  battle.receive_size = 2048;
  battle.options = 3;
  // The stream adds 40 bytes to each size. The datagram type below adds 10 to the send size, but
  // its receive need is 4152 for the same 2048.
  EXPECT_EQ(kHvolNetTransport.send_need(&battle), 1064u);
  EXPECT_EQ(kHvolNetTransport.receive_need(&battle), 2088u);
  HvolNetOpenParams rendezvous = battle;
  rendezvous.type = kHvolTypeP2PDatagram;
  rendezvous.options = 0;
  EXPECT_EQ(kHvolNetTransport.send_need(&rendezvous), 1034u);
  EXPECT_EQ(kHvolNetTransport.receive_need(&rendezvous), 4152u);
  HvolNetOpenParams bad = battle;
  // Only the type changes here, yet the refusal carries the size error.
  bad.type = 3;
  EXPECT_EQ(kHvolNetTransport.check_params(&bad), hvol::kNetInvalidSize);
  bad = rendezvous;
  bad.send_size = 65490;
  EXPECT_EQ(kHvolNetTransport.check_params(&bad), hvol::kNetInvalidSize);
}

TEST(Addresses, EqualityAndConversion) {
  using orvex::test::Ipv4;
  const uint32_t A = Ipv4(10, 0, 0, 1), B = Ipv4(10, 0, 0, 2);
  const uint16_t p = orvex::test::NetPort(3594);
  // An address with its second IP and port left zero matches either pair of a full one: here A and
  // p are the second pair of the other. Two full addresses must agree throughout, so one differing
  // port below is enough to make them unequal.
  HvolNetAddress partial{A, 0, p, 0};
  HvolNetAddress full{B, A, p, p};
  EXPECT_TRUE(hvolNetAddressEqual(&partial, &full));
  EXPECT_TRUE(hvolNetAddressEqual(&full, &partial));
  HvolNetAddress other{B, A, p, orvex::test::NetPort(1)};
  EXPECT_FALSE(hvolNetAddressEqual(&full, &other));
  HvolSocketAddress zero{2, orvex::test::NetPort(777), 0};
  // Filled with ones, so that the zeros expected below must have been written by the call.
  HvolNetAddress out{1, 1, 1, 1};
  uint16_t port = 0;
  hvolNetConvertAddress(&zero, &out, &port);
  EXPECT_EQ(out.public_ip, 0u);
  EXPECT_EQ(out.public_port, 0u);
  EXPECT_EQ(port, orvex::test::NetPort(777));
  HvolSocketAddress real{2, orvex::test::NetPort(5), A};
  hvolNetConvertAddress(&real, &out, &port);
  EXPECT_EQ(out.public_ip, A);
  // The public port becomes 3594, not the socket address's own port 5.
  EXPECT_EQ(out.public_port, p);
}

}  // namespace
