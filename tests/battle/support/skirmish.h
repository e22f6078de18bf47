// The skirmish test bed: a world on a sample map with units made from a
// small setup the way the battle run creates them, stepped by a minimal
// driver, with orders given straight to the unit operations the command
// handlers use. The records issue's driver replaces the stepping; the
// skirmish tests stay.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/ai_slot.h"
#include "battle/duel_slot.h"
#include "battle/hooks.h"
#include "battle/tallies.h"
#include "battle/units/setup_officer.h"
#include "battle/world.h"

namespace battle::test {

// The map resources the test bed was recorded on: map 46 with its four
// gates turned along their walls, as the sample writer had them before the
// gates were turned across them. With the gates across their walls the
// side outside cannot break in, and the bed would end on time.
std::map<uint32_t, std::string> SkirmishMapResources();

struct SkirmishConfig {
  int32_t map = 46;
  int32_t mode = 5;
  int units_per_side = 6;
  int32_t steps = 3000;
  uint8_t local_sides = 1;
  uint8_t view_sides = 1;
  // The first unit's troops; each further unit has 100 fewer.
  int32_t troops = 1200;
  // Slots left empty use the process defaults.
  BattleHooks* presentation = nullptr;
  AdviceHooks* advice = nullptr;
  DuelCouncil* duel = nullptr;
  std::unique_ptr<BattleAi> ai;
  // Presentation passes run between steps beyond the one every frame has.
  int extra_presentation_passes = 0;
  // Scrambles the display-only fields every frame (they must not matter).
  bool scramble_display = false;
  // Prints the per-500-step summary.
  bool verbose = false;
};

struct SkirmishEnd {
  int32_t steps = 0;
  std::string reason;  // "main army gone", "strength exhausted" or "time"
  int32_t losing_side = -1;
};

class Skirmish {
 public:
  explicit Skirmish(SkirmishConfig config);
  ~Skirmish();

  // Creates the world (its field must open: the archives hold the map and
  // the formation resources) and the units; orders both sides to attack.
  bool Build();
  // One step of the driver; false once the test bed's end is reached.
  bool Step();
  // Steps until the end or the step limit; the sim digest after each step.
  std::vector<uint64_t> Run();

  BattleWorld& world() { return *world_; }
  const SkirmishEnd& end() const { return end_; }
  uint64_t Digest() const;
  std::string Summary() const;
  BattleTallies& tallies() { return tallies_; }

  // Orders a unit to attack an object as the attack command does.
  static void OrderAttack(CUnitFormation* unit, IBtlFocusableObj* target);

 private:
  void ReorderIdleUnits();
  bool CheckEnd();
  void ScrambleDisplay();

  SkirmishConfig config_;
  HeadlessArena arena_;
  BattleTallies tallies_;
  std::unique_ptr<BattleWorld> world_;
  std::vector<BtlSetupOfficer> entries_;
  SkirmishEnd end_;
  uint32_t scramble_state_ = 12345;
};

}  // namespace battle::test
