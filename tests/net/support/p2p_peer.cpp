// p2p_peer: a host process holding one library instance (the default
// context), for exchanges between two processes on loopback.
//
//   p2p_peer --bind A --listen --options 3 --keys HEX48 --messages 2000 --seed 1 --peer-seed 2
//   p2p_peer --bind B --connect A --options 3 --keys HEX48 --messages 2000 --seed 2 --peer-seed 1 --close-first
//
// A and B are loopback addresses (127.x.y.z) of the caller's choosing.
//
// Without --messages it runs in line mode: lines typed on stdin travel as
// messages and the peer's lines are printed. It pumps hvolUpdate in a loop
// (or at --hz), allocates through a counting host allocator, and ends with
// one JSON line: events in order, counts, drops by reason, SHA-256 of what it
// sent and received, and allocations minus frees.
//
// Streams (types 17, 18): messages 0..N-1 of 1..max bytes made from the
// sender's seed, then "DONE" with the count. A side closes its connection
// once it has read everything and the peer's DONE (--close-first), or when
// the peer has closed. Datagrams (types 1, 2): every message carries its
// index, kind and seed so corruption and duplicates show; DONE is repeated
// until the peer's DONE has arrived; before the first message a greeting
// waits until the peer is there.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/context.h"
#include "net/hvol.h"
#include "net/p2p.h"
#include "net/wire.h"
#include "tests/net/support/host_alloc.h"
#include "tests/support/sha256.h"

namespace {

using orvex::test::HostAlloc;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string bind;
  bool listen = false;
  std::string connect;
  uint32_t type = 0x92;
  uint32_t options = 3;
  std::string keys;
  int64_t messages = -1;  // -1: line mode
  uint32_t seed = 1;
  uint32_t peer_seed = 1;
  uint32_t max_size = 1024;
  uint32_t min_size = 1;
  double deadline = 60;
  int hz = 0;
  bool close_first = false;
  uint32_t interval_ms = 0;
  uint16_t port = 3594;       // local port (host order)
  uint16_t peer_port = 3594;  // destination port of datagrams (host order)
  uint32_t batch = 1;         // datagram messages put before a flush
  bool raw = false;           // a raw tail on every datagram batch
  bool hold = false;          // after the exchange, wait for SIGUSR1 (or the peer's close)
  uint32_t say_received = 0;  // "received N" once N stream messages are in (0: never)
  bool say_full = false;      // "send buffer full" at the first send the full buffer refuses
};

std::atomic<bool> g_close_now{false};
void OnUsr1(int) { g_close_now.store(true); }

uint32_t Ipv4(const std::string& text) {
  unsigned a, b, c, d;
  char tail;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
      d > 255)
    return 0;
  uint8_t bytes[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                      static_cast<uint8_t>(d)};
  uint32_t ip;
  std::memcpy(&ip, bytes, 4);
  return ip;
}

