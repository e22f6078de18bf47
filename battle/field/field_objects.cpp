/*
 * Runs the gates, forts and headquarters of a battle: the ground they cover, who holds them, and
 * what is seen and heard of them. Place sets the origin cell and the centre from which the
 * containment tests, attack points, deployment slots and effects are worked out, so it has to come
 * first. Update then turns the inputs left in the object (durability, attack flag, presence bits)
 * into new state and hands pictures and sounds to the presentation hooks. Gates swing and forts
 * are captured there on due steps, while the warning timers run on elapsed milliseconds.
 * WriteState separates simulation values from local ones.
 */
#include "battle/field/field_objects.h"

#include <algorithm>

#include "battle/digest.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "battle/hooks.h"
#include "battle/state.h"
#include "battle/world.h"

namespace battle {

namespace {

// One map unit is 1024 field units, so the offset {60, 40} moves the point by 61440 and 40960.
FieldPos OffsetMapUnits(FieldPos centre, FieldPos map_units) {
  return {centre.x + map_units.x * 1024, centre.y + map_units.y * 1024};
}

// The far edges lie outside: origin 10 with size 2 holds cells 10 and 11.
bool InBox(CellPos c, CellPos origin, int32_t size) {
  return c.x >= origin.x && c.x < origin.x + size && c.y >= origin.y && c.y < origin.y + size;
}

// The differences are taken in 32 bits, so the two points must be near enough for them to fit.
int32_t Distance(FieldPos a, FieldPos b) { return VectorLength(a.x - b.x, a.y - b.y); }

// The look of a side: its first army's colour index halved; 2 when neutral.
int32_t SideLook(const BattleState& s, int side) {
  if (side < 0 || side > 1) return 2;
  // Side 1 reads entry 2. The division drops the remainder, so colour 3 gives look 1.
  return s.m_army_colour[side * 2] / 2;
}

}  // namespace

void StepFireEffects(const IBtlFocusableObj* obj, FieldPos centre, int32_t attacked, int32_t* effect_index) {
  BattleWorld* world = CurrentWorld();
  // A match moves the index to another remainder, so a second call on the same step does nothing.
  // Called on each step from 0, the matches fall on steps 0, 5, 14, 23, 32, 41 and 50: a round of
  // the six offsets takes 50 steps.
  if (world->state().m_step % 10 != *effect_index) return;
  if (attacked != 0) {
    world->presentation()->PlayEffect(obj, 16, OffsetMapUnits(centre, kFireEffectOffsets[*effect_index]), 3,
                                      *effect_index);
  }
  *effect_index = (*effect_index + 5) % 6;
}

// --- gates ---

void CBtlObjDoor::Place(CellPos cell) {
  m_origin = cell;
  m_centerCell = {cell.x + 1, cell.y + 1};
  // A gate covers 2 by 2 cells of 50 map units, so its centre is the corner the four cells share.
  // Cell (10, 20) gives (550, 1050) map units, and the shift turns them into field units.
  m_centerPos = {(cell.x * 50 + 50) << 10, (cell.y * 50 + 50) << 10};
}

int CBtlObjDoor::ContainsCell(CellPos cell) const { return InBox(cell, m_origin, 2) ? 1 : 0; }

void CBtlObjDoor::GetAttackPoint(FieldPos* out) const {
  // Orientations 0 and 1 give the middle of the footprint's low x edge, the others the middle of
  // its high y edge. The initial orientation 4 falls in the second group.
  if (m_orientation == 0 || m_orientation == 1) {
    *out = {m_origin.x * kCellSize, (m_origin.y + 1) * kCellSize};
  } else {
    *out = {(m_origin.x + 1) * kCellSize, (m_origin.y + 2) * kCellSize};
  }
}

int CBtlObjDoor::IsWithinApproach(FieldPos p, int32_t range) const {
  const bool upright = m_orientation == 0 || m_orientation == 1;
  // The approach is a 2 by 6 block of cell corners, long in y when upright and long in x
  // otherwise. Upright, it runs from one column before the origin to the origin column, and from
  // two rows before it to three rows after.
  const int32_t dx = upright ? -1 : -2;
  const int32_t dy = upright ? -2 : -1;
  const int32_t w = upright ? 2 : 6;
  const int32_t h = upright ? 6 : 2;
  for (int32_t i = 0; i < w; ++i) {
    for (int32_t j = 0; j < h; ++j) {
      const FieldPos corner{(m_origin.x + dx + i) * kCellSize, (m_origin.y + dy + j) * kCellSize};
      // The comparison is strict, so a corner exactly at range does not count.
      if (Distance(p, corner) < range) return 1;
    }
  }
  return 0;
}

int CBtlObjDoor::IsSideInCell(CellPos cell, int layer, int side) {
  return IsSideMarkedInCell(TerrainGrid()->GetCell(cell), side, layer);
}

void CBtlObjDoor::Update() {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  BattleHooks* hooks = world->presentation();
  m_ownUnitsOnGate = 0;
  for (int32_t x = m_origin.x; x <= m_origin.x + 1; ++x) {
    for (int32_t y = m_origin.y; y <= m_origin.y + 1; ++y) {
      if (IsSideInCell({x, y}, 1, m_side)) {
        m_ownUnitsOnGate = 1;
        // This leaves the y loop alone; the other column is still scanned, but nothing there
        // clears the flag.
        break;
      }
    }
  }
  if (s.m_step_due != 0) {
    if (m_ownUnitsOnGate == 0 && m_durability != 0) {
      // The state moves by one per due step, so a fully open gate closes as 2, 1, 0 and a closed
      // one opens as 0, 1, 2. A gate with no durability left takes the other branch and stays
      // open.
      m_state = m_state == 2 ? 1 : 0;
    } else {
      // Comparing with the value of the previous due step makes the fall to zero count once, even
      // if it happened between due steps.
      if (m_lastDurability != 0 && m_durability == 0) {
        if (s.m_silent == 0) {
          hooks->PlayEffect(this, 15, m_centerPos, 3, -1);
          hooks->PlayPositionalSound(this, 149, m_centerPos, false);
        }
        // Outside the silent test, because the grid has to change whether or not the battle is
        // shown.
        world->grid().ApplyGateClosure();
      }
      m_state = m_state == 0 ? 1 : 2;
    }
    m_lastDurability = m_durability;
  }
  // An unseen enemy gate is drawn with look 0 whatever its real state, so its movement does not
  // give away the units on it. A destroyed gate shows its state to everyone.
  const bool seen = IsSideViewed(s, m_side) || m_spotted != 0 || m_durability == 0;
  hooks->ShowLook(this, seen ? m_state : 0);
  StepFireEffects(this, m_centerPos, m_attacked, &m_effectIndex);
  if (IsSideLocal(s, m_side)) {
    if (m_attacked == 0) {
      // The clamp makes the timer stop at exactly 30000, which the equality test below relies on.
      // The warning therefore needs 30 seconds without attack since the last one; an attack at
      // 12000 plays nothing and leaves the count at 12000.
      m_warnTimer = std::min(m_warnTimer + s.m_elapsed_ms, 30000);
    } else if (m_warnTimer == 30000) {
      hooks->PlaySound(923);
      m_warnTimer = 0;
    }
  }
}

void CBtlObjDoor::WriteState(StateWriter& w) const {
  w.SetSection(StateSection::kSim);
  w.I32("gate", m_index, "side", m_side);
  w.I32("gate", m_index, "origin_x", m_origin.x);
  w.I32("gate", m_index, "origin_y", m_origin.y);
  w.I32("gate", m_index, "state", m_state);
  w.I32("gate", m_index, "orientation", m_orientation);
  w.I32("gate", m_index, "durability", m_durability);
  w.I32("gate", m_index, "last_durability", m_lastDurability);
  w.I32("gate", m_index, "effect_index", m_effectIndex);
  w.I32("gate", m_index, "main_gate", m_isMainGate);
  w.I32("gate", m_index, "own_units_on_gate", m_ownUnitsOnGate);
  w.I32("gate", m_index, "spotted", m_spotted);
  w.I32("gate", m_index, "attacked", m_attacked);
  // These values depend on the machine: the warning timer, for one, runs only where the gate's
  // side is local.
  w.SetSection(StateSection::kLocal);
  w.I32("gate", m_index, "warn_timer", m_warnTimer);
  w.I32("gate", m_index, "zoom", m_zoom);
  w.I32("gate", m_index, "dirty", m_dirty);
  w.SetSection(StateSection::kSim);
}

// --- forts ---

void CBtlObjFort::Place(const PartRecord& part, CellPos cell) {
  m_origin = cell;
  m_centerCell = {cell.x + 3, cell.y + 3};
  // The fort covers 6 by 6 cells, so the centre lies three cells, or 150 map units, from the
  // origin on each axis.
  m_centerPos = {(cell.x * 50 + 150) << 10, (cell.y * 50 + 150) << 10};
  for (int z = 0; z < 2; ++z) {
    m_imagePos[z][0] = part.image_pos[z][0];
    m_imagePos[z][1] = part.image_pos[z][1];
  }
}

void CBtlObjFort::SetPart(int look, int32_t part_index) {
  if (look >= 0 && look <= 2) m_parts[look] = part_index;
}

void CBtlObjFort::SetSide(int side) {
  if (side >= 0 && side <= 2) m_side = side;
}

void CBtlObjFort::ShowLook(int look) { CurrentWorld()->presentation()->ShowLook(this, look); }

void CBtlObjFort::MarkPresence(int side) {
  // Marks gather as bits until the next due step of Update: side 0 adds 1, side 1 adds 2 and
  // neutral adds 4.
  if (side >= 0 && side <= 2) m_presence = static_cast<uint8_t>(m_presence | (1u << side));
}

int CBtlObjFort::ContainsCell(CellPos cell) const { return InBox(cell, m_origin, 6) ? 1 : 0; }

int CBtlObjFort::ContainsPosition(FieldPos p) const {
  // The edges are computed in 64 bits so that adding the width cannot overflow; 307200 is six
  // cells of 51200 field units.
  const int64_t x0 = int64_t{m_origin.x} * kCellSize;
  const int64_t y0 = int64_t{m_origin.y} * kCellSize;
  return (p.x >= x0 && p.x < x0 + 307200 && p.y >= y0 && p.y < y0 + 307200) ? 1 : 0;
}

void CBtlObjFort::Update() {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  if (s.m_step_due == 0) return;
  BattleHooks* hooks = world->presentation();
  const int old_owner = m_side;
  int owner = old_owner;
  // A fort is taken only when one side stands there alone. With no marks, or with both sides
  // present (1 + 2 = 3), neither test matches and the owner stays.
  if (m_presence == 1) owner = 0;
  if (m_presence == 2) owner = 1;
  const bool changed = owner != old_owner;
  const int32_t look = SideLook(s, owner);
  // The dirty flag starts at 1, so the first due step shows the look even without a capture.
  if (changed || m_dirty != 0) ShowLook(look);
  if (changed) {
    if (s.m_silent == 0) {
      hooks->ShowMiniMapMarker(m_centerPos);
      hooks->PlayPositionalSound(this, 129, m_centerPos, false);
      if (IsSideLocal(s, owner)) {
        hooks->PlaySound(921);
        hooks->ShowPopup(this, 0, 40);
      } else if (IsSideLocal(s, old_owner)) {
        hooks->PlaySound(922);
        hooks->ShowPopup(this, 1, 72);
      }
      hooks->PlayEffect(this, 23 + look, m_centerPos, 0, -1);
    }
    hooks->ChangeCommandRows(owner, 1);
    // A neutral fort gave its rows to nobody, so there are none to take back. The row changes run
    // in silent battles as well.
    if (old_owner != 2) hooks->ChangeCommandRows(old_owner, -1);
    if (IsSideLocal(s, owner) && IsTutorialAdviceOn(s)) world->advice()->RunFortCaptureAdvice(this);
  }
  // Stored last, so the hooks called above still find the former side in the object. Clearing the
  // presence then makes units mark themselves again for the next due step.
  m_side = owner;
  m_presence = 0;
  m_dirty = 0;
}

void CBtlObjFort::WriteState(StateWriter& w) const {
  w.SetSection(StateSection::kSim);
  w.I32("fort", m_index, "side", m_side);
  w.U32("fort", m_index, "presence", m_presence);
  w.I32("fort", m_index, "origin_x", m_origin.x);
  w.I32("fort", m_index, "origin_y", m_origin.y);
  w.SetSection(StateSection::kLocal);
  w.I32("fort", m_index, "dirty", m_dirty);
  w.SetSection(StateSection::kSim);
}

// --- headquarters ---

void CBtlObjHeadQuarters::Place(CellPos cell) {
  m_origin = cell;
  m_centerCell = {cell.x + 4, cell.y + 4};
  // The headquarters covers 8 by 8 cells, which puts the centre four cells, or 200 map units, from
  // the origin.
  m_centerPos = {(cell.x * 50 + 200) << 10, (cell.y * 50 + 200) << 10};
}

void CBtlObjHeadQuarters::SetPart(int look, int32_t part_index) {
  if (look >= 0 && look <= 1) m_parts[look] = part_index;
}

void CBtlObjHeadQuarters::SetSide(int side) {
  // Unlike a fort, a headquarters cannot be neutral. A valid side needs a current world, since the
  // look comes from its army colours.
  if (side < 0 || side > 1) return;
  BattleWorld* world = CurrentWorld();
  m_side = side;
  m_look = SideLook(world->state(), side);
  world->presentation()->ShowLook(this, m_look);
}

void CBtlObjHeadQuarters::SetDeployment(FieldPos facing) {
  FieldPos f;
  // A facing that cannot be scaled leaves the earlier slots untouched. Otherwise f has length
  // 32768, which the divisions below take out again.
  if (ScaleVectorTo(facing, &f, 32768) == 0) return;
  // The base lies 300 map units ahead of the centre. The product can pass 32 bits (307200 *
  // 32768), hence the 64-bit step.
  const FieldPos base{m_centerPos.x + static_cast<int32_t>(int64_t{f.x} * 307200 / 32768),
                      m_centerPos.y + static_cast<int32_t>(int64_t{f.y} * 307200 / 32768)};
  // Each pair is {sideways, forward} in units of 200 map units, and the order gives the slot
  // numbers.
  static constexpr int32_t kSlots[10][2] = {{0, 0},  {0, 1},  {1, 1}, {-1, 1}, {1, 0},
                                            {-1, 0}, {-2, 1}, {2, 1}, {-2, 0}, {2, 0}};
  for (int i = 0; i < 10; ++i) {
    const int64_t l = int64_t{kSlots[i][0]} * 204800;
    const int64_t fw = int64_t{kSlots[i][1]} * 204800;
    // Sideways is the facing turned by a quarter, (-f.y, f.x). With facing (32768, 0), slot 3 {-1,
    // 1} lands at base.x + 204800, base.y - 204800.
    m_deployPos[i] = {base.x + static_cast<int32_t>((fw * f.x - l * f.y) / 32768),
                      base.y + static_cast<int32_t>((fw * f.y + l * f.x) / 32768)};
    m_deployFacing[i] = f;
  }
}

int CBtlObjHeadQuarters::ContainsCell(CellPos cell) const { return InBox(cell, m_origin, 8) ? 1 : 0; }

int CBtlObjHeadQuarters::ContainsPosition(FieldPos p) const {
  const int64_t x0 = int64_t{m_origin.x} * kCellSize;
  const int64_t y0 = int64_t{m_origin.y} * kCellSize;
  return (p.x >= x0 && p.x < x0 + 409600 && p.y >= y0 && p.y < y0 + 409600) ? 1 : 0;
}

int CBtlObjHeadQuarters::IsWithinRange(FieldPos p, int32_t range) const {
  if (range <= 0) return 0;  // no distance is negative
  // The 64 corners lie in a box. A corner's distance rounds its length down
  // by less than (m >> 13) + 1, m its larger offset (the halving), so when
  // the box's gap g along one axis leaves g - (g >> 13) - 1 at range or
  // beyond, every corner is out of range. Only where no offset can overflow.
  constexpr int64_t kLimit = int64_t{1} << 29;
  const int64_t x0 = int64_t{m_origin.x} * kCellSize;
  const int64_t y0 = int64_t{m_origin.y} * kCellSize;
  // Seven cells, not eight: the loop below measures to the low corner of each cell, so the last
  // corner lies at origin + 7.
  const int64_t x1 = x0 + 7 * kCellSize;
  const int64_t y1 = y0 + 7 * kCellSize;
  if (std::max({-x0, x1, -y0, y1, int64_t{p.x}, -int64_t{p.x}, int64_t{p.y}, -int64_t{p.y}}) < kLimit) {
    // The gap is 0 inside the box. A gap of 81920 gives 81920 - 10 - 1 = 81909, so a range up to
    // 81909 is refused here and a larger one goes on to the corners.
    const int64_t g = std::max({x0 - p.x, p.x - x1, y0 - p.y, p.y - y1, int64_t{0}});
    if (g - (g >> 13) - 1 >= range) return 0;
  }
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      if (Distance(p, {(m_origin.x + i) * kCellSize, (m_origin.y + j) * kCellSize}) < range) return 1;
    }
  }
  return 0;
}

