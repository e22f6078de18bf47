// Two processes on loopback exchanging 800-byte messages: round trip
// (p50/p99), ping-pong messages per second and one-way bulk, for the
// shared-port stream through the socket layer (options 0 and 3), the net
// API driven in a loop and at 60 Hz, beside a plain UDP echo and TCP with
// TCP_NODELAY. The round trip also has the same UDP echo built the way the
// socket layer is (udp_handoff): a receive thread waits in poll and hands
// each packet through a locked queue to a caller that polls it, which is
// what that structure costs with no protocol at all. The benchmark process
// is the client; each run forks an echo server. Both bind loopback addresses
// of their own (drawn per process), so two runs on one machine never meet.
//
// Frames are 800 bytes whose first byte says what the server does: 'E'
// echo it, 'B' keep it (bulk), 'F' answer it (the end of a bulk run).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/hvol.h"
#include "net/p2p.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "tests/support/loopback_hosts.h"

namespace {

// This process's own loopback addresses, drawn before any server is forked
// (the child inherits them): the client binds the first, the server the second.
const std::string kClientHost = orvex::test::LoopbackHostText(0);
const std::string kServerHost = orvex::test::LoopbackHostText(1);

using Clock = std::chrono::steady_clock;

constexpr size_t kFrame = 800;
constexpr int kBulkFrames = 400;
constexpr uint16_t kUdpPort = 47101;
constexpr uint16_t kTcpPort = 47102;
constexpr uint16_t kHandoffPort = 47103;
const uint8_t kMac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSession[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                              0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

enum class Kind { kUdp, kTcp, kUdpHandoff, kP2P0, kP2P3, kHvolLoop, kHvol60 };

uint32_t Ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

sockaddr_in Address(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = Ip(ip);
  return a;
}

void* HostAllocate(uint32_t alignment, uint32_t size) {
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

std::atomic<bool> g_stop{false};

// One end of a connection that moves whole frames.
class Link {
 public:
  virtual ~Link() = default;
  // Plain UDP may lose a frame; everything else delivers or fails.
  virtual bool reliable() const { return true; }
  virtual bool Send(const uint8_t* frame) = 0;
  // One whole frame, or false when the wait ran out.
  virtual bool Recv(uint8_t* frame, int timeout_ms) = 0;
};

// ---- Plain sockets (the anchors) --------------------------------------------------------

class UdpLink : public Link {
 public:
  UdpLink(const char* self, uint16_t self_port, const char* peer, uint16_t peer_port)
      : peer_(Address(peer, peer_port)) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Address(self, self_port);
    int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  ~UdpLink() override { close(fd_); }
  bool reliable() const override { return false; }
  bool Send(const uint8_t* frame) override { return SendTo(frame, peer_); }
  bool Recv(uint8_t* frame, int timeout_ms) override {
    sockaddr_in from{};
    if (!RecvFrom(frame, timeout_ms, &from)) return false;
    peer_ = from;  // a server answers whoever asked
    return true;
  }
  bool SendTo(const uint8_t* frame, const sockaddr_in& to) {
    return sendto(fd_, frame, kFrame, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == kFrame;
  }
  bool RecvFrom(uint8_t* frame, int timeout_ms, sockaddr_in* from) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    socklen_t n = sizeof(*from);
    return recvfrom(fd_, frame, kFrame, 0, reinterpret_cast<sockaddr*>(from), &n) == kFrame;
  }
  const sockaddr_in& peer() const { return peer_; }

 private:
  int fd_ = -1;
  sockaddr_in peer_;
};

// The UDP echo with the socket layer's structure: a thread waits in poll
// (10 ms, as the receive thread does) and queues what arrives; the caller
// polls the queue and yields between looks, as the P2P link below does.
class HandoffUdpLink : public Link {
 public:
  HandoffUdpLink(const char* self, uint16_t self_port, const char* peer, uint16_t peer_port)
      : udp_(self, self_port, peer, peer_port), peer_(udp_.peer()), thread_([this] { Receive(); }) {}
  ~HandoffUdpLink() override {
    stop_.store(true);
    thread_.join();
  }
  bool reliable() const override { return false; }
  bool Send(const uint8_t* frame) override {
    sockaddr_in to;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      to = peer_;
    }
    return udp_.SendTo(frame, to);
  }
  bool Recv(uint8_t* frame, int timeout_ms) override {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!queue_.empty()) {
          std::memcpy(frame, queue_.front().data(), kFrame);
          queue_.pop_front();
          return true;
        }
      }
      if (Clock::now() > end || g_stop.load()) return false;
      std::this_thread::yield();
    }
  }

 private:
  void Receive() {
    std::vector<uint8_t> frame(kFrame);
    while (!stop_.load()) {
      sockaddr_in from{};
      if (!udp_.RecvFrom(frame.data(), 10, &from)) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(frame);
      peer_ = from;  // a server answers whoever asked
    }
  }
  UdpLink udp_;
  sockaddr_in peer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<std::vector<uint8_t>> queue_;
  std::thread thread_;
};

