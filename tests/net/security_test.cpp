// Packet security: cipher and tag against published vectors, the envelope
// layouts, the golden protected packet and the generator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/context.h"
#include "net/p2p.h"
#include "net/security.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "platform/crypto/rc4.h"
#include "tests/net/support/p2p_harness.h"
#include "tests/support/fake_clock.h"

namespace {

using orvex::test::Fabric;
using orvex::test::Hex;
using orvex::test::Ipv4;
using orvex::test::NetPort;
using orvex::test::P2PNode;
using orvex::test::Unhex;

// The golden packet below depends on these two keys, so changing a byte here changes its expected
// bytes.
const uint8_t kMac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSession[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                              0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

// RC4 XORs its keystream into the buffer, so applying it to zeros returns the bare keystream.
std::string Rc4Stream(const std::string& key, size_t n) {
  platform::crypto::Rc4State s;
  platform::crypto::Rc4Init(&s, reinterpret_cast<const uint8_t*>(key.data()), key.size());
  std::string out(n, '\0');
  platform::crypto::Rc4Apply(&s, reinterpret_cast<uint8_t*>(out.data()), n);
  return out;
}

TEST(CipherAndTag, Rc4MatchesRfc6229) {
  EXPECT_EQ(Hex(Rc4Stream(Unhex("0102030405"), 32)),
            "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919");
  EXPECT_EQ(Hex(Rc4Stream(Unhex("0102030405060708090a0b0c0d0e0f10"), 16)), "9ac7cc9a609d1ef7b2932899cde41b97");
}

TEST(CipherAndTag, HmacSha1MatchesRfc2202TruncatedToEight) {
  // The tag takes an 8-byte key; RFC 2202 case 2 ("Jefe") pads the same way.
  uint8_t jefe[8] = {'J', 'e', 'f', 'e', 0, 0, 0, 0};
  const std::string data = "what do ya want for nothing?";
  uint8_t tag[8];
  ASSERT_EQ(hvolNetComputeTag(reinterpret_cast<const uint8_t*>(data.data()), data.size(), jefe, tag), 0u);
  // The tag is the first 8 of the 20 bytes that HMAC-SHA1 produces.
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(tag), 8)), "effcdf6ae5eb2fa2");
  EXPECT_TRUE(hvolNetVerifyTag(tag, reinterpret_cast<const uint8_t*>(data.data()), data.size(), jefe));
  tag[7] ^= 1;
  EXPECT_FALSE(hvolNetVerifyTag(tag, reinterpret_cast<const uint8_t*>(data.data()), data.size(), jefe));
}

