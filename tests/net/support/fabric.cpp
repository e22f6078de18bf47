/*
 * Simulates a datagram network in memory, so that nodes in one process can exchange packets under
 * loss, reordering and other disturbances. Each node gets a table of callbacks from Ops. A send
 * goes through Route, which applies the knobs and passes survivors to Deliver, and that appends
 * them to the receiving endpoint's inbox for a later receive. Packets held back or timed for
 * replay can also come out through Tick, which a wait runs. Random choices come from one seeded
 * generator, and the callbacks work on the shared state under one recursive mutex.
 */
#include "tests/net/support/fabric.h"

#include <cstring>

#include "platform/clock.h"

namespace orvex::test {

struct Fabric::Endpoint {
  uint32_t ip;
  uint16_t port;
  std::deque<FabricPacket> inbox;
};

// Passed as user to the callbacks. handles points to endpoints that the fabric owns, and handle
// numbers are per node, so two nodes can both have a handle 0.
struct Fabric::Node {
  Fabric* fabric;
  uint32_t ip;
  std::map<int, Endpoint*> handles;
  int next_handle = 0;
};

namespace {

// The address fills bits 16 to 47 and the port the low 16, so distinct pairs get distinct keys.
// Without the cast the shift would lose half the address.
uint64_t Key(uint32_t ip, uint16_t port) { return (static_cast<uint64_t>(ip) << 16) | port; }

}  // namespace

struct FabricAccess {
  static int Open(void* user, uint32_t ip, uint16_t port, int* error) {
    auto* fabric_of = static_cast<Fabric::Node*>(user)->fabric;
    std::lock_guard<std::recursive_mutex> lock(fabric_of->mutex_);
    auto* node = static_cast<Fabric::Node*>(user);
    if (ip == 0) ip = node->ip;
    uint64_t key = Key(ip, port);
    if (node->fabric->endpoints_.count(key)) {
      *error = 10048;
      return -1;
    }
    auto ep = std::make_unique<Fabric::Endpoint>();
    ep->ip = ip;
    ep->port = port;
    int handle = node->next_handle++;
    node->handles[handle] = ep.get();
    node->fabric->endpoints_[key] = std::move(ep);
    node->fabric->opens++;
    return handle;
  }
  static void Close(void* user, int handle) {
    auto* fabric_of = static_cast<Fabric::Node*>(user)->fabric;
    std::lock_guard<std::recursive_mutex> lock(fabric_of->mutex_);
    auto* node = static_cast<Fabric::Node*>(user);
    auto it = node->handles.find(handle);
    if (it == node->handles.end()) return;
    node->fabric->endpoints_.erase(Key(it->second->ip, it->second->port));
    node->handles.erase(it);
  }
  static long SendTo(void* user, int handle, const void* data, size_t length, uint32_t ip, uint16_t port, int* error) {
    std::lock_guard<std::recursive_mutex> lock(static_cast<Fabric::Node*>(user)->fabric->mutex_);
    auto* node = static_cast<Fabric::Node*>(user);
    auto it = node->handles.find(handle);
    if (it == node->handles.end()) {
      *error = 10038;
      return -1;
    }
    FabricPacket p{it->second->ip, it->second->port, ip, port, std::string(static_cast<const char*>(data), length)};
    node->fabric->Route(std::move(p));
    return static_cast<long>(length);
  }
  static long RecvFrom(void* user, int handle, void* buffer, size_t size, uint32_t* ip, uint16_t* port, int* error) {
    std::lock_guard<std::recursive_mutex> lock(static_cast<Fabric::Node*>(user)->fabric->mutex_);
    auto* node = static_cast<Fabric::Node*>(user);
    auto it = node->handles.find(handle);
    if (it == node->handles.end()) {
      *error = 10038;
      return -1;
    }
    auto& inbox = it->second->inbox;
    if (inbox.empty()) {
      *error = 10035;
      return -1;
    }
    FabricPacket p = std::move(inbox.front());
    inbox.pop_front();
    size_t n = p.bytes.size() < size ? p.bytes.size() : size;
    std::memcpy(buffer, p.bytes.data(), n);
    *ip = p.from_ip;
    *port = p.from_port;
    return static_cast<long>(n);
  }
  // Returns at once and ignores the timeout. Tick runs first, so packets it releases already count
  // as readable; it locks mutex_ a second time, which is why the mutex has to be recursive.
  static int Wait(void* user, int handle, uint32_t) {
    auto* fabric_of = static_cast<Fabric::Node*>(user)->fabric;
    std::lock_guard<std::recursive_mutex> lock(fabric_of->mutex_);
    auto* node = static_cast<Fabric::Node*>(user);
    node->fabric->Tick();
    auto it = node->handles.find(handle);
    if (it == node->handles.end()) return -1;
    return it->second->inbox.empty() ? 0 : 1;
  }
  static void Wake(void*, int) {}
};

Fabric::Fabric(uint32_t seed) : rng_(seed) {}
Fabric::~Fabric() = default;

const HvolDatagramOps* Fabric::Ops(uint32_t ip) {
  auto node = std::make_unique<Node>();
  node->fabric = this;
  node->ip = ip;
  auto ops = std::make_unique<HvolDatagramOps>(HvolDatagramOps{node.get(), FabricAccess::Open, FabricAccess::Close,
                                                               FabricAccess::SendTo, FabricAccess::RecvFrom,
                                                               FabricAccess::Wait, FabricAccess::Wake});
  nodes_.push_back(std::move(node));
  ops_.push_back(std::move(ops));
  return ops_.back().get();
}

void Fabric::Inject(uint32_t from_ip, uint16_t from_port, uint32_t to_ip, uint16_t to_port, const std::string& bytes) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Goes around Route, so no knob applies and nothing is recorded or counted as sent.
  Deliver(FabricPacket{from_ip, from_port, to_ip, to_port, bytes});
}

