// Chunks of bytes through the stream and datagram parses of a connection
// worker (length-prefixed or not; S 1024, R 2048). Nothing is read past
// the input, every message is as long as its prefix says, and the only
// error is a malformed prefix (0x80281014).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/context.h"
#include "net/p2p.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/net/support/p2p_harness.h"
#include "tests/support/fake_clock.h"

namespace {

using namespace orvex::test;

// Calls abort directly, so the checks also run where NDEBUG would drop an assert.
void Check(bool ok) {
  if (!ok) std::abort();
}

// The messages an independent reading of a prefixed byte stream finds;
// *bad when it meets an invalid prefix.
std::vector<uint32_t> ReferenceLengths(const std::string& s, bool* bad) {
  std::vector<uint32_t> out;
  size_t at = 0;
  *bad = false;
  while (at < s.size()) {
    const uint8_t b0 = static_cast<uint8_t>(s[at]);
    size_t ps;
    uint32_t len;
    if ((b0 & 0x80) == 0) {
      ps = 1;
      len = b0;
    } else if ((b0 & 0xC0) == 0x80) {
      // A prefix cut off by the end of the input stops the walk without setting *bad; more bytes
      // could still complete it.
      if (s.size() - at < 2) break;
      ps = 2;
      // The top two bits only mark the form: 80 05 reads as 0x8005 and leaves a length of 5.
      len = hvol::Be16(reinterpret_cast<const uint8_t*>(s.data() + at)) & 0x3FFF;
    } else if ((b0 & 0xF0) == 0xF0) {
      *bad = true;
      break;
    } else {
      if (s.size() - at < 4) break;
      ps = 4;
      uint32_t v = hvol::Be32(reinterpret_cast<const uint8_t*>(s.data() + at));
      // First bytes 0xC0 to 0xDF keep 29 bits of length, 0xE0 to 0xEF keep 28, so df ff ff ff
      // means 0x1FFFFFFF.
      len = (b0 & 0xE0) == 0xC0 ? (v & 0x1FFFFFFF) : (v & 0x0FFFFFFF);
    }
    // Subtracting from what is left avoids the overflow that at + ps + len could have. An
    // incomplete last message is not counted.
    if (s.size() - at - ps < len) break;
    // Empty messages are stepped over but not listed, so the final comparison expects none from
    // the worker.
    if (len > 0) out.push_back(len);
    at += ps + len;
  }
  return out;
}

struct Harness {
  FakeClock clock{100000};
  Fabric fabric{1};
  P2PNode a{fabric, Ipv4(127, 0, 0, 2)};
  P2PNode b{fabric, Ipv4(127, 0, 0, 3)};
  HvolNetConnectionSlot slot;
  int sender = -1;
  bool stream;
  std::string partial;
  std::vector<std::string> messages;

  // Only the low five bits name the transport; the prefixed flag is passed on in type_word.
  Harness(uint32_t type_word) : stream((type_word & 0x1F) == kHvolTypeP2PStream) {
    fabric.record = false;
    const uint16_t port = NetPort(3594);
    HvolNetOpenParams p{};
    p.port = port;
    p.type = type_word;
    p.send_size = 1024;
    p.receive_size = 2048;
    slot.context = b.context();
    slot.type = type_word;
    slot.port = port;
    if (stream) {
      int listener = OpenListener(b.context(), kHvolTypeP2PStream, port, 0);
      sender = OpenConnector(a.context(), b.Address(), port, 0);
      // The pump runs between connect and accept so that the handshake's packets have been
      // exchanged when the accept looks for a connection.
      Pump(fabric, {&a, &b});
      slot.socket = SocketAccept(b.context(), listener, nullptr, nullptr);
      slot.mode = kModeAccepted;
    } else {
      slot.socket = OpenListener(b.context(), kHvolTypeP2PDatagram, port, 0);
      sender = OpenListener(a.context(), kHvolTypeP2PDatagram, port, 0);
      slot.mode = kModeConnecting;
    }
    Check(slot.socket >= 0 && sender >= 0);
    Check(hvolNetWorkBufferInitialize(b.context(), &slot.work, 0x6000) == 0);
    slot.command = hvolNetEventSetCreate(&slot.work);
    slot.notice = hvolNetEventSetCreate(&slot.work);
    slot.wake = hvolNetEventSetCreate(&slot.work);
    Check(hvolNetBuildWorker(b.context(), &slot, &p) == 0);
    // The states are set by hand because Feed calls the transport's receive steps itself.
    slot.slot_state.store(kSlotConnected);
    slot.worker_state.store(kWorkerRunning);
  }
  ~Harness() {
    // Teardown runs in reverse: the worker first, then the event sets, then the work buffer they
    // were created from.
    hvolNetDestroyWorker(b.context(), &slot);
    hvolNetEventSetClose(slot.command);
    hvolNetEventSetClose(slot.notice);
    hvolNetEventSetClose(slot.wake);
    hvolNetWorkBufferFinalize(b.context(), &slot.work);
  }

