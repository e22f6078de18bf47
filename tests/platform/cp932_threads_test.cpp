/*
 * Builds 24 texts of double-byte codes mixed with bad bytes, converts each to UTF-8 and back on
 * one thread, then has four threads repeat the work and compare. The expected results are only
 * read once the threads start.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/cp932.h"

namespace {

#ifdef __SANITIZE_THREAD__
constexpr int kRounds = 2;
#else
constexpr int kRounds = 10;
#endif

// Each thread keeps its own conversion descriptors: four threads converting
// at once get the single-thread results.
TEST(Cp932Threads, ConcurrentConversionsMatchSingleThread) {
  std::vector<std::string> inputs;
  for (int lead = 0x88; lead <= 0x9F; ++lead) {
    std::string text;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      text.push_back(static_cast<char>(lead));
      text.push_back(static_cast<char>(trail));
      if (trail % 16 == 0) text += "ab\x80";  // a bad byte now and then
    }
    inputs.push_back(text);
  }
  std::vector<std::string> utf8;
  std::vector<std::string> back;
  for (const std::string& in : inputs) {
    utf8.push_back(platform::Cp932ToUtf8(in));
    // The way back is checked against this result, not the input, because bad bytes do not survive
    // the round trip.
    back.push_back(platform::Utf8ToCp932(utf8.back()));
  }

  // One slot per thread, so the counts need no atomics; they are read after the joins.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Starting points are staggered: thread 3 takes 3 to 23, then 0 to 2.
        for (std::size_t i = t; i < inputs.size() + t; ++i) {
          std::size_t k = i % inputs.size();
          mismatches[t] += platform::Cp932ToUtf8(inputs[k]) != utf8[k];
          mismatches[t] += platform::Utf8ToCp932(utf8[k]) != back[k];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