void CBtlObjHeadQuarters::GetNearestTower(FieldPos p, FieldPos* out) const {
  static constexpr int32_t kTowers[4][2] = {{-185, -185}, {-185, 185}, {185, -185}, {185, 185}};
  FieldPos best = m_centerPos;
  int32_t best_distance = INT_MAX;
  for (const auto& t : kTowers) {
    const FieldPos tower = OffsetMapUnits(m_centerPos, {t[0], t[1]});
    const int32_t d = Distance(p, tower);
    // On a tie the earlier tower in the table stays.
    if (d < best_distance) {
      best_distance = d;
      best = tower;
    }
  }
  *out = best;
}

void CBtlObjHeadQuarters::Update() {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  BattleHooks* hooks = world->presentation();
  // Silent battles stop the loops once and leave before the timers and the effect index, which
  // stay frozen meanwhile.
  if (s.m_silent != 0) {
    if (m_loopsRunning != 0) hooks->StopLoopingSounds(this);
    m_loopsRunning = 0;
    return;
  }
  StepFireEffects(this, m_centerPos, m_attacked, &m_effectIndex);
  const bool local = IsSideLocal(s, m_side);
  if (local) {
    const int32_t dt = s.m_elapsed_ms;
    if (m_attacked != 0) {
      m_warnTimerShort = std::min(m_warnTimerShort + dt, 5000);
      m_warnTimerLong = std::min(m_warnTimerLong + dt, 20000);
      // The calm timer starts at 5000, so the first attack warning needs 25 seconds of calm.
      // During an attack the timer holds its value rather than falling.
      if (m_calmTimer == 30000) {
        hooks->PlaySound(920);
        m_calmTimer = 0;
      }
    } else {
      // The attack timers drain as fast as they fill, so short pauses between attacks do not start
      // the count afresh.
      m_warnTimerShort = std::max(m_warnTimerShort - dt, 0);
      m_warnTimerLong = std::max(m_warnTimerLong - dt, 0);
      m_calmTimer = std::min(m_calmTimer + dt, 30000);
    }
    // The long warning goes first. If both timers are full, the short one stays at 5000 and sounds
    // on the next update if the attack goes on.
    if (m_warnTimerLong == 20000) {
      hooks->PlaySound(924);
      m_warnTimerLong = 0;
    } else if (m_warnTimerShort == 5000) {
      hooks->PlaySound(120);
      m_warnTimerShort = 0;
    }
  }
  // The siege and battle-noise loops near the screen belong to the
  // presentation: it is told which should run.
  bool firing = false;
  for (int32_t t : m_fireTimer) firing = firing || t != 0;
  // The siege loop is for machines whose side does not own this headquarters; the owner gets the
  // warnings above instead.
  const bool siege = m_attacked != 0 && !local && s.m_paused == 0;
  const bool noise = firing && s.m_paused == 0;
  if (siege) hooks->PlayPositionalSound(this, 131, m_centerPos, true);
  if (noise) hooks->PlayPositionalSound(this, 136, m_centerPos, true);
  // The stop call names the object and no sound, so it waits until neither loop is wanted. The
  // flag keeps it from being repeated on later updates.
  if (!siege && !noise && m_loopsRunning != 0) hooks->StopLoopingSounds(this);
  m_loopsRunning = (siege || noise) ? 1 : 0;
}

