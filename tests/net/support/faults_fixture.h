// The transport fixture with long exchanges through a faulty fabric, shared
// by the fault tests and their long soak.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/net/support/message_stream.h"
#include "tests/net/support/transport_fixture.h"

namespace orvex::test {

class Faults : public Transport {
 protected:
  // Moves messages both ways until both sides read all of them or the fake
  // time runs out; true when both arrived exactly once and in order.
  bool Exchange(uint32_t seed, uint32_t count, uint32_t max_fake_ms, uint32_t max_size = 1064) {
    MessageWriter wa(seed, count, 1, max_size), wb(seed + 1000, count, 1, max_size);
    MessageReader ra(seed + 1000), rb(seed);
    const uint32_t start = clock.NowMs();
    char buf[70000];
    while (clock.NowMs() - start < max_fake_ms) {
      bool moved = false;
      for (int side = 0; side < 2; ++side) {
        MessageWriter& w = side == 0 ? wa : wb;
        HvolContext* ctx = side == 0 ? a->context() : b->context();
        int entry = side == 0 ? sender : receiver;
        for (;;) {
          const std::string& p = w.Pending();
          if (p.empty()) break;
          long n = SocketSend(ctx, entry, p.data(), static_cast<uint32_t>(std::min<size_t>(p.size(), 1064)));
          if (n <= 0) break;
          w.Accepted(static_cast<size_t>(n));
          moved = true;
        }
      }
      Pump(fabric, {a.get(), b.get()}, 2);
      long r;
      while ((r = SocketRecv(b->context(), receiver, buf, sizeof(buf))) > 0) {
        if (!rb.Feed(buf, static_cast<size_t>(r))) return false;
        moved = true;
      }
      while ((r = SocketRecv(a->context(), sender, buf, sizeof(buf))) > 0) {
        if (!ra.Feed(buf, static_cast<size_t>(r))) return false;
        moved = true;
      }
      if (ra.received() == count && rb.received() == count) return true;
      clock.Advance(moved ? 1 : 10);
    }
    ADD_FAILURE() << "timed out: A got " << ra.received() << ", B got " << rb.received() << " of " << count;
    return false;
  }

  // A fresh pair connected with the seed's options, then `messages` each way
  // through 5 % loss, duplicates and reordering.
  bool Soak(uint32_t seed, uint32_t messages) {
    fabric.knobs = FabricKnobs{};
    a = std::make_unique<P2PNode>(fabric, Ipv4(127, 0, 0, 2));
    b = std::make_unique<P2PNode>(fabric, Ipv4(127, 0, 0, 3));
    if (!Connect(seed % 2 ? 0 : 3)) return false;
    fabric.knobs.loss = 0.05;
    fabric.knobs.duplicate = 0.05;
    fabric.knobs.reorder = 0.05;
    const bool ok = Exchange(seed, messages, 3600 * 1000);
    a.reset();
    b.reset();
    return ok;
  }
};

}  // namespace orvex::test
