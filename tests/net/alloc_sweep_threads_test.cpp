// Allocation failure: one start, open, exchange, close and clean-up cycle of
// two contexts on the fabric, run once for every host allocation k with the
// k-th allocation failing. Every run reports a failure through the library's
// codes, never crashes or hangs, and ends with as many frees as allocations.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/hvol.h"
#include "net/p2p.h"
#include "tests/net/support/fabric.h"
#include "tests/net/support/host_alloc.h"
#include "tests/support/fake_clock.h"

namespace {

using namespace orvex::test;

struct Seen {
  int32_t event;
  HvolResult error;
  HvolNetHandle handle;
  HvolNetHandle accepted;
};

std::mutex g_mutex;
std::map<HvolContext*, std::vector<Seen>> g_events;

int32_t Record(int32_t event, HvolResult error, const HvolNetEventInfo* info) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_events[info->context].push_back(Seen{event, error, info->handle, info->accepted});
  return 0;
}

std::vector<Seen> Take(HvolContext* context) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<Seen> out;
  out.swap(g_events[context]);
  return out;
}

bool Same(HvolNetHandle a, HvolNetHandle b) { return a.serial == b.serial && a.slot == b.slot; }

// A library code: 0 or 0x8001xxxx (core), 0x8028xxxx (net), 0x805Axxxx (device).
bool IsLibraryCode(HvolResult r) {
  const uint32_t module = r >> 16;
  return r == 0 || module == 0x8001 || module == 0x8028 || module == 0x805A;
}

struct Side {
  HvolContext* context = nullptr;
  bool net = false;
  bool listener_open = false, conn_open = false;
  bool listener_done = false, conn_done = false;
  HvolNetHandle listener{}, conn{};
  bool connected = false, closing = false, listener_closing = false;
  int sent = 0, got = 0;
};

constexpr int kMessages = 3;

