#include "foundation/file_wait.h"

#include <gtest/gtest.h>

namespace {

int g_hook_calls = 0;
void RecordingHook() { ++g_hook_calls; }

TEST(FileWait, HookIsCalledOnlyWhileInstalled) {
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

}  // namespace
