// Messages posted from other threads while the window's thread takes them.
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"

namespace {

using namespace platform;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer slows threaded code many times over, so that build sends 8000 messages in all
// instead of 40000.
constexpr int kPostsPerThread = 2000;
#else
constexpr int kPostsPerThread = 10000;
#endif
constexpr int kThreads = 4;
// Values from WM_APP up are left to applications, so no key or mouse message can be mistaken for a
// posted one.
constexpr uint32_t kSequenced = WM_APP + 0x10;

intptr_t NullProc(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

class PostedMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterWindowClass("ORVEX_POST_TEST", NullProc, 0));
    window_ = CreateWindowEx(0, "ORVEX_POST_TEST", "x", 0x92CA0000u, 0, 0, 800, 600);
    ASSERT_NE(window_, WindowHandle::kNone);
  }
  void TearDown() override { DestroyWindow(window_); }

  // As a member it exists before SetUp creates the window and outlives the DestroyWindow in
  // TearDown.
  FakeDisplay display_;
  WindowHandle window_ = WindowHandle::kNone;
};

// Each message carries its thread in wParam and that thread's running number in lParam. The
// threads may interleave freely, but the numbers of any one thread must arrive as 0, 1, 2 and so
// on without a gap or a repeat.
TEST_F(PostedMessagesTest, FourThreadsArriveCompleteAndInOrderWhileDrained) {
  std::atomic<int> refusals{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPostsPerThread; ++i) {
        // A full queue refuses the post, so the producer tries the same number again until the
        // reader has made room. Skipping it would break the sequence.
        while (!PostMessage(window_, kSequenced, static_cast<uintptr_t>(t), i)) {
          refusals.fetch_add(1);
          std::this_thread::yield();
        }
      }
    });
  }
  // A key queued before the posts is neither lost nor repeated.
  display_.InjectKey(4, 0, true);
  go.store(true);
  std::vector<int> next(kThreads, 0);
  int received = 0;
  int keys = 0;
  while (received < kThreads * kPostsPerThread) {
    PlatformMessage m;
    if (!PeekMessage(&m)) {
      std::this_thread::yield();
      continue;
    }
    if (m.message == WM_KEYDOWN) {
      ++keys;
      continue;
    }
    ASSERT_EQ(m.message, kSequenced);
    ASSERT_EQ(m.window, window_);
    int t = static_cast<int>(m.wParam);
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    ASSERT_EQ(m.lParam, next[t]) << "thread " << t << " out of order";
    ++next[t];
    ++received;
  }
  for (std::thread& p : producers) p.join();
  PlatformMessage m;
  // Posts are handed out ahead of input, so the key may still be waiting after the last post. It
  // is counted here as well as in the loop above.
  while (PeekMessage(&m)) {
    if (m.message == WM_KEYDOWN) ++keys;
  }
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(PostedMessageCount(), 0u);
}

TEST_F(PostedMessagesTest, PostsComeAheadOfInputQueuedEarlier) {
  display_.InjectKey(4, 0, true);
  display_.InjectMotion(1, 1);
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) ASSERT_TRUE(PostMessage(window_, kSequenced, static_cast<uintptr_t>(t), i));
    });
  }
  // All the posts must be queued before the first PeekMessage, or the key could rightly come out
  // between them. The order is then 400 posts, the key at index 400 and the motion at 401.
  for (std::thread& p : producers) p.join();
  std::vector<uint32_t> order;
  PlatformMessage m;
  while (PeekMessage(&m)) order.push_back(m.message);
  ASSERT_EQ(order.size(), static_cast<size_t>(kThreads * 100 + 2));
  for (int i = 0; i < kThreads * 100; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], kSequenced) << i;
  EXPECT_EQ(order[kThreads * 100], WM_KEYDOWN);
  EXPECT_EQ(order[kThreads * 100 + 1], WM_MOUSEMOVE);
}

// The limit holds for the queue as a whole, not per thread: another thread and the window's own
// are both refused once it is full, and taking one message frees one place.
TEST_F(PostedMessagesTest, TheTenThousandAndFirstIsRefusedUntilOneIsTaken) {
  for (size_t i = 0; i < kMaxPostedMessages; ++i) ASSERT_TRUE(PostMessage(window_, kSequenced, 0, 0)) << i;
  bool refused = true;
  std::thread other([&] { refused = !PostMessage(window_, kSequenced, 1, 0); });
  // The join also makes it valid to read the plain bool that the other thread wrote.
  other.join();
  EXPECT_TRUE(refused);
  EXPECT_FALSE(PostMessage(window_, kSequenced, 0, 0));
  EXPECT_EQ(PostedMessageCount(), kMaxPostedMessages);
  PlatformMessage m;
  ASSERT_TRUE(PeekMessage(&m));
  EXPECT_TRUE(PostMessage(window_, kSequenced, 0, 0));
}

TEST_F(PostedMessagesTest, PostingAfterDestructionFailsOnEveryThread) {
  std::atomic<bool> stop{false};
  std::atomic<bool> destroyed{false};
  std::atomic<int> accepted_after{0};
  // The producers use this copy because window_ is overwritten below while they are still running.
  WindowHandle window = window_;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&] {
      while (!stop.load()) {
        // Read before posting on purpose. Read afterwards, it could be true for a post that was
        // accepted just before the window went away, and that post would be counted wrongly.
        bool was_destroyed = destroyed.load();
        if (PostMessage(window, kSequenced, 0, 0) && was_destroyed) accepted_after.fetch_add(1);
        std::this_thread::yield();
      }
    });
  }
  // Let the producers fill the queue a while, taking some.
  for (int i = 0; i < 1000; ++i) {
    PlatformMessage m;
    PeekMessage(&m);
  }
  ASSERT_TRUE(DestroyWindow(window));
  // Keeps TearDown from destroying the same handle a second time.
  window_ = WindowHandle::kNone;
  destroyed.store(true);
  // Gives the producers time to post to the dead window before they are told to stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop.store(true);
  for (std::thread& p : producers) p.join();
  EXPECT_EQ(accepted_after.load(), 0);
  // Destroying the window also drops the posts that were still waiting for it.
  EXPECT_EQ(PostedMessageCount(), 0u);
  PlatformMessage m;
  EXPECT_FALSE(PeekMessage(&m));
}

}  // namespace