  // Delivers one chunk and runs the worker's receive step until it stops.
  HvolResult Feed(const std::string& chunk) {
    HvolNetAddress to = b.Address();
    if (stream) {
      // The stream must take the whole chunk, since the reference later counts every byte of it as
      // sent.
      Check(SocketSend(a.context(), sender, chunk.data(), static_cast<uint32_t>(chunk.size())) ==
            static_cast<long>(chunk.size()));
    } else {
      SocketSendTo(a.context(), sender, chunk.data(), static_cast<uint32_t>(chunk.size()), &to, NetPort(3594));
    }
    Pump(fabric, {&a, &b});
    HvolNetWorker* w = slot.worker;
    for (int round = 0; round < 64; ++round) {
      HvolResult r = stream ? kHvolNetTransport.stream_receive(&slot) : kHvolNetTransport.datagram_receive(&slot);
      HvolNetReceivedEntry e;
      bool any = false;
      while (hvolNetRingPop(&w->received, &e) != 0) {
        any = true;
        Check(e.position + e.piece <= w->receive_staging.size && e.piece <= e.total);
        partial.append(reinterpret_cast<const char*>(w->receive_staging.start + e.position), e.piece);
        // A stream message may come in pieces, even over several Feed calls, so partial is a
        // member and grows to e.total. A datagram must arrive whole, and a short piece fails the
        // next check.
        if (!stream || partial.size() == e.total) {
          Check(partial.size() == e.total);
          if (e.kind == kHvolKindMessage) messages.push_back(partial);
          partial.clear();
        }
        // The release names the end of the piece, and is pushed only after its bytes are copied
        // out of the staging buffer.
        uint32_t release = e.position + e.piece;
        hvolNetRingPush(&w->releases, &release);
      }
      hvolNetReleaseStep(&slot);
      // The result is looked at after the ring is drained, so messages completed before a bad
      // prefix are still recorded.
      if (r != 0) return r;
      if (!any) break;
    }
    return 0;
  }
};

}  // namespace

// The first seed splits a two-byte prefix over chunks: 80, then 05 00. After the message of 3, the
// length is 5 and takes 00 01 02 03 04; the last 05 opens a message that never completes. The
// expected lengths are 3 and 5.
ORVEX_FUZZ_SEEDS {
  // [mode][chunk length][chunk]...; mode: bit 0 prefixed, bit 1 datagram.
  auto chunk = [](const std::string& hex) {
    std::string b = Unhex(hex);
    return std::string(1, static_cast<char>(b.size())) + b;
  };
  return {
      std::string(1, '\x01') + chunk("03616263") + chunk("80") + chunk("0500") + chunk("0102030405"),
      std::string(1, '\x01') + chunk("dfffffff"),
      std::string(1, '\x03') + chunk("000a03616263056465666768"),
      std::string(1, '\x02') + chunk("0028" + std::string(80, '5')),
      std::string(1, '\x03') + chunk("ff7f0161"),
      std::string(1, '\x00') + chunk("68656c6c6f"),
      std::string(1, '\x01') + chunk("00") + chunk("f0"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool prefixed = data[0] & 1;
  const bool datagram = data[0] & 2;
  Harness h((datagram ? kHvolTypeP2PDatagram : kHvolTypeP2PStream) | (prefixed ? kHvolTypePrefixed : 0));
  std::string all;
  HvolResult error = 0;
  size_t at = 1;
  while (at < size && error == 0) {
    size_t n = data[at++];
    // A length byte larger than the rest of the input is cut down to what remains.
    if (n > size - at) n = size - at;
    if (n == 0) continue;
    std::string c(reinterpret_cast<const char*>(data + at), n);
    at += n;
    all += c;
    error = h.Feed(c);
    Check(error == 0 || error == hvol::kNetBadPrefix);
  }
  // Only a prefixed stream has reference lengths; the other modes rely on the checks inside Feed.
  if (!datagram && prefixed) {
    bool bad = false;
    std::vector<uint32_t> expected = ReferenceLengths(all, &bad);
    // After an error the worker may have delivered fewer messages than the reference finds, but
    // those it did must match in order. Equal counts are required only when neither side met an
    // error.
    Check(h.messages.size() <= expected.size());
    for (size_t i = 0; i < h.messages.size(); ++i) Check(h.messages[i].size() == expected[i]);
    if (error == 0 && !bad) Check(h.messages.size() == expected.size());
  }
  return 0;
}
