/*
 * Parses the sample battles' scripts, plays the battles that have a record from start to step
 * limit, and compares two finished runs. PlaySampleBattlesFresh pairs each run with the recall
 * count that NotingRecalls' frame callback leaves behind, and ExpectSameBattle takes such pairs.
 */
#include "tests/battle/support/sample_runs.h"

#include <gtest/gtest.h>

#include "battle/field/terrain_grid.h"
#include "battle/world.h"

namespace battle::test {

headless::Script SampleScript(const battle_tools::SampleBattle& battle, int32_t max_steps) {
  headless::Script script;
  std::string error;
  EXPECT_TRUE(headless::ParseScript(battle.script, &script, &error)) << battle.name << ": " << error;
  script.max_steps = max_steps;
  return script;
}

headless::Script SampleScript(const std::string& name, int32_t max_steps) {
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles())
    if (b.name == name) return SampleScript(b, max_steps);
  ADD_FAILURE() << "no sample battle " << name;
  return {};
}

headless::RunOptions NotingRecalls(int64_t* recalls, headless::KeptWorld* kept) {
  headless::RunOptions options;
  options.every_step = true;
  options.kept_world = kept;
  // Each frame overwrites the count with the grid's current sum instead of adding to it, so the
  // last frame's value is the one that remains.
  options.after_frame = [recalls](BattleWorld& w) {
    *recalls = w.grid().dead_ends.recalls + w.grid().found_routes.recalls;
  };
  return options;
}

std::vector<FreshSampleRun> PlaySampleBattlesFresh(int32_t max_steps) {
  std::vector<FreshSampleRun> out;
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles()) {
    if (!b.record) continue;
    FreshSampleRun f{b.name, SampleScript(b, max_steps), b.setup, {}, 0};
    // The callback writes into f during the run, so f must stay in place until RunSingle returns;
    // only then is it moved into the list.
    f.run = headless::RunSingle(f.script, f.setup, NotingRecalls(&f.recalls, nullptr));
    EXPECT_TRUE(f.run.opened) << b.name;
    out.push_back(std::move(f));
  }
  return out;
}

void ExpectSameBattle(const headless::RunResult& want, int64_t want_recalls, const headless::RunResult& got,
                      int64_t got_recalls) {
  // A failed ASSERT leaves only this function, so the caller's test carries on after a run that
  // did not open.
  ASSERT_TRUE(want.opened);
  ASSERT_TRUE(got.opened);
  EXPECT_TRUE(want.TraceText() == got.TraceText()) << headless::DiffTexts(want.TraceText(), got.TraceText());
  EXPECT_EQ(want.end_step, got.end_step);
  EXPECT_EQ(want.end_state, got.end_state);
  EXPECT_EQ(want.last_digest, got.last_digest);
  EXPECT_EQ(want.end_line, got.end_line);
  EXPECT_TRUE(want.replay == got.replay);
  EXPECT_EQ(want_recalls, got_recalls);
}

}  // namespace battle::test
