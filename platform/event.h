// Auto- and manual-reset events with the classic semantics: an auto-reset
// Set releases one waiter, or stays set until one comes; a manual-reset Set
// releases every waiter until Reset.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class Event {
 public:
  enum class Reset { Auto, Manual };

  explicit Event(Reset mode = Reset::Auto, bool initially_set = false)
      : manual_(mode == Reset::Manual), set_(initially_set) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  void Wait();
  // Waits at most `ms` milliseconds; true when the event was taken.
  bool WaitFor(uint32_t ms);
  bool IsSet() const;

 private:
  const bool manual_;
  bool set_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace platform