void Fabric::Deliver(const FabricPacket& p) {
  auto it = endpoints_.find(Key(p.to_ip, p.to_port));
  if (it == endpoints_.end()) return;
  it->second->inbox.push_back(p);
  ++delivered_count;
}

void Fabric::Route(FabricPacket p) {
  ++sent_count;
  if (record) sent.push_back(p);
  const uint32_t now = platform::Clock::NowMs();
  // The copy is taken before loss and corruption, so the replay is queued intact even when the
  // original is lost. The first packet has sent_count 1, which leaves 0 to mean off.
  if (knobs.replay_packet != 0 && sent_count == knobs.replay_packet)
    timed_.push_back(Timed{now + knobs.replay_delay_ms, p});
  // Unsigned differences keep the window right when the clock wraps: from 0xFFFFFFF0 to 0x10 the
  // width is 0x20, and at time 5 the elapsed 0x15 is inside it.
  if (knobs.black_hole && now - knobs.black_hole_start < knobs.black_hole_end - knobs.black_hole_start) {
    ++lost_count;
    return;
  }
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (knobs.loss > 0 && u(rng_) < knobs.loss) {
    ++lost_count;
    return;
  }
  if (knobs.corrupt > 0 && p.bytes.size() > 16 && u(rng_) < knobs.corrupt) {
    size_t at = 16 + rng_() % (p.bytes.size() - 16);
    // The first 16 bytes are spared, and the XOR value is 1 to 255, so the chosen byte is sure to
    // change.
    p.bytes[at] = static_cast<char>(p.bytes[at] ^ (1 + rng_() % 255));
    ++corrupted_count;
  }
  int copies = (knobs.duplicate > 0 && u(rng_) < knobs.duplicate) ? 2 : 1;
  for (int c = 0; c < copies; ++c) {
    if (knobs.reorder > 0 && u(rng_) < knobs.reorder) {
      held_.push_back(p);
      continue;
    }
    Deliver(p);
    // A direct delivery may let out one held packet. The threshold is drawn anew each time: a
    // reorder_depth of 4 asks for 1 to 4 deliveries. The depth must not be 0 here, as it is a
    // divisor.
    if (!held_.empty() && ++held_passed_ >= 1 + static_cast<int>(rng_() % knobs.reorder_depth)) {
      Deliver(held_.front());
      held_.pop_front();
      held_passed_ = 0;
    }
  }
}

void Fabric::Tick() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const uint32_t now = platform::Clock::NowMs();
  for (size_t i = 0; i < timed_.size();) {
    // The signed difference stays correct across a clock wrap. After an erase, i stays put because
    // the next entry moves into its place.
    if (static_cast<int32_t>(now - timed_[i].due) >= 0) {
      Deliver(timed_[i].packet);
      timed_.erase(timed_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  // Nothing stays held for long once traffic stops.
  if (!held_.empty() && held_passed_ == 0) {
    held_passed_ = -1;
  } else if (!held_.empty() && held_passed_ < 0) {
    while (!held_.empty()) {
      Deliver(held_.front());
      held_.pop_front();
    }
    held_passed_ = 0;
  }
}

std::vector<FabricPacket> Fabric::SentSoFar() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sent;
}

bool Fabric::HasTraffic() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& [key, ep] : endpoints_) {
    if (!ep->inbox.empty()) return true;
  }
  return !held_.empty();
}

uint32_t Ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  uint8_t bytes[4] = {a, b, c, d};
  uint32_t ip;
  // Copying the bytes keeps a to d in that order in memory, which is network order on any host.
  std::memcpy(&ip, bytes, 4);
  return ip;
}

// Swaps the two bytes: 3594 is 0x0E0A and becomes 0x0A0E.
uint16_t NetPort(uint16_t host_port) { return static_cast<uint16_t>((host_port >> 8) | (host_port << 8)); }

}  // namespace orvex::test