bool Unhex(const std::string& hex, uint8_t* out, size_t n) {
  if (hex.size() != n * 2) return false;
  for (size_t i = 0; i < n; ++i) {
    char* end = nullptr;
    std::string byte = hex.substr(i * 2, 2);
    long v = std::strtol(byte.c_str(), &end, 16);
    if (*end != '\0') return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// Stream message i of a seed: 1..max bytes.
std::string StreamMessage(const Options& o, uint32_t seed, uint32_t index) {
  uint32_t size = o.min_size + Mix(seed * 0x9E3779B9u + index) % (o.max_size - o.min_size + 1);
  std::string m(size, '\0');
  for (uint32_t k = 0; k < size; ++k) m[k] = static_cast<char>(Mix(seed ^ (index * 131u) ^ (k * 2654435761u)));
  return m;
}

// Datagram message: index, kind letter and seed ahead of the payload, so a
// receiver can check any message on its own.
constexpr size_t kDatagramHead = 9;
std::string DatagramMessage(const Options& o, uint32_t seed, uint32_t index, char kind) {
  uint32_t size = std::max<uint32_t>(kDatagramHead, o.min_size) +
                  Mix(seed * 0x85EBCA6Bu + index) % (std::max<uint32_t>(o.max_size, 16) - kDatagramHead + 1);
  std::string m(size, '\0');
  std::memcpy(m.data(), &index, 4);
  m[4] = kind;
  std::memcpy(m.data() + 5, &seed, 4);
  for (uint32_t k = kDatagramHead; k < size; ++k)
    m[k] = static_cast<char>(Mix(seed ^ (index * 31u) ^ (k * 40503u) ^ static_cast<uint32_t>(kind)));
  return m;
}

bool IsDone(const std::string& m) { return m.size() == 8 && m.compare(0, 4, "DONE") == 0; }
std::string Done(uint32_t count) {
  std::string m = "DONE";
  m.append(reinterpret_cast<const char*>(&count), 4);
  return m;
}

struct EventRecord {
  int32_t event;
  uint32_t error;
  int count;
};

std::mutex g_event_mutex;
std::vector<EventRecord> g_events;
std::vector<std::pair<int32_t, HvolNetHandle>> g_pending;  // events the main loop has not looked at yet

int32_t OnEvent(int32_t event, HvolResult error, const HvolNetEventInfo* info) {
  std::lock_guard<std::mutex> lock(g_event_mutex);
  if (event == kHvolEventSending) return 0;  // one per send step: not worth listing
  if (!g_events.empty() && g_events.back().event == event && g_events.back().error == error) {
    ++g_events.back().count;
  } else {
    g_events.push_back(EventRecord{event, error, 1});
  }
  g_pending.emplace_back(event, event == kHvolEventAccepted ? info->accepted : info->handle);
  return 0;
}

std::vector<std::pair<int32_t, HvolNetHandle>> TakePending() {
  std::lock_guard<std::mutex> lock(g_event_mutex);
  std::vector<std::pair<int32_t, HvolNetHandle>> out;
  out.swap(g_pending);
  return out;
}

std::string Hex32(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof(b), "0x%08X", v);
  return b;
}

// A library result by name and number, with the last error's detail word.
std::string ResultText(HvolResult r, int32_t detail = 0) {
  char b[160];
  HvolResultText(r, detail, b, sizeof(b));
  return b;
}

// A progress line for whoever drives this process.
void Announce(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

// The error of the last event 9, as text.
std::string LostError() {
  std::lock_guard<std::mutex> lock(g_event_mutex);
  for (auto it = g_events.rbegin(); it != g_events.rend(); ++it) {
    if (it->event == kHvolEventLost) return Hex32(it->error);
  }
  return "no event 9";
}

// True while a stream connection on the shared port holds unacknowledged
// data: sends refused then wait for room, not for a message that never fits.
bool TransportBusy() {
  HvolContext* context = hvolGetDefaultContext();
  SocketP2PState* p2p = context ? hvol::P2P(context) : nullptr;
  if (!p2p) return false;
  std::lock_guard<platform::RecursiveLock> hold(p2p->lock);
  for (const SocketP2PConnection* c = p2p->connections; c; c = c->next) {
    if (c->pending > 0) return true;
  }
  return false;
}

bool SameHandle(HvolNetHandle a, HvolNetHandle b) { return a.serial == b.serial && a.slot == b.slot; }

constexpr char kUsage[] =
    "usage: p2p_peer --bind ADDR (--listen | --connect ADDR) [options]\n"
    "       p2p_peer --help\n"
    "\n"
    "  --bind ADDR        the loopback address (127.x.y.z) this instance binds\n"
    "  --listen           wait for a connection (streams)\n"
    "  --connect ADDR     connect to (streams) or send to (datagrams) the peer at ADDR\n"
    "  --type T           the open type as the library numbers it (0x92); streams 17 and 18 and\n"
    "                     datagrams 1 and 2, as the header of p2p_peer.cpp says\n"
    "  --options N        security options 0..3 (3)\n"
    "  --keys HEX48       8 MAC key bytes then 16 session key bytes, as 48 hex digits\n"
    "  --messages N       send N numbered messages, then DONE; without it, lines typed on stdin travel\n"
    "                     and the peer's lines are printed (line mode)\n"
    "  --seed S, --peer-seed S  make this side's messages from S and check the peer's against its S\n"
    "  --min-size B, --max-size B  message sizes (1..1024)\n"
    "  --deadline SEC     give up after SEC seconds (60); a numbered exchange ends by itself only\n"
    "                     when one side passes --close-first\n"
    "  --close-first      close once everything is read and the peer's DONE has come\n"
    "  --hz N             pump the library N times a second instead of as fast as possible\n"
    "  --interval MS      wait MS between datagram sends\n"
    "  --port P, --peer-port P  local and destination ports of datagrams (3594)\n"
    "  --batch K          put K datagram messages before each flush (1)\n"
    "  --raw              add a raw tail to every datagram batch\n"
    "  --hold             after the exchange, wait for SIGUSR1 (or the peer's close)\n"
    "  --say-received N   print \"received N\" once N stream messages have arrived\n"
    "  --say-full         print \"send buffer full\" when a stream send is first refused while the\n"
    "                     connection holds unacknowledged data\n"
    "\n"
    "Prints \"listening\" when a listener is up, and one JSON line at the end (events, counts, drops,\n"
    "SHA-256 each way, allocations minus frees, failure by result name). Exit status: 0 a clean\n"
    "exchange, 1 a failure, 2 wrong arguments.\n";

void Usage(FILE* to) { std::fputs(kUsage, to); }

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--listen") {
      o->listen = true;
    } else if (a == "--close-first") {
      o->close_first = true;
    } else if (a == "--raw") {
      o->raw = true;
    } else if (a == "--hold") {
      o->hold = true;
    } else if (a == "--say-full") {
      o->say_full = true;
    } else if (!next(&v)) {
      return false;
    } else if (a == "--bind") {
      o->bind = v;
    } else if (a == "--connect") {
      o->connect = v;
    } else if (a == "--type") {
      o->type = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
    } else if (a == "--options") {
      o->options = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
    } else if (a == "--keys") {
      o->keys = v;
    } else if (a == "--messages") {
      o->messages = std::strtol(v.c_str(), nullptr, 10);
    } else if (a == "--seed") {
      o->seed = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--peer-seed") {
      o->peer_seed = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--max-size") {
      o->max_size = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--min-size") {
      o->min_size = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--deadline") {
      o->deadline = std::strtod(v.c_str(), nullptr);
    } else if (a == "--hz") {
      o->hz = std::atoi(v.c_str());
    } else if (a == "--interval") {
      o->interval_ms = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--port") {
      o->port = static_cast<uint16_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--peer-port") {
      o->peer_port = static_cast<uint16_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--say-received") {
      o->say_received = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--batch") {
      o->batch = std::max<uint32_t>(1, static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10)));
    } else {
      return false;
    }
  }
  if (o->bind.empty() || Ipv4(o->bind) == 0 || (o->listen == !o->connect.empty())) return false;
  if (!o->connect.empty() && Ipv4(o->connect) == 0) return false;
  if (o->max_size < o->min_size || o->min_size == 0) return false;
  return true;
}

