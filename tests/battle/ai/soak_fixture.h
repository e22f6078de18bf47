// The fixture of the BattleAiSoak suite, whose tests live in more than
// one file: the sample battles with the battle AI's data, as
// battle_headless plays them; each test and the suite print their CPU time
// (the always-on part's budget).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>

#include "tests/battle/support/sample_battle.h"

namespace battle::test {

// CPU seconds of this process (all threads) and its waited-for children.
inline double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

class SoakTest : public SampleBattlesTest {
 protected:
  static void SetUpTestSuite() { suite_cpu_at_start_ = CpuSeconds(); }
  static void TearDownTestSuite() {
    std::printf("battle_ai_soak: %.1f s of CPU in all (with child processes)\n", CpuSeconds() - suite_cpu_at_start_);
  }
  void SetUp() override {
    cpu_at_start_ = CpuSeconds();
    SampleBattlesTest::SetUp();
  }
  void TearDown() override {
    SampleBattlesTest::TearDown();
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::printf("%s.%s: %.1f s of CPU (with child processes)\n", info->test_suite_name(), info->name(),
                CpuSeconds() - cpu_at_start_);
  }

 private:
  static inline double suite_cpu_at_start_ = 0;
  double cpu_at_start_ = 0;
};

}  // namespace battle::test
