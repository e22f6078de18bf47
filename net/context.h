// The library context: every piece of library state hangs off one of these.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "net/hvol.h"
#include "platform/event.h"

struct HvolDeviceContext;
struct HvolNetModule;
struct SocketLayer;
struct HvolNetKeys;

struct HvolContext {
  // Core.
  HvolAllocCallback allocate = nullptr;
  HvolFreeCallback release = nullptr;
  HvolModuleInfo* modules = nullptr;
  // Last-error slot: code in the low 32 bits, detail in the high 32 bits.
  std::atomic<uint64_t> last_error{0};
  uint32_t device_value = 0;
  int32_t host_value_a = 0;
  int32_t host_value_b = 0;
  int32_t core_option = 0;

  // Device module and its one pending event (event << 32 | detail).
  HvolDeviceContext* device = nullptr;
  std::atomic<uint64_t> device_pending{0};

  // Net module, socket layer, keys.
  std::atomic<HvolNetModule*> net{nullptr};
  SocketLayer* sockets = nullptr;
  HvolNetKeys* keys = nullptr;
  std::atomic<const HvolNetCodecHook*> codec_hook{nullptr};
  std::atomic<uint32_t> serial_counter{0};
  // Shared by all workers of this context: a signal releases one waiter.
  platform::Event timer_event{platform::Event::Reset::Auto};

  HvolContextSettings settings{};
  HvolDatagramOps system_ops{};
  // System UDP endpoints behind system_ops: a socket and its wake-up.
  struct SystemEndpoint {
    std::atomic<int> fd{-1};
    std::atomic<int> wake{-1};
  };
  SystemEndpoint endpoints[4];
};

namespace hvol {

// Placement construction in host memory (alignment 16).
template <class T, class... Args>
T* New(HvolContext* context, const char* tag, Args&&... args) {
  static_assert(alignof(T) <= 16);
  void* p = hvolAlloc(context, 16, static_cast<uint32_t>(sizeof(T)), tag);
  if (!p) return nullptr;
  return new (p) T(std::forward<Args>(args)...);
}

template <class T>
void Delete(HvolContext* context, T* object) {
  if (!object) return;
  object->~T();
  hvolFree(context, object);
}

// Records a failure and returns it (for "return Fail(ctx, code)").
inline HvolResult Fail(HvolContext* context, HvolResult code, int32_t detail = 0) {
  hvolSetLastError(context, code, detail);
  return code;
}

// Installs the system UDP endpoint into the context's ops.
void InstallSystemDatagramOps(HvolContext* context);

}  // namespace hvol
