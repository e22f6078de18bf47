/*
 * Plays one side of an online battle in its own process and sums it up as a line of JSON. The
 * library's callback queues events by context under a mutex; Pump runs the library, swaps that
 * queue out and lets Take turn the events into flags, which WaitConnected and CloseAndDrain watch.
 * During the battle the driver's hooks pump from within the world's own loop. RunPeerMode depends
 * on its order: the PeerConnection exists before the net module starts, keys are set before
 * opening, the drain comes before the module clean-up, and the balance is read after the library's
 * clean-up.
 */
#include "battle/headless/peer_mode.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "battle/lockstep.h"
#include "net/context.h"
#include "net/p2p.h"
#include "platform/clock.h"
#include "platform/crypto/digest.h"
#include "platform/environment.h"

namespace battle::headless {

namespace {

struct PendingEvent {
  int32_t event;
  HvolResult error;
  HvolNetHandle handle;
};

// The library calls back without a user pointer: events wait here by
// context until their connection's owner pumps, and the allocation
// callbacks count here.
struct PeerStatics {
  // Guards pending only; the two counters are atomic because the allocation callbacks do not take
  // this lock.
  std::mutex mutex;
  std::map<HvolContext*, std::vector<PendingEvent>> pending;
  std::atomic<int64_t> allocations{0};
  std::atomic<int64_t> frees{0};
};
PeerStatics g_peer_statics;

// Both parts must match: an equal slot with a different serial is another connection.
bool SameHandle(HvolNetHandle a, HvolNetHandle b) { return a.serial == b.serial && a.slot == b.slot; }

// A connection of the context still waits for the peer to take its close.
bool CloseUnacknowledged(HvolContext* context) {
  SocketP2PState* p2p = context != nullptr ? hvol::P2P(context) : nullptr;
  if (p2p == nullptr) return false;
  // The list is walked under the library's own lock, so connections cannot be unlinked by another
  // holder of it meanwhile.
  std::lock_guard<platform::RecursiveLock> hold(p2p->lock);
  for (const SocketP2PConnection* c = p2p->connections; c != nullptr; c = c->next)
    if (c->state == kP2PFinWait1 || c->state == kP2PClosing) return true;
  return false;
}

uint32_t Ipv4(const std::string& text) {
  unsigned a, b, c, d;
  char tail;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
      d > 255)
    return 0;
  const uint8_t bytes[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                            static_cast<uint8_t>(d)};
  uint32_t ip;
  std::memcpy(&ip, bytes, 4);
  return ip;
}

std::string Hex(const uint8_t* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Quotes and backslashes get a backslash before them; control characters below 0x20 are dropped,
// not escaped.
std::string JsonEscape(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out;
}

// A link that hands the world the connection's transport.
class TransportLink final : public LockstepLink {
 public:
  // The transport is borrowed and must outlive the link.
  explicit TransportLink(LockstepTransport* transport) : transport_(transport) {}
  LockstepTransport* Transport() override { return transport_; }

 private:
  LockstepTransport* transport_;
};

}  // namespace

void* PeerAllocate(uint32_t alignment, uint32_t size) {
  std::size_t align = alignof(std::max_align_t);
  while (align < alignment) align *= 2;
  // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: at alignment
  // 16, 20 bytes become 32. A request for 0 bytes counts as 1, so it still gets a block of its
  // own.
  const std::size_t rounded = (static_cast<std::size_t>(size == 0 ? 1 : size) + align - 1) / align * align;
  void* p = std::aligned_alloc(align, rounded);
  // Only blocks really handed out are counted, and PeerFree likewise passes over null, so the
  // balance is the number of blocks still held.
  if (p != nullptr) g_peer_statics.allocations.fetch_add(1);
  return p;
}

void PeerFree(void* pointer) {
  if (pointer == nullptr) return;
  g_peer_statics.frees.fetch_add(1);
  std::free(pointer);
}

int64_t PeerAllocationBalance() { return g_peer_statics.allocations.load() - g_peer_statics.frees.load(); }

// Computed from the index alone, so two processes arrive at the same keys without exchanging them.
// From i = 7 on the product passes 255 and the cast keeps the low byte.
void FixedPeerKeys(uint8_t keys[kPeerKeyBytes]) {
  for (int i = 0; i < kPeerKeyBytes; ++i) keys[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
}

bool ParsePeerKeys(const std::string& hex, uint8_t keys[kPeerKeyBytes]) {
  if (hex.size() != 2 * kPeerKeyBytes) return false;
  // Decoded into a local array first, so a bad digit halfway leaves the caller's keys unchanged.
  uint8_t out[kPeerKeyBytes];
  for (int i = 0; i < kPeerKeyBytes; ++i) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = hex[static_cast<std::size_t>(2 * i + k)];
      const int d = c >= '0' && c <= '9'
                        ? c - '0'
                        : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1));
      if (d < 0) return false;
      // The high digit comes first: "a7" gives 10 * 16 + 7 = 167.
      v = v * 16 + d;
    }
    out[i] = static_cast<uint8_t>(v);
  }
  std::memcpy(keys, out, sizeof(out));
  return true;
}

