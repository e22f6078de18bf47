// The battle AI's slot: each world owns one AI object, made by the factory
// when the world is built. The unit update ticks it in turn-due frames that
// are not held.
#pragma once

#include <cstdint>
#include <memory>

namespace battle {

class BattleWorld;
class StateWriter;

class BattleAi {
 public:
  virtual ~BattleAi() = default;
  // Battle open: sets the AI up for the map; 0 abandons the battle.
  virtual int Init(int32_t map) {
    (void)map;
    return 1;
  }
  // Battle open, after Init: the side's first strategy.
  virtual void ChooseInitialStrategy(int side) { (void)side; }
  virtual void Tick() = 0;
  // Battle close.
  virtual void Release() {}
  // The flag word of key point `index` (0 for none). The handlers of
  // commands 2 and 6 read bit 0x1000 offline.
  virtual uint32_t KeyPointFlags(int32_t index) const {
    (void)index;
    return 0;
  }
  // The AI's state, into the digest's local section.
  virtual void WriteState(StateWriter& w) const { (void)w; }
  // Secret plan 15 sends a side's units home: the AI forgets which key
  // points it had reached or was heading for.
  virtual void ResetPointFlags() {}

  // The AI's own state at a saved point of its world (what it keeps in the
  // battle's arena is saved with the arena); null for an AI that keeps
  // none.
  struct SavedState {
    virtual ~SavedState() = default;
  };
  virtual std::unique_ptr<SavedState> SaveState() const { return nullptr; }
  // Puts back what this AI's SaveState gave; false, with nothing changed,
  // for anything else.
  virtual bool RestoreState(const SavedState* saved) { return saved == nullptr; }
};

// No side is played by the computer: the AI does nothing.
class AbsentBattleAi : public BattleAi {
 public:
  void Tick() override {}
};

// The AI object of a new world: the battle AI's driver.
std::unique_ptr<BattleAi> MakeBattleAi(BattleWorld& world);

}  // namespace battle