void CBtlObjHeadQuarters::WriteState(StateWriter& w) const {
  w.SetSection(StateSection::kSim);
  w.I32("hq", m_index, "side", m_side);
  w.I32("hq", m_index, "origin_x", m_origin.x);
  w.I32("hq", m_index, "origin_y", m_origin.y);
  w.I32("hq", m_index, "attacked", m_attacked);
  w.I32("hq", m_index, "spotted", m_spotted);
  for (int i = 0; i < 10; ++i) {
    // The index times the slot count keeps the keys of the two headquarters apart: slot 3 of index
    // 1 is written as 13.
    w.I32("hq.deploy", m_index * 10 + i, "x", m_deployPos[i].x);
    w.I32("hq.deploy", m_index * 10 + i, "y", m_deployPos[i].y);
    w.I32("hq.deploy", m_index * 10 + i, "fx", m_deployFacing[i].x);
    w.I32("hq.deploy", m_index * 10 + i, "fy", m_deployFacing[i].y);
  }
  for (int i = 0; i < 32; ++i) {
    w.I32("hq.fire_timer", m_index * 32 + i, "", m_fireTimer[i]);
    w.I32("hq.flight_time", m_index * 32 + i, "", m_flightTime[i]);
  }
  w.I32("hq", m_index, "watch_count", m_watchList.count());
  w.SetSection(StateSection::kLocal);
  w.I32("hq", m_index, "warn_short", m_warnTimerShort);
  w.I32("hq", m_index, "warn_long", m_warnTimerLong);
  w.I32("hq", m_index, "calm", m_calmTimer);
  w.I32("hq", m_index, "loops", m_loopsRunning);
  // The fire effects' turn: advanced only while the battle is shown.
  w.I32("hq", m_index, "effect_index", m_effectIndex);
  // The look follows this machine's colours (display only).
  w.I32("hq", m_index, "look", m_look);
  // Back to the simulation section, so that whatever is written next does not land among the local
  // values.
  w.SetSection(StateSection::kSim);
}

CBtlObjHeadQuarters* GetHeadQuarters(int side) {
  if (side < 0 || side > 1) return nullptr;
  BattleWorld* world = CurrentWorldOrNull();
  // The result is also null without a current world, so callers have to test it even for a valid
  // side.
  return world != nullptr ? world->objects().hq_by_side[side] : nullptr;
}

CBtlObjDoor* GetGate(int index) {
  if (index < 0 || index >= kGateSlots) return nullptr;
  BattleWorld* world = CurrentWorldOrNull();
  return world != nullptr ? world->objects().gates[index] : nullptr;
}

}  // namespace battle