class Peer {
 public:
  explicit Peer(const Options& o) : o_(o), start_(Clock::now()) {}

  int Run();

 private:
  uint32_t Type() const { return o_.type & 0x1F; }
  bool IsStream() const { return Type() == kHvolTypeTcp || Type() == kHvolTypeP2PStream; }
  bool LineMode() const { return o_.messages < 0; }
  double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  void Pump();
  HvolNetOpenParams Params(bool listener) const;
  HvolNetAddress PeerAddress() const;
  bool Open();
  void StreamStep();
  void DatagramStep();
  void LineStep();
  void Received(const std::string& m, uint32_t kind);
  void Close(HvolNetHandle h);
  std::string CaptureDrops() const;
  bool ExchangeComplete() const;

  Options o_;
  Clock::time_point start_;
  HvolNetHandle listener_{};
  HvolNetHandle conn_{};
  bool have_listener_ = false;
  bool have_conn_ = false;
  bool conn_closed_ = false;  // our close was asked
  bool listener_closed_ = false;
  double linger_start_ = -1;    // when the exchange ended and lingering began
  bool conn_finished_ = false;  // event 2 (or a failed open) ended it
  bool listener_finished_ = false;
  bool peer_lost_ = false;  // event 9 on the connection
  bool open_failed_ = false;
  uint32_t next_send_ = 0;
  bool done_sent_ = false;
  bool peer_done_ = false;
  bool peer_heard_ = false;  // datagrams: the peer has answered
  uint32_t peer_count_ = 0;
  uint32_t received_ = 0;
  uint32_t corrupt_ = 0;
  uint32_t duplicates_ = 0;
  uint32_t kind_mismatch_ = 0;
  uint32_t raw_received_ = 0;
  bool exchanged_printed_ = false;
  std::set<uint32_t> seen_;
  std::string sent_bytes_;
  std::string received_bytes_;
  Clock::time_point last_send_time_{};
  Clock::time_point last_done_time_{};
  int dones_since_peer_done_ = 0;  // DONE datagrams sent after the peer's DONE arrived
  Clock::time_point peer_done_time_{};
  Clock::time_point last_receive_time_{};
  double max_stall_ms_ = 0;
  std::string line_buffer_;
  bool stdin_closed_ = false;
  double refused_since_ = -1;  // when sends began to be refused
  bool full_said_ = false;
  std::string failure_;  // what ended the exchange early
};