TEST(CipherAndTag, PerPacketKeyIsTheHashOfNonceAndSessionKey) {
  const uint8_t nonce[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
  platform::crypto::Rc4State derived;
  ASSERT_EQ(hvolNetDeriveKey(nonce, kSession, &derived), 0);
  std::string expected_key = Unhex("8c4da8db78c5765d168d19da7f53de10");
  // Encrypting zeros exposes the keystream, so the derived key can be checked against expected_key
  // without looking into the cipher state.
  std::string zeros(24, '\0');
  hvolNetEncrypt(&derived, reinterpret_cast<uint8_t*>(zeros.data()), zeros.size());
  EXPECT_EQ(zeros, Rc4Stream(expected_key, 24));
  // The state is wiped after use.
  EXPECT_EQ(derived.i, 0);
  EXPECT_EQ(derived.j, 0);
  EXPECT_EQ(derived.s[0], 0);
}

class EnvelopeTest : public ::testing::Test {
 protected:
  orvex::test::FakeClock clock{100000};
  Fabric fabric;
};

// Brings up an established stream A:0xC000 -> B:3594 with the given
// security flags and returns the sender's entry.
struct StreamPair {
  P2PNode a;
  P2PNode b;
  int listener = -1;
  int sender = -1;
  int receiver = -1;
  StreamPair(Fabric& fabric, uint8_t security, const orvex::test::NodeOptions& options)
      : a(fabric, Ipv4(127, 0, 0, 2), options), b(fabric, Ipv4(127, 0, 0, 3), options) {
    a.SetKeys(kMac, kSession);
    b.SetKeys(kMac, kSession);
    // The listener has to exist before the connector's packets travel, because Fabric drops a
    // packet whose destination has no endpoint.
    listener = orvex::test::OpenListener(b.context(), kHvolTypeP2PStream, NetPort(3594), security);
    sender = orvex::test::OpenConnector(a.context(), b.Address(), NetPort(3594), security);
    orvex::test::Pump(fabric, {&a, &b});
    HvolNetAddress peer{};
    uint16_t port = 0;
    // Stays negative when no connection is ready. A constructor cannot use the ASSERT macros, so
    // each test checks receiver itself.
    receiver = SocketAccept(b.context(), listener, &peer, &port);
  }
};

TEST_F(EnvelopeTest, GoldenProtectedPacketOnThePrefixedStream) {
  orvex::test::NodeOptions options;
  // Fixes the 8 nonce bytes, which show up as a0 to a7 right after the 16-byte header of the data
  // packet.
  options.fixed_random = Unhex("a0a1a2a3a4a5a6a7");
  StreamPair pair(fabric, 3, options);
  ASSERT_GE(pair.receiver, 0);
  // The SYN of this connection is the first packet A sent.
  ASSERT_FALSE(fabric.sent.empty());
  // Byte 2 carries the security flags (03), and bytes 4 to 7 the ports: c000, then 0e0a, which is
  // 3594 in network order.
  EXPECT_EQ(Hex(fabric.sent[0].bytes), "12100302c0000e0a0000000000000000");

  // The leading byte 0x28 is 40, the number of bytes that follow it, which makes 41 in total.
  std::string message(1, '\x28');
  for (int i = 0; i < 40; ++i) message.push_back(static_cast<char>(i));
  fabric.sent.clear();
  ASSERT_EQ(SocketSend(pair.a.context(), pair.sender, message.data(), static_cast<uint32_t>(message.size())), 41);
  ASSERT_EQ(fabric.sent.size(), 1u);
  // 16 header bytes, 16 envelope bytes and 41 message bytes.
  EXPECT_EQ(fabric.sent[0].bytes.size(), 73u);
  EXPECT_EQ(Hex(fabric.sent[0].bytes),
            "12100318c0000e0a0000000000000000a0a1a2a3a4a5a6a7fdc14934ca01c558f14976eae7ea5c2170c1a394b0875f1037d8ed5f"
            "c0221207d4f3f6bf5983f957383467f62f5a01ed21");
  orvex::test::Pump(fabric, {&pair.a, &pair.b});
  char got[64];
  EXPECT_EQ(SocketRecv(pair.b.context(), pair.receiver, got, sizeof(got)), 41);
  EXPECT_EQ(std::string(got, 41), message);
}

TEST_F(EnvelopeTest, LayoutsForEachOption) {
  struct Case {
    // Flag 1 adds an 8-byte tag, flag 2 encrypts and adds an 8-byte nonce, and 3 combines both for
    // 16.
    uint8_t security;
    size_t envelope;
  } cases[] = {{0, 0}, {1, 8}, {2, 8}, {3, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.security));
    // A new fabric for each case gives the pair unused addresses and an empty record of sent
    // packets.
    Fabric f;
    StreamPair pair(f, c.security, {});
    ASSERT_GE(pair.receiver, 0);
    // Control segments carry the flags and no envelope.
    for (const auto& p : f.sent) {
      EXPECT_EQ(p.bytes.size(), 16u);
      EXPECT_EQ(static_cast<uint8_t>(p.bytes[2]), c.security);
    }
    const std::string payload = "twelve bytes";
    f.sent.clear();
    ASSERT_EQ(SocketSend(pair.a.context(), pair.sender, payload.data(), 12), 12);
    ASSERT_EQ(f.sent.size(), 1u);
    const std::string& wire = f.sent[0].bytes;
    ASSERT_EQ(wire.size(), 16 + c.envelope + 12);
    if (c.security == 1) {
      uint8_t tag[8];
      // The tag covers the payload alone; the 16-byte header is not part of its input.
      hvolNetComputeTag(reinterpret_cast<const uint8_t*>(payload.data()), 12, kMac, tag);
      EXPECT_EQ(wire.substr(16, 8), std::string(reinterpret_cast<char*>(tag), 8));
      EXPECT_EQ(wire.substr(24), payload);
    } else if (c.security == 0) {
      EXPECT_EQ(wire.substr(16), payload);
    } else {
      // The nonce is not fixed here, so the exact ciphertext cannot be predicted; the test asks
      // only that the plain payload does not appear.
      EXPECT_EQ(wire.find(payload), std::string::npos);
    }
    orvex::test::Pump(f, {&pair.a, &pair.b});
    char got[32];
    EXPECT_EQ(SocketRecv(pair.b.context(), pair.receiver, got, sizeof(got)), 12);
    EXPECT_EQ(std::string(got, 12), payload);
  }
}

