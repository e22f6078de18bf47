// The single-instance holder inside this process: its listener thread
// posts the raise request to the window's thread.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/single_instance.h"
#include "platform/testing/fake_display.h"
#include "tests/platform/instance_helper_process.h"
#include "tests/support/temp_tree.h"

namespace {

using orvex::test::Helper;
using orvex::test::kTimeoutMs;
using orvex::test::TempTree;

constexpr char kName[] = "HV_VENDARIKOSQX_FRAMEWINDOW";

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(SingleInstanceThreadsTest, InProcessHolderRaisesItsWindowAndReleases) {
  TempTree tree;
  platform::FakeDisplay display;
  // The window procedure passes every message on to DefWindowProc, so the restore and raise calls
  // checked below are not made by the test's own code.
  ASSERT_TRUE(platform::RegisterWindowClass(
      kName,
      [](platform::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
        return platform::DefWindowProc(w, m, wp, lp);
      },
      0));
  platform::WindowHandle w = platform::CreateWindowEx(0, kName, "x", 0x92CA0000u, 0, 0, 640, 480);
  ASSERT_NE(w, platform::WindowHandle::kNone);
  ASSERT_EQ(platform::ClaimSingleInstance(kName), platform::InstanceClaim::kFirst);
  // A repeated claim by the process that already holds the name reports first again, not second.
  EXPECT_EQ(platform::ClaimSingleInstance(kName), platform::InstanceClaim::kFirst) << "held already";
  {
    Helper second;
    EXPECT_EQ(second.Line(), "second");
    EXPECT_EQ(second.Wait(), 0);
  }
  bool raised = false;
  // The helper may exit before the listener thread has posted its message, so the queue is polled
  // up to a deadline rather than looked at once.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!raised && std::chrono::steady_clock::now() < deadline) {
    // Each round empties the queue, and raised keeps its value once set, so other messages before
    // or after the request do no harm.
    platform::PlatformMessage m;
    while (platform::PeekMessage(&m)) raised |= m.message == platform::kInstanceRaiseMessage;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(raised);
  EXPECT_TRUE(display.Called("restore"));
  EXPECT_TRUE(display.Called("raise"));

  // The release must come before the next helper starts, or that helper would find the name taken
  // and print "second".
  platform::ReleaseSingleInstance();
  EXPECT_FALSE(Exists(platform::SingleInstanceSocketPath(kName)));
  Helper after;
  EXPECT_EQ(after.Line(), "first") << "the lock was given back";
  EXPECT_EQ(after.Finish(), (std::vector<std::string>{"quit"}));
  platform::DestroyWindow(w);
}

}  // namespace