HvolNetAddress Peer::PeerAddress() const {
  HvolNetAddress a{};
  a.public_ip = Ipv4(o_.connect.empty() ? "0.0.0.0" : o_.connect);
  if (Type() == kHvolTypeP2PStream || Type() == kHvolTypeP2PDatagram) a.public_port = hvol::HostToNet16(kHvolP2PPort);
  return a;
}

HvolNetOpenParams Peer::Params(bool listener) const {
  HvolNetOpenParams p{};
  if (!listener && IsStream()) p.peer = PeerAddress();
  p.port = hvol::HostToNet16(IsStream() && !o_.listen ? o_.peer_port : o_.port);
  p.type = o_.type;
  p.send_size = 1024;
  p.receive_size = 2048;
  p.work_buffer_size = 0x6000;
  p.options = o_.options;
  return p;
}

void Peer::Pump() {
  hvolUpdate();
  for (const auto& [event, handle] : TakePending()) {
    const bool is_conn = have_conn_ && SameHandle(handle, conn_);
    const bool is_listener = have_listener_ && SameHandle(handle, listener_);
    if (event == kHvolEventAccepted && !have_conn_) {
      conn_ = handle;
      have_conn_ = true;
      Announce("connected");
    } else if (event == kHvolEventOpen && is_conn) {
      bool failed = false;
      {
        std::lock_guard<std::mutex> lock(g_event_mutex);
        for (auto it = g_events.rbegin(); it != g_events.rend(); ++it) {
          if (it->event == kHvolEventOpen) {
            failed = it->error != 0;
            break;
          }
        }
      }
      if (failed) {
        open_failed_ = true;
        conn_finished_ = true;
      } else {
        Announce("connected");
      }
    } else if (event == kHvolEventOpen && is_listener) {
      Announce("listening");
    } else if (event == kHvolEventLost && is_conn) {
      peer_lost_ = true;
    } else if (event == kHvolEventClosed && is_conn) {
      conn_finished_ = true;
    } else if (event == kHvolEventClosed && is_listener) {
      listener_finished_ = true;
    } else if (event == kHvolEventAccepted && have_conn_) {
      // A second connection: this peer talks to one at a time.
      hvolNetClose(handle);
    }
  }
}

bool Peer::Open() {
  if (IsStream() && o_.listen) {
    HvolNetOpenParams p = Params(true);
    if (hvolNetOpen(&p, &listener_) != 0) return false;
    have_listener_ = true;
    return true;
  }
  HvolNetOpenParams p = Params(false);
  if (hvolNetOpen(&p, &conn_) != 0) return false;
  have_conn_ = true;
  return true;
}