PeerConnection::PeerConnection(HvolContext* context) : context_(context) {
  std::lock_guard<std::mutex> lock(g_peer_statics.mutex);
  // Indexing creates the empty queue. EventCallback drops events of contexts that have none, so
  // the object must exist before events are expected.
  g_peer_statics.pending[context_];
}

PeerConnection::~PeerConnection() {
  std::lock_guard<std::mutex> lock(g_peer_statics.mutex);
  g_peer_statics.pending.erase(context_);
}

int32_t PeerConnection::EventCallback(int32_t event, HvolResult error, const HvolNetEventInfo* info) {
  // Sending events change no state here and are not queued.
  if (info == nullptr || event == kHvolEventSending) return 0;
  std::lock_guard<std::mutex> lock(g_peer_statics.mutex);
  const auto it = g_peer_statics.pending.find(info->context);
  if (it != g_peer_statics.pending.end())
    it->second.push_back({event, error, event == kHvolEventAccepted ? info->accepted : info->handle});
  return 0;
}

bool PeerConnection::Open(uint32_t peer_ip) {
  HvolNetOpenParams p = BattleConnectionParams(peer_ip);
  if (peer_ip == 0) {
    // When listening, conn_ stays empty until Take sees an accept, so handle() is of use only
    // after WaitConnected has returned true.
    if (hvolNetOpen(context_, &p, &listener_) != 0) return false;
    have_listener_ = true;
    return true;
  }
  if (hvolNetOpen(context_, &p, &conn_) != 0) return false;
  have_conn_ = true;
  return true;
}

void PeerConnection::Take(const Event& e) {
  // Events whose handle is neither the connection nor the listener fall through without effect,
  // such as the close of a surplus peer turned away below.
  const bool is_conn = have_conn_ && SameHandle(e.handle, conn_);
  const bool is_listener = have_listener_ && SameHandle(e.handle, listener_);
  if (e.event == kHvolEventAccepted) {
    if (!have_conn_) {
      conn_ = e.handle;
      have_conn_ = connected_ = true;
    } else {
      hvolNetClose(context_, e.handle);  // one peer only
    }
  } else if (e.event == kHvolEventOpen && is_conn) {
    // For a connecting end, the open event brings the verdict: an error sets failed_, which ends
    // WaitConnected early instead of at its limit.
    if (e.error != 0)
      failed_ = true;
    else
      connected_ = true;
  } else if (e.event == kHvolEventClosed && is_conn) {
    conn_closed_ = true;
  } else if (e.event == kHvolEventClosed && is_listener) {
    listener_closed_ = true;
  }
}

void PeerConnection::Pump() {
  hvolUpdate(context_);
  std::vector<PendingEvent> events;
  {
    std::lock_guard<std::mutex> lock(g_peer_statics.mutex);
    // The queue is swapped out under the lock but handled after its release. Take may call
    // hvolNetClose, and a callback raised from there would need this same non-recursive mutex.
    events.swap(g_peer_statics.pending[context_]);
  }
  for (const PendingEvent& e : events) Take({e.event, e.error, e.handle});
}

bool PeerConnection::WaitConnected(uint32_t limit_ms) {
  const uint32_t start = platform::Clock::NowMs();
  for (;;) {
    Pump();
    if (connected_) return true;
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it is 32
    // ms.
    if (failed_ || platform::Clock::NowMs() - start > limit_ms) return false;
    platform::Clock::SleepMs(1);
  }
}

void PeerConnection::CloseAndDrain(uint32_t limit_ms) {
  if (have_conn_) hvolNetClose(context_, conn_);
  if (have_listener_) hvolNetClose(context_, listener_);
  const uint32_t start = platform::Clock::NowMs();
  for (;;) {
    // The closed flags are set by events alone, so the loop has to keep pumping to see them.
    Pump();
    const bool closed = (!have_conn_ || conn_closed_) && (!have_listener_ || listener_closed_);
    // Close events are not enough: a connection still in its closing handshake needs more passes
    // to finish it with the peer.
    if (closed && !CloseUnacknowledged(context_)) break;
    if (platform::Clock::NowMs() - start > limit_ms) break;
    platform::Clock::SleepMs(1);
  }
}

