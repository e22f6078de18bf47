// The rendezvous messages as they leave the shared port: the peer-to-peer
// library frames each one as a datagram segment (02 08 00 00, both virtual
// ports 3594, the byte count) on an in-memory network. The host's keys come
// from hvolNetCreateKeys over the context's random hook.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/hvol.h"
#include "online/match/match_packets.h"
#include "tests/net/support/fabric.h"
#include "tests/net/support/net_peer.h"
#include "tests/online/support/match_test_world.h"

namespace online {
namespace {

using orvex::test::Fabric;
using orvex::test::MatchIpv4;
using orvex::test::NetOrder;
using orvex::test::NetPeer;

// Takes an untyped pointer, so the captured packet bytes can be passed without a cast. The length
// has to be given, as the pointer carries none.
std::string Hex(const void* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Every request for random bytes gets A0 A1 A2 ...
int PatternRandom(void*, void* buffer, size_t length) {
  // The pattern restarts with every request, so keys drawn separately share their first bytes: the
  // 16-byte session key is a0 to af and the 8-byte MAC key a0 to a7.
  auto* out = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(0xA0 + i);
  return 0;
}

class FramedPackets : public ::testing::Test {
 protected:
  void SetUp() override {
    HvolContextSettings s{};
    s.bind_address = kOwnIp;
    s.upnp_mode = kHvolUpnpOff;
    // Routes the datagrams into fabric_, which records them for NextPacket. No real socket carries
    // this traffic.
    s.datagram_ops = fabric_.Ops(kOwnIp);
    s.random_fill = PatternRandom;
    peer_ = std::make_unique<NetPeer>(s);
    ASSERT_EQ(peer_->start_result(), 0u);
    HvolNetOpenParams p = NetPeer::DatagramParams(kHvolTypeP2PDatagram, 0);
    ASSERT_EQ(hvolNetOpen(peer_->context(), &p, &handle_), 0u);
    // The handle does not count as connected until the peer has been updated, so this polls for up
    // to 10 seconds of real time. The assertion after the loop turns a hang into a failure.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!hvolNetIsConnected(peer_->context(), handle_) && std::chrono::steady_clock::now() < until) {
      peer_->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(hvolNetIsConnected(peer_->context(), handle_));
  }
  // The bytes of the next packet the port sends after `before` packets.
  std::string NextPacket(size_t before) {
    // On a time-out the text returned below matches no hex string, so the caller's comparison
    // fails and shows the reason.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      peer_->Update();
      const auto sent = fabric_.SentSoFar();
      // Reads the packet at index `before` and not the last one, so a later packet cannot take the
      // place of the one being checked.
      if (sent.size() > before) return Hex(sent[before].bytes.data(), sent[before].bytes.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "nothing sent";
  }
  std::string Send(const uint8_t* data, size_t n) {
    // Has to be counted before the send. Counted afterwards, the packet might already be included,
    // and NextPacket would wait for one more.
    const size_t before = fabric_.SentSoFar().size();
    const HvolNetAddress server{kServerIp, 0, NetOrder(3594), 0};
    EXPECT_EQ(hvolNetSendTo(peer_->context(), handle_, data, static_cast<uint32_t>(n), kHvolKindMessage, &server,
                            NetOrder(3594)),
              static_cast<long>(n));
    return NextPacket(before);
  }

  const uint32_t kOwnIp = MatchIpv4(10, 0, 0, 2);
  const uint32_t kServerIp = MatchIpv4(192, 0, 2, 10);
  // Declared before peer_, whose settings carry its datagram hooks, so it is destroyed after the
  // peer.
  Fabric fabric_;
  std::unique_ptr<NetPeer> peer_;
  HvolNetHandle handle_{};
};

TEST_F(FramedPackets, GoldenDatagrams) {
  // The two virtual ports are 0e0a each. The byte count that every expectation appends is
  // big-endian: 0010 for 16 bytes, 003c for 60 and 0008 for 8.
  const std::string header = "020800000e0a0e0a";
  const auto a0 = EncodeA0Request(0x12345678);
  EXPECT_EQ(Send(a0.data(), a0.size()), header + "0010" + "a000000000000000" + "78563412" + "00000000");

  uint8_t mac[8], session[16];
  // This call takes the MAC key first, while EncodeB0Request takes the session key first. Both are
  // plain byte pointers, so the compiler would not notice a swap.
  ASSERT_EQ(hvolNetCreateKeys(peer_->context(), mac, session), 0u);
  uint8_t ticket[16];
  for (int i = 0; i < 16; ++i) ticket[i] = static_cast<uint8_t>(0xC0 + i);
  const HvolNetAddress own{MatchIpv4(198, 51, 100, 7), kOwnIp, NetOrder(40001), NetOrder(3594)};
  const std::string b0_head =
      "c6336407"
      "0a000002"
      "9c41"
      "0e0a"
      "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf";
  const auto host = EncodeB0Request(1, 0x01020304, own, ticket, session, mac);
  EXPECT_EQ(Send(host.data(), host.size()), header + "003c" + "b0010000" + "04030201" + b0_head +
                                                "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf" + "a0a1a2a3a4a5a6a7");
  // Without keys the message keeps its 60 bytes: the 24 key bytes go out as zeros, which are 48
  // hex digits.
  const auto guest = EncodeB0Request(0, 0x01020304, own, ticket, nullptr, nullptr);
  EXPECT_EQ(Send(guest.data(), guest.size()),
            header + "003c" + "b0000000" + "04030201" + b0_head + std::string(48, '0'));

  const auto c0 = EncodeC0Probe(0x0BADBEEF);
  EXPECT_EQ(Send(c0.data(), c0.size()), header + "0008" + "c0000000" + "efbead0b");
}

}  // namespace
}  // namespace online
