// The skirmish golden checked in a second build tree: two skirmishes step
// on two threads of one process (with the same seed values, since the
// progress block is process-wide), which proves that worlds share nothing
// else. Under TSan both stop at step 1,500.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/skirmish.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/tree_paths.h"

namespace battle::test {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int32_t kSteps = 1500;
#else
constexpr int32_t kSteps = 3000;
#endif

class BattleUnitsSkirmishThreads : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SkirmishMapResources();
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    OpenArchives(resources);
  }
  void TearDown() override {
    ResetBattleData();
    FieldTest::TearDown();
  }
};

std::vector<uint64_t> Golden(std::size_t n) {
  std::vector<uint64_t> out;
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/battle/goldens/skirmish46.trace");
  std::size_t step = 0;
  unsigned long long digest = 0;
  while (out.size() < n && in >> step >> std::hex >> digest >> std::dec) out.push_back(digest);
  return out;
}

TEST_F(BattleUnitsSkirmishThreads, TwoSkirmishesOnTwoThreadsMatchTheGolden) {
  // The worlds are built here (the archives are read on one thread), then
  // stepped in parallel.
  SkirmishConfig a;
  a.steps = kSteps;
  SkirmishConfig b;
  b.steps = kSteps;
  Skirmish first(std::move(a));
  Skirmish second(std::move(b));
  ASSERT_TRUE(first.Build());
  ASSERT_TRUE(second.Build());
  std::vector<uint64_t> trace_a, trace_b;
  std::thread ta([&] { trace_a = first.Run(); });
  std::thread tb([&] { trace_b = second.Run(); });
  ta.join();
  tb.join();
  // The golden's first kSteps lines, or all of it when the test bed's end
  // comes sooner: the runs stop at the same step.
  const std::vector<uint64_t> golden = Golden(static_cast<std::size_t>(kSteps));
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(golden, trace_a);
  EXPECT_EQ(golden, trace_b);
}

}  // namespace
}  // namespace battle::test
