// lossy_relay: a UDP relay between two peers on loopback that loses,
// duplicates, reorders, corrupts, replays and swallows packets on purpose.
//
//   lossy_relay --a-face ADDR --b-face ADDR --peer-a ADDR --peer-b ADDR [knobs]
//   lossy_relay --help     (every knob explained)
//
// Peer A talks to the A face (port 3594), which passes its packets on from
// the B face to peer B, and back the other way, so each peer sees the relay
// as its peer. Every address must be on 127.0.0.0/8 (the tests pass their
// own, see tests/support/loopback_hosts.h). It prints "ready" once bound,
// stops by itself at the packet or time cap (or on SIGTERM), and ends with
// one JSON line of counts.
//
// Stalls of about 3 s after a loss are the stream protocol's own recovery:
// the receiver drops what arrives beyond a gap and its duplicate ACK makes
// the sender resend at once, but a lost resend, or a loss of the last
// segment of a burst, leaves nothing to cause a duplicate ACK, so the data
// waits for the 3000 ms resend timer (counted from the sender's last send).
// A run whose messages wait once or twice for that timer is slow, not stuck.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kPort = 3594;

std::atomic<bool> g_stop{false};
void OnTerm(int) { g_stop.store(true); }

struct Options {
  std::string a_face, b_face, peer_a, peer_b;
  uint32_t seed = 1;
  double loss = 0, duplicate = 0, reorder = 0, corrupt = 0;
  int reorder_depth = 3;
  uint64_t replay = 0;
  uint32_t replay_delay_ms = 0;
  bool black_hole = false;
  uint32_t black_hole_start = 0, black_hole_length = 0;  // length 0: for ever
  uint64_t max_packets = 200000;
  double max_seconds = 120;
};

bool Loopback(const std::string& text, in_addr* out) {
  if (inet_pton(AF_INET, text.c_str(), out) != 1) return false;
  return (ntohl(out->s_addr) >> 24) == 127;
}

struct Packet {
  int direction;  // 0: A to B, 1: B to A
  std::string bytes;
};

struct Counts {
  uint64_t received = 0, forwarded = 0, lost = 0, duplicated = 0, reordered = 0, corrupted = 0, replayed = 0,
           black_holed = 0, foreign = 0;
};

class Relay {
 public:
  explicit Relay(const Options& o) : o_(o), rng_(o.seed), start_(Clock::now()) {}
  bool Bind();
  void Run();
  void Print(const char* stopped) const;

 private:
  uint32_t ElapsedMs() const {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }
  void Send(const Packet& p);
  void Route(Packet p);
  void Receive(int direction);

  Options o_;
  std::mt19937 rng_;
  Clock::time_point start_;
  int fd_[2] = {-1, -1};   // [0] A face, [1] B face
  sockaddr_in peer_[2]{};  // [0] peer A, [1] peer B
  std::deque<Packet> held_;
  int held_passed_ = 0;
  Clock::time_point held_since_{};
  struct Timed {
    Clock::time_point due;
    Packet packet;
  };
  std::vector<Timed> timed_;
  Counts c_;
};

