// Loopback addresses of one test run: random 127.a.b.c outside 127.0.0.0/24,
// each checked free on the shared UDP port before it is handed out, so
// parallel runs and other suites never meet.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace orvex::test {

// True when nothing is bound to address:port (UDP). The probe socket does
// not ask for address reuse, so any holder makes its bind fail.
inline bool LoopbackPortFree(const std::string& address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  close(fd);
  return free;
}

// `count` distinct free addresses; empty if none could be found.
inline std::vector<std::string> PickLoopbackAddresses(int count, uint16_t port = 3594) {
  static std::mt19937 rng(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          static_cast<uint32_t>(getpid()) * 2654435761u);
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (int tries = 0; tries < 1000 && static_cast<int>(out.size()) < count; ++tries) {
    const std::string a = "127." + std::to_string(1 + rng() % 254) + "." + std::to_string(rng() % 256) + "." +
                          std::to_string(2 + rng() % 252);
    if (!seen.insert(a).second || !LoopbackPortFree(a, port)) continue;
    out.push_back(a);
  }
  if (static_cast<int>(out.size()) < count) out.clear();
  return out;
}

}  // namespace orvex::test
