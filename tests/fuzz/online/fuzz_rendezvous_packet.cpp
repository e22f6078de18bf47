// Hostile datagrams at the matching's receive steps: the public-address
// answer (0xA0), the address and key answer (0xB0) and the probes (0xC0),
// through the scripted datagram handle. No sanitizer report; the step
// succeeds only on an exact-length answer with the own nonce; keys are
// installed only from a 40-byte answer with the own nonce; nothing sent is
// longer than its packet; the peer's port changes only on an 8-byte probe
// with a foreign nonce from the peer's address.
//
// Input: records of (phase, port byte, length, bytes); an odd port byte
// sends from the peer's address, an even one from a stranger. Consecutive records
// of one phase (0 A0, 1 B0, 2 C0) are the inbox of one step; bit 7 of the
// phase byte plays the host.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "online/match/match_session.h"
#include "foundation/byte_order.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/online/support/match_test_world.h"

namespace {

using orvex::test::Datagram;
using orvex::test::NetOrder;

constexpr uint32_t kNonce = 0x04030201;  // "01 02 03 04" on the wire
constexpr uint32_t kStranger = 0x4202000A;

// Frames cost one millisecond; the notice is answered once the inbox is
// empty, which ends every wait.
class FuzzHost : public online::MatchHost {
 public:
  explicit FuzzHost(const std::deque<Datagram>* inbox) : inbox_(inbox) {}
  void SetTimerSink(online::MatchTimerSink*) override {}
  uint32_t NowMs() override { return now_; }
  void SetTimer(uint32_t, uint32_t) override {}
  void KillTimer(uint32_t) override {}
  int RunModalLoop() override { return 0; }
  void EndModalLoop(int) override {}
  void PumpFrame() override { ++now_; }
  void StepConnectAnime() override { ++now_; }
  bool NoticeAnswered() override { return inbox_->empty(); }
  void ShowMatchMessage(int) override {}
  void ShowMessageAndWait(int, bool, uint32_t) override {}
  void PlaySound(int) override {}

 private:
  const std::deque<Datagram>* inbox_;
  uint32_t now_ = 0;
};

struct Record {
  int phase;
  bool host;
  uint16_t port;
  std::vector<uint8_t> bytes;
  uint32_t source = 0;
};

uint32_t Le32(const std::vector<uint8_t>& b) { return byte_order::LoadLe32(b.data()); }

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_rendezvous_packet: %s\n", what);
    std::abort();
  }
}

