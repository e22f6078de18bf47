// Hostile probes at two p2p_peer processes on per-run loopback addresses:
// forged RST and FIN segments from each peer's own address and port during
// an exchange, eight forged SYNs ahead of a real connect, and messages
// larger than either side's buffers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/loopback_hosts.h"
#include "tests/net/loopback/peer_run.h"

namespace {

using namespace orvex::test;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDeadlineMs = 50000;
#else
constexpr int kDeadlineMs = 30000;
#endif

std::vector<std::string> PeerArgs(const std::string& self, const std::string& listener, bool listen, int messages) {
  std::vector<std::string> a = {"--bind", self};
  if (listen) {
    a.push_back("--listen");
  } else {
    a.insert(a.end(), {"--connect", listener, "--close-first"});
  }
  a.insert(a.end(), {"--options", "3", "--keys", kPeerKeys, "--messages", std::to_string(messages), "--seed",
                     listen ? "31" : "32", "--peer-seed", listen ? "32" : "31", "--deadline",
                     std::to_string(kDeadlineMs / 1000)});
  return a;
}

std::string Control(uint8_t control, uint16_t source_port, uint16_t destination_port, uint32_t seq) {
  std::string s(16, '\0');
  s[0] = '\x12';
  s[1] = '\x10';
  s[2] = '\x03';
  s[3] = static_cast<char>(control);
  s[4] = static_cast<char>(source_port >> 8);
  s[5] = static_cast<char>(source_port);
  s[6] = static_cast<char>(destination_port >> 8);
  s[7] = static_cast<char>(destination_port);
  for (int i = 0; i < 4; ++i) s[8 + i] = static_cast<char>(seq >> (24 - 8 * i));
  return s;
}

// Sends `bytes` from from:from_port to to:3594 as a UDP datagram. The peer
// holds from:from_port itself, so the datagram is made by hand on a raw
// socket (the kernel adds the IP header, source `from`); -1 when raw
// sockets are not allowed here, else whether it went.
int SendFrom(const std::string& from, uint16_t from_port, const std::string& to, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &a.sin_addr);
  sockaddr_in b{};
  b.sin_family = AF_INET;
  inet_pton(AF_INET, to.c_str(), &b.sin_addr);
  std::string datagram(8, '\0');
  const uint16_t length = static_cast<uint16_t>(8 + bytes.size());
  datagram[0] = static_cast<char>(from_port >> 8);
  datagram[1] = static_cast<char>(from_port);
  datagram[2] = static_cast<char>(3594 >> 8);
  datagram[3] = static_cast<char>(3594 & 0xFF);
  datagram[4] = static_cast<char>(length >> 8);
  datagram[5] = static_cast<char>(length);
  datagram += bytes;  // checksum 0: none, as IPv4 allows
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
                  sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&b), sizeof(b)) ==
                      static_cast<ssize_t>(datagram.size());
  close(fd);
  return ok ? 1 : 0;
}

