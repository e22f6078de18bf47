/*
 * Runs the display side of the battle's units: their opacity and the overhead panels, kept in 32
 * places indexed by unit slot. Pass fades the units, aims or places the panels, pushes overlapping
 * ones apart, then smooths and refreshes them, in that order, since each stage works on what the
 * one before left. PanelOf is the common way in and yields a panel only if it was set up for that
 * very unit. The other calls place, switch or refresh panels outside the pass.
 */
#include "battle/presentation/figures/presentation_pass.h"

#include <algorithm>
#include <vector>

#include "battle/state.h"
#include "battle/units/unit_formation.h"

namespace battle {

namespace {

CUnitFormation* UnitOf(const KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

// The list head is a sentinel without a unit, so the walk starts at its successor. A missing list
// gives an empty result.
std::vector<CUnitFormation*> AllUnits(const CUnitManager& units) {
  std::vector<CUnitFormation*> out;
  if (const CKeyedList* all = units.GetAllList(); all != nullptr)
    for (const KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) out.push_back(UnitOf(n));
  return out;
}

}  // namespace

int32_t UnitColourIndex(const BattleState& s, const CUnitFormation& unit) {
  // Each army takes eight slots: slot 19 is 19 >> 3 = army 2. The masks keep both the army and the
  // colour within 0..3.
  return s.m_army_colour[(unit.m_slot >> 3) & 3] & 3;
}

void UpdateUnitAlpha(CUnitFormation* u, bool step_due, bool shown, int32_t step_fraction) {
  if (step_due) {
    // The last goal becomes the start of the new interval, so the opacity runs on without a jump.
    u->m_alpha_prev = u->m_alpha_goal;
    // While this flag is set, SoldierSprites::Animate starts no hit events for the unit; a frame
    // with a step lifts it.
    u->m_flags &= ~0x400000u;
    const bool visible = shown && !IsUnitWithdrawing(u);
    if (visible)
      u->m_alpha_goal = u->m_alpha_goal >= 224 ? 255 : static_cast<uint8_t>(u->m_alpha_goal + 32);
    else
      u->m_alpha_goal = static_cast<uint8_t>(std::max(0, u->m_alpha_goal - 32));
  }
  const int32_t prev = u->m_alpha_prev;
  // Signed arithmetic lets the same formula fall as well as rise: from 64 to 96 at fraction 128
  // gives 80, from 255 to 223 at 64 gives 247.
  u->m_alpha = static_cast<uint8_t>(prev + (u->m_alpha_goal - prev) * std::clamp(step_fraction, 0, 256) / 256);
}

void UnitPresentation::Open() {
  for (UnitOverheadPanel& p : panels_) p = UnitOverheadPanel{};
  blinks_.Reset();
  last_walk_moves_ = 0;
}

void UnitPresentation::Close() {
  for (UnitOverheadPanel& p : panels_) p = UnitOverheadPanel{};
}

int UnitPresentation::CreatePanel(const BattleState& s, CUnitFormation* unit) {
  if (unit == nullptr || unit->m_slot < 0 || unit->m_slot >= 32) return 0;
  return panels_[unit->m_slot].Setup(unit, UnitColourIndex(s, *unit));
}

void UnitPresentation::ReleasePanel(const CUnitFormation* unit) {
  if (UnitOverheadPanel* p = PanelOf(unit); p != nullptr) *p = UnitOverheadPanel{};
}

UnitOverheadPanel* UnitPresentation::PanelOf(const CUnitFormation* unit) {
  if (unit == nullptr || unit->m_slot < 0 || unit->m_slot >= 32) return nullptr;
  UnitOverheadPanel& p = panels_[unit->m_slot];
  // The slot alone is not enough: a panel set up for another unit, or cleared, counts as none, so
  // ReleasePanel cannot clear a panel that belongs to a different unit.
  return p.unit() == unit ? &p : nullptr;
}

PanelFrame UnitPresentation::FrameOf(const BattleState& s, const CUnitManager& units, CUnitFormation* unit,
                                     const PresentationFrame& frame) const {
  PanelFrame f;
  f.view_width = frame.view_width;
  f.scroll = frame.scroll;
  f.zoom = s.m_zoom;
  f.frame_ms = s.m_frame_delta;
  f.step_due = s.m_step_due != 0;
  f.silent = s.m_silent != 0;
  f.colour_index = UnitColourIndex(s, *unit);
  // Searches all units for one with this interface flag whose goal is the given unit, so Pass does
  // work that grows with the square of the unit count.
  for (CUnitFormation* other : AllUnits(units))
    if ((other->m_ui_flags & 0x10u) != 0 && other->m_goal_object == unit) f.targeted = true;
  f.leader = frame.leader_anchor ? frame.leader_anchor(*unit) : MeshPoint{0, 0};
  return f;
}

void UnitPresentation::Pass(const BattleState& s, const CUnitManager& units, const PresentationFrame& frame) {
  if (s.m_silent != 0) return;
  std::vector<CUnitFormation*> all = AllUnits(units);
  // 1. Every unit's fade.
  for (CUnitFormation* u : all)
    UpdateUnitAlpha(u, s.m_step_due != 0, units.IsUnitOnViewingSide(u->m_slot) != 0, s.m_step_fraction);
  // 2. Panels aimed at an opponent, or placed at their leaders; the units
  // of other players first.
  std::vector<CUnitFormation*> order = all;
  // Bit 0 of the interface flags moves a unit to the later group; the stable sort keeps list order
  // within each group.
  std::stable_sort(order.begin(), order.end(), [](const CUnitFormation* a, const CUnitFormation* b) {
    return (a->m_ui_flags & 1u) < (b->m_ui_flags & 1u);
  });
  for (CUnitFormation* u : order) {
    UnitOverheadPanel* panel = PanelOf(u);
    if (panel == nullptr) continue;
    const MeshPoint p = frame.leader_anchor ? frame.leader_anchor(*u) : MeshPoint{0, 0};
    const IBtlFocusableObj* opponent = u->m_orders.Top().opponent;
    const FieldPos draw = u->GetLeader() != nullptr ? u->GetLeader()->m_draw : FieldPos{};
    FieldPos at{};
    if (opponent != nullptr) opponent->GetPosition(&at);
    // Aiming needs a real direction, so an opponent at the leader's own drawn position does not
    // count. Without a usable opponent, a unit whose clock is at zero or which is broken gets its
    // panel at the leader; otherwise the panel keeps its last direction and just follows the
    // leader.
    if (opponent != nullptr && u->m_attack_clock > 2000 && !(at == draw))
      panel->AimFrom({at.x - draw.x, at.y - draw.y}, p);
    else if (u->m_attack_clock <= 0 || (u->m_flags & kUnitBroken) != 0)
      panel->PlaceAtLeader(p, s.m_zoom, frame.scroll);
    else
      panel->AimFrom(panel->direction(), p);
  }
  // 3. The overlap walk over the visible panels, highest trail first.
  std::vector<UnitOverheadPanel*> shown;
  for (CUnitFormation* u : all)
    if (UnitOverheadPanel* panel = PanelOf(u);
        panel != nullptr && (show_all_panels || panel->IsVisible(frame.view_width)))
      shown.push_back(panel);
  std::stable_sort(shown.begin(), shown.end(), [](const UnitOverheadPanel* a, const UnitOverheadPanel* b) {
    // A smaller y is higher on the screen; sorting happens once, so moves during the walk do not
    // reorder the list.
    return a->trail_mean_y() < b->trail_mean_y();
  });
  int moves = 0;
  for (size_t i = 0; i < shown.size();) {
    if (shown[i]->ResolveOverlap(shown, frame.view_width)) {
      if (++moves >= kMovesPerWalk) break;
      // A moved panel may now cover one already checked, so the walk starts over. The limit on
      // moves ends it even when the panels find no arrangement free of overlap.
      i = 0;
    } else {
      ++i;
    }
  }
  last_walk_moves_ = moves;
  // 4. Blinks, then every panel smoothed and refreshed.
  blinks_.Step(s.m_frame_delta);
  for (CUnitFormation* u : all) {
    UnitOverheadPanel* panel = PanelOf(u);
    if (panel == nullptr) continue;
    // Built per unit, because colour, targeting and leader anchor differ; the blinks were stepped
    // once above, so the panels share one phase.
    const PanelFrame f = FrameOf(s, units, u, frame);
    panel->Smooth(frame.scroll_delta, s.m_frame_delta, f);
    panel->Refresh(f, blinks_);
  }
}

void UnitPresentation::ResetPanelPositions(const BattleState& s, const CUnitManager& units,
                                           const PresentationFrame& frame) {
  for (CUnitFormation* u : AllUnits(units))
    if (UnitOverheadPanel* panel = PanelOf(u); panel != nullptr)
      panel->PlaceAtLeader(frame.leader_anchor ? frame.leader_anchor(*u) : MeshPoint{0, 0}, s.m_zoom, frame.scroll);
}

void UnitPresentation::SetPanelMode(int32_t mode, const BattleState& s, const CUnitManager& units,
                                    const PresentationFrame& frame) {
  for (CUnitFormation* u : AllUnits(units))
    if (UnitOverheadPanel* panel = PanelOf(u); panel != nullptr)
      panel->SetMode(mode, FrameOf(s, units, u, frame), blinks_);
}

void UnitPresentation::UnitRouted(const BattleState& s, const CUnitFormation* unit) {
  // Reading the unit is fine here, as PanelOf gives null for a null unit.
  if (UnitOverheadPanel* p = PanelOf(unit); p != nullptr) p->RefreshKindIcon(UnitColourIndex(s, *unit));
}

}  // namespace battle
