// What the AI keeps stays its own: the battle's keyed-list pool holds what
// the simulation holds with or without the AI, the set-up writes the same
// battle state whichever sides' strategies are on, and nothing in the AI's
// sources orders by chance, by pointer or by clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "battle/ai/driver.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "foundation/hvgl/memory_allocator.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/battle/support/skirmish.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/tree_paths.h"

namespace battle::test {
namespace {

using ai::BattleAiDriver;
using ai::CBtlAlgoBase;

// A strategy that keeps growing lists from the AI's own pool: every Think
// adds the side's units to a list it keeps, and every tenth Think starts a
// new one.
class ListFillingStrategy final : public CBtlAlgoBase {
 public:
  explicit ListFillingStrategy(hvgl::IMemoryAllocator* a) : CBtlAlgoBase(a) {}
  void Think(int side) override {
    BattleAiDriver* driver = ai::CurrentAi();
    if (driver == nullptr) return;
    if (lists_.empty() || ++thinks_ % 10 == 0) lists_.push_back(std::make_unique<CKeyedList>(&driver->node_pool()));
    if (const CKeyedList* own = CurrentWorld()->units().GetSideList(side); own != nullptr)
      lists_.back()->AddAll(*own, true);
  }

 private:
  std::vector<std::unique_ptr<CKeyedList>> lists_;
  int thinks_ = 0;
};

ai::StrategyFactory Fillers() {
  return [](int32_t, hvgl::IMemoryAllocator* a) -> CBtlAlgoBase* {
    const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
    void* p = a->Alloc(static_cast<int>(sizeof(ListFillingStrategy)), &tag);
    return p != nullptr ? new (p) ListFillingStrategy(a) : nullptr;
  };
}

class BattleAiDeterminism : public SampleMap46Test {
 protected:
  // A skirmish of `steps` steps; with a driver set up when `sides` >= 0.
  std::unique_ptr<Skirmish> Build(int32_t steps, int sides) {
    SkirmishConfig config;
    config.steps = steps;
    auto s = std::make_unique<Skirmish>(std::move(config));
    EXPECT_TRUE(s->Build());
    if (sides >= 0) {
      auto driver = std::make_unique<BattleAiDriver>(s->world());
      driver->control().strategy_factory = Fillers();
      driver->control().strategy_sides = static_cast<uint32_t>(sides);
      driver->control().command_sink = [](int32_t, const int32_t*, int, int, int) {};
      BattleAiDriver* d = driver.get();
      s->world().SetAi(std::move(driver));
      BattleWorldScope scope(&s->world());
      EXPECT_EQ(1, d->InitBattleAI(46));
      d->ChooseInitialStrategy(0);
      d->ChooseInitialStrategy(1);
    }
    return s;
  }
};

TEST_F(BattleAiDeterminism, TheBattlesKeyedListPoolHoldsOnlyTheSimulation) {
  auto absent = Build(200, -1);
  auto with_ai = Build(200, 3);
  BattleAiDriver& d = *static_cast<BattleAiDriver*>(with_ai->world().ai());
  int32_t peak = 0;
  for (int step = 1; step <= 200; ++step) {
    const bool a = absent->Step();
    const bool b = with_ai->Step();
    ASSERT_EQ(a, b);
    ASSERT_EQ(absent->world().keyed_pool().CountInUse(), with_ai->world().keyed_pool().CountInUse()) << step;
    peak = std::max(peak, d.node_pool().CountInUse());
  }
  EXPECT_GT(peak, 0) << "the strategies' lists live in the AI's pool";
  std::printf("AI keyed-list pool: peak %d of %d nodes\n", peak, kKeyedListNodeCount);
}

// No strategy runs yet, so this pins the driver and the map information:
// their set-up and updates write the same battle state whatever the
// strategy sides.
TEST_F(BattleAiDeterminism, SetUpIsTheSameWithStrategiesOnAndOff) {
  auto on = Build(200, 3);
  auto off = Build(200, 0);
  // The fillers keep no battle state; commands go nowhere.
  const std::vector<uint64_t> a = on->Run();
  const std::vector<uint64_t> b = off->Run();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "step " << i + 1;
}

// The AI's iteration orders are part of its results: no library sort, no
// hashed container, no container keyed by a pointer, no chance but
// SeededRandom and no clock anywhere in battle/ai/.
TEST(BattleAiDeterminismSources, NoSortHashRandomOrClockInTheAi) {
  const std::filesystem::path dir = std::filesystem::path(ORVEX_SOURCE_DIR) / "battle" / "ai";
  ASSERT_TRUE(std::filesystem::is_directory(dir));
  // A word that starts `call` (not the tail of a longer name such as
  // "operand(").
  const auto calls = [](const std::string& line, const std::string& call) {
    for (std::size_t at = line.find(call); at != std::string::npos; at = line.find(call, at + 1)) {
      const char before = at == 0 ? ' ' : line[at - 1];
      if (!(std::isalnum(static_cast<unsigned char>(before)) || before == '_')) return true;
    }
    return false;
  };
  // A set or map whose key type is a pointer.
  const auto pointer_keyed = [](const std::string& line) {
    for (const char* head : {"std::set<", "std::map<"}) {
      for (std::size_t at = line.find(head); at != std::string::npos; at = line.find(head, at + 1)) {
        const std::size_t end = line.find_first_of(",>", at + 9);
        if (end != std::string::npos && line.find('*', at) < end) return true;
      }
    }
    return false;
  };
  const auto forbidden = [&](const std::string& line) {
    for (const char* text : {"std::sort", "std::stable_sort", "unordered_", "std::chrono", "gettimeofday"})
      if (line.find(text) != std::string::npos) return true;
    for (const char* call : {"rand(", "srand(", "clock(", "time(", "NowMs("})
      if (calls(line, call)) return true;
    return pointer_keyed(line);
  };
  int files = 0;
  // The strategies' folder below it included.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      EXPECT_FALSE(forbidden(line)) << entry.path().lexically_relative(dir).string() << ":" << number << ": " << line;
    }
  }
  EXPECT_GE(files, 8);
}

}  // namespace
}  // namespace battle::test
