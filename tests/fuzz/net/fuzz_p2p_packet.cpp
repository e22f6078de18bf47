// Packets of any shape into a shared port that holds a listener, an
// established protected stream and a bound datagram entry. After each
// packet a receive pass runs and every entry is read. The queues stay within
// their caps, receive next never moves back, and the stream ends only on a
// reset or a close from its own peer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/context.h"
#include "net/p2p.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/net/support/p2p_harness.h"
#include "tests/support/fake_clock.h"

namespace {

using namespace orvex::test;

const uint8_t kMac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSession[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                              0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  // Record: [sender: 0 the stream's peer, 1 a stranger, 2 advance the clock][length][bytes].
  auto rec = [](int sender, const std::string& hex) {
    std::string bytes = Unhex(hex);
    return std::string(1, static_cast<char>(sender)) + std::string(1, static_cast<char>(bytes.size())) + bytes;
  };
  return {
      rec(0,
          "12100318c0000e0a0000000000000000a0a1a2a3a4a5a6a7fdc14934ca01c558f14976eae7ea5c2170c1a394b0875f1037d8ed5f"
          "c0221207d4f3f6bf5983f957383467f62f5a01ed21"),
      rec(1, "12100302c0010e0a0000000000000000"),
      rec(0, "12100304c0000e0a0000000000000000"),
      rec(1, "020800000e0a0e0a000a03616263056465666768"),
      rec(0, "12100310c0000e0a0000000040000000") + rec(2, "") + rec(0, "12100311c0000e0a0000000000000000"),
      rec(1, "12000318c0000e0a0000000000000000aa") + rec(1, "07100318c0000e0a"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeClock clock{100000};
  Fabric fabric(1);
  fabric.record = false;
  NodeOptions options;
  options.fixed_random = Unhex("a0a1a2a3a4a5a6a7");
  P2PNode a(fabric, Ipv4(127, 0, 0, 2), options);
  P2PNode b(fabric, Ipv4(127, 0, 0, 3), options);
  a.SetKeys(kMac, kSession);
  b.SetKeys(kMac, kSession);
  const uint16_t port = NetPort(3594);
  int listener = OpenListener(b.context(), kHvolTypeP2PStream, port, 3);
  int bound = OpenListener(b.context(), kHvolTypeP2PDatagram, port, 0);
  OpenConnector(a.context(), b.Address(), port, 3);
  Pump(fabric, {&a, &b});
  int stream = SocketAccept(b.context(), listener, nullptr, nullptr);
  Check(stream >= 0);
  SocketP2PConnection* c = hvol::ConnectionOfEntry(b.context(), stream);
  uint32_t last_next = c->recv_next;
  char buf[70000];
  size_t at = 0;
  while (at + 2 <= size) {
    const int sender = data[at] % 3;
    const size_t n = data[at + 1];
    at += 2;
    if (n > size - at) break;
    std::string packet(reinterpret_cast<const char*>(data + at), n);
    at += n;
    if (sender == 2) {
      clock.Advance(1000u * (1 + n));
    } else {
      fabric.Inject(sender == 0 ? a.ip() : Ipv4(127, 0, 0, 9), port, b.ip(), port, packet);
    }
    SocketP2PReceivePass(b.context(), 0);
    while (SocketRecvFrom(b.context(), bound, buf, sizeof(buf), nullptr, nullptr) > 0) {}
    const SocketEntry* e = hvol::EntryAt(b.context(), bound);
    Check(e->queue_count <= kP2PDatagramQueuePackets && e->queue_bytes <= kP2PDatagramQueueBytes);
    c = hvol::ConnectionOfEntry(b.context(), stream);
    if (!c) break;  // gone after a valid close or reset and its timers
    while (SocketRecv(b.context(), stream, buf, sizeof(buf)) > 0) {}
    Check(hvol::SeqDiff(c->recv_next, last_next) >= 0);
    last_next = c->recv_next;
    if (c->state != kP2PEstablished) {
      const bool from_peer = sender == 0 && n >= 16 && static_cast<uint8_t>(packet[0]) == 0x12;
      const uint8_t control = n >= 4 ? static_cast<uint8_t>(packet[3]) : 0;
      Check(from_peer && (control & (0x04 | 0x01)));
      break;
    }
  }
  return 0;
}
