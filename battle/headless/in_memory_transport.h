// Two lockstep endpoints joined in memory: a thread-safe queue per
// direction, with scripted faults (held receives, refused sends and
// duplicated messages) for the tests.
//
// Paced (the headless runner's pairs), a receive first waits for the peer
// as WaitForPeer does, so each end sees the same messages at the same point
// of its play however the two threads are scheduled: what one end takes
// never depends on how far the other has got in real time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "battle/lockstep.h"

namespace battle::headless {

struct TransportFaults {
  // Every receive is answered "nothing" this many times before a message
  // that has come is handed over.
  int hold_polls = 0;
  // Every n-th send is refused (0: none).
  int refuse_every = 0;
  // Every n-th sent message is delivered twice (0: none).
  int duplicate_every = 0;
};

// What ended a wait for the peer.
enum class PeerWait {
  kMessage,      // a message waits
  kPeerClosed,   // nothing waits and the peer end is closed
  kBothWaiting,  // nothing waits either way and the peer waited for this end
};

class InMemoryTransportPair;

class InMemoryEndpoint final : public LockstepLink, public LockstepTransport {
 public:
  LockstepTransport* Transport() override { return this; }
  void OnOutOfStep(int32_t turn, int32_t local, int32_t peer, BattleWorld& world) override {
    if (on_out_of_step) on_out_of_step(turn, local, peer, world);
  }
  bool Send(const uint8_t* bytes, std::size_t size) override;
  std::size_t Receive(uint8_t* buffer, std::size_t capacity) override;
  // Blocks until a message waits or `ms` of real time passed; true when one
  // waits.
  bool WaitForMessage(int ms);
  // Blocks, for as long as that takes, until a message waits, the peer end
  // is closed, or the peer is blocked here too with nothing waiting for it
  // either: then neither end can send before the other does, and both go on
  // with nothing (each once; a later wait meets the peer's next one).
  PeerWait WaitForPeer();
  // This end sends and waits no more (its world's play is over): the peer's
  // waits end once they have taken what was sent.
  void Close();

  std::function<void(int32_t, int32_t, int32_t, BattleWorld&)> on_out_of_step;
  TransportFaults faults;

 private:
  friend class InMemoryTransportPair;
  InMemoryTransportPair* pair_ = nullptr;
  int index_ = 0;
  int sends_ = 0;
  int held_ = 0;
};

class InMemoryTransportPair {
 public:
  // `paced`: every receive waits as WaitForPeer does before it answers.
  explicit InMemoryTransportPair(bool paced = false);
  InMemoryEndpoint& a() { return ends_[0]; }
  InMemoryEndpoint& b() { return ends_[1]; }

 private:
  friend class InMemoryEndpoint;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::vector<uint8_t>> inbox_[2];
  const bool paced_;
  // By end, under the mutex: blocked in WaitForPeer; let go by the peer,
  // which found both ends blocked; closed.
  bool waiting_[2] = {};
  bool released_[2] = {};
  bool closed_[2] = {};
  InMemoryEndpoint ends_[2];
};

}  // namespace battle::headless
