// The AI goldens together play every strategy: each index 0..9 appears in
// an "ai step N side S strategy K" line of some blessed trace of
// tests/battle/goldens/ai/.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/battle/ai/soak_fixture.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace battle::test {
namespace {

// The soak suite's fixture (its sample battles are not used here).
using BattleAiSoak = SoakTest;

// Strategy index -> the goldens whose ai lines show it. Lines that are not
// strategy lines, or whose index is out of range, are counted apart so a
// malformed trace does not pass as coverage.
struct Coverage {
  std::map<int, std::set<std::string>> by_strategy;
  int bad_lines = 0;
};

Coverage ReadCoverage(const std::filesystem::path& folder) {
  Coverage c;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".trace") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("ai step ", 0) != 0) continue;
      int step = 0, side = 0, k = 0;
      char tail = 0;
      if (std::sscanf(line.c_str(), "ai step %d side %d strategy %d%c", &step, &side, &k, &tail) != 3 || k < 0 ||
          k > 9) {
        ++c.bad_lines;
        continue;
      }
      c.by_strategy[k].insert(entry.path().stem().string());
    }
  }
  return c;
}

// The reader itself: only .trace files count, a strategy line outside
// 0..9 or with trailing text is bad, and other lines are passed over.
TEST_F(BattleAiSoak, CoverageReaderCountsOnlyStrategyLinesOfTraces) {
  orvex::test::TempTree tree;
  tree.WriteFile("g/a.trace",
                 "ai step 0 side 0 strategy 4\n"
                 "ai-local turn 1 dl 0x1\n"
                 "turn 1 step 2 cs 0x0 dg 0x0\n"
                 "ai step 450 side 1 strategy 3\n");
  tree.WriteFile("g/b.trace",
                 "ai step 0 side 1 strategy 4\nai step 0 side 0 strategy 10\nai step 9 side 0 strategy 2x\n");
  tree.WriteFile("g/c.bscript", "ai step 0 side 0 strategy 7\n");
  const Coverage c = ReadCoverage(tree.Path("g"));
  EXPECT_EQ(2, c.bad_lines);
  ASSERT_EQ(2u, c.by_strategy.size());
  EXPECT_EQ((std::set<std::string>{"a", "b"}), c.by_strategy.at(4));
  EXPECT_EQ((std::set<std::string>{"a"}), c.by_strategy.at(3));
}

TEST_F(BattleAiSoak, GoldensPlayEveryStrategy) {
  const std::filesystem::path folder = std::filesystem::path(ORVEX_SOURCE_DIR) / "tests/battle/goldens/ai";
  const Coverage c = ReadCoverage(folder);
  EXPECT_EQ(0, c.bad_lines);
  std::ostringstream summary;
  for (int k = 0; k <= 9; ++k) {
    const auto it = c.by_strategy.find(k);
    EXPECT_TRUE(it != c.by_strategy.end()) << "no golden of " << folder << " plays strategy " << k;
    summary << k << ":";
    if (it != c.by_strategy.end())
      for (const std::string& name : it->second) summary << " " << name;
    summary << "\n";
  }
  std::printf("%s", summary.str().c_str());
}

}  // namespace
}  // namespace battle::test
