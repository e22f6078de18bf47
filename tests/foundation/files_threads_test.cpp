// The log and the file classes used from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/err_log.h"
#include "foundation/file.h"
#include "foundation/file_wait.h"
#include "tests/foundation/file_class_test_support.h"
#include "tests/support/fake_clock.h"

namespace {

using orvex::test::FakeClock;
using orvex::test::FileClassTest;
using orvex::test::kLogFolder;

#if defined(__SANITIZE_THREAD__)
// Eight threads make 800 lines in a ThreadSanitizer build and 4000 otherwise; the line count the
// test expects follows from this constant.
constexpr int kLinesPerThread = 100;
#else
constexpr int kLinesPerThread = 500;
#endif
constexpr int kThreads = 8;
// Must agree with the local time the test gives the fake clock: month 3, day 14, 21:07:05. A
// changed time there needs the same change here.
constexpr char kStamp[] = "03/14 21:07:05\t";

class FileThreadsTest : public FileClassTest {};

// Line `line` of thread `thread`: its own length per thread, so a torn or
// mixed line cannot pass for another.
std::string LineText(int thread, int line) {
  // The filler grows by 13 letters a thread: 40 times 'a' for thread 0, 131 times 'h' for thread
  // 7. The closing newline is what lets the reader split the log back into lines.
  return "thread " + std::to_string(thread) + " line " + std::to_string(line) + " " +
         std::string(static_cast<size_t>(40 + 13 * thread), static_cast<char>('a' + thread)) + "\n";
}

TEST_F(FileThreadsTest, LogLinesFromManyThreadsStayWhole) {
  FakeClock clock;
  // Set before the log opens, because opening already writes a stamped line.
  clock.SetLocalTime({2026, 3, 14, 21, 7, 5, 0, 6});
  tree_.MakeDir(kLogFolder);
  OpenErrorLog();
  ASSERT_TRUE(g_err_log.IsOpen());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesPerThread; ++i) g_err_log.Write(LineText(t, i).c_str());
    });
  }
  // All writers must be done before Close, or the "Close" line would not be the last one.
  for (std::thread& thread : threads) thread.join();
  g_err_log.Close();

  std::istringstream in(tree_.ReadFile(std::string(kLogFolder) + "Orvex.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  // One line for each Write plus the opening and the closing line: 8 * 500 + 2 = 4002.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesPerThread + 2));
  EXPECT_EQ(lines.front(), std::string(kStamp) + "Opend\n");
  EXPECT_EQ(lines.back(), std::string(kStamp) + "Close\n");
  // Every line whole, each exactly once, each thread's in its own order.
  std::vector<int> next(kThreads, 0);
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    int thread = -1;
    for (int t = 0; t < kThreads && thread < 0; ++t) {
      if (next[static_cast<size_t>(t)] < kLinesPerThread &&
          lines[i] == kStamp + LineText(t, next[static_cast<size_t>(t)])) {
        thread = t;
      }
    }
    ASSERT_GE(thread, 0) << "line " << i << ": " << lines[i];
    ++next[static_cast<size_t>(thread)];
  }
}

// The hook is a bare function without a context argument, so its count has to live in a global.
int g_wait_hook_calls = 0;
void CountingHook() { ++g_wait_hook_calls; }

TEST_F(FileThreadsTest, SynchronousReadNeverCallsTheFileWaitHook) {
  const std::string bytes = orvex::test::Pattern(4096, 3);
  Write("wait.bin", bytes);
  CFile file;
  ASSERT_EQ(file.OpenRead("wait.bin", 0, FILE_LOC_SCENARIO), 1);

  g_wait_hook_calls = 0;
  SetFileWaitHook(&CountingHook);
  // Closed after OpenRead has returned, so the open itself is not held, and before the helper
  // thread starts, which waits for a worker to stand at the gate.
  gate_.Close();
  std::atomic<bool> released{false};
  std::thread opener([&] {
    // Hold the read at the gate for a while before letting it run.
    gate_.WaitHeld();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set before the gate opens, so a Read that really waited for the worker cannot return while
    // this is still false.
    released = true;
    gate_.Open();
  });
  std::string buffer(bytes.size(), '\0');
  uint32_t done = 0;
  const int read = file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &done);
  // Taken before the join; after it the flag would be true even if Read had returned too early.
  const bool was_released = released;
  opener.join();
  SetFileWaitHook(nullptr);

  EXPECT_EQ(read, 1);
  EXPECT_TRUE(was_released);
  EXPECT_EQ(buffer, bytes);
  EXPECT_EQ(g_wait_hook_calls, 0);
}

}  // namespace
