#include "foundation/file_wait.h"

#include <atomic>
#include <mutex>
#include <thread>

int g_file_wait_active = 0;

namespace {

// A hook runs only on the thread that installed it (the window's thread).
// A file wait inside a running hook call stays plain, so a pumped frame never
// re-enters the file wait; modal loops, though, nest frame pumps freely.
template <typename Fn>
struct HookSlot {
  std::mutex mutex;
  Fn fn = nullptr;
  std::thread::id owner;

  void Set(Fn hook) {
    std::lock_guard<std::mutex> lock(mutex);
    fn = hook;
    owner = std::this_thread::get_id();
  }
  Fn Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return owner == std::this_thread::get_id() ? fn : nullptr;
  }
};

HookSlot<FileWaitHook> g_file_wait_hook;
HookSlot<FramePumpHook> g_frame_pump_hook;
HookSlot<MessagePumpHook> g_message_pump_hook;
thread_local bool t_in_hook = false;

struct InHook {
  InHook() { t_in_hook = true; }
  ~InHook() { t_in_hook = false; }
};

}  // namespace

void SetFileWaitHook(FileWaitHook hook) { g_file_wait_hook.Set(hook); }

void CallFileWaitHook() {
  if (t_in_hook) return;
  if (FileWaitHook hook = g_file_wait_hook.Get()) {
    InHook guard;
    hook();
  }
}

void SetFramePumpHook(FramePumpHook hook) { g_frame_pump_hook.Set(hook); }

int CallFramePumpHook() {
  if (FramePumpHook hook = g_frame_pump_hook.Get()) {
    InHook guard;
    return hook();
  }
  return 0;
}

bool HasFramePumpHook() { return g_frame_pump_hook.Get() != nullptr; }

void SetMessagePumpHook(MessagePumpHook hook) { g_message_pump_hook.Set(hook); }

int CallMessagePumpHook() {
  if (MessagePumpHook hook = g_message_pump_hook.Get()) return hook();
  return 0;
}