class TcpLink : public Link {
 public:
  explicit TcpLink(int fd) : fd_(fd) {
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  }
  ~TcpLink() override { close(fd_); }
  bool Send(const uint8_t* frame) override {
    size_t at = 0;
    while (at < kFrame) {
      ssize_t n = send(fd_, frame + at, kFrame - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  bool Recv(uint8_t* frame, int timeout_ms) override {
    size_t at = 0;
    while (at < kFrame) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) return false;
      ssize_t n = recv(fd_, frame + at, kFrame - at, 0);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

int TcpListener() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a = Address(kServerHost.c_str(), kTcpPort);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// ---- The shared-port stream through the socket layer ------------------------------------

class P2PLink : public Link {
 public:
  P2PLink(bool server, uint8_t security) {
    HvolStartupParams params{HostAllocate, std::free, 0, 0, 0};
    HvolContextSettings settings{};
    settings.bind_address = Ip(server ? kServerHost.c_str() : kClientHost.c_str());
    settings.loopback_only = true;
    settings.upnp_mode = kHvolUpnpOff;
    hvolContextStartup(&params, &settings, &ctx_);
    SocketStartup(ctx_);
    hvolNetSetKeys(ctx_, kMac, kSession);
    const uint16_t port = hvol::HostToNet16(kHvolP2PPort);
    if (server) {
      listener_ = SocketOpen(ctx_, kHvolTypeP2PStream);
      Secure(listener_, security);
      SocketBind(ctx_, listener_, nullptr, port, kHvolTypeP2PStream);
      SocketListen(ctx_, listener_, 5);
    } else {
      entry_ = SocketOpen(ctx_, kHvolTypeP2PStream);
      Secure(entry_, security);
      HvolNetAddress peer{Ip(kServerHost.c_str()), 0, port, 0};
      SocketConnect(ctx_, entry_, &peer, port);
    }
  }
  ~P2PLink() override {
    if (entry_ >= 0) SocketClose(ctx_, entry_);
    if (listener_ >= 0) SocketClose(ctx_, listener_);
    SocketCleanup(ctx_);
    hvolContextCleanup(ctx_);
  }
  // Server: waits for the connection; client: for the handshake.
  bool Ready(int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end && !g_stop.load()) {
      if (listener_ >= 0 && entry_ < 0) {
        HvolNetAddress peer{};
        uint16_t port = 0;
        entry_ = SocketAccept(ctx_, listener_, &peer, &port);
      }
      if (entry_ >= 0 && SocketSelect(ctx_, entry_) == 1) return true;
      std::this_thread::yield();
    }
    return false;
  }
  bool Send(const uint8_t* frame) override {
    size_t at = 0;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (at < kFrame) {
      long n = SocketSend(ctx_, entry_, frame + at, static_cast<uint32_t>(kFrame - at));
      if (n < 0 || Clock::now() > end || g_stop.load()) return false;
      at += static_cast<size_t>(n);
      if (n == 0) std::this_thread::yield();
    }
    return true;
  }
  bool Recv(uint8_t* frame, int timeout_ms) override {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (have_ < kFrame) {
      long n = SocketRecv(ctx_, entry_, frame + have_, static_cast<uint32_t>(kFrame - have_));
      if (n < 0 || Clock::now() > end || g_stop.load()) return false;
      have_ += static_cast<size_t>(n);
      if (n == 0) std::this_thread::yield();
    }
    have_ = 0;
    return true;
  }

 private:
  void Secure(int entry, uint8_t security) {
    if (security & 1) SocketEnableTag(ctx_, entry);
    if (security & 2) SocketEnableEncryption(ctx_, entry);
  }
  HvolContext* ctx_ = nullptr;
  int listener_ = -1;
  int entry_ = -1;
  size_t have_ = 0;
};

// ---- The net API (stream 0x92, options 3) -----------------------------------------------

struct HvolEvents {
  std::atomic<bool> listening{false}, open{false}, accepted{false};
  HvolNetHandle accepted_handle{};
};
HvolEvents g_events;

int32_t OnEvent(int32_t event, HvolResult error, const HvolNetEventInfo* info) {
  if (event == kHvolEventOpen && error == 0) {
    // The listener's open on the server, the connection's on the client.
    g_events.listening.store(true);
    g_events.open.store(true);
  }
  if (event == kHvolEventAccepted && !g_events.accepted.load()) {
    g_events.accepted_handle = info->accepted;
    g_events.accepted.store(true);
  }
  return 0;
}

class HvolLink : public Link {
 public:
  HvolLink(bool server, int hz) : hz_(hz), server_(server) {
    g_events.listening = g_events.open = g_events.accepted = false;
    HvolStartupParams params{HostAllocate, std::free, 0, 0, 0};
    HvolContextSettings settings{};
    settings.bind_address = Ip(server ? kServerHost.c_str() : kClientHost.c_str());
    settings.loopback_only = true;
    settings.upnp_mode = kHvolUpnpOff;
    hvolContextStartup(&params, &settings, &ctx_);
    HvolNetParams net{OnEvent, 3, -1};
    hvolNetModuleStartup(ctx_, &net);
    hvolNetSetKeys(ctx_, kMac, kSession);
    HvolNetOpenParams p{};
    if (!server) p.peer = HvolNetAddress{Ip(kServerHost.c_str()), 0, hvol::HostToNet16(kHvolP2PPort), 0};
    p.port = hvol::HostToNet16(kHvolP2PPort);
    p.type = kHvolTypeP2PStream | kHvolTypePrefixed;
    p.send_size = 1024;
    p.receive_size = 2048;
    p.work_buffer_size = 0x6000;
    p.options = 3;
    hvolNetOpen(ctx_, &p, server ? &listener_ : &conn_);
    next_frame_ = Clock::now();
  }
  ~HvolLink() override {
    hvolNetModuleCleanup(ctx_);
    hvolContextCleanup(ctx_);
  }
  // One host frame: the update, paced at the link's rate.
  void Frame() {
    if (hz_ > 0) {
      next_frame_ += std::chrono::microseconds(1000000 / hz_);
      std::this_thread::sleep_until(next_frame_);
    }
    hvolUpdate(ctx_);
  }
  bool Listening(int timeout_ms) {
    return Until([] { return g_events.listening.load(); }, timeout_ms);
  }
  bool Ready(int timeout_ms) {
    if (server_) {
      if (!Until([] { return g_events.accepted.load(); }, timeout_ms)) return false;
      conn_ = g_events.accepted_handle;
      return true;
    }
    return Until([] { return g_events.open.load(); }, timeout_ms);
  }
  bool Send(const uint8_t* frame) override {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (hvolNetSend(ctx_, conn_, frame, kFrame, kHvolKindMessage) < 0) {
      if (Clock::now() > end || g_stop.load()) return false;
      Frame();
    }
    return true;
  }
  bool Recv(uint8_t* frame, int timeout_ms) override {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      long n = hvolNetRecv(ctx_, conn_, frame, kFrame, kHvolKindMessage);
      if (n == static_cast<long>(kFrame)) return true;
      if (n < 0 || Clock::now() > end || g_stop.load()) return false;
      Frame();
    }
  }

 private:
  template <class Pred>
  bool Until(Pred done, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (Clock::now() > end || g_stop.load()) return false;
      Frame();
    }
    return true;
  }
  int hz_;
  bool server_;
  HvolContext* ctx_ = nullptr;
  HvolNetHandle listener_{}, conn_{};
  Clock::time_point next_frame_;
};

// ---- The server process -----------------------------------------------------------------

void OnTerm(int) { g_stop.store(true); }

void Serve(Link& link) {
  uint8_t frame[kFrame];
  const auto end = Clock::now() + std::chrono::seconds(120);
  while (!g_stop.load() && Clock::now() < end) {
    if (!link.Recv(frame, 100)) continue;
    if (frame[0] == 'E' || frame[0] == 'F') link.Send(frame);
  }
}

[[noreturn]] void ServerMain(Kind kind, int ready_fd) {
  signal(SIGTERM, OnTerm);
  const char ok = 1;
  switch (kind) {
    case Kind::kUdp: {
      UdpLink link(kServerHost.c_str(), kUdpPort, kClientHost.c_str(), 0);
      (void)!write(ready_fd, &ok, 1);
      Serve(link);
      break;
    }
    case Kind::kUdpHandoff: {
      HandoffUdpLink link(kServerHost.c_str(), kHandoffPort, kClientHost.c_str(), 0);
      (void)!write(ready_fd, &ok, 1);
      Serve(link);
      break;
    }
    case Kind::kTcp: {
      const int listener = TcpListener();
      if (listener < 0) break;
      (void)!write(ready_fd, &ok, 1);
      int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) {
        TcpLink link(fd);
        Serve(link);
      }
      close(listener);
      break;
    }
    case Kind::kP2P0:
    case Kind::kP2P3: {
      P2PLink link(true, kind == Kind::kP2P0 ? 0 : 3);
      (void)!write(ready_fd, &ok, 1);
      if (link.Ready(20000)) Serve(link);
      break;
    }
    case Kind::kHvolLoop:
    case Kind::kHvol60: {
      HvolLink link(true, kind == Kind::kHvol60 ? 60 : 0);
      if (link.Listening(10000)) (void)!write(ready_fd, &ok, 1);
      if (link.Ready(20000)) Serve(link);
      break;
    }
  }
  _exit(0);
}

