// The library's system object: it owns the system allocator, the
// process-wide locks and the root of the file system, and it makes the
// library's thread and lock objects. It is created once per process over a
// block of memory given by the caller: the object sits at the end of the
// block and the rest becomes the system heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/hvgl/file_read_cache.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/resource.h"
#include "foundation/hvgl/system_params.h"
#include "platform/event.h"
#include "platform/recursive_lock.h"
#include "platform/thread.h"

namespace hvgl {

class FileSystemRoot;
class CDX9SimpleThread;
class CDX9CriticalSection;

// Entry function of a library thread: (the thread object, the argument
// given to CreateThread) -> exit code.
using SimpleThreadFunction = int (*)(CDX9SimpleThread* thread, void* argument);

// The parameters CreateSystem uses when given none: all three devices, the
// current drive mounted, 5 handles.
inline constexpr SystemParams kDefaultSystemParams{0x20007, 5, 0, 1, 0, 0, nullptr};

// Classic thread priorities of the priority indexes 0..6 (idle, lowest,
// below normal, normal, above normal, highest, time critical).
inline constexpr int kThreadPriorityByIndex[7] = {-15, -2, -1, 0, 1, 2, 15};
// The priority of an index; indexes outside 0..6 are clamped.
int ThreadPriorityForIndex(int priority_index);

class CDX9System final : public CSafeResource {
 public:
  ~CDX9System() override;
  bool IsThreadSafe() const override { return true; }
  // Shuts the file system down completely, then lets go of the heap and
  // clears g_hvgl_system. The memory block stays the caller's.
  void Destroy() override;

  // A thread, created suspended and started at once; it runs `entry` only
  // after its start event is set. One reference for the caller (the thread
  // holds its own while it runs); null when memory or the thread cannot be
  // had. `priority_index` 0..6 (clamped); `reserved` is not used.
  CDX9SimpleThread* CreateThread(SimpleThreadFunction entry, void* argument, size_t stack_size, int priority_index,
                                 uint32_t reserved, const char* name);
  // A recursive lock object with one reference, or null.
  CDX9CriticalSection* CreateCriticalSection();
  // Called from the objects' Destroy.
  void DestroyThread(CDX9SimpleThread* thread);
  void DestroyCriticalSection(CDX9CriticalSection* lock);

  IMemoryAllocator* allocator() const { return allocator_; }
  CSafeMemoryAllocator* system_heap() { return &system_heap_; }
  // Null when the system was created without file-system flags.
  FileSystemRoot* file_system_root() const { return file_system_root_; }
  platform::RecursiveLock& reference_lock() const { return *reference_lock_; }
  platform::RecursiveLock& allocator_lock() const { return *allocator_lock_; }
  platform::RecursiveLock& general_lock() { return general_lock_; }
  // The read cache (flag 0x80000 with a non-zero size); null without one.
  FileSystemReadCache* read_cache() { return read_cache_.IsSetUp() ? &read_cache_ : nullptr; }

 private:
  friend CDX9System* CreateSystem(void* memory, size_t size, const SystemParams* params);

  CDX9System();
  CDX9System* Initialize(void* memory, size_t size, const SystemParams* params);
  CDX9System* Fail();

  IMemoryAllocator* allocator_;
  CSafeMemoryAllocator system_heap_;
  platform::RecursiveLock* reference_lock_;
  platform::RecursiveLock* allocator_lock_;
  platform::RecursiveLock general_lock_;
  FileSystemRoot* file_system_root_ = nullptr;
  void* file_system_memory_ = nullptr;
  FileSystemReadCache read_cache_;
};

// The process's system object; null before creation and after destruction.
extern CDX9System* g_hvgl_system;

// Creates the system in the block [memory, memory + size), or takes one more
// reference on the existing one (the one the parameters name, else
// g_hvgl_system; the parameters are then ignored). Null when the block is
// not larger than the object or the file system cannot be created. Without
// parameters kDefaultSystemParams apply.
CDX9System* CreateSystem(void* memory, size_t size, const SystemParams* params = nullptr);

class CDX9SimpleThread final : public CSafeResource {
 public:
  ~CDX9SimpleThread() override;
  bool IsThreadSafe() const override { return true; }
  void Destroy() override;

  // Waits for the thread to end and returns its exit code
  // (platform::Thread::kStillActive when it cannot be read). One waiter;
  // not from the thread itself.
  int WaitForExit();

  // Auto-reset. The entry runs once it is set; users may also wait on it
  // from the entry as their wake-up event.
  platform::Event& start_event() { return start_event_; }
  void* argument() const { return argument_; }
  // The name given at creation ("" without one); stored behind the object.
  const char* name() const;
  bool has_name() const { return has_name_; }
  // The classic priority applied at creation.
  int priority() const { return thread_.Priority(); }

 private:
  friend class CDX9System;
  static int Entry(void* self);

  CDX9SimpleThread(SimpleThreadFunction entry, void* argument, bool has_name);

  platform::Thread thread_;
  platform::Event start_event_{platform::Event::Reset::Auto};
  bool has_name_;
  void* argument_;
  SimpleThreadFunction entry_;
};

class CDX9CriticalSection final : public CSafeResource {
 public:
  ~CDX9CriticalSection() override = default;
  bool IsThreadSafe() const override { return true; }
  void Destroy() override;

  // Its users enter and leave it directly; recursive for the owner.
  void Enter() { lock_.Enter(); }
  void Leave() { lock_.Leave(); }
  bool TryEnter() { return lock_.TryEnter(); }
  platform::RecursiveLock& lock() { return lock_; }

 private:
  friend class CDX9System;
  CDX9CriticalSection() = default;

  platform::RecursiveLock lock_;
};

// Enters the system's general lock for false, leaves it for true. Does
// nothing without a system.
void LockSystem(bool leave);

// The calling thread's random generator: each thread starts at state 1;
// Random advances state = state * 214013 + 2531011 (mod 2^32) and returns
// (state >> 16) & 0x7FFF. Both peers of an online battle rely on exactly
// this sequence.
void SeedRandom(unsigned seed);
int Random();

}  // namespace hvgl