class AllocationSweep : public ::testing::Test {
 protected:
  // One cycle; returns the number of host allocation calls it made.
  // pace_us: real time given to the workers between two host steps; 0 runs
  // the host's update as fast as it goes, racing the workers.
  uint64_t Cycle(uint64_t fail_at, std::string* trace, int pace_us) {
    HostAlloc::Reset();
    HostAlloc::FailAt(fail_at);
    Fabric fabric(static_cast<uint32_t>(fail_at) + 1);
    Side a, b;
    Side* sides[2] = {&a, &b};
    const uint32_t ips[2] = {Ipv4(127, 0, 0, 3), Ipv4(127, 0, 0, 2)};
    for (int i = 0; i < 2; ++i) {
      HvolStartupParams params{HostAlloc::Allocate, HostAlloc::Free, -1, 0, 0};
      HvolContextSettings settings{};
      settings.bind_address = ips[i];
      settings.upnp_mode = kHvolUpnpOff;
      settings.datagram_ops = fabric.Ops(ips[i]);
      settings.manual_receive = true;
      HvolResult r = hvolContextStartup(&params, &settings, &sides[i]->context);
      EXPECT_TRUE(r == 0 || r == 0x80010001u) << std::hex << r;
      if (r != 0) {
        sides[i]->context = nullptr;
        continue;
      }
      HvolNetParams net{Record, 3, -1};
      r = hvolNetModuleStartup(sides[i]->context, &net);
      EXPECT_TRUE(IsLibraryCode(r)) << std::hex << r;
      sides[i]->net = r == 0;
      if (sides[i]->net) {
        const uint8_t mac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const uint8_t session[16] = {9, 9, 9, 9, 9, 9, 9, 9, 1, 1, 1, 1, 1, 1, 1, 1};
        hvolNetSetKeys(sides[i]->context, mac, session);
      }
    }
    auto params = [](const HvolNetAddress& peer) {
      HvolNetOpenParams p{};
      p.peer = peer;
      p.port = NetPort(3594);
      p.type = kHvolTypeP2PStream | kHvolTypePrefixed;
      p.send_size = 1024;
      p.receive_size = 2048;
      p.work_buffer_size = 0x6000;
      p.options = 3;
      return p;
    };
    if (b.net) {
      HvolNetOpenParams p = params(HvolNetAddress{});
      HvolResult r = hvolNetOpen(b.context, &p, &b.listener);
      EXPECT_TRUE(IsLibraryCode(r)) << std::hex << r;
      b.listener_open = r == 0;
    }
    if (a.net) {
      HvolNetOpenParams p = params(HvolNetAddress{ips[1], 0, NetPort(3594), 0});
      HvolResult r = hvolNetOpen(a.context, &p, &a.conn);
      EXPECT_TRUE(IsLibraryCode(r)) << std::hex << r;
      a.conn_open = r == 0;
    }
    // Steps of 20 ms of fake time (so resends and give-ups come quickly) and
    // a little real time for the workers. Past 3 s of real time every side
    // closes what it has; past 8 s the cycle ends as it stands.
    const auto begin = std::chrono::steady_clock::now();
    auto real_ms = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    };
    for (int step = 0; real_ms() < 8000; ++step) {
      for (Side* s : sides) {
        if (!s->net) continue;
        hvolUpdate(s->context);
        SocketP2PReceivePass(s->context, 0);
      }
      fabric.Tick();
      for (Side* s : sides) {
        if (!s->net) continue;
        for (const Seen& e : Take(s->context)) {
          EXPECT_TRUE(IsLibraryCode(e.error)) << "event " << e.event << " error " << std::hex << e.error;
          char item[40];
          std::snprintf(item, sizeof(item), " %c%d:%x", s == &a ? 'a' : 'b', e.event, e.error);
          *trace += item;
          if (e.event == kHvolEventAccepted && !s->conn_open) {
            s->conn = e.accepted;
            s->conn_open = true;
            s->connected = true;
          } else if (e.event == kHvolEventOpen && s->conn_open && Same(e.handle, s->conn)) {
            if (e.error == 0) {
              s->connected = true;
            } else {
              s->conn_done = true;  // the open failed and the slot is free
            }
          } else if (e.event == kHvolEventOpen && s->listener_open && Same(e.handle, s->listener) && e.error != 0) {
            s->listener_done = true;
          } else if (e.event == kHvolEventLost && s->conn_open && Same(e.handle, s->conn) && !s->closing) {
            hvolNetClose(s->context, s->conn);
            s->closing = true;
          } else if (e.event == kHvolEventLost && s->listener_open && Same(e.handle, s->listener) &&
                     !s->listener_closing) {
            hvolNetClose(s->context, s->listener);
            s->listener_closing = true;
          } else if (e.event == kHvolEventClosed) {
            if (s->conn_open && Same(e.handle, s->conn)) s->conn_done = true;
            if (s->listener_open && Same(e.handle, s->listener)) s->listener_done = true;
          }
        }
        if (s->connected && !s->closing && !s->conn_done) {
          char buf[256];
          long n;
          while ((n = hvolNetRecv(s->context, s->conn, buf, sizeof(buf), kHvolKindMessage)) > 0) ++s->got;
          if (s->sent < kMessages) {
            std::string m(40 + s->sent, static_cast<char>('a' + s->sent));
            if (hvolNetSend(s->context, s->conn, m.data(), static_cast<uint32_t>(m.size()), kHvolKindMessage) >= 0)
              ++s->sent;
          }
        }
      }
      // The connector closes once it has everything; so does either side
      // that waited too long.
      const bool late = real_ms() > 3000;
      for (Side* s : sides) {
        if (!s->net || !s->conn_open || s->closing || s->conn_done) continue;
        if ((s == &a && s->got >= kMessages) || late) {
          hvolNetClose(s->context, s->conn);
          s->closing = true;
        }
      }
      const bool a_over = !a.net || !a.conn_open || a.conn_done;
      if (b.listener_open && !b.listener_closing && !b.listener_done && (b.closing || b.conn_done || late || a_over)) {
        hvolNetClose(b.context, b.listener);  // event 2 ends it
        b.listener_closing = true;
      }
      const bool b_over = !b.net || ((!b.listener_open || b.listener_done) && (!b.conn_open || b.conn_done));
      if (a_over && b_over) break;
      clock_.Advance(20);
      if (pace_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(pace_us));
    }
    for (Side* s : sides) {
      if (!s->context) continue;
      if (s->net) {
        EXPECT_EQ(hvolNetModuleCleanup(s->context), 0u);
      }
      hvolContextCleanup(s->context);
      Take(s->context);
    }
    EXPECT_EQ(HostAlloc::Outstanding(), 0) << "allocation " << fail_at << " failed:" << *trace;
    return static_cast<uint64_t>(HostAlloc::calls.load());
  }

  FakeClock clock_{1000};
};

TEST_F(AllocationSweep, EveryAllocationOfACycleMayFail) {
  std::string trace;
  const uint64_t total = Cycle(0, &trace, 200);
  ASSERT_GT(total, 20u);
  // The clean cycle accepted, exchanged and closed.
  EXPECT_NE(trace.find(" b8:0"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" a2:0"), std::string::npos) << trace;
#if defined(__SANITIZE_THREAD__)
  const uint64_t stride = 5;
#else
  const uint64_t stride = 1;
#endif
  for (uint64_t k = 1; k <= total + 2; k += stride) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total) + " fails");
    std::string t;
    Cycle(k, &t, 200);
    if (HasFatalFailure()) return;
  }
  std::printf("[sweep] %llu allocations in a clean cycle\n", static_cast<unsigned long long>(total));
}

}  // namespace