std::string Rec(int phase, uint8_t port, const std::string& bytes) {
  return std::string(1, char(phase)) + char(port) + char(bytes.size()) + bytes;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const std::string nonce("\x01\x02\x03\x04", 4);
  const std::string a0 = nonce + std::string("\xCB\x00\x71\x05\x9C\x41", 6) + std::string(6, '\0');
  // The same answer from another address, one byte too long.
  const std::string a0_long = nonce + std::string("\xC6\x33\x64\x07\x9C\x42", 6) + std::string(7, '\0');
  const std::string b0 = nonce + std::string(12, '\x22') + std::string(24, '\x33');
  const std::string own_probe = std::string("\xC0\0\0\0", 4) + nonce;
  const std::string peer_probe = std::string("\xC0\0\0\0", 4) + "\xEF\xBE\xAD\x0B";
  return {Rec(0, 1, a0), Rec(0, 1, a0_long) + Rec(0, 1, a0.substr(0, 15)) + Rec(0, 2, a0),
          Rec(0, 1, a0) + Rec(1, 1, b0.substr(0, 39)) + Rec(1, 1, b0) + Rec(2, 7, peer_probe) + Rec(2, 1, own_probe),
          Rec(0x81, 1, b0) + Rec(0x82, 9, peer_probe + "y") + Rec(0x82, 9, peer_probe) + Rec(0x82, 9, own_probe),
          Rec(2, 3, own_probe.substr(0, 7)) + Rec(2, 4, std::string(8, '\xC0'))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<Record> records;
  size_t at = 0;
  while (at + 3 <= size && records.size() < 64) {
    Record r;
    r.phase = (data[at] & 0x7F) % 3;
    r.host = (data[at] & 0x80) != 0;
    r.port = NetOrder(static_cast<uint16_t>(40000 + data[at + 1]));
    const size_t n = std::min<size_t>(data[at + 2], size - at - 3);
    r.bytes.assign(data + at + 3, data + at + 3 + n);
    records.push_back(std::move(r));
    at += 3 + n;
  }
  orvex::test::ScriptedSocket socket;
  orvex::test::NetDouble net;
  orvex::test::ScriptedRandom random;
  random.values = {kNonce};
  socket.local = HvolNetAddress{0x0200000A, 0x0200000A, NetOrder(3594), NetOrder(3594)};
  socket.local_port = NetOrder(3594);
  FuzzHost host(&socket.inbox);
  online::MatchSession session(host, socket, net, random);

  size_t i = 0;
  while (i < records.size()) {
    const int phase = records[i].phase;
    const bool host_flag = records[i].host;
    socket.inbox.clear();
    socket.sent.clear();
    std::vector<Record> group;
    for (; i < records.size() && records[i].phase == phase; ++i) {
      Datagram d;
      d.bytes = records[i].bytes;
      // Odd port bytes come from the peer's announced address, even ones
      // from a stranger.
      const bool from_peer = (NetOrder(records[i].port) & 1) != 0;
      records[i].source = from_peer ? session.peer_address().public_ip : kStranger;
      d.address = HvolNetAddress{records[i].source, 0, records[i].port, 0};
      group.push_back(records[i]);
      d.port = NetOrder(3594);
      socket.inbox.push_back(d);
    }
    // What the rules say the step must take.
    const size_t want_length = phase == 0 ? 16 : 40;
    const Record* answer = nullptr;
    for (const Record& r : group) {
      if (phase != 2 && r.bytes.size() == want_length && Le32(r.bytes) == kNonce) {
        answer = &r;
        break;
      }
    }
    const size_t installed_before = net.installed.size();
    const uint16_t report_port_before = session.report().peer_public_port;
    const HvolNetAddress peer_before = session.peer_address();
    if (phase == 0) {
      const bool ok = session.ExchangePublicAddress();
      Check(ok == (answer != nullptr), "A0 step result");
      if (ok) {
        uint32_t ip;
        std::memcpy(&ip, answer->bytes.data() + 4, 4);
        Check(session.own_address().public_ip == ip, "A0 address");
      } else {
        // Only what the library reported, nothing from the datagrams.
        Check(session.own_address().public_ip == socket.local.public_ip &&
                  session.own_address().public_port == socket.local.public_port,
              "A0 address changed without an answer");
      }
    } else if (phase == 1) {
      const bool ok = session.ExchangePeerAddress(host_flag);
      Check(ok == (answer != nullptr), "B0 step result");
      Check(net.installed.size() == installed_before + (ok ? 1 : 0), "keys installed without an answer");
      if (ok) {
        Check(std::memcmp(net.installed.back().data(), answer->bytes.data() + 32, 8) == 0 &&
                  std::memcmp(net.installed.back().data() + 8, answer->bytes.data() + 16, 16) == 0,
              "installed keys are not the answer's");
      }
    } else {
      session.PunchAndConnect(host_flag);
      const Record* last_foreign = nullptr;
      for (const Record& r : group) {
        // The peer as the step sees it: behind our own public address, its
        // private endpoint.
        HvolNetAddress peer = peer_before;
        if (peer.public_ip == session.own_address().public_ip) peer.public_ip = peer.private_ip;
        const bool from_peer = r.source == peer.public_ip || r.source == peer.private_ip;
        if (from_peer && r.bytes.size() == 8 && r.bytes[0] == 0xC0 &&
            Le32({r.bytes.begin() + 4, r.bytes.end()}) != kNonce) {
          last_foreign = &r;
        }
      }
      const uint16_t now_port = session.report().peer_public_port;
      Check(last_foreign != nullptr ? now_port == last_foreign->port : now_port == report_port_before,
            "peer port changed without a foreign probe");
    }
    for (const Datagram& d : socket.sent) Check(d.bytes.size() <= 60, "sent datagram too long");
    if (phase == 2) {
      for (const Datagram& d : socket.sent) Check(d.bytes.size() == 8, "echo or probe not 8 bytes");
    }
  }
  return 0;
}
