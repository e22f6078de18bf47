// Worlds for the duel rules' tests: map 46 with units made to order, the
// single-combat cards and the duel's tuning values.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/headless/duel_sample.h"
#include "battle/presentation/duel_rules/duel_rules.h"

#include "battle/units/setup_officer.h"
#include "battle/world.h"
#include "tests/battle/support/field_fixture.h"

namespace battle::test {

// The sample scenario's single-combat cards and the duel's tuning values,
// laid over whatever game data is loaded (tests that do not load the whole
// sample battle data).
void LoadDuelCards();
void SetDuelTuning();

// A duel window that records its calls and plays a script: each play is
// confirmed after `polls` polls; with no play left (or `wait_for_time`) it
// confirms only when the bout's time limit (P247) has run out, adding the
// hand's first card to an empty selection as the screen does.
class ScriptedDuelWindow : public DuelWindow {
 public:
  struct Step {
    DuelPlay play;
    int polls = 0;
  };
  void Open(const DuelState&, const BtlSetupOfficer*, const BtlSetupOfficer*, int32_t, int32_t) override;
  void Opening(const DuelState&) override { calls.push_back("opening"); }
  void ShowHands(const DuelState& s) override;
  bool PollPlay(DuelPlay* play) override;
  void TickTimer(uint32_t elapsed_ms) override;
  void ClearSelection() override { calls.push_back("clear"); }
  void ShowOutcome(const DuelState& s, int32_t change_local, int32_t change_other, int32_t hp_local) override;
  void Final(const DuelState&) override { calls.push_back("final"); }
  void Close() override { calls.push_back("close"); }
  void SuspendCallbacks() override { calls.push_back("suspend"); }

  std::deque<Step> script;
  // With no script left: the play chosen from the shown state.
  std::function<DuelPlay(const DuelState&)> chooser;
  bool wait_for_time = false;
  std::vector<std::string> calls;
  // Both hands as shown before each bout ("k:v k:v | k:v").
  std::vector<std::string> hands;
  int timed_out = 0;

 private:
  DuelState shown_;
  int polls_ = 0;
  bool time_up_ = false;
};

// A play of `kind` with `values` from the front and `special` (255: none).
DuelPlay Play(int kind, std::vector<int> values, int special = 255);

// Both hands of a state as text.
std::string DescribeHands(const DuelState& s);

class DuelWorldTest : public FieldTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A world of map 46 in `mode`, its units open, made current on this
  // thread unless `current` is false.
  BattleWorld* Open(int32_t mode, bool current = true);
  // A unit of `slot` (side slot / 16 % 2) in `world` (default the last
  // opened), with strength `war` and its officer's duel value.
  CUnitFormation* Make(int32_t slot, int32_t war, int32_t troops = 5000, int32_t duel = 50,
                       BattleWorld* world = nullptr);
  // The unit's setup entry (made by Make, so the test's to change).
  static BtlSetupOfficer& EntryOf(CUnitFormation* u);
  // Each unit's current order targets the other.
  static void Face(CUnitFormation* a, CUnitFormation* b);

  BattleWorld* world_ = nullptr;
  std::unique_ptr<BattleWorldScope> scope_;
  std::vector<std::unique_ptr<BtlSetupOfficer>> entries_;
};

}  // namespace battle::test