void Peer::Received(const std::string& m, uint32_t kind) {
  const auto now = Clock::now();
  if (received_ + raw_received_ > 0)
    max_stall_ms_ =
        std::max(max_stall_ms_, std::chrono::duration<double, std::milli>(now - last_receive_time_).count());
  last_receive_time_ = now;
  if (LineMode()) {
    std::printf("> %s\n", m.c_str());
    std::fflush(stdout);
    ++received_;
    received_bytes_ += m;
    return;
  }
  if (IsStream()) {
    if (peer_done_) {
      ++corrupt_;  // nothing follows DONE
      return;
    }
    if (IsDone(m)) {
      std::memcpy(&peer_count_, m.data() + 4, 4);
      peer_done_ = true;
      peer_done_time_ = now;
      if (peer_count_ != received_) ++corrupt_;
      return;
    }
    if (m != StreamMessage(o_, o_.peer_seed, received_)) ++corrupt_;
    ++received_;
    received_bytes_ += m;
    if (o_.say_received != 0 && received_ == o_.say_received) {
      Announce(("received " + std::to_string(received_)).c_str());
    }
    return;
  }
  peer_heard_ = true;
  if (m == "HELO") return;
  if (IsDone(m)) {
    if (!peer_done_) {
      std::memcpy(&peer_count_, m.data() + 4, 4);
      peer_done_ = true;
      peer_done_time_ = now;
    }
    return;
  }
  if (m.size() < kDatagramHead) {
    ++corrupt_;
    return;
  }
  uint32_t index, seed;
  std::memcpy(&index, m.data(), 4);
  std::memcpy(&seed, m.data() + 5, 4);
  const char letter = m[4];
  if ((letter != 'M' && letter != 'R') || seed != o_.peer_seed || m != DatagramMessage(o_, seed, index, letter)) {
    ++corrupt_;
    return;
  }
  if ((letter == 'R') != (kind == kHvolKindRaw)) ++kind_mismatch_;
  if (!seen_.insert(index * 2 + (letter == 'R')).second) {
    ++duplicates_;
    return;
  }
  if (letter == 'R') {
    ++raw_received_;
  } else {
    ++received_;
    received_bytes_ += m;
  }
}

void Peer::Close(HvolNetHandle h) {
  if (hvolNetClose(h) != 0) std::fprintf(stderr, "close failed: %08x\n", hvolTakeLastError());
}

void Peer::StreamStep() {
  if (!have_conn_ || !hvolNetIsConnected(conn_)) return;
  const auto now = Clock::now();
  // Send what is due.
  while (next_send_ < static_cast<uint32_t>(o_.messages)) {
    if (o_.interval_ms && now - last_send_time_ < std::chrono::milliseconds(o_.interval_ms)) break;
    std::string m = StreamMessage(o_, o_.seed, next_send_);
    if (hvolNetSend(conn_, m.data(), static_cast<uint32_t>(m.size()), kHvolKindMessage) < 0) {
      const HvolResult error = hvolTakeLastError();
      // Refused while the transport holds nothing of ours: the message can
      // never fit this connection's buffers. Give up and say so (the close
      // tells the peer) instead of waiting for the deadline.
      const bool busy = TransportBusy();
      if (busy && o_.say_full && !full_said_) {
        full_said_ = true;
        Announce("send buffer full");
      }
      if (refused_since_ < 0 || busy) refused_since_ = Elapsed();
      if (Elapsed() - refused_since_ > 2.0 && failure_.empty()) {
        failure_ = "send of message " + std::to_string(next_send_) + " (" + std::to_string(m.size()) +
                   " bytes) refused with " + Hex32(error);
      }
      break;
    }
    refused_since_ = -1;
    sent_bytes_ += m;
    ++next_send_;
    last_send_time_ = now;
  }
  char buffer[4096];
  long n;
  while ((n = hvolNetRecv(conn_, buffer, sizeof(buffer), kHvolKindMessage)) > 0)
    Received(std::string(buffer, static_cast<size_t>(n)), kHvolKindMessage);
  if (!done_sent_ && next_send_ == static_cast<uint32_t>(o_.messages) &&
      received_ == static_cast<uint32_t>(o_.messages)) {
    std::string d = Done(next_send_);
    if (hvolNetSend(conn_, d.data(), static_cast<uint32_t>(d.size()), kHvolKindMessage) >= 0) done_sent_ = true;
  }
}