TEST_F(EnvelopeTest, TwoSendsOfOnePayloadDifferInNonceAndCiphertext) {
  StreamPair pair(fabric, 3, {});
  ASSERT_GE(pair.receiver, 0);
  fabric.sent.clear();
  ASSERT_EQ(SocketSend(pair.a.context(), pair.sender, "same", 4), 4);
  ASSERT_EQ(SocketSend(pair.a.context(), pair.sender, "same", 4), 4);
  ASSERT_EQ(fabric.sent.size(), 2u);
  // The nonce sits in bytes 16 to 23. The packet key is derived from the nonce and the session
  // key, so a repeated nonce would repeat the keystream and turn equal payloads into equal
  // ciphertext.
  EXPECT_NE(fabric.sent[0].bytes.substr(16, 8), fabric.sent[1].bytes.substr(16, 8));
  EXPECT_NE(fabric.sent[0].bytes.substr(24), fabric.sent[1].bytes.substr(24));
}

TEST_F(EnvelopeTest, RandomFailureFailsTheSend) {
  // A random source that fails: the data send records 0x80283401 and sends nothing.
  struct Failing {
    static int Fill(void*, void*, size_t) { return -1; }
  };
  StreamPair pair(fabric, 3, {});
  ASSERT_GE(pair.receiver, 0);
  // Replaced only once the connection is up, so that the data send is the step that meets the
  // failure.
  pair.a.context()->settings.random_fill = Failing::Fill;
  fabric.sent.clear();
  // Both error values are taken beforehand, so the code read at the end belongs to this send.
  hvolTakeLastError(pair.a.context());
  hvolTakeLastErrorDetail(pair.a.context());
  EXPECT_EQ(SocketSend(pair.a.context(), pair.sender, "data", 4), -1);
  EXPECT_TRUE(fabric.sent.empty());
  EXPECT_EQ(hvolTakeLastError(pair.a.context()), hvol::kNetEncryptFailed);
}

TEST(Generator, DrawsFromSeedZero) {
  Fabric fabric;
  orvex::test::FakeClock clock{1};
  P2PNode node(fabric, Ipv4(127, 0, 0, 2));
  hvolRandomSeed(node.context(), 0);
  EXPECT_EQ(hvolRandomNext(node.context(), 0), 0x14057B7Eu);
  EXPECT_EQ(hvolRandomNext(node.context(), 0), 0x1A08EE11u);
  EXPECT_EQ(hvolRandomNext(node.context(), 0), 0x9AF67822u);
  hvolRandomSeed(node.context(), 0);
  // Seeding again repeats the first draw, which a multiply and shift scales into 0 to 9. Here
  // 335903614 * 10 is below 2^32, so the expected value is 0.
  EXPECT_EQ(hvolRandomNext(node.context(), 10), static_cast<uint32_t>((0x14057B7Eull * 10) >> 32));
}

TEST(Keys, CreateSetGetAndClear) {
  Fabric fabric;
  orvex::test::FakeClock clock{1};
  P2PNode node(fabric, Ipv4(127, 0, 0, 2));
  HvolContext* ctx = node.context();
  uint8_t mac[8], session[16];
  ASSERT_EQ(hvolNetCreateKeys(ctx, mac, session), 0u);
  ASSERT_EQ(hvolNetSetKeys(ctx, mac, session), 0u);
  uint8_t got[16];
  EXPECT_EQ(hvolNetGetSessionKey(ctx, got, 15), hvol::kNetKeyBufferSmall);
  ASSERT_EQ(hvolNetGetSessionKey(ctx, got, 16), 0u);
  EXPECT_EQ(std::memcmp(got, session, 16), 0);
  ASSERT_EQ(hvolNetGetMacKey(ctx, got, 8), 0u);
  EXPECT_EQ(std::memcmp(got, mac, 8), 0);
  hvolNetClearKeys(ctx);
  // Cleared keys read back as zeros with a success code. got still holds the MAC key from the call
  // above, so the zeros must have been written by this one.
  ASSERT_EQ(hvolNetGetMacKey(ctx, got, 8), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 8), std::string(8, '\0'));
  EXPECT_EQ(hvolNetCreateKeys(ctx, nullptr, session), hvol::kNetInvalidArgument);
}

}  // namespace
