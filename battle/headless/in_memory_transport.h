// Two lockstep endpoints joined in memory: a thread-safe queue per
// direction, with scripted faults (held receives, refused sends, duplicated
// and dropped messages) for the tests.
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
  InMemoryTransportPair();
  InMemoryEndpoint& a() { return ends_[0]; }
  InMemoryEndpoint& b() { return ends_[1]; }

 private:
  friend class InMemoryEndpoint;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::vector<uint8_t>> inbox_[2];
  InMemoryEndpoint ends_[2];
};

}  // namespace battle::headless
