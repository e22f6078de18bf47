/*
 * Checks that the wait hook and the message pump hook run only while installed, and that a pump
 * call from another thread drains nothing.
 */
#include "foundation/file_wait.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

int g_hook_calls = 0;
void RecordingHook() { ++g_hook_calls; }

TEST(FileWait, HookIsCalledOnlyWhileInstalled) {
  // The counter is global, so it is reset in case the test is repeated in one process.
  g_hook_calls = 0;
  SetFileWaitHook(nullptr);
  CallFileWaitHook();
  EXPECT_EQ(g_hook_calls, 0);

  SetFileWaitHook(&RecordingHook);
  CallFileWaitHook();
  EXPECT_EQ(g_hook_calls, 1);

  SetFileWaitHook(nullptr);
  CallFileWaitHook();
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_EQ(g_file_wait_active, 0);
}

int g_drains = 0;
int CountingDrain() {
  ++g_drains;
  return 0;
}
int QuitDrain() { return 1; }

TEST(FileWait, MessagePumpHookDrainsOnlyOnItsThread) {
  g_drains = 0;
  SetMessagePumpHook(nullptr);
  EXPECT_EQ(CallMessagePumpHook(), 0) << "no hook: nothing drained";

  SetMessagePumpHook(&CountingDrain);
  EXPECT_EQ(CallMessagePumpHook(), 0);
  EXPECT_EQ(g_drains, 1);
  // Starts at -1, so the 0 expected below must come from the call on the other thread.
  int other_thread = -1;
  std::thread([&] { other_thread = CallMessagePumpHook(); }).join();
  EXPECT_EQ(other_thread, 0);
  EXPECT_EQ(g_drains, 1) << "another thread never drains the window's queue";

  SetMessagePumpHook(&QuitDrain);
  EXPECT_EQ(CallMessagePumpHook(), 1) << "the hook's quit answer passes through";
  SetMessagePumpHook(nullptr);
}

}  // namespace