RunResult RunPeerWorld(const Script& script, const BtlSetup& setup, int world_index, PeerConnection& connection,
                       std::function<void()> opened) {
  // The handle is taken here once, so the connection must already be up. Transport, link and the
  // hooks' captures are locals, valid because RunLinked is done with them when it returns.
  HvolStreamTransport transport(connection.context(), connection.handle());
  TransportLink link(&transport);
  PeerDriver driver;
  driver.link = &link;
  driver.frame = [&connection] { connection.Pump(); };
  driver.wait = [&connection, &transport](StepClock& clock) {
    // At most a second of real time a frame; the world's wait limits count
    // what was waited.
    const uint32_t start = platform::Clock::NowMs();
    // Poll leaves the message in the transport's buffer, where the world's next Receive finds it.
    // A lost connection ends the wait at once.
    while (!transport.Poll() && !transport.lost() && platform::Clock::NowMs() - start < 1000) {
      platform::Clock::SleepMs(1);
      connection.Pump();
    }
    clock.Advance(platform::Clock::NowMs() - start);
  };
  // A wait inside a frame (the online duel's: the peer's packet before the
  // duel, then each bout's play) pumps the connection while the time it
  // asked for passes in real time, cut short once a message waits.
  driver.sleep = [&connection, &transport](uint32_t ms) {
    const uint32_t start = platform::Clock::NowMs();
    for (;;) {
      // Pumping comes before the time check, so even a sleep of 0 ms gives the library one pass.
      connection.Pump();
      if (transport.Poll() || transport.lost() || platform::Clock::NowMs() - start >= ms) return;
      platform::Clock::SleepMs(1);
    }
  };
  driver.opened = std::move(opened);
  return RunLinked(script, setup, world_index, driver);
}

PeerModeResult RunPeerMode(const Script& script, const BtlSetup& setup, const PeerModeOptions& options) {
  PeerModeResult r;
  const char* side_name = options.side == 0 ? "a" : "b";
  uint8_t keys[kPeerKeyBytes];
  // The fixed keys are the default; ParsePeerKeys replaces them only when the whole hex text is
  // good.
  FixedPeerKeys(keys);
  const uint32_t bind_ip = Ipv4(options.bind);
  const uint32_t peer_ip = options.listen ? 0 : Ipv4(options.connect);
  // An address that reads as 0 is refused here; passed on to Open as the peer, it would mean
  // listening. The connect address is not looked at when listening.
  if (bind_ip == 0 || (!options.listen && peer_ip == 0) ||
      (!options.keys_hex.empty() && !ParsePeerKeys(options.keys_hex, keys))) {
    r.exit_code = 2;
    r.failure = "options";
  }
  if (r.exit_code == 0) {
    platform::SetEnvironmentValue("ORVEX_P2P_BIND", options.bind.c_str(), true);
    platform::SetEnvironmentValue("ORVEX_NET_LOOPBACK_ONLY", "1", false);
    platform::SetEnvironmentValue("ORVEX_UPNP", "off", false);
    // Taken before start-up so that the difference at the end covers this run alone.
    const int64_t balance_before = PeerAllocationBalance();
    HvolStartupParams sp{PeerAllocate, PeerFree, -1, 0, 0};
    if (hvolStartup(&sp) != 0) {
      r.exit_code = 1;
      r.failure = "library start-up";
    } else {
      HvolContext* context = hvolGetDefaultContext();
      HvolNetParams np{PeerConnection::EventCallback, 3, -1};
      {
        // This scope ends before hvolCleanup, so the event queue is removed while the library is
        // still up.
        PeerConnection connection(context);
        if (hvolNetModuleStartup(context, &np) != 0) {
          r.exit_code = 1;
          r.failure = "net start-up";
        } else {
          hvolNetSetKeys(context, keys, keys + 8);
          if (!connection.Open(peer_ip)) {
            r.exit_code = 1;
            r.failure = "open";
          } else if (!connection.WaitConnected(options.connect_limit_ms)) {
            r.exit_code = 2;
            r.failure = "no connection";
          } else {
            r.run = RunPeerWorld(script, setup, options.side, connection);
            if (!r.run.opened) {
              r.exit_code = 1;
              r.failure = "battle not opened";
            }
          }
          // Reached on every path once the net module has started, failed opens and timeouts
          // included. Only handles that were really obtained are closed.
          connection.CloseAndDrain(options.close_limit_ms);
          hvolNetModuleCleanup(context);
        }
      }
      hvolCleanup();
    }
    r.allocation_balance = PeerAllocationBalance() - balance_before;
  }
  // Over the lines both peers give alike (not the directions).
  const std::string trace = r.run.SharedTraceText();
  // The hash and the JSON line are made for failed runs too; their battle fields then hold
  // whatever the run result has, its defaults if no world was played.
  uint8_t sha[platform::crypto::kSha256Size] = {};
  platform::crypto::Sha256(trace.data(), trace.size(), sha);
  r.trace_sha256 = Hex(sha, sizeof(sha));
  char line[640];
  std::snprintf(line, sizeof(line),
                "{\"side\":\"%s\",\"end_step\":%d,\"reason\":%d,\"winner\":[%d,%d],\"end_state\":%d,"
                "\"checksum\":\"0x%08x\",\"digest\":\"0x%016" PRIx64
                "\",\"out_of_step_turn\":%d,\"trace_sha256\":\"%s\",\"alloc_balance\":%lld,\"failure\":\"%s\"}",
                side_name, r.run.end_step, r.run.end_reason, r.run.winner[0], r.run.winner[1], r.run.end_state,
                r.run.last_checksum, r.run.last_digest, r.run.out_of_step_turn, r.trace_sha256.c_str(),
                static_cast<long long>(r.allocation_balance), JsonEscape(r.failure).c_str());
  r.json = line;
  return r;
}

}  // namespace battle::headless
