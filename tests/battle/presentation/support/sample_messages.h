// The sample's message table as the program's message manager for one
// test: made on the given allocator when no manager exists, and released
// at the end. Without it every message text is empty.
#pragma once

#include "data/messages/message_manager.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle::test {

class ScopedSampleMessages {
 public:
  explicit ScopedSampleMessages(hvgl::IMemoryAllocator* allocator) {
    if (GetMessageManager() != nullptr) return;
    g_message_manager = new COrvexMessageManager();
    g_message_manager->set_allocator(allocator);
    own_ = true;
    ok_ = InitMessageManager() == 1;
  }
  ~ScopedSampleMessages() {
    if (!own_) return;
    g_message_manager->Release();
    delete g_message_manager;
    g_message_manager = nullptr;
  }
  ScopedSampleMessages(const ScopedSampleMessages&) = delete;
  ScopedSampleMessages& operator=(const ScopedSampleMessages&) = delete;

  // The table was read, into a manager of this scope's own.
  bool ok() const { return own_ && ok_; }

 private:
  bool own_ = false;
  bool ok_ = false;
};

}  // namespace battle::test
