/*
 * Keeps a hand-driven millisecond clock and passes one running turn among the threads that sleep
 * on it. A move of the time marks the sleeps that are over, queues a ticket for each and expires
 * timed waits; the woken threads then run in ticket order while the driver sits in
 * WaitUntilRested. The time, sleeps and waits are under mutex_, the turns under rested_mutex_, and
 * where both are needed mutex_ comes first. Release ends the turns and lets real time carry the
 * clock on.
 */
#include "platform/step_clock.h"

#include <chrono>
#include <thread>

namespace platform {

StepClock::StepClock() : driver_(std::this_thread::get_id()) {}

uint32_t StepClock::NowMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return released_ ? now_ + RealMsSinceRelease() : now_;
}

void StepClock::SleepMs(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (released_) {
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  const uint64_t token = Clock::CountedToken();
  if (token == 0 && std::this_thread::get_id() != driver_) {
    const uint32_t until = now_ + (ms == 0 ? 1 : ms);
    woken_.wait(lock, [&] { return released_ || static_cast<int32_t>(now_ - until) >= 0; });
    return;
  }
  if (token == 0) {
    const uint32_t until = now_ + ms;
    // mutex_ is let go while the others run, since they need it to sleep or read the time. From 10
    // with ms = 3 this makes three moves, to 13, and waits for rest before each and once after the
    // last.
    for (;;) {
      lock.unlock();
      WaitUntilRested();
      lock.lock();
      if (released_ || static_cast<int32_t>(now_ - until) >= 0) return;
      MoveLocked(now_ + 1);
    }
  }
  // This lives on the sleeper's stack; whoever sets woken also takes the pointer off sleeps_
  // before letting go of mutex_, so none is left behind.
  Sleep me{now_ + (ms == 0 ? 1 : ms)};
  sleeps_.push_back(&me);
  Clock::Rests(token);
  woken_.wait(lock, [&me] { return me.woken; });
  lock.unlock();
  // Comes after the unlock, because threads ahead in the queue may need mutex_ before they rest. A
  // sleep ended by Release keeps ticket 0 and goes straight on.
  TakeTurn(me.ticket);
}

bool StepClock::AddWait(ClockWaiter* waiter, uint32_t timeout_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (released_) return false;
  waits_.push_back({waiter, now_ + timeout_ms});
  if (timeout_ms == 0) waiter->Expire();
  return true;
}

void StepClock::RemoveWait(ClockWaiter* waiter) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < waits_.size(); ++i) {
    if (waits_[i].waiter == waiter) {
      waits_.erase(waits_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool StepClock::CountsThreads() { return !released_.load(); }

uint64_t StepClock::ThreadBusy() {
  std::lock_guard<std::mutex> lock(rested_mutex_);
  busy_.fetch_add(1, std::memory_order_acq_rel);
  if (released_) return 0;
  pending_.push_back(next_ticket_);
  return next_ticket_++;
}

void StepClock::ThreadRests() {
  std::lock_guard<std::mutex> lock(rested_mutex_);
  busy_.fetch_sub(1, std::memory_order_acq_rel);
  running_ = false;
  rested_.notify_all();
}

void StepClock::TakeTurn(uint64_t ticket) {
  if (ticket == 0) return;
  std::unique_lock<std::mutex> lock(rested_mutex_);
  TakeTurnLocked(lock, ticket);
}

void StepClock::TakeTurnLocked(std::unique_lock<std::mutex>& lock, uint64_t ticket) {
  rested_.wait(lock, [&] { return released_ || (!running_ && !pending_.empty() && pending_.front() == ticket); });
  if (released_) return;
  pending_.pop_front();
  running_ = true;
}

void StepClock::DropTicket(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(rested_mutex_);
  busy_.fetch_sub(1, std::memory_order_acq_rel);
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (*it == ticket) {
      pending_.erase(it);
      break;
    }
  }
  rested_.notify_all();
}

void StepClock::YieldTurn() {
  std::unique_lock<std::mutex> lock(rested_mutex_);
  if (released_) {
    lock.unlock();
    std::this_thread::yield();
    return;
  }
  // busy_ stays as it is: the thread still has work and only goes behind those already waiting.
  const uint64_t ticket = next_ticket_++;
  pending_.push_back(ticket);
  running_ = false;
  rested_.notify_all();
  TakeTurnLocked(lock, ticket);
}

bool StepClock::IsDriver() { return !released_.load() && std::this_thread::get_id() == driver_; }

void StepClock::MoveIfRested() {
  if (busy_.load(std::memory_order_acquire) > 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!released_) MoveLocked(now_ + 1);
}

bool StepClock::WaitUntilRested(uint32_t give_up_ms) {
  std::unique_lock<std::mutex> lock(rested_mutex_);
  // The driver lets the woken threads run in turn, and runs again once
  // every one of them rests (none is then waiting for a turn).
  running_ = false;
  rested_.notify_all();
  const bool rested = rested_.wait_for(lock, std::chrono::milliseconds(give_up_ms),
                                       [this] { return busy_.load(std::memory_order_acquire) <= 1; });
  running_ = true;
  return rested;
}

bool StepClock::Set(uint32_t ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<int32_t>(ms - now_) > 0) MoveLocked(ms);
  }
  return WaitUntilRested();
}

bool StepClock::Advance(uint32_t ms) {
  uint32_t to;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    to = now_ + ms;
  }
  return Set(to);
}

void StepClock::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (released_) return;
  released_ = true;
  released_at_ = std::chrono::steady_clock::now();
  {
    // The turns end: every thread runs as the machine schedules it.
    std::lock_guard<std::mutex> turns(rested_mutex_);
    pending_.clear();
    rested_.notify_all();
  }
  // The sleepers lowered busy_ when they went to rest, so it is raised again for each; no ticket
  // is queued now.
  for (Sleep* s : sleeps_) {
    s->woken = true;
    ThreadBusy();
  }
  sleeps_.clear();
  woken_.notify_all();
  for (const Wait& w : waits_) w.waiter->Expire();
}

void StepClock::MoveLocked(uint32_t ms) {
  now_ = ms;
  for (size_t i = 0; i < sleeps_.size();) {
    // The signed difference survives the wrap of the counter: with until = 2, now_ = 0xFFFFFFFF
    // gives -3 and sleeps on, now_ = 3 gives 1 and wakes.
    if (static_cast<int32_t>(now_ - sleeps_[i]->until) >= 0) {
      sleeps_[i]->woken = true;
      // Counted as busy by the mover, not by the woken thread; otherwise the driver could find
      // everyone resting before that thread got going. Tickets follow the order in sleeps_, not
      // the end times.
      sleeps_[i]->ticket = ThreadBusy();
      sleeps_.erase(sleeps_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // Counted sleepers look at their mark, the others at the time.
  woken_.notify_all();
  for (const Wait& w : waits_) {
    if (static_cast<int32_t>(now_ - w.until) >= 0) w.waiter->Expire();
  }
}

uint32_t StepClock::RealMsSinceRelease() const {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - released_at_).count());
}

}  // namespace platform
