#include "battle/headless/in_memory_transport.h"

#include <chrono>
#include <cstring>

namespace battle::headless {

InMemoryTransportPair::InMemoryTransportPair(bool paced) : paced_(paced) {
  for (int i = 0; i < 2; ++i) {
    ends_[i].pair_ = this;
    ends_[i].index_ = i;
  }
}

bool InMemoryEndpoint::Send(const uint8_t* bytes, std::size_t size) {
  ++sends_;
  if (faults.refuse_every > 0 && sends_ % faults.refuse_every == 0) return false;
  {
    std::lock_guard<std::mutex> lock(pair_->mutex_);
    auto& inbox = pair_->inbox_[1 - index_];
    inbox.emplace_back(bytes, bytes + size);
    if (faults.duplicate_every > 0 && sends_ % faults.duplicate_every == 0) inbox.emplace_back(bytes, bytes + size);
  }
  pair_->arrived_.notify_all();
  return true;
}

std::size_t InMemoryEndpoint::Receive(uint8_t* buffer, std::size_t capacity) {
  if (pair_->paced_ && WaitForPeer() != PeerWait::kMessage) return 0;
  std::lock_guard<std::mutex> lock(pair_->mutex_);
  auto& inbox = pair_->inbox_[index_];
  if (inbox.empty()) return 0;
  if (held_ < faults.hold_polls) {
    ++held_;
    return 0;
  }
  held_ = 0;
  std::vector<uint8_t> m = std::move(inbox.front());
  inbox.pop_front();
  // A message longer than the buffer is cut to it (the receive size is the
  // connection's), so its length is never a packet's.
  const std::size_t n = m.size() < capacity ? m.size() : capacity;
  std::memcpy(buffer, m.data(), n);
  return n;
}

bool InMemoryEndpoint::WaitForMessage(int ms) {
  std::unique_lock<std::mutex> lock(pair_->mutex_);
  return pair_->arrived_.wait_for(lock, std::chrono::milliseconds(ms),
                                  [this] { return !pair_->inbox_[index_].empty(); });
}

PeerWait InMemoryEndpoint::WaitForPeer() {
  InMemoryTransportPair& p = *pair_;
  const int me = index_, peer = 1 - index_;
  std::unique_lock<std::mutex> lock(p.mutex_);
  // The peer is blocked here with nothing for either end: nothing can come
  // until one goes on, so both do (the peer wakes released).
  auto both_blocked = [&] { return p.waiting_[peer] && p.inbox_[me].empty() && p.inbox_[peer].empty(); };
  if (p.inbox_[me].empty() && !p.closed_[peer] && both_blocked()) {
    p.waiting_[peer] = false;
    p.released_[peer] = true;
    lock.unlock();
    p.arrived_.notify_all();
    return PeerWait::kBothWaiting;
  }
  p.waiting_[me] = true;
  p.arrived_.wait(lock, [&] { return p.released_[me] || !p.inbox_[me].empty() || p.closed_[peer] || both_blocked(); });
  p.waiting_[me] = false;
  // Let go by the peer: nothing was waiting then, whatever the peer has
  // sent since.
  if (p.released_[me]) {
    p.released_[me] = false;
    return PeerWait::kBothWaiting;
  }
  if (!p.inbox_[me].empty()) return PeerWait::kMessage;
  if (p.closed_[peer]) return PeerWait::kPeerClosed;
  // Blocked first, this end found the peer blocked after it.
  p.waiting_[peer] = false;
  p.released_[peer] = true;
  lock.unlock();
  p.arrived_.notify_all();
  return PeerWait::kBothWaiting;
}

void InMemoryEndpoint::Close() {
  {
    std::lock_guard<std::mutex> lock(pair_->mutex_);
    pair_->closed_[index_] = true;
  }
  pair_->arrived_.notify_all();
}

}  // namespace battle::headless
