#include "battle/headless/in_memory_transport.h"

#include <chrono>
#include <cstring>

namespace battle::headless {

InMemoryTransportPair::InMemoryTransportPair() {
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

}  // namespace battle::headless
