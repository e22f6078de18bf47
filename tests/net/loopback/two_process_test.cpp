// Two p2p_peer processes on this process's loopback addresses (one listens,
// the other connects): streams with every security option, datagram batches with a
// raw tail, UDP and TCP through the same calls, typed lines, a peer killed
// mid-stream, hostile packets sprayed from a stranger's address at a live exchange,
// and one short run through the lossy relay.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "tests/net/loopback/peer_run.h"

namespace {

using namespace orvex::test;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDeadlineMs = 50000;
#else
constexpr int kDeadlineMs = 30000;
#endif

std::vector<std::string> StreamArgs(bool listen, uint32_t options, int messages) {
  std::vector<std::string> a = {"--bind", Host(listen ? kListenerHost : kConnectorHost)};
  if (listen) {
    a.push_back("--listen");
  } else {
    a.insert(a.end(), {"--connect", Host(kListenerHost), "--close-first"});
  }
  a.insert(a.end(), {"--options", std::to_string(options), "--keys", kPeerKeys, "--messages", std::to_string(messages),
                     "--seed", listen ? "11" : "12", "--peer-seed", listen ? "12" : "11", "--deadline",
                     std::to_string(kDeadlineMs / 1000)});
  return a;
}

class StreamOptions : public ::testing::TestWithParam<uint32_t> {};

// 2000 messages of 1..1024 bytes each way: exactly once, in order, equal
// SHA-256. The connector opens (event 1), reads one event 4 per message,
// closes once the listener confirmed everything (event 2); the listener
// sees the close as event 9 with 0x80281032.
TEST_P(StreamOptions, ExchangeThenTheConnectorCloses) {
  const uint32_t options = GetParam();
  auto b = StartListener(StreamArgs(true, options, 2000));
  auto a = StartPeer(StreamArgs(false, options, 2000));
  PeerResult ra = Finish(*a, kDeadlineMs + 5000);
  PeerResult rb = Finish(*b, kDeadlineMs + 5000);
  PrintSummary("stream options " + std::to_string(options), ra, rb);
  ExpectCleanExchange(ra, rb, 2000);
  // The connector: open, 2000 messages and the listener's confirmation, closed.
  EXPECT_EQ(Events(ra.report), (std::vector<std::string>{"1:0x00000000:1", "4:0x00000000:2001", "2:0x00000000:1"}));
  // The listener: listening, accepted, 2000 messages (the connector's own
  // confirmation may be cut off by its close), the peer's close, and the
  // two closes of its own.
  std::vector<std::string> eb = Events(rb.report);
  ASSERT_EQ(eb.size(), 5u) << rb.report;
  EXPECT_EQ(eb[0], "1:0x00000000:1");
  EXPECT_EQ(eb[1], "8:0x00000000:1");
  EXPECT_TRUE(eb[2] == "4:0x00000000:2000" || eb[2] == "4:0x00000000:2001") << eb[2];
  EXPECT_EQ(eb[3], "9:0x80281032:1");
  EXPECT_EQ(eb[4], "2:0x00000000:2");
  if (options & 1) {
    EXPECT_EQ(JsonNumber(ra.report, "drops.tag"), 0);
    EXPECT_EQ(JsonNumber(rb.report, "drops.tag"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(TwoProcesses, StreamOptions, ::testing::Values(3u, 0u, 1u, 2u),
                         [](const auto& info) { return "Options" + std::to_string(info.param); });

struct DatagramRow {
  const char* name;
  uint32_t type;
  uint32_t batch;
  bool raw;
  uint16_t port_a, port_b;  // the shared port 3594, or LoopbackPort indices (UDP binds every address)
};

uint16_t RowPort(uint16_t port) { return port == 3594 ? port : LoopbackPort(port); }

void PrintTo(const DatagramRow& row, std::ostream* os) { *os << row.name; }

class Datagrams : public ::testing::TestWithParam<DatagramRow> {};

// Datagrams may be lost, but never arrive corrupt or twice, and a read for
// messages (kind mask 1) never hands out a raw tail.
TEST_P(Datagrams, NothingCorruptNothingTwice) {
  const DatagramRow& row = GetParam();
  auto args = [&](bool first) {
    std::vector<std::string> v = {"--bind",      Host(first ? kListenerHost : kConnectorHost),
                                  "--connect",   Host(first ? kConnectorHost : kListenerHost),
                                  "--type",      std::to_string(row.type),
                                  "--options",   "0",
                                  "--messages",  "600",
                                  "--max-size",  "200",
                                  "--seed",      first ? "21" : "22",
                                  "--peer-seed", first ? "22" : "21",
                                  "--batch",     std::to_string(row.batch),
                                  "--port",      std::to_string(RowPort(first ? row.port_a : row.port_b)),
                                  "--peer-port", std::to_string(RowPort(first ? row.port_b : row.port_a)),
                                  "--interval",  "1",
                                  "--deadline",  std::to_string(kDeadlineMs / 1000)};
    if (row.raw) v.push_back("--raw");
    return v;
  };
  auto b = StartPeer(args(true));
  auto a = StartPeer(args(false));
  PeerResult ra = Finish(*a, kDeadlineMs + 5000);
  PeerResult rb = Finish(*b, kDeadlineMs + 5000);
  PrintSummary(row.name, ra, rb);
  ExpectCleanExchange(ra, rb, -1);
  for (const PeerResult* r : {&ra, &rb}) {
    SCOPED_TRACE(r->report);
    EXPECT_EQ(JsonNumber(r->report, "kind_mismatch"), 0);
    EXPECT_EQ(JsonNumber(r->report, "sent"), 600);
    // Paced on loopback, few are lost.
    EXPECT_GE(JsonNumber(r->report, "received"), 150);
    EXPECT_EQ(JsonField(r->report, "peer_done"), "true");
    if (row.raw) {
      EXPECT_GT(JsonNumber(r->report, "raw_received"), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TwoProcesses, Datagrams,
                         ::testing::Values(DatagramRow{"P2PPrefixedBatches", 0x82, 4, false, 3594, 3594},
                                           DatagramRow{"P2PUnprefixedRawTail", 0x02, 1, true, 3594, 3594},
                                           DatagramRow{"UdpUnprefixed", 0x01, 1, false, 0, 1},
                                           DatagramRow{"UdpPrefixedBatches", 0x81, 3, false, 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// TCP through the same calls as the shared-port stream.
TEST(TwoProcesses, TcpStreamExchange) {
  auto args = [](bool listen) {
    std::vector<std::string> v = StreamArgs(listen, 0, 500);
    const std::string port = std::to_string(LoopbackPort(0));
    v.insert(v.end(), {"--type", "0x91", "--port", port, "--peer-port", port});
    return v;
  };
  auto b = StartListener(args(true));
  auto a = StartPeer(args(false));
  PeerResult ra = Finish(*a, kDeadlineMs + 5000);
  PeerResult rb = Finish(*b, kDeadlineMs + 5000);
  PrintSummary("tcp", ra, rb);
  ExpectCleanExchange(ra, rb, 500);
  EXPECT_EQ(Events(ra.report).front(), "1:0x00000000:1");
}

// Lines typed on one side appear on the other; closing the input closes
// the connection.
TEST(TwoProcesses, TypedLinesCross) {
  auto line_args = [](bool listen) {
    std::vector<std::string> v = {
        "--bind", Host(listen ? kListenerHost : kConnectorHost), "--options", "3", "--keys", kPeerKeys, "--deadline",
        "40"};
    if (listen) {
      v.push_back("--listen");
    } else {
      v.insert(v.end(), {"--connect", Host(kListenerHost)});
    }
    return v;
  };
  auto b = StartListener(line_args(true));
  auto a = StartPeer(line_args(false));
  ASSERT_TRUE(WaitForLine(*a, "connected"));
  ASSERT_TRUE(WaitForLine(*b, "connected"));
  ASSERT_TRUE(a->Write("first line from the connector\n"));
  EXPECT_TRUE(WaitForLine(*b, "> first line from the connector"));
  ASSERT_TRUE(b->Write("an answer\n"));
  EXPECT_TRUE(WaitForLine(*a, "> an answer"));
  a->CloseStdin();
  PeerResult ra = Finish(*a, 20000);
  PeerResult rb = Finish(*b, 20000);
  ExpectCleanExchange(ra, rb, -1);
  EXPECT_EQ(Events(rb.report).at(3), "9:0x80281032:1");
}

// The typed text never travels in clear on an options-3 stream: a capture
// of UDP port 3594 shows the data header 12 10 03 18 and not the text.
// Needs root and tcpdump.
TEST(TwoProcesses, CaptureShowsHeadersButNeverTheText) {
  const char* tcpdump = access("/usr/sbin/tcpdump", X_OK) == 0  ? "/usr/sbin/tcpdump"
                        : access("/usr/bin/tcpdump", X_OK) == 0 ? "/usr/bin/tcpdump"
                                                                : nullptr;
  if (geteuid() != 0 || !tcpdump) GTEST_SKIP() << "capturing needs root and tcpdump";
  char dir[] = "/tmp/orvex-capture-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/lo.pcap";
  ChildProcess capture("/bin/sh", {"-c", std::string("exec ") + tcpdump + " -i lo --immediate-mode -U -n -Z root -w " +
                                             file + " udp port 3594 and host " + Host(kListenerHost) + " 2>&1"});
  ASSERT_TRUE(capture.started());
  bool listening = false;
  while (auto line = capture.Line(10000)) {
    if (line->find("listening on") != std::string::npos) {
      listening = true;
      break;
    }
  }
  if (!listening) GTEST_SKIP() << "tcpdump cannot capture on lo here";

  std::mt19937 rng(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const std::string text = "secret words " + std::to_string(rng()) + " never in clear";
  auto args = [](bool listen) {
    std::vector<std::string> v = {
        "--bind", Host(listen ? kListenerHost : kConnectorHost), "--options", "3", "--keys", kPeerKeys, "--deadline",
        "40"};
    if (listen) {
      v.push_back("--listen");
    } else {
      v.insert(v.end(), {"--connect", Host(kListenerHost)});
    }
    return v;
  };
  auto b = StartListener(args(true));
  auto a = StartPeer(args(false));
  ASSERT_TRUE(a->Write(text + "\n"));
  bool arrived = false;
  while (auto line = b->Line(20000)) {
    if (*line == "> " + text) {
      arrived = true;
      break;
    }
  }
  EXPECT_TRUE(arrived);
  a->CloseStdin();
  Finish(*a, 20000);
  Finish(*b, 20000);
  capture.Signal(SIGINT);
  capture.Wait(10000);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  rmdir(dir);
  EXPECT_NE(bytes.find(std::string("\x12\x10\x03\x18", 4)), std::string::npos)
      << "no options-3 data segment among " << bytes.size() << " captured bytes";
  EXPECT_EQ(bytes.find(text), std::string::npos) << "the text went out in clear";
}

// The peer is killed mid-stream; the survivor goes on, then closes on its
// host's word: event 2, nothing leaked.
TEST(TwoProcesses, PeerKilledMidStream) {
  std::vector<std::string> b_args = StreamArgs(true, 3, 100000);
  std::vector<std::string> a_args = StreamArgs(false, 3, 100000);
  a_args.insert(a_args.end(), {"--interval", "2", "--say-received", "50"});
  b_args.insert(b_args.end(), {"--interval", "2", "--say-received", "50", "--say-full"});
  auto b = StartListener(b_args);
  auto a = StartPeer(a_args);
  ASSERT_TRUE(WaitForLine(*a, "connected"));
  ASSERT_TRUE(WaitForLine(*b, "connected"));
  // Mid-stream: messages have crossed both ways.
  ASSERT_TRUE(WaitForLine(*a, "received 50"));
  ASSERT_TRUE(WaitForLine(*b, "received 50"));
  a->Signal(SIGKILL);
  EXPECT_EQ(a->Wait(5000), -1);
  EXPECT_EQ(a->term_signal(), SIGKILL);
  // The survivor keeps sending into the void until its send buffer is
  // full of what nobody acknowledges.
  ASSERT_TRUE(WaitForLine(*b, "send buffer full"));
  b->Signal(SIGUSR1);
  PeerResult rb = Finish(*b, 40000);
  SCOPED_TRACE(rb.report);
  ASSERT_FALSE(rb.report.empty());
  EXPECT_EQ(rb.exit_code, 0);
  EXPECT_EQ(JsonNumber(rb.report, "alloc_balance"), 0);
  EXPECT_EQ(JsonField(rb.report, "timed_out"), "false");
  EXPECT_EQ(JsonNumber(rb.report, "corrupt"), 0);
  std::vector<std::string> eb = Events(rb.report);
  ASSERT_FALSE(eb.empty());
  EXPECT_EQ(eb.back(), "2:0x00000000:2");
}

// Packets a stranger can send, sprayed from a stranger's address at the listener's
// shared port while a live exchange runs: the exchange still ends with
// equal hashes.
void Spray(std::atomic<bool>* stop, std::atomic<int>* sent) {
  in_addr self{}, target{};
  self.s_addr = LoopbackHost(kStrangerHost);
  target.s_addr = LoopbackHost(kListenerHost);
  auto open = [&]() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = self;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  };
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(3594);
  to.sin_addr = target;
  auto send = [&](int fd, const std::string& bytes) {
    if (sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) >= 0)
      sent->fetch_add(1);
  };
  auto segment = [](uint8_t type, uint8_t header_length, uint8_t flags, uint8_t control, uint32_t seq, uint32_t ack,
                    const std::string& payload) {
    std::string s(16, '\0');
    s[0] = static_cast<char>(type);
    s[1] = static_cast<char>(header_length);
    s[2] = static_cast<char>(flags);
    s[3] = static_cast<char>(control);
    s[4] = '\xC0';  // source port 0xC000
    s[5] = '\x00';
    s[6] = '\x0E';  // destination port 3594
    s[7] = '\x0A';
    for (int i = 0; i < 4; ++i) {
      s[8 + i] = static_cast<char>(seq >> (24 - 8 * i));
      s[12 + i] = static_cast<char>(ack >> (24 - 8 * i));
    }
    return s + payload;
  };
  int fd = open();
  if (fd < 0) return;
  std::mt19937 rng(9);
  std::string junk(64, '\0');
  for (char& c : junk) c = static_cast<char>(rng());
  const std::string huge_prefix = std::string(16, '\x5A') + std::string("\xDF\xFF\xFF\xFF", 4) + junk;
  std::vector<int> endpoints;
  for (int i = 0; i < 100; ++i) {
    int e = open();
    if (e >= 0) endpoints.push_back(e);
  }
  for (int round = 0; !stop->load() && round < 40; ++round) {
    send(fd, segment(0x12, 16, 3, 0x18, 0, 0, junk));  // wrong tag
    send(fd, segment(0x12, 16, 0, 0x02, 0, 0, ""));    // flags 0 to the options-3 listener
    for (uint8_t length : {0, 8, 255}) send(fd, segment(0x12, length, 3, 0x18, 0, 0, junk));
    for (uint8_t type : {0x07, 0x1F}) send(fd, segment(type, 16, 3, 0x18, 0, 0, junk));
    send(fd, std::string("\x12\x10\x03", 3));                 // shorter than a header
    send(fd, segment(0x12, 16, 3, 0x18, 0, 0, "short"));      // shorter than the envelope
    send(fd, segment(0x12, 16, 3, 0x18, 0, 0, huge_prefix));  // huge prefix, no valid tag
    send(fd, std::string("\x02\x08\x00\x00\xC0\x00\x0E\x0A\xFF\xFF"
                         "ab",
                         12));                                         // count beyond the bytes
    send(fd, segment(0x12, 16, 3, 0x04, 0, 0, ""));                    // RST
    send(fd, segment(0x12, 16, 3, 0x10, 0x7FFFFFFF, 0x7FFFFFFF, ""));  // ACK far beyond
    if (round % 10 == 0) {
      for (int e : endpoints) send(e, segment(0x12, 16, 3, 0x02, 0, 0, ""));  // SYNs from 100 endpoints
      std::string big(60000, '\0');
      big.replace(0, 8, std::string("\x02\x08\x00\x00\xC0\x00\x0E\x0A", 8));
      for (int k = 0; k < 250; ++k) send(fd, big);  // 60 KB datagrams to the shared port
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (int e : endpoints) close(e);
  close(fd);
}

TEST(TwoProcesses, StrangerSprayDuringAnExchange) {
  std::vector<std::string> b_args = StreamArgs(true, 3, 1500);
  std::vector<std::string> a_args = StreamArgs(false, 3, 1500);
  a_args.insert(a_args.end(), {"--interval", "1"});
  auto b = StartListener(b_args);
  auto a = StartPeer(a_args);
  // A live exchange: the spray starts once the connection stands (a SYN
  // flood before it would only fill the listener's half-open places).
  ASSERT_TRUE(WaitForLine(*a, "connected"));
  ASSERT_TRUE(WaitForLine(*b, "connected"));
  std::atomic<bool> stop{false};
  std::atomic<int> sprayed{0};
  std::thread spray(Spray, &stop, &sprayed);
  PeerResult ra = Finish(*a, kDeadlineMs + 5000);
  PeerResult rb = Finish(*b, kDeadlineMs + 5000);
  stop.store(true);
  spray.join();
  PrintSummary("spray", ra, rb);
  std::printf("[spray] %d stranger packets\n", sprayed.load());
  ExpectCleanExchange(ra, rb, 1500);
  EXPECT_GT(sprayed.load(), 0);
  // The listener dropped them by their reasons.
  EXPECT_GT(JsonNumber(rb.report, "drops.header"), 0);
  EXPECT_GT(JsonNumber(rb.report, "drops.flags"), 0);
  EXPECT_GT(JsonNumber(rb.report, "drops.unbound"), 0);
}

// The short representative run through the lossy relay: 2% loss, 2%
// duplicates, 2% reordering (k 3), options 3, 100 messages each way. The
// messages are short (1..256 bytes), so the run stays a few dozen packets
// and a few seconds: a loss at the end of a burst waits out the 3 s resend
// timer, and long bursts make several such waits likely.
TEST(Relay, ShortLossyRunWithOptions3) {
  auto relay = StartRelay({"--seed", "5", "--loss", "0.02", "--duplicate", "0.02", "--reorder", "0.02",
                           "--reorder-depth", "3", "--max-seconds", "20"});
  std::vector<std::string> b_args = StreamArgs(true, 3, 100);
  std::vector<std::string> a_args = StreamArgs(false, 3, 100);
  a_args[3] = Host(kRelayFaceA);  // --connect through the relay's A face
  for (auto* v : {&a_args, &b_args}) v->insert(v->end(), {"--deadline", "20", "--max-size", "256"});
  auto b = StartListener(b_args);
  auto a = StartPeer(a_args);
  PeerResult ra = Finish(*a, 25000);
  PeerResult rb = Finish(*b, 25000);
  relay->Signal(SIGTERM);
  auto counts = relay->Report(5000);
  relay->Wait(5000);
  PrintSummary("relay", ra, rb);
  std::printf("[relay] %s\n", counts ? counts->c_str() : "(no counts)");
  ExpectCleanExchange(ra, rb, 100);
  ASSERT_TRUE(counts.has_value());
  EXPECT_GT(JsonNumber(*counts, "forwarded"), 0);
}

}  // namespace
