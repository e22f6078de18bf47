// The units' presentation pass of each frame: every unit's fade toward what
// the fog allows, then the overhead panels aimed or placed at their
// leaders, kept from overlapping, smoothed and refreshed. Display state
// only: the units' display fields and the panels.
#pragma once

#include <cstdint>
#include <functional>

#include "battle/field/battle_map_tables.h"
#include "battle/presentation/figures/overhead_panel.h"
#include "battle/units/unit_manager.h"

namespace battle {

struct BattleState;

// A unit's opacity at a frame: in a frame with a step the goal moves 32
// toward shown (255) or hidden (0); between steps the opacity follows the
// step's fraction (0..256).
void UpdateUnitAlpha(CUnitFormation* unit, bool step_due, bool shown, int32_t step_fraction);

// The frame as the pass sees it.
struct PresentationFrame {
  int32_t view_width = 0;
  MeshPoint scroll = {0, 0};
  // The camera's last movement.
  MeshPoint scroll_delta = {0, 0};
  // The screen anchor of a unit's leader.
  std::function<MeshPoint(const CUnitFormation&)> leader_anchor;
};

class UnitPresentation {
 public:
  static constexpr int kMovesPerWalk = 256;

  // Clears every panel and resets the blinks (the unit manager's open).
  void Open();
  void Close();
  // The unit's panel, made with the unit (1), and released with it.
  int CreatePanel(const BattleState& s, CUnitFormation* unit);
  void ReleasePanel(const CUnitFormation* unit);
  // Steps 1-4 of the pass; nothing while the battle is silent.
  void Pass(const BattleState& s, const CUnitManager& units, const PresentationFrame& frame);
  // Every panel to its leader (the still frame).
  void ResetPanelPositions(const BattleState& s, const CUnitManager& units, const PresentationFrame& frame);
  void SetPanelMode(int32_t mode, const BattleState& s, const CUnitManager& units, const PresentationFrame& frame);
  // A routed unit's panel shows its new kind.
  void UnitRouted(const BattleState& s, const CUnitFormation* unit);

  // The battle's show-all-panels setting: every panel joins the overlap
  // walk, not only the visible ones.
  bool show_all_panels = false;

  UnitOverheadPanel& panel(int slot) { return panels_[slot & 31]; }
  const PanelBlinks& blinks() const { return blinks_; }
  // The moves of the last overlap walk.
  int last_walk_moves() const { return last_walk_moves_; }

 private:
  // The unit's panel; null when none was made for it.
  UnitOverheadPanel* PanelOf(const CUnitFormation* unit);
  PanelFrame FrameOf(const BattleState& s, const CUnitManager& units, CUnitFormation* unit,
                     const PresentationFrame& frame) const;

  UnitOverheadPanel panels_[32];
  PanelBlinks blinks_;
  int last_walk_moves_ = 0;
};

// The army colour index of a unit (its army's colour in the battle state).
int32_t UnitColourIndex(const BattleState& s, const CUnitFormation& unit);

}  // namespace battle