void Peer::DatagramStep() {
  if (!have_conn_ || !hvolNetIsConnected(conn_)) return;
  const auto now = Clock::now();
  HvolNetAddress to{};
  to.public_ip = Ipv4(o_.connect);
  uint16_t port = hvol::HostToNet16(o_.peer_port);
  if (Type() == kHvolTypeP2PDatagram) to.public_port = hvol::HostToNet16(kHvolP2PPort);
  // Until the peer is heard from, only a greeting goes out (every 100 ms),
  // so messages are not sent to a port nobody has opened yet.
  if (!peer_heard_ && now - last_done_time_ > std::chrono::milliseconds(100)) {
    if (hvolNetSendTo(conn_, "HELO", 4, kHvolKindMessage, &to, port) >= 0) last_done_time_ = now;
  }
  while (peer_heard_ && next_send_ < static_cast<uint32_t>(o_.messages)) {
    if (o_.interval_ms && now - last_send_time_ < std::chrono::milliseconds(o_.interval_ms)) break;
    uint32_t put = 0;
    for (; put < o_.batch && next_send_ + put < static_cast<uint32_t>(o_.messages); ++put) {
      std::string m = DatagramMessage(o_, o_.seed, next_send_ + put, 'M');
      if (hvolNetPutTo(conn_, m.data(), static_cast<uint32_t>(m.size()), kHvolKindMessage, &to, port) < 0) break;
      sent_bytes_ += m;
    }
    if (o_.raw && put > 0) {
      // Raw tails stay out of the hashes: they are read apart from the
      // messages, in another order.
      std::string r = DatagramMessage(o_, o_.seed, next_send_ + put - 1, 'R');
      hvolNetPutTo(conn_, r.data(), static_cast<uint32_t>(r.size()), kHvolKindRaw, &to, port);
    }
    next_send_ += put;
    hvolNetFlush(conn_);
    last_send_time_ = now;
    if (put < o_.batch) break;  // the send list is full for now
  }
  char buffer[4096];
  long n;
  HvolNetAddress from{};
  uint16_t from_port = 0;
  // Messages first: the mask of kind 1 must never hand out a raw tail.
  while ((n = hvolNetRecvFrom(conn_, buffer, sizeof(buffer), kHvolKindMessage, &from, &from_port)) > 0)
    Received(std::string(buffer, static_cast<size_t>(n)), kHvolKindMessage);
  while ((n = hvolNetRecvFrom(conn_, buffer, sizeof(buffer), kHvolKindRaw, &from, &from_port)) > 0)
    Received(std::string(buffer, static_cast<size_t>(n)), kHvolKindRaw);
  if (peer_heard_ && next_send_ == static_cast<uint32_t>(o_.messages) &&
      now - last_done_time_ > std::chrono::milliseconds(100)) {
    std::string d = Done(next_send_);
    if (hvolNetSendTo(conn_, d.data(), static_cast<uint32_t>(d.size()), kHvolKindMessage, &to, port) >= 0) {
      done_sent_ = true;
      last_done_time_ = now;
      if (peer_done_) ++dones_since_peer_done_;
    }
  }
}

void Peer::LineStep() {
  if (!have_conn_ || !hvolNetIsConnected(conn_)) return;
  char buffer[4096];
  long n;
  while ((n = hvolNetRecv(conn_, buffer, sizeof(buffer), kHvolKindMessage)) > 0)
    Received(std::string(buffer, static_cast<size_t>(n)), kHvolKindMessage);
  pollfd p{STDIN_FILENO, POLLIN, 0};
  while (!stdin_closed_ && poll(&p, 1, 0) > 0) {
    char in[1024];
    ssize_t r = read(STDIN_FILENO, in, sizeof(in));
    if (r <= 0) {
      stdin_closed_ = true;
      break;
    }
    line_buffer_.append(in, static_cast<size_t>(r));
  }
  size_t nl;
  while ((nl = line_buffer_.find('\n')) != std::string::npos) {
    std::string line = line_buffer_.substr(0, nl);
    line_buffer_.erase(0, nl + 1);
    if (line.empty()) continue;
    if (hvolNetSend(conn_, line.data(), static_cast<uint32_t>(line.size()), kHvolKindMessage) >= 0) {
      sent_bytes_ += line;
      ++next_send_;
    }
  }
}

