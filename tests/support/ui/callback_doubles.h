// A callback registry over a buffer of the test's own, installed as the
// global one while the object lives, and a callback that records its calls
// among the doubles' calls ("OnTick", "OnSuspend", ...).
#pragma once

#include <memory>
#include <string>

#include "tests/support/doubles/doubles.h"
#include "ui/widgets/callback_registry.h"

namespace orvex::test {

class ScopedCallbackRegistry {
 public:
  explicit ScopedCallbackRegistry(int pool_bytes = 64 << 10)
      : buffer_(std::make_unique<unsigned char[]>(static_cast<size_t>(pool_bytes))) {
    g_p_callback_registry = &registry_;
    InitCallbackNodePoolForTesting(buffer_.get(), pool_bytes);
  }
  ~ScopedCallbackRegistry() {
    g_callback_node_allocator.Detach();
    if (g_p_callback_registry == &registry_) g_p_callback_registry = nullptr;
  }
  ScopedCallbackRegistry(const ScopedCallbackRegistry&) = delete;
  ScopedCallbackRegistry& operator=(const ScopedCallbackRegistry&) = delete;

  CCallbackRegistry* get() { return &registry_; }

 private:
  CCallbackRegistry registry_;
  std::unique_ptr<unsigned char[]> buffer_;
};

class DoubleRecordingCallback final : public CCallbackBase {
 public:
  void OnRegister() override { RecordDoubleCall("OnRegister"); }
  void OnUnregister() override { RecordDoubleCall("OnUnregister"); }
  void OnTick() override { RecordDoubleCall("OnTick"); }
  void OnSuspend() override { RecordDoubleCall("OnSuspend"); }
  void OnResume() override { RecordDoubleCall("OnResume"); }
};

}  // namespace orvex::test
