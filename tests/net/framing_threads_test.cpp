// Message framing through the net API with live workers: datagram batches
// as they leave on the wire (the fabric records them), and UDP and TCP
// connections through the same calls as the shared port.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/net/support/fabric.h"
#include "tests/net/support/host_alloc.h"
#include "tests/net/support/net_peer.h"
#include "tests/support/loopback_hosts.h"
#include "tests/net/support/p2p_harness.h"

namespace {

using namespace orvex::test;

// Sends messages through the net API while its workers run, and checks what reaches the wire and
// what the other end receives. The batch tests replace the sockets with a fabric that records each
// datagram; the system tests send a ping and a pong between two peers over real UDP and TCP.
// Opening, sending and receiving finish later, so each step waits in a loop that updates every
// peer until its condition holds or the time runs out. A step that skipped the wait could use a
// connection that is not open yet.
template <class Pred>
bool PumpUntil(std::initializer_list<NetPeer*> peers, Pred done, int max_ms = 20000) {
  auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(max_ms)) return false;
    for (NetPeer* p : peers) p->Update();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return true;
}

// Builds settings whose datagram calls go to the fabric under the given address, so the fabric
// must outlive any peer started with them.
HvolContextSettings OnFabric(Fabric& fabric, uint32_t ip) {
  HvolContextSettings s{};
  s.bind_address = ip;
  s.upnp_mode = kHvolUpnpOff;
  s.datagram_ops = fabric.Ops(ip);
  s.manual_receive = true;
  return s;
}

// Gives n consecutive characters, so 3 from 'a' is "abc". As neighbouring bytes differ, a lost or
// swapped byte shows up in the comparison.
std::string Bytes(int n, char first) {
  std::string s(static_cast<size_t>(n), '\0');
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<char>(first + i);
  return s;
}

struct BatchRow {
  const char* name;
  uint32_t type;
  // In the rows below, kind 1 is a framed message and kind 4 goes into the raw tail.
  std::vector<std::pair<uint32_t, std::string>> puts;  // kind, bytes
  std::string wire;                                    // hex after the 8-byte header
};

// GoogleTest finds this by overload and prints the row's name in a failure instead of its raw
// bytes.
void PrintTo(const BatchRow& row, std::ostream* os) { *os << row.name; }

class DatagramBatches : public ::testing::TestWithParam<BatchRow> {
 protected:
  void SetUp() override { HostAlloc::Reset(); }
  void TearDown() override { EXPECT_EQ(HostAlloc::Outstanding(), 0); }
};

// Messages put together and flushed leave as one datagram: a 2-byte count
// of the framed bytes, the messages (with their prefixes on a prefixed
// connection), then a raw tail.
TEST_P(DatagramBatches, OneDatagramOnTheWire) {
  const BatchRow& row = GetParam();
  // Declared outside the inner block, so that the peer is destroyed first, while the fabric it
  // sends through still exists.
  Fabric fabric(1);
  {
    NetPeer a(OnFabric(fabric, Ipv4(127, 0, 0, 2)));
    ASSERT_EQ(a.start_result(), 0u);
    HvolNetHandle h{};
    HvolNetOpenParams p = NetPeer::DatagramParams(row.type, 0);
    ASSERT_EQ(hvolNetOpen(a.context(), &p, &h), 0u);
    ASSERT_TRUE(PumpUntil({&a}, [&] { return hvolNetIsConnected(a.context(), h); }));
    const HvolNetAddress to{Ipv4(127, 0, 0, 3), 0, NetPort(3594), 0};
    for (const auto& [kind, bytes] : row.puts) {
      // The result counts the caller's bytes only, without the prefix that a prefixed connection
      // adds.
      ASSERT_EQ(
          hvolNetPutTo(a.context(), h, bytes.data(), static_cast<uint32_t>(bytes.size()), kind, &to, NetPort(3594)),
          static_cast<long>(bytes.size()));
    }
    ASSERT_EQ(hvolNetFlush(a.context(), h), 0u);
    // A worker sends the batch, so the datagram may appear some time after the flush returns.
    ASSERT_TRUE(PumpUntil({&a}, [&] { return !fabric.SentSoFar().empty(); }));
    const std::vector<FabricPacket> sent = fabric.SentSoFar();
    // The wait above ends at the first datagram; this check shows that the puts were not sent one
    // by one.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to_ip, Ipv4(127, 0, 0, 3));
    // The two 0e0a fields are port 3594, source and destination.
    EXPECT_EQ(Hex(sent[0].bytes), "020800000e0a0e0a" + row.wire);
  }
}

