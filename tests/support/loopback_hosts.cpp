/*
 * Picks loopback addresses and port numbers by trial binding and keeps them for the life of the
 * process. The accessors reach them through function-local statics, so the first use draws and
 * later calls return the same values. The draws give up after 64 attempts and abort, as does an
 * index out of range.
 */
#include "tests/support/loopback_hosts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace orvex::test {
namespace {

// The shared peer-to-peer port and the fixed ports of the loopback benchmark.
constexpr uint16_t kCheckedPorts[] = {3594, 47101, 47102, 47103};

// Probes by binding and closes the socket again, so nothing stays reserved. The address is in
// network byte order, the port in host order. Failing to get a socket counts as not free.
bool PortFree(uint32_t ip, uint16_t port, int type) {
  const int fd = socket(AF_INET, type, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = ip;
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
  close(fd);
  return free;
}

bool HostFree(uint32_t ip) {
  for (uint16_t port : kCheckedPorts) {
    if (!PortFree(ip, port, SOCK_DGRAM) || !PortFree(ip, port, SOCK_STREAM)) return false;
  }
  return true;
}

uint32_t MakeIp(unsigned b, unsigned c, unsigned d) {
  const uint8_t bytes[4] = {127, static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
  uint32_t ip;
  // Copying the bytes in written order gives network byte order on any host: MakeIp(5, 6, 8) lies
  // in memory as 127, 5, 6, 8.
  std::memcpy(&ip, bytes, 4);
  return ip;
}

struct Block {
  uint32_t ips[kLoopbackHostCount];
};

Block Draw() {
  std::random_device device;
  std::mt19937 random(device() ^ static_cast<unsigned>(getpid()));
  // 127.0.0.0/16 is left to fixed habits (127.0.0.1, 127.0.1.1 and the like).
  std::uniform_int_distribution<unsigned> second(1, 254), third(0, 255), slot(0, 240 / kLoopbackHostCount - 1);
  for (int attempt = 0; attempt < 64; ++attempt) {
    // With ten hosts, slot runs 0..23, so first is 8, 18 and so on up to 238, and the last octet
    // ends at 247 at most. Fixed slots mean that two draws either coincide or do not overlap.
    const unsigned b = second(random), c = third(random), first = 8 + slot(random) * kLoopbackHostCount;
    Block block{};
    bool free = true;
    for (int i = 0; i < kLoopbackHostCount && free; ++i) {
      block.ips[i] = MakeIp(b, c, first + static_cast<unsigned>(i));
      free = HostFree(block.ips[i]);
    }
    if (!free) continue;
    std::fprintf(stderr, "loopback addresses of this process: 127.%u.%u.%u to 127.%u.%u.%u\n", b, c, first, b, c,
                 first + kLoopbackHostCount - 1);
    return block;
  }
  std::fprintf(stderr, "no free block of loopback addresses found in 64 draws\n");
  std::abort();
}

const Block& ThisProcess() {
  // Initialised once, even when several threads ask first at the same time.
  static const Block block = Draw();
  return block;
}

struct Ports {
  uint16_t ports[kLoopbackPortCount];
};

// Ports the system hands out for a UDP socket on every address, kept when
// TCP may bind them too.
Ports DrawPorts() {
  // Binding the zeroed address with port 0 lets the system choose a port, which getsockname then
  // reads back.
  Ports out{};
  int found = 0;
  for (int attempt = 0; attempt < 64 && found < kLoopbackPortCount; ++attempt) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) break;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t length = sizeof(a);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
      port = ntohs(a.sin_port);
    }
    close(fd);
    // Port 0 marks a failed bind or lookup.
    bool taken = port == 0 || !PortFree(INADDR_ANY, port, SOCK_STREAM);
    // Each probe socket is already closed, so the system may offer the same number again;
    // duplicates are skipped.
    for (int i = 0; i < found && !taken; ++i) taken = out.ports[i] == port;
    if (!taken) out.ports[found++] = port;
  }
  if (found < kLoopbackPortCount) {
    std::fprintf(stderr, "no %d free ports found\n", kLoopbackPortCount);
    std::abort();
  }
  // Prints exactly four entries, so it must change along with kLoopbackPortCount.
  std::fprintf(stderr, "ports of this process: %u %u %u %u\n", out.ports[0], out.ports[1], out.ports[2], out.ports[3]);
  return out;
}

}  // namespace

uint16_t LoopbackPort(int index) {
  static const Ports ports = DrawPorts();
  if (index < 0 || index >= kLoopbackPortCount) {
    std::fprintf(stderr, "LoopbackPort: index %d outside 0..%d\n", index, kLoopbackPortCount - 1);
    std::abort();
  }
  return ports.ports[index];
}

uint32_t LoopbackHost(int index) {
  // Checked before ThisProcess is called, so a bad index aborts without drawing a block.
  if (index < 0 || index >= kLoopbackHostCount) {
    std::fprintf(stderr, "LoopbackHost: index %d outside 0..%d\n", index, kLoopbackHostCount - 1);
    std::abort();
  }
  return ThisProcess().ips[index];
}

std::string LoopbackHostText(int index) {
  const uint32_t ip = LoopbackHost(index);
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &ip, text, sizeof(text));
  return text;
}

// A count of zero or less gives an empty list; one above kLoopbackHostCount aborts in
// LoopbackHost.
std::vector<std::string> LoopbackHostTexts(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(LoopbackHostText(i));
  return out;
}

}  // namespace orvex::test