bool Relay::Bind() {
  in_addr faces[2], peers[2];
  if (!Loopback(o_.a_face, &faces[0]) || !Loopback(o_.b_face, &faces[1]) || !Loopback(o_.peer_a, &peers[0]) ||
      !Loopback(o_.peer_b, &peers[1])) {
    std::fprintf(stderr, "lossy_relay: every address must be on 127.0.0.0/8\n");
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    fd_[i] = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kPort);
    a.sin_addr = faces[i];
    if (fd_[i] < 0 || bind(fd_[i], reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      std::perror("lossy_relay: bind");
      return false;
    }
    int size = 4 << 20;
    setsockopt(fd_[i], SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    setsockopt(fd_[i], SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    peer_[i].sin_family = AF_INET;
    peer_[i].sin_port = htons(kPort);
    peer_[i].sin_addr = peers[i];
  }
  return true;
}

// A to B leaves from the B face towards peer B, and the other way round.
void Relay::Send(const Packet& p) {
  const int out = p.direction == 0 ? 1 : 0;
  const sockaddr_in& to = peer_[p.direction == 0 ? 1 : 0];
  if (sendto(fd_[out], p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) >= 0)
    ++c_.forwarded;
}

void Relay::Route(Packet p) {
  const uint32_t now = ElapsedMs();
  if (o_.replay != 0 && c_.received == o_.replay) {
    timed_.push_back(Timed{Clock::now() + std::chrono::milliseconds(o_.replay_delay_ms), p});
  }
  if (o_.black_hole && now >= o_.black_hole_start &&
      (o_.black_hole_length == 0 || now - o_.black_hole_start < o_.black_hole_length)) {
    ++c_.black_holed;
    return;
  }
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (o_.loss > 0 && u(rng_) < o_.loss) {
    ++c_.lost;
    return;
  }
  if (o_.corrupt > 0 && p.bytes.size() > 16 && u(rng_) < o_.corrupt) {
    size_t at = 16 + rng_() % (p.bytes.size() - 16);
    p.bytes[at] = static_cast<char>(p.bytes[at] ^ (1 + rng_() % 255));
    ++c_.corrupted;
  }
  int copies = 1;
  if (o_.duplicate > 0 && u(rng_) < o_.duplicate) {
    copies = 2;
    ++c_.duplicated;
  }
  for (int k = 0; k < copies; ++k) {
    if (o_.reorder > 0 && u(rng_) < o_.reorder) {
      if (held_.empty()) held_since_ = Clock::now();
      held_.push_back(p);
      ++c_.reordered;
      continue;
    }
    Send(p);
    if (!held_.empty() && ++held_passed_ >= 1 + static_cast<int>(rng_() % o_.reorder_depth)) {
      Send(held_.front());
      held_.pop_front();
      held_passed_ = 0;
      held_since_ = Clock::now();
    }
  }
}

void Relay::Receive(int direction) {
  char buffer[65536];
  for (int k = 0; k < 64; ++k) {
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    ssize_t n = recvfrom(fd_[direction], buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return;
    const sockaddr_in& expected = peer_[direction];
    if (from.sin_addr.s_addr != expected.sin_addr.s_addr || from.sin_port != expected.sin_port) {
      ++c_.foreign;
      continue;
    }
    ++c_.received;
    Route(Packet{direction, std::string(buffer, static_cast<size_t>(n))});
  }
}

void Relay::Run() {
  std::printf("ready\n");
  std::fflush(stdout);
  const char* stopped = "signal";
  while (!g_stop.load()) {
    if (c_.received >= o_.max_packets) {
      stopped = "packet cap";
      break;
    }
    if (ElapsedMs() > o_.max_seconds * 1000) {
      stopped = "time cap";
      break;
    }
    pollfd p[2] = {{fd_[0], POLLIN, 0}, {fd_[1], POLLIN, 0}};
    int r = poll(p, 2, 10);
    if (r > 0) {
      if (p[0].revents & POLLIN) Receive(0);
      if (p[1].revents & POLLIN) Receive(1);
    }
    const auto now = Clock::now();
    for (size_t i = 0; i < timed_.size();) {
      if (now >= timed_[i].due) {
        Send(timed_[i].packet);
        ++c_.replayed;
        timed_.erase(timed_.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    // Nothing stays held for long once traffic stops.
    if (!held_.empty() && now - held_since_ > std::chrono::milliseconds(50)) {
      while (!held_.empty()) {
        Send(held_.front());
        held_.pop_front();
      }
      held_passed_ = 0;
    }
  }
  Print(stopped);
}

void Relay::Print(const char* stopped) const {
  std::printf(
      "{\"received\":%llu,\"forwarded\":%llu,\"lost\":%llu,\"duplicated\":%llu,\"reordered\":%llu,"
      "\"corrupted\":%llu,\"replayed\":%llu,\"black_holed\":%llu,\"foreign\":%llu,\"duration_ms\":%u,"
      "\"stopped\":\"%s\"}\n",
      static_cast<unsigned long long>(c_.received), static_cast<unsigned long long>(c_.forwarded),
      static_cast<unsigned long long>(c_.lost), static_cast<unsigned long long>(c_.duplicated),
      static_cast<unsigned long long>(c_.reordered), static_cast<unsigned long long>(c_.corrupted),
      static_cast<unsigned long long>(c_.replayed), static_cast<unsigned long long>(c_.black_holed),
      static_cast<unsigned long long>(c_.foreign), ElapsedMs(), stopped);
  std::fflush(stdout);
}

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return false;
    std::string v = argv[++i];
    if (a == "--a-face") {
      o->a_face = v;
    } else if (a == "--b-face") {
      o->b_face = v;
    } else if (a == "--peer-a") {
      o->peer_a = v;
    } else if (a == "--peer-b") {
      o->peer_b = v;
    } else if (a == "--seed") {
      o->seed = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--loss") {
      o->loss = std::strtod(v.c_str(), nullptr);
    } else if (a == "--duplicate") {
      o->duplicate = std::strtod(v.c_str(), nullptr);
    } else if (a == "--reorder") {
      o->reorder = std::strtod(v.c_str(), nullptr);
    } else if (a == "--reorder-depth") {
      o->reorder_depth = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--corrupt") {
      o->corrupt = std::strtod(v.c_str(), nullptr);
    } else if (a == "--replay") {
      o->replay = std::strtoull(v.c_str(), nullptr, 10);
    } else if (a == "--replay-delay") {
      o->replay_delay_ms = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--black-hole") {
      unsigned start = 0, length = 0;
      if (std::sscanf(v.c_str(), "%u:%u", &start, &length) != 2) return false;
      o->black_hole = true;
      o->black_hole_start = start;
      o->black_hole_length = length;
    } else if (a == "--max-packets") {
      o->max_packets = std::strtoull(v.c_str(), nullptr, 10);
    } else if (a == "--max-seconds") {
      o->max_seconds = std::strtod(v.c_str(), nullptr);
    } else {
      return false;
    }
  }
  return !o->a_face.empty() && !o->b_face.empty() && !o->peer_a.empty() && !o->peer_b.empty();
}

constexpr char kUsage[] =
    "usage: lossy_relay --a-face ADDR --b-face ADDR --peer-a ADDR --peer-b ADDR [knobs]\n"
    "       lossy_relay --help\n"
    "\n"
    "  --a-face ADDR      the address peer A sends to (port 3594); B's packets leave A from here\n"
    "  --b-face ADDR      the address peer B sends to; A's packets leave B from here\n"
    "  --peer-a ADDR, --peer-b ADDR  the two peers (all four on 127.0.0.0/8)\n"
    "  --seed S           seed of every random choice (1)\n"
    "  --loss P           lose a packet with probability P (0..1)\n"
    "  --duplicate P      send a packet twice with probability P\n"
    "  --reorder P        hold a packet back with probability P ...\n"
    "  --reorder-depth K  ... until 1 to K later packets have passed (3)\n"
    "  --corrupt P        flip a byte past the first 16 of a packet with probability P\n"
    "  --replay N         send the N-th packet received once more ...\n"
    "  --replay-delay MS  ... MS after it first came\n"
    "  --black-hole START_MS:LENGTH_MS  swallow everything in that window (LENGTH 0: for ever)\n"
    "  --max-packets N, --max-seconds S  stop after N packets or S seconds\n"
    "\n"
    "Prints \"ready\" once bound and one JSON line of counts at the end (also on SIGTERM).\n"
    "Exit status: 0 done, 1 cannot bind, 2 wrong arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  signal(SIGTERM, OnTerm);
  signal(SIGINT, OnTerm);
  Relay relay(o);
  if (!relay.Bind()) return 1;
  relay.Run();
  return 0;
}