// ---- The client side ----------------------------------------------------------------------

class Session {
 public:
  explicit Session(Kind kind) {
    int fds[2];
    if (pipe(fds) != 0) return;
    g_stop.store(false);
    server_ = fork();
    if (server_ == 0) {
      close(fds[0]);
      ServerMain(kind, fds[1]);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    const bool ready = poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1;
    close(fds[0]);
    if (!ready) return;
    switch (kind) {
      case Kind::kUdp:
        link_ = std::make_unique<UdpLink>(kClientHost.c_str(), 0, kServerHost.c_str(), kUdpPort);
        break;
      case Kind::kUdpHandoff:
        link_ = std::make_unique<HandoffUdpLink>(kClientHost.c_str(), 0, kServerHost.c_str(), kHandoffPort);
        break;
      case Kind::kTcp: {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Address(kServerHost.c_str(), kTcpPort);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
          close(fd);
          return;
        }
        link_ = std::make_unique<TcpLink>(fd);
        break;
      }
      case Kind::kP2P0:
      case Kind::kP2P3: {
        auto link = std::make_unique<P2PLink>(false, kind == Kind::kP2P0 ? 0 : 3);
        if (!link->Ready(20000)) return;
        link_ = std::move(link);
        break;
      }
      case Kind::kHvolLoop:
      case Kind::kHvol60: {
        auto link = std::make_unique<HvolLink>(false, kind == Kind::kHvol60 ? 60 : 0);
        if (!link->Ready(20000)) return;
        link_ = std::move(link);
        break;
      }
    }
  }
  ~Session() {
    link_.reset();
    if (server_ > 0) {
      kill(server_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 500 && waitpid(server_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      kill(server_, SIGKILL);
      waitpid(server_, &status, 0);
    }
  }
  Link* link() { return link_.get(); }

 private:
  pid_t server_ = -1;
  std::unique_ptr<Link> link_;
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// One timed exchange per iteration (manual time): `leading` frames marked
// 'B' one way, then one frame marked `last` that the other side answers. On
// a link that may lose packets a missing answer is asked for again after
// `retry_ms`; a reliable link waits up to `wait_ms`.
std::vector<double> MeasureExchanges(benchmark::State& state, Link* link, int leading, uint8_t last, int wait_ms,
                                     int retry_ms, const char* error) {
  std::vector<double> times;
  uint8_t frame[kFrame] = {};
  for (auto _ : state) {
    const auto start = Clock::now();
    bool ok = true;
    frame[0] = 'B';
    for (int i = 0; ok && i < leading; ++i) ok = link->Send(frame);
    frame[0] = last;
    ok = ok && link->Send(frame);
    if (link->reliable()) {
      ok = ok && link->Recv(frame, wait_ms);
    } else {
      while (ok && !link->Recv(frame, retry_ms)) ok = link->Send(frame);  // lost: ask again
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) {
      state.SkipWithError(error);
      break;
    }
    state.SetIterationTime(s);
    times.push_back(s);
  }
  return times;
}

// Round trip of one echoed frame.
std::vector<double> MeasureRoundTrips(benchmark::State& state, Link* link) {
  return MeasureExchanges(state, link, 0, 'E', 20000, 200, "the echo did not come back");
}

// A bulk run: kBulkFrames frames one way, then one answered frame.
std::vector<double> MeasureBulk(benchmark::State& state, Link* link) {
  return MeasureExchanges(state, link, kBulkFrames, 'F', 30000, 500, "the bulk run did not finish");
}

enum class Metric { kRoundTrip, kPingPong, kBulk };

void Report(benchmark::State& state, Metric metric, const std::vector<double>& times) {
  if (metric == Metric::kRoundTrip) {
    state.counters["p50_us"] = Percentile(times, 0.50) * 1e6;
    state.counters["p99_us"] = Percentile(times, 0.99) * 1e6;
  } else if (metric == Metric::kPingPong) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
  } else {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kBulkFrames + 1) * kFrame);
  }
}

