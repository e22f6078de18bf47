/*
 * Checks that formatting on eight threads at once gives the same strings as running the same jobs
 * one after another, so state shared between calls inside the formatter can show up as a mismatch.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/text_format.h"
#include "platform/sj.h"

namespace {

#ifdef __SANITIZE_THREAD__
constexpr int kRounds = 300;
#else
constexpr int kRounds = 3000;
#endif

// One formatting job per thread, each with a different text.
std::string FormatJob(int thread, int round) {
  char buf[256];
  int v = thread * 100003 + round;
  switch (thread % 4) {
    case 0:
      FormatTextN(sizeof(buf), buf, "%d|%-8s|%#x|%=9d", v, "job", v, -v);
      break;
    case 1:
      FormatTextN(sizeof(buf), buf, "%k %m %t", v, v, v);
      break;
    case 2:
      FormatTextN(sizeof(buf), buf, "%8w%y%M%T", v, round % 20, -v, v);
      break;
    default:
      // At two bytes or more each, the 18 characters take at least 36 bytes, and the six digits of
      // v carry the text past the limit of 40.
      FormatTextN(40, buf, "%s%s%s%d", "表示表示表示"_sj, "表示表示表示"_sj, "表示表示表示"_sj, v);
      break;
  }
  return buf;
}

TEST(TextFormatThreads, ConcurrentFormattingMatchesSingleThread) {
  constexpr int kThreads = 8;
  std::vector<std::vector<std::string>> expected(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRounds; ++r) expected[t].push_back(FormatJob(t, r));
  }
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread adds only to its own element and reads expected, which is complete before the
      // threads start, so no lock is needed.
      for (int r = 0; r < kRounds; ++r) mismatches[t] += FormatJob(t, r) != expected[t][r];
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
