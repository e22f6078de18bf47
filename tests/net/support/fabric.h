// An in-memory datagram network for the shared port, driven pass by pass
// with the fake clock: endpoints are (ip, port) pairs, packets can be lost,
// duplicated, held back and reordered, corrupted, replayed or swallowed by a
// black hole, all from one seeded generator. Safe to use from several
// threads.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "net/hvol.h"

namespace orvex::test {

struct FabricKnobs {
  double loss = 0;        // probability a packet vanishes
  double duplicate = 0;   // probability a packet arrives twice
  double reorder = 0;     // probability a packet is held back ...
  int reorder_depth = 3;  // ... until up to this many later packets passed it
  double corrupt = 0;     // probability one byte past the header is flipped
  // Replays the n-th packet sent (1-based, 0 = off) again after replay_delay_ms.
  uint64_t replay_packet = 0;
  uint32_t replay_delay_ms = 0;
  // Every packet sent while the clock is in [start, end) is swallowed.
  uint32_t black_hole_start = 0;
  uint32_t black_hole_end = 0;
  bool black_hole = false;
};

struct FabricPacket {
  uint32_t from_ip;
  uint16_t from_port;
  uint32_t to_ip;
  uint16_t to_port;
  std::string bytes;
};

class Fabric {
 public:
  explicit Fabric(uint32_t seed = 1);
  ~Fabric();

  FabricKnobs knobs;
  // Datagram ops for a context whose shared port binds `ip` (network order).
  const HvolDatagramOps* Ops(uint32_t ip);
  // Puts a packet straight into an endpoint's inbox (a forged sender).
  void Inject(uint32_t from_ip, uint16_t from_port, uint32_t to_ip, uint16_t to_port, const std::string& bytes);
  // Releases held and replayed packets that are due.
  void Tick();
  bool HasTraffic() const;

  // Every packet handed to the fabric, in order (the wire as sent).
  std::vector<FabricPacket> sent;
  // A copy of `sent` taken under the fabric's lock, for tests whose
  // connection workers may be sending meanwhile.
  std::vector<FabricPacket> SentSoFar() const;
  bool record = true;
  uint64_t sent_count = 0;
  uint64_t delivered_count = 0;
  uint64_t lost_count = 0;
  uint64_t corrupted_count = 0;
  uint64_t opens = 0;

  struct Endpoint;
  struct Node;

 private:
  friend struct FabricAccess;
  void Deliver(const FabricPacket& p);
  void Route(FabricPacket p);
  // The datagram ops may come from several threads (connection workers
  // beside the owner's receive passes).
  mutable std::recursive_mutex mutex_;
  std::mt19937 rng_;
  std::map<uint64_t, std::unique_ptr<Endpoint>> endpoints_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<std::unique_ptr<HvolDatagramOps>> ops_;
  std::deque<FabricPacket> held_;
  int held_passed_ = 0;
  struct Timed {
    uint32_t due;
    FabricPacket packet;
  };
  std::vector<Timed> timed_;
};

uint32_t Ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
uint16_t NetPort(uint16_t host_port);

}  // namespace orvex::test
