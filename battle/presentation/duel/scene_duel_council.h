// The program's duel and war council slot: duels played on the duel screen
// over the battle scene, with the music and the cursor around them, and the
// war council before a battle with a local player. The
// program installs it at start-up (battle::SetDefaultDuelCouncil).
#pragma once

#include <functional>
#include <memory>

#include "battle/duel_slot.h"
#include "battle/presentation/duel/duel_screen.h"

namespace battle {

class BattleScene;

class SceneDuelCouncil final : public DuelCouncil {
 public:
  // The window a duel is shown on (tests give a double).
  using WindowFactory = std::function<std::unique_ptr<DuelWindow>(const DuelScreenSetup&)>;

  explicit SceneDuelCouncil(BattleScene* scene);

  // The rules' acceptance.
  int CheckDuelChallenge(CUnitFormation* a, CUnitFormation* b, int roll) override;
  // The duel of a and b (either side first) on the duel screen: cursor 0,
  // the scene's duel flag set while it runs, the music saved, stopped and
  // set to the duel's section unless the battle is skipping, the screen
  // built, the rules run, the screen closed and destroyed, the music
  // restored.
  DuelOutcome RunDuel(CUnitFormation* a, CUnitFormation* b, DuelResult* result) override;
  // The war council over the scene (battle/presentation/council/).
  int RunWarCouncil(BtlSetup* setup, BtlResult* result) override;

  void SetWindowFactory(WindowFactory factory) { factory_ = std::move(factory); }
  // The screen's size.
  void SetScreenSize(IntSize size) { screen_ = size; }

 private:
  BattleScene* scene_;
  WindowFactory factory_;
  IntSize screen_{1280, 720};
};

}  // namespace battle
