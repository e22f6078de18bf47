// A battle world saved at a point of its battle and put back into the same
// world later: a process that plays many battles on from one point (a fuzz
// target) plays to the point once and restores it for each battle.
//
// The snapshot holds everything the battle keeps: the bytes the battle
// wrote into its arena (with the heap's bookkeeping), the state record,
// the tallies, the field objects, the terrain grid with its search memos,
// the keyed-list pool, the unit manager with its units and soldiers, the
// direction sequencer, the command stores and the AI's own state. The map
// tables, which a battle only reads, are not saved. Every object goes back
// to its own address, so the pointers between them hold; restored, the
// world plays on exactly as it did from the point.
//
// The world's slots, clock and setup record belong to whoever plays it and
// are not part of a snapshot, nor is the process-wide progress block.
#pragma once

#include <memory>

namespace battle {

class BattleWorld;

class WorldSnapshot {
 public:
  WorldSnapshot();
  ~WorldSnapshot();
  WorldSnapshot(const WorldSnapshot&) = delete;
  WorldSnapshot& operator=(const WorldSnapshot&) = delete;

  // Saves the world's open battle; false (and empty) when its field is not
  // open or its arena cannot save an image (only a KeptArena can).
  bool Save(BattleWorld& world);
  // Puts the saved battle back. False, with nothing changed, when the world
  // no longer holds the battle that was saved: another world, the field
  // closed or opened again since, or a unit's soldiers in other blocks.
  bool Restore(BattleWorld& world) const;
  bool empty() const { return parts_ == nullptr; }
  void Clear();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace battle