// True while the FIN of a close we began is still unacknowledged on the
// shared-port transport. Leaving then would take the FIN's resends with us:
// a lost FIN would leave the peer established until its own deadline. The
// FIN that answers the peer's (last-ack) is not waited for: by then the
// peer has all it needs, and its own side may already be gone.
bool FinUnacknowledged() {
  HvolContext* context = hvolGetDefaultContext();
  SocketP2PState* p2p = context ? hvol::P2P(context) : nullptr;
  if (!p2p) return false;
  std::lock_guard<platform::RecursiveLock> hold(p2p->lock);
  for (const SocketP2PConnection* c = p2p->connections; c; c = c->next) {
    if (c->state == kP2PFinWait1 || c->state == kP2PClosing) return true;
  }
  return false;
}

std::string Peer::CaptureDrops() const {
  HvolContext* context = hvolGetDefaultContext();
  SocketP2PState* p2p = context ? hvol::P2P(context) : nullptr;
  if (!p2p) return "{}";
  const SocketP2PStats& s = p2p->stats;
  char b[512];
  std::snprintf(b, sizeof(b),
                "{\"header\":%u,\"flags\":%u,\"tag\":%u,\"unbound\":%u,\"window\":%u,\"unread_cap\":%u,"
                "\"overflow\":%u,\"half_open\":%u,\"resent\":%u,\"send_dropped\":%u}",
                s.drop_header.load(), s.drop_flags.load(), s.drop_tag.load(), s.drop_unbound.load(),
                s.drop_window.load(), s.drop_unread_cap.load(), s.drop_overflow.load(), s.drop_half_open.load(),
                s.resent_segments.load(), s.send_dropped.load());
  return b;
}

bool Peer::ExchangeComplete() const {
  if (LineMode()) return false;
  if (IsStream()) return done_sent_ && peer_done_ && received_ == static_cast<uint32_t>(o_.messages);
  // A DONE may be lost like any datagram, and a process starved of CPU may
  // reach the 300 ms having sent just one: the peer waits for it, so three
  // go out after the peer's own before this side leaves.
  return done_sent_ && peer_done_ && dones_since_peer_done_ >= 3 &&
         Clock::now() - peer_done_time_ > std::chrono::milliseconds(300);
}