// RST and FIN with wrong sequence numbers (0, as in the probe that once
// ended a connection mid-stream, and random ones) forged in both directions from each
// peer's own endpoint while 2000 messages cross: the exchange ends as an
// untouched one does.
TEST(HardeningProbe, ForgedRstAndFinWithAWrongSequenceChangeNothing) {
  const auto addresses = LoopbackHostTexts(2);
  const std::string& l = addresses[0];
  const std::string& c = addresses[1];
  if (SendFrom(c, 3594, l, "") < 0) GTEST_SKIP() << "forging a sender needs a raw socket (root or CAP_NET_RAW)";
  std::vector<std::string> b_args = PeerArgs(l, l, true, 2000);
  b_args.insert(b_args.end(), {"--say-received", "20"});
  auto b = StartListener(b_args);
  std::vector<std::string> a_args = PeerArgs(c, l, false, 2000);
  a_args.insert(a_args.end(), {"--interval", "1", "--say-received", "20"});
  auto a = StartPeer(a_args);
  ASSERT_TRUE(WaitForLine(*a, "connected"));
  ASSERT_TRUE(WaitForLine(*b, "connected"));
  // Once bytes have flowed both ways: before the first byte the offset
  // expected is 0 (the handshake starts both streams there), and a RST at
  // 0 is then the right one.
  ASSERT_TRUE(WaitForLine(*a, "received 20"));
  ASSERT_TRUE(WaitForLine(*b, "received 20"));
  std::atomic<int> forged{0};
  std::thread forger([&] {
    std::mt19937 rng(13);
    for (int round = 0; round < 20; ++round) {
      for (uint8_t control : {uint8_t{0x04}, uint8_t{0x01}}) {
        for (uint32_t seq : {0u, static_cast<uint32_t>(rng()) | 0x10000000u}) {
          // The connector's first virtual port is 0xC000; the listener's is 3594.
          forged += SendFrom(c, 3594, l, Control(control, 0xC000, 0x0E0A, seq)) > 0;
          forged += SendFrom(l, 3594, c, Control(control, 0x0E0A, 0xC000, seq)) > 0;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  PeerResult ra = Finish(*a, kDeadlineMs + 5000);
  PeerResult rb = Finish(*b, kDeadlineMs + 5000);
  forger.join();
  PrintSummary("forged RST/FIN", ra, rb);
  std::printf("[forged RST/FIN] %d forged segments sent\n", forged.load());
  EXPECT_GT(forged.load(), 0);
  ExpectCleanExchange(ra, rb, 2000);
  EXPECT_EQ(JsonField(ra.report, "failure"), "");
  EXPECT_EQ(JsonField(rb.report, "failure"), "");
}

// True once the UDP socket bound to address:port holds no unread datagram
// (its receive queue in /proc/net/udp is 0); false when it does not at
// `timeout_ms` or no such socket is open.
bool UdpQueueDrained(const std::string& address, uint16_t port, int timeout_ms) {
  in_addr a{};
  inet_pton(AF_INET, address.c_str(), &a);
  char local[16];
  std::snprintf(local, sizeof local, "%08X:%04X", a.s_addr, port);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    std::ifstream table("/proc/net/udp");
    std::string line;
    while (std::getline(table, line)) {
      // "sl local_address rem_address st tx_queue:rx_queue ..."
      std::istringstream fields(line);
      std::string sl, here, there, state, queues;
      if (!(fields >> sl >> here >> there >> state >> queues) || here != local) continue;
      const size_t colon = queues.find(':');
      if (colon != std::string::npos && std::strtoul(queues.c_str() + colon + 1, nullptr, 16) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Eight 16-byte SYNs from eight other addresses fill the listener's
// half-open places; a real connector right after them still gets in and
// finishes a short exchange at once (before, it waited out their 20 s and
// its connect gave up).
TEST(HardeningProbe, EightForgedSynsDoNotKeepARealPeerOut) {
  const auto addresses = LoopbackHostTexts(10);
  const std::string& l = addresses[0];
  const std::string& c = addresses[1];
  auto b = StartListener(PeerArgs(l, l, true, 100));
  for (int i = 0; i < 8; ++i) {
    // Plain sockets on addresses nobody holds.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    from.sin_port = to.sin_port = htons(3594);
    inet_pton(AF_INET, addresses[2 + i].c_str(), &from.sin_addr);
    inet_pton(AF_INET, l.c_str(), &to.sin_addr);
    const std::string syn = Control(0x02, 0xC000, 0x0E0A, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
    ASSERT_EQ(sendto(fd, syn.data(), syn.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 16);
    close(fd);
  }
  // The listener has read them all: its socket's receive queue is empty.
  ASSERT_TRUE(UdpQueueDrained(l, 3594, 20000)) << "the listener did not read the forged SYNs";
  const auto start = std::chrono::steady_clock::now();
  auto a = StartPeer(PeerArgs(c, l, false, 100));
  PeerResult ra = Finish(*a, kDeadlineMs + 5000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PeerResult rb = Finish(*b, kDeadlineMs + 5000);
  PrintSummary("SYN flood", ra, rb);
  ExpectCleanExchange(ra, rb, 100);
  EXPECT_LT(seconds, 10.0) << "the connector waited for the forged half-open places to expire";
  EXPECT_GT(JsonNumber(rb.report, "drops.half_open"), 0) << "no place was taken over";
}

// Messages of 8000 to 16000 bytes fit neither side's buffers: each side
// gives up within a few seconds, says why, and its close reaches the other
// (before, one side waited for its 30 s deadline).
TEST(HardeningProbe, MessagesLargerThanTheBuffersEndBothSidesWithTheirReason) {
  const auto addresses = LoopbackHostTexts(2);
  auto args = [&](bool listen) {
    std::vector<std::string> v = PeerArgs(listen ? addresses[0] : addresses[1], addresses[0], listen, 50);
    v.insert(v.end(), {"--options", "0", "--min-size", "8000", "--max-size", "16000"});
    return v;
  };
  const auto start = std::chrono::steady_clock::now();
  auto b = StartListener(args(true));
  auto a = StartPeer(args(false));
  PeerResult ra = Finish(*a, kDeadlineMs + 5000);
  PeerResult rb = Finish(*b, kDeadlineMs + 5000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const PeerResult* r : {&ra, &rb}) {
    SCOPED_TRACE(r->report);
    ASSERT_FALSE(r->report.empty());
    EXPECT_EQ(r->exit_code, 3);
    EXPECT_EQ(JsonField(r->report, "timed_out"), "false");
    const std::string failure = JsonField(r->report, "failure");
    EXPECT_TRUE(failure.find("refused with 0x80280004") != std::string::npos ||
                failure.find("connection ended after 0 of 50") != std::string::npos)
        << failure;
    EXPECT_EQ(JsonNumber(r->report, "alloc_balance"), 0);
  }
  EXPECT_LT(seconds, 15.0);
}

}  // namespace