// The count covers prefixes but not the tail. Messages of 3 and 5 bytes with a one-byte prefix
// each give 4 + 6 = 10, or 000a. In the last row the 6 raw bytes are put first, yet they leave
// after the message, and the count stays 0004.
INSTANTIATE_TEST_SUITE_P(
    Wire, DatagramBatches,
    ::testing::Values(BatchRow{"PrefixedThreeAndFive",
                               0x82,
                               {{1, Bytes(3, 'a')}, {1, Bytes(5, 'A')}},
                               "000a"
                               "03" +
                                   Hex(Bytes(3, 'a')) + "05" + Hex(Bytes(5, 'A'))},
                      BatchRow{"UnprefixedForty", 0x02, {{1, Bytes(40, '0')}}, "0028" + Hex(Bytes(40, '0'))},
                      BatchRow{"UnprefixedWithRawTail",
                               0x02,
                               {{4, Bytes(6, 'r')}, {1, Bytes(4, 'm')}},
                               "0004" + Hex(Bytes(4, 'm')) + Hex(Bytes(6, 'r'))}),
    [](const auto& info) { return std::string(info.param.name); });

// Ports as LoopbackPort indices (these sockets bind every address); -1: any.
struct SystemRow {
  const char* name;
  uint32_t type;
  // Both peers bind every address, so two UDP ends on one machine need different ports.
  int port_a, port_b;
};

uint16_t PortOf(int index) { return index < 0 ? 0 : LoopbackPort(index); }

void PrintTo(const SystemRow& row, std::ostream* os) { *os << row.name; }

class SystemSockets : public ::testing::TestWithParam<SystemRow> {
 protected:
  void SetUp() override { HostAlloc::Reset(); }
  void TearDown() override { EXPECT_EQ(HostAlloc::Outstanding(), 0); }
};

// UDP (1) and TCP (17) round trips through the same calls as the shared
// port's types.
TEST_P(SystemSockets, RoundTrip) {
  const SystemRow& row = GetParam();
  // The low five bits give the kind of connection; the mask drops the prefix flag, which would
  // otherwise make the TCP row compare unequal.
  const bool tcp = (row.type & 0x1F) == kHvolTypeTcp;
  NetPeer a(LoopbackSettings(LoopbackHost(0)));
  NetPeer b(LoopbackSettings(LoopbackHost(1)));
  HvolNetOpenParams pb = NetPeer::DatagramParams(row.type, tcp ? 8 : 0);
  pb.port = NetPort(PortOf(row.port_b));
  // The copy also hands over the port. For TCP it stays as the listener's port, since the peer
  // address below carries none; for UDP it is replaced with A's own.
  HvolNetOpenParams pa = pb;
  if (tcp) {
    pa.peer = HvolNetAddress{LoopbackHost(1), 0, 0, 0};
  } else {
    pa.port = NetPort(PortOf(row.port_a));
  }
  HvolNetHandle hb{}, ha{};
  ASSERT_EQ(hvolNetOpen(b.context(), &pb, &hb), 0u);
  // The receiving end has to be open before A starts, or a TCP connect could be refused.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !b.EventsOf(kHvolEventOpen).empty(); }));
  ASSERT_EQ(hvolNetOpen(a.context(), &pa, &ha), 0u);
  // UDP receives on the handle that was opened, TCP on the separate handle that comes with the
  // accepted event.
  HvolNetHandle hb_conn = hb;
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    // A may count as connected before B has reported the new connection, and its handle is read
    // from that event right after the wait.
    if (tcp && b.EventsOf(kHvolEventAccepted).empty()) return false;
    return hvolNetIsConnected(a.context(), ha);
  }));
  if (tcp) hb_conn = b.EventsOf(kHvolEventAccepted)[0].accepted;
  const HvolNetAddress to_b{LoopbackHost(1), 0, 0, 0};
  const std::string ping = "ping through the system socket";
  if (tcp) {
    ASSERT_EQ(hvolNetSend(a.context(), ha, ping.data(), static_cast<uint32_t>(ping.size()), 1),
              static_cast<long>(ping.size()));
  } else {
    ASSERT_EQ(hvolNetSendTo(a.context(), ha, ping.data(), static_cast<uint32_t>(ping.size()), 1, &to_b,
                            NetPort(PortOf(row.port_b))),
              static_cast<long>(ping.size()));
  }
  char buf[256];
  long n = 0;
  HvolNetAddress from{};
  uint16_t from_port = 0;
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    // Receiving is part of the condition: it is tried again after each update until bytes arrive.
    // The successful call also leaves the sender in from and from_port, which the reply needs.
    n = hvolNetRecvFrom(b.context(), hb_conn, buf, sizeof(buf), 1, &from, &from_port);
    return n > 0;
  }));
  // The buffer has no terminator, so the length comes from n. Equality also shows that no prefix
  // byte reaches the caller.
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), ping);
  // And back to where it came from.
  ASSERT_EQ(hvolNetSendTo(b.context(), hb_conn, "pong", 4, 1, &from, from_port), 4);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    n = hvolNetRecv(a.context(), ha, buf, sizeof(buf), 1);
    return n > 0;
  }));
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "pong");
}

// The TCP row is prefixed because TCP is a plain byte stream: the prefix marks where a message
// ends.
INSTANTIATE_TEST_SUITE_P(Api, SystemSockets,
                         ::testing::Values(SystemRow{"Udp", kHvolTypeUdp, 0, 1},
                                           SystemRow{"UdpPrefixed", kHvolTypeUdp | kHvolTypePrefixed, 2, 3},
                                           SystemRow{"Tcp", kHvolTypeTcp | kHvolTypePrefixed, -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