std::vector<double> Measure(benchmark::State& state, Metric metric, Kind kind) {
  Session session(kind);
  if (!session.link()) {
    state.SkipWithError("no connection to the echo process");
    for (auto _ : state) {}
    return {};
  }
  return metric == Metric::kBulk ? MeasureBulk(state, session.link()) : MeasureRoundTrips(state, session.link());
}

void Ours(benchmark::State& state, Metric metric, Kind kind) { Report(state, metric, Measure(state, metric, kind)); }

// Every variant's anchors are measured in the same run, right beside it, so
// each ratio compares two measurements taken under the same load.
void Anchor(benchmark::State& state, Metric metric, Kind kind) { Report(state, metric, Measure(state, metric, kind)); }

struct Variant {
  const char* name;
  Kind kind;
  int round_trips;
  int bulk_runs;
};

const Variant kVariants[] = {
    {"socketp2p_opt0", Kind::kP2P0, 1000, 2},
    {"socketp2p_opt3", Kind::kP2P3, 1000, 2},
    {"hvolnet_loop", Kind::kHvolLoop, 1000, 2},
    {"hvolnet_60hz", Kind::kHvol60, 20, 1},
};

const struct {
  const char* name;
  Metric metric;
} kMetrics[] = {{"RoundTrip800", Metric::kRoundTrip}, {"PingPong800", Metric::kPingPong}, {"Bulk800", Metric::kBulk}};

int Register() {
  for (const auto& m : kMetrics) {
    for (const Variant& v : kVariants) {
      const std::string base = std::string(m.name) + "/" + v.name;
      // The same count for ours and the anchors keeps their names paired.
      const int iterations = m.metric == Metric::kBulk ? v.bulk_runs : v.round_trips;
      const int anchor_iterations = iterations;
      benchmark::RegisterBenchmark((base + "/ours").c_str(), Ours, m.metric, v.kind)
          ->UseManualTime()
          ->Iterations(iterations)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((base + "/anchor:udp_echo").c_str(), Anchor, m.metric, Kind::kUdp)
          ->UseManualTime()
          ->Iterations(anchor_iterations)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((base + "/anchor:tcp_nodelay").c_str(), Anchor, m.metric, Kind::kTcp)
          ->UseManualTime()
          ->Iterations(anchor_iterations)
          ->Unit(benchmark::kMicrosecond);
      if (m.metric == Metric::kRoundTrip) {
        benchmark::RegisterBenchmark((base + "/anchor:udp_handoff").c_str(), Anchor, m.metric, Kind::kUdpHandoff)
            ->UseManualTime()
            ->Iterations(anchor_iterations)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
  return 0;
}

const int g_registered = Register();

}  // namespace
