// Threads created suspended: nothing of the entry runs before Resume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Thread {
 public:
  using Entry = int (*)(void* argument);
  // Exit code reported when the entry's result cannot be read.
  static constexpr int kStillActive = 259;

  Thread() = default;
  ~Thread();  // detaches a thread that was never joined
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread suspended with a stack of StackSizeFor(stack_size)
  // bytes (at least 1 MiB in sanitizer builds). False when the system
  // refuses.
  static constexpr std::size_t kDefaultStackSize = 1u << 20;
  static constexpr std::size_t kMinimumStackSize = 64u << 10;
  bool Create(Entry entry, void* argument, std::size_t stack_size);
  // The stack a requested size gets outside the sanitizer builds: 0 gives
  // the default stack (kDefaultStackSize), any other size is raised to at
  // least kMinimumStackSize and the system's minimum.
  static std::size_t StackSizeFor(std::size_t stack_size);
  void Resume();
  // Classic priority value (-15..15). Lowering is applied as a nice value;
  // raising needs privileges and is only recorded.
  void SetPriority(int priority);
  int Priority() const;
  // Names the thread (its first 15 bytes).
  void SetName(const char* name);
  std::string Name() const;
  // Waits for the entry and returns its code; later calls return the same.
  int Join();
  void Detach();
  bool IsRunning() const;
  bool IsCreated() const { return state_ != nullptr; }
  // True when called on this thread itself.
  bool IsCurrent() const;

  // Nice value applied for a classic priority (tests).
  static int NiceForPriority(int priority);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform
