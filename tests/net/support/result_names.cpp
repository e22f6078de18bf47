/*
 * Scans a failure message for numbers that are known result codes and prints their names after it.
 * The listener registers itself from a static initializer, so no test calls it. For each failed
 * result it hands the message to the scanner and prints the returned lines, if there are any.
 */
#include "tests/net/support/result_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "net/result.h"

namespace orvex::test {

std::string NameResultsIn(const std::string& message) {
  std::string out;
  std::set<unsigned long long> seen;
  for (size_t i = 0; i < message.size();) {
    // A digit inside a word, as the 7 in "abc7", starts no number.
    if (!std::isdigit(static_cast<unsigned char>(message[i])) ||
        (i > 0 && std::isalnum(static_cast<unsigned char>(message[i - 1])))) {
      ++i;
      continue;
    }
    const bool hex = message.compare(i, 2, "0x") == 0 || message.compare(i, 2, "0X") == 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(message.c_str() + i, &end, hex ? 16 : 10);
    const size_t length = static_cast<size_t>(end - (message.c_str() + i));
    const std::string text = message.substr(i, length);
    i += length > 0 ? length : 1;
    // strtoull returns its maximum on overflow, so an oversized number fails the upper bound. The
    // set holds values, not text, so a code shown in both decimal and hex is named once, in the
    // spelling that came first.
    if (value < 0x80000000ull || value > 0xFFFFFFFFull || !seen.insert(value).second) continue;
    const HvolResult code = static_cast<HvolResult>(value);
    if (!HvolResultName(code)) continue;
    char named[160];
    HvolResultText(code, 0, named, sizeof(named));
    out += "  " + text + " is " + named + "\n";
  }
  return out;
}

namespace {

class ResultNamePrinter : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed() || !result.message()) return;
    const std::string names = NameResultsIn(result.message());
    if (!names.empty()) std::printf("Result codes in the failure above:\n%s", names.c_str());
  }
};

// Installed before main runs; GoogleTest owns it from here.
const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResultNamePrinter);
  return true;
}();

}  // namespace
}  // namespace orvex::test