int Peer::Run() {
  setenv("ORVEX_P2P_BIND", o_.bind.c_str(), 1);
  setenv("ORVEX_NET_LOOPBACK_ONLY", "1", 0);
  if (!std::getenv("ORVEX_UPNP_IGD_URL")) setenv("ORVEX_UPNP", "off", 0);
  HostAlloc::Reset();
  HvolStartupParams sp{HostAlloc::Allocate, HostAlloc::Free, -1, 0, 0};
  if (HvolResult r = hvolStartup(&sp); r != 0) {
    std::printf("{\"failure\":\"start-up %s\"}\n", ResultText(r).c_str());
    return 1;
  }
  HvolNetParams np{OnEvent, 3, -1};
  std::string failure;
  if (HvolResult r = hvolNetModuleStartup(&np); r != 0) {
    std::printf("{\"failure\":\"net start-up %s\"}\n",
                ResultText(r, hvolGetLastErrorDetail(hvolGetDefaultContext())).c_str());
    hvolCleanup();
    return 1;
  }
  if (!o_.keys.empty()) {
    uint8_t keys[24];
    if (!Unhex(o_.keys, keys, sizeof(keys))) {
      std::fprintf(stderr, "--keys takes 48 hex digits (8 MAC key bytes, then 16 session key bytes)\n");
      hvolNetModuleCleanup();
      hvolCleanup();
      return 2;
    }
    hvolNetSetKeys(hvolGetDefaultContext(), keys, keys + 8);
  }
  bool timed_out = false;
  if (!Open()) {
    const int32_t detail = hvolGetLastErrorDetail(hvolGetDefaultContext());
    failure = "open " + ResultText(hvolTakeLastError(), detail);
  } else {
    for (;;) {
      if (linger_start_ < 0 && Elapsed() > o_.deadline) {
        timed_out = true;
        break;
      }
      Pump();
      if (open_failed_) break;
      if (LineMode()) {
        LineStep();
      } else if (IsStream()) {
        StreamStep();
      } else {
        DatagramStep();
      }
      const bool complete = ExchangeComplete();
      if (complete && !exchanged_printed_) {
        exchanged_printed_ = true;
        Announce("exchanged");
      }
      if (IsStream() && !LineMode() && peer_lost_ && failure.empty() && failure_.empty() &&
          received_ < static_cast<uint32_t>(o_.messages)) {
        // The connection ended before the peer's messages were all here.
        failure_ = "connection ended after " + std::to_string(received_) + " of " + std::to_string(o_.messages) +
                   " messages (" + LostError() + ")";
      }
      if (have_conn_ && !conn_closed_) {
        bool close = peer_lost_ || g_close_now.load() || !failure_.empty();
        if (LineMode()) close = close || stdin_closed_;
        if (!IsStream() && complete && !o_.hold) close = true;
        if (IsStream() && complete && o_.close_first && !o_.hold) close = true;
        if (close) {
          Close(conn_);
          conn_closed_ = true;
        }
      }
      if (have_listener_ && !listener_closed_ && (conn_closed_ || g_close_now.load())) {
        Close(listener_);
        listener_closed_ = true;
      }
      if ((conn_finished_ || (!have_conn_ && listener_closed_)) && (!have_listener_ || listener_finished_)) {
        // Linger (at most four resend periods) until the peer has our FIN,
        // unless the host told us to leave (SIGUSR1).
        if (g_close_now.load()) break;
        if (linger_start_ < 0) linger_start_ = Elapsed();
        if (!FinUnacknowledged() || Elapsed() - linger_start_ > 12.0) break;
      }
      if (o_.hz > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(1000000 / o_.hz));
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }
  if (failure.empty()) failure = failure_;
  const std::string drops = CaptureDrops();
  const double duration_ms = Elapsed() * 1000;
  hvolNetModuleCleanup();
  hvolCleanup();
  std::string events = "[";
  {
    std::lock_guard<std::mutex> lock(g_event_mutex);
    for (size_t i = 0; i < g_events.size(); ++i) {
      if (i) events += ",";
      events += "[" + std::to_string(g_events[i].event) + ",\"" + Hex32(g_events[i].error) + "\"," +
                std::to_string(g_events[i].count) + "]";
    }
  }
  events += "]";
  std::printf(
      "{\"role\":\"%s\",\"type\":%u,\"options\":%u,\"events\":%s,\"sent\":%u,\"received\":%u,\"raw_received\":%u,"
      "\"corrupt\":%u,\"duplicates\":%u,\"kind_mismatch\":%u,\"peer_done\":%s,\"peer_count\":%u,"
      "\"sent_sha\":\"%s\",\"recv_sha\":\"%s\",\"drops\":%s,\"max_stall_ms\":%.0f,\"duration_ms\":%.0f,"
      "\"alloc_balance\":%lld,\"timed_out\":%s,\"failure\":\"%s\"}\n",
      o_.listen ? "listen" : "connect", o_.type, o_.options, events.c_str(), next_send_, received_, raw_received_,
      corrupt_, duplicates_, kind_mismatch_, peer_done_ ? "true" : "false", peer_count_,
      orvex::test::Sha256Hex(sent_bytes_).c_str(), orvex::test::Sha256Hex(received_bytes_).c_str(), drops.c_str(),
      max_stall_ms_, duration_ms, static_cast<long long>(HostAlloc::Outstanding()), timed_out ? "true" : "false",
      failure.c_str());
  std::fflush(stdout);
  const bool ok = !timed_out && failure.empty() && !open_failed_ && corrupt_ == 0 && duplicates_ == 0 &&
                  kind_mismatch_ == 0 && HostAlloc::Outstanding() == 0;
  return ok ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      Usage(stdout);
      return 0;
    }
  }
  if (!Parse(argc, argv, &o)) {
    Usage(stderr);
    return 2;
  }
  signal(SIGUSR1, OnUsr1);
  signal(SIGPIPE, SIG_IGN);
  Peer peer(o);
  return peer.Run();
}
