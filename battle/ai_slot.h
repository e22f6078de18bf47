// The battle AI's slot: each world owns one AI object, made by the factory
// when the world is built. The unit update ticks it in turn-due frames that
// are not held.
#pragma once

#include <memory>

namespace battle {

class BattleWorld;

class BattleAi {
 public:
  virtual ~BattleAi() = default;
  virtual void Tick() = 0;
  // Secret plan 15 sends a side's units home: the AI forgets which key
  // points it had reached or was heading for.
  virtual void ResetPointFlags() {}
};

// No side is played by the computer: the AI does nothing.
class AbsentBattleAi final : public BattleAi {
 public:
  void Tick() override {}
};

// The AI object of a new world (the AbsentBattleAi until the AI driver
// replaces this factory).
std::unique_ptr<BattleAi> MakeBattleAi(BattleWorld& world);

}  // namespace battle
