// The AI playing both sides of whole battles: the same battle gives the
// same trace on every run, its commands reach the battle, and a battle
// whose strategies think with their commands dropped is the battle with the
// strategies off, its keyed-list pool untouched by them. The short runs are
// always on; with ORVEX_BATTLE_SWEEP=full (battle_ai_soak_full) every run
// goes on to the battle's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battle/ai/driver.h"
#include "battle/headless/runner.h"
#include "battle/world.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/battle/support/skirmish.h"
#include "tools/battle/setups.h"

namespace battle::test {
namespace {

bool FullSweep() {
  const char* v = std::getenv("ORVEX_BATTLE_SWEEP");
  return v != nullptr && std::strcmp(v, "full") == 0;
}

// Steps of a run: a few hundred always, the battle's end in the sweep.
int32_t SoakSteps() { return FullSweep() ? 6000 : 300; }

// The sample siege of map 46 (eight against eight, gates at 800), as the
// battle-setups producer writes it.
BtlSetup SiegeRecord() {
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles())
    if (b.name == "siege46") return b.setup;
  ADD_FAILURE() << "no sample battle siege46";
  BtlSetup r;
  r.Zero();
  return r;
}

headless::Script AiScript(bool side0, bool side1) {
  headless::Script s;
  std::string error;
  const std::string text = std::string("setup siege46.btlsetup\nmode 5\ncommander none\nai 0 ") +
                           (side0 ? "on" : "off") + "\nai 1 " + (side1 ? "on" : "off") + "\nmax-steps " +
                           std::to_string(SoakSteps()) + "\n";
  EXPECT_TRUE(headless::ParseScript(text, &s, &error)) << error;
  return s;
}

int CountLines(const headless::RunResult& r, const char* head) {
  int n = 0;
  for (const std::string& line : r.trace) n += line.rfind(head, 0) == 0 ? 1 : 0;
  return n;
}

using battle_ai_soak = SampleMap46Test;

// Two runs of the same battle with the AI on both sides give the same
// trace (checksums, digests, commands); the AI's commands reach the battle.
TEST_F(battle_ai_soak, AiAgainstAiRepeatsAndPlays) {
  const headless::RunResult first = headless::RunSingle(AiScript(true, true), SiegeRecord());
  ASSERT_TRUE(first.opened);
  const headless::RunResult second = headless::RunSingle(AiScript(true, true), SiegeRecord());
  EXPECT_TRUE(first.TraceText() == second.TraceText()) << headless::DiffTexts(first.TraceText(), second.TraceText());
  const int commands = CountLines(first, "cmd ");
  EXPECT_GT(commands, 0) << "the strategies issued commands";
  const headless::RunResult off = headless::RunSingle(AiScript(false, false), SiegeRecord());
  EXPECT_EQ(0, CountLines(off, "cmd "));
  EXPECT_NE(first.TraceText(), off.TraceText());
  std::printf("soak: %d steps, %d AI commands, end reason %d\n", first.end_step, commands, first.end_reason);
  if (FullSweep()) {
    EXPECT_LT(first.end_step, 6000) << "the battle ends";
  }
}

// A skirmish on map 46 whose driver runs the real strategies on `sides`
// with `sink` (null: dropped commands).
std::unique_ptr<Skirmish> AiSkirmish(int32_t steps, uint32_t sides, std::vector<int32_t>* sunk) {
  SkirmishConfig config;
  config.steps = steps;
  auto s = std::make_unique<Skirmish>(std::move(config));
  EXPECT_TRUE(s->Build());
  auto driver = std::make_unique<ai::BattleAiDriver>(s->world());
  driver->control().strategy_sides = sides;
  driver->control().command_sink = [sunk](int32_t type, const int32_t*, int, int, int) {
    if (sunk != nullptr) sunk->push_back(type);
  };
  ai::BattleAiDriver* d = driver.get();
  s->world().SetAi(std::move(driver));
  BattleWorldScope scope(&s->world());
  EXPECT_EQ(1, d->InitBattleAI(46));
  d->ChooseInitialStrategy(0);
  d->ChooseInitialStrategy(1);
  return s;
}

// The strategies think on both sides with their commands dropped: every
// step's sim digest and the battle's keyed-list pool are those of the same
// battle with the strategies off, and the AI's pool stays below half.
TEST_F(battle_ai_soak, DroppedCommandsLeaveTheBattleAsWithoutStrategies) {
  const int32_t steps = SoakSteps();
  std::vector<int32_t> sunk;
  auto on = AiSkirmish(steps, 3, &sunk);
  auto off = AiSkirmish(steps, 0, nullptr);
  ai::BattleAiDriver& d = *static_cast<ai::BattleAiDriver*>(on->world().ai());
  for (int i = 0; i < ai::kStrategyCount; ++i) ASSERT_NE(nullptr, d.GetAIState().strategies[i]) << i;
  int32_t peak = 0;
  int32_t step = 0;
  for (bool going = true; going && step < steps;) {
    ++step;
    const bool a = on->Step();
    const bool b = off->Step();
    ASSERT_EQ(a, b) << step;
    ASSERT_EQ(on->Digest(), off->Digest()) << "step " << step;
    ASSERT_EQ(on->world().keyed_pool().CountInUse(), off->world().keyed_pool().CountInUse()) << step;
    peak = std::max(peak, d.node_pool().CountInUse());
    going = a;
  }
  EXPECT_GT(sunk.size(), 0u) << "the strategies thought and issued";
  for (int32_t type : sunk) EXPECT_TRUE(type == 2 || type == 6 || type == 7 || type == 9 || type == 10) << type;
  EXPECT_LT(peak, kKeyedListNodeCount / 2);
  std::printf("drop check: %d steps equal, %zu commands dropped, AI pool peak %d of %d nodes\n", step, sunk.size(),
              peak, kKeyedListNodeCount);
}

// Every strategy plays a whole cycle after cycle on either side (strategy
// k against 9 - k, then the sides swapped): only commands 2, 6, 7, 9 and
// 10 go out, the waiting attacker never uses a tactic, and a second run
// issues the very same commands.
TEST_F(battle_ai_soak, EveryStrategyPlaysEitherSide) {
  const int32_t steps = FullSweep() ? 1500 : 60;
  int32_t issued[ai::kStrategyCount] = {};
  for (int k = 0; k < ai::kStrategyCount; ++k) {
    const int32_t pair[2] = {k, ai::kStrategyCount - 1 - k};
    std::vector<std::vector<int32_t>> logs;
    for (int run = 0; run < 2; ++run) {
      struct Issued {
        int32_t type;
        int side;
        std::vector<int32_t> params;
      };
      std::vector<Issued> sunk;
      SkirmishConfig config;
      config.steps = steps;
      Skirmish s(std::move(config));
      ASSERT_TRUE(s.Build());
      auto driver = std::make_unique<ai::BattleAiDriver>(s.world());
      driver->control().command_sink = [&sunk](int32_t type, const int32_t* p, int count, int side, int) {
        sunk.push_back({type, side, std::vector<int32_t>(p, p + count)});
      };
      ai::BattleAiDriver* d = driver.get();
      s.world().SetAi(std::move(driver));
      {
        BattleWorldScope scope(&s.world());
        ASSERT_EQ(1, d->InitBattleAI(46));
        d->state_for_testing().strategy[0] = pair[0];
        d->state_for_testing().strategy[1] = pair[1];
      }
      for (int32_t step = 0; step < steps && s.Step(); ++step) {}
      std::vector<int32_t> flat;
      for (const Issued& c : sunk) {
        const int32_t strategy = pair[c.side & 1];
        EXPECT_TRUE(c.type == 2 || c.type == 6 || c.type == 7 || c.type == 9 || c.type == 10)
            << "strategy " << strategy << " type " << c.type;
        if (strategy == 9) {
          EXPECT_NE(9, c.type) << "the waiting attacker uses no tactic";
        }
        if (run == 0) ++issued[strategy];
        flat.push_back(c.type);
        flat.push_back(c.side);
        flat.insert(flat.end(), c.params.begin(), c.params.end());
      }
      logs.push_back(std::move(flat));
    }
    EXPECT_EQ(logs[0], logs[1]) << "strategies " << pair[0] << " and " << pair[1];
  }
  std::printf("commands per strategy over %d steps:", steps);
  for (int k = 0; k < ai::kStrategyCount; ++k) std::printf(" %d:%d", k, issued[k]);
  std::printf("\n");
}

}  // namespace
}  // namespace battle::test
