/*
 * Moves one soldier body over the field in lockstep steps, with the one or three figures drawn
 * around it, and takes it through falling, lying down and being revived. Setup ties a soldier to
 * its unit; after that Move shifts m_next into m_current at each step and works out a new m_next,
 * and Interpolate blends the two for drawing. The unit marks a soldier as falling and Update
 * commits that in a step frame. The body's path does not depend on the figures, whose jitter
 * differs between machines.
 */
#include "battle/units/soldier.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "battle/digest.h"
#include "battle/field/line_walks.h"
#include "battle/field/terrain_grid.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_math.h"
#include "battle/world.h"
#include "battle/wrap.h"
#include "data/gamedata/seeded_random.h"
#include "platform/clock.h"

namespace battle {

int32_t TerrainSpeedValue(int kind, int column);

namespace {

// The sums wrap, so coordinates far apart give the same defined result everywhere instead of a
// signed overflow.
FieldPos Add(FieldPos a, FieldPos b) { return {wrap::Add(a.x, b.x), wrap::Add(a.y, b.y)}; }
FieldPos Sub(FieldPos a, FieldPos b) { return {wrap::Sub(a.x, b.x), wrap::Sub(a.y, b.y)}; }

// The battle's distance: components halved together while either is 32767
// or more, IntSqrt, shifted back.
int32_t Distance(FieldPos a, FieldPos b) { return UnitDistance(a, b); }

// v scaled to at most `cap` long.
FieldPos CapLength(FieldPos v, int32_t cap) {
  const int32_t l = VectorLength(v);
  if (l <= cap || l == 0) return v;
  FieldPos out;
  ScaleVectorByRatio(&out, v, cap, l);
  return out;
}

}  // namespace

int32_t TurnToward(int32_t wanted, int32_t current) {
  // The offset 18 makes d equal 6 when the directions agree, above 6 when the shorter way is
  // upward and below 6 otherwise. Wanted 2 and current 11 give d = 9, so the turn goes to 0; the
  // second modulo keeps d from going negative.
  const int32_t d = ((wanted - current + 18) % 12 + 12) % 12;
  if (d == 6) return current;
  if (d > 6) return (current + 1) % 12;
  return (current + 11) % 12;
}

// Leaves the unit, engagement, row, column and attacker count as they are; callers set the row and
// column themselves.
void CUnitSoldier::Reset() {
  m_draw = m_step_goal = m_current = m_next = m_velocity = m_acceleration = m_held_goal = {};
  m_cell = {};
  for (int i = 0; i < kMaxFigures; ++i) {
    m_figure_draw[i] = m_figure_current[i] = m_figure_next[i] = m_figure_jitter[i] = {};
    m_figure_facing[i] = 0;
    m_figure_phase[i] = 0;
    m_figure_idle_turn[i] = 0;
  }
  m_animation_set = 0;
  m_anim_current = m_anim_next = 0;
  m_flags = 0;
  m_figure_count = 3;
  m_loop_current = m_loop_next = 1;
  m_opacity_now = m_opacity_before = m_opacity_target = m_opacity_cap = 255;
  m_cell_record = nullptr;
  ResetUnitRoute(&m_detour);
}

// Reset clears the flags here, so flags such as ranged or banner bearer must be set after this
// call, as CUnitFormation::Create does.
int CUnitSoldier::Setup(int animation_set, CUnitFormation* unit) {
  if (unit == nullptr) return 0;
  Reset();
  m_unit = unit;
  m_figure_count = animation_set == 1 || animation_set == 3 || animation_set == 4 || animation_set == 5 ? 1 : 3;
  SetAnimationSet(animation_set);
  // Presentation: the wall clock is one seed term, so these differ between
  // runs and machines and nothing of the battle state reads them.
  const int32_t now = static_cast<int32_t>(platform::Clock::NowMs() & 0x7FFFFFFF);
  for (int i = 0; i < m_figure_count; ++i) {
    m_figure_phase[i] = static_cast<uint32_t>(SeededRandom(500, unit->m_slot, i, 0, now));
    if (animation_set != 3 && animation_set != 4) {
      // Subtracting the draw from 5120 spreads it to both sides: a draw of 0 gives 5120, a draw of
      // 10000 gives -4880.
      m_figure_jitter[i] = {5120 - SeededRandom(10240, unit->m_slot, i, 1, now),
                            5120 - SeededRandom(10240, unit->m_slot, i, 2, now)};
      m_figure_idle_turn[i] = SeededRandom(1, unit->m_slot, i, 3, now);
    }
  }
  PlaceAt({0, 0}, {0x8000, 0});
  return 1;
}

void CUnitSoldier::PlaceAt(FieldPos at, FieldPos facing) {
  // With current and next equal, Interpolate has no distance to slide the body over after a jump.
  m_draw = m_step_goal = m_current = m_next = at;
  m_cell = PosToCell(at);
  BattleWorld* world = CurrentWorldOrNull();
  m_cell_record = world != nullptr && world->field_open() ? world->grid().GetCellAtPos(at) : nullptr;
  m_velocity = m_acceleration = {};
  const int32_t dir = DirectionOfVector(facing.x, facing.y);
  for (int i = 0; i < m_figure_count && i < kMaxFigures; ++i) {
    // Figure 0 of three at x = 100000 with a jitter of 1000 stands at 80520; where the step there
    // is blocked, it shares the body's place.
    FieldPos p = m_figure_count == 3 ? Add(Add(at, kFigureOffsets[i]), m_figure_jitter[i]) : at;
    if (m_cell_record != nullptr && m_unit != nullptr && IsStepToPosBlocked(p, m_cell, m_unit, 320) != 0) p = at;
    m_figure_draw[i] = m_figure_current[i] = m_figure_next[i] = p;
    m_figure_facing[i] = dir;
  }
  m_flags &= ~kSoldierCatchUp;
}

void CUnitSoldier::Update() {
  if (CurrentWorld()->state().m_step_due == 0) return;
  if ((m_flags & kSoldierFalling) != 0 && (m_flags & kSoldierDown) == 0) Fall();
}

void CUnitSoldier::Fall() {
  m_flags = (m_flags & ~(kSoldierFalling | kSoldierCatchUp)) | kSoldierDown;
  // The fallen body rests where its last step ended.
  m_current = m_next;
}

int CUnitSoldier::Revive() {
  if ((m_flags & (kSoldierFalling | kSoldierDown)) == 0) return 0;
  m_flags &= ~(kSoldierFalling | kSoldierDown | kSoldierCatchUp);
  m_anim_current = m_anim_next = 0;
  m_loop_current = m_loop_next = 1;
  if (m_unit != nullptr) {
    PlaceAt(m_unit->LeaderPos(), {0x8000, 0});
    if ((m_flags & kSoldierBannerBearer) == 0 && (m_unit->m_flags & kUnitRouted) != 0) {
      // A soldier revived after the unit has routed takes the unit's new type; the banner bearer
      // keeps his own animation set.
      m_flags &= ~kSoldierRanged;
      SetAnimationSet(m_unit->m_unit_type);
    }
  }
  return 1;
}

void CUnitSoldier::CountHit() {
  if (m_engagement == nullptr || m_engagement->GetKind() != kKindSoldier) return;
  auto* t = static_cast<CUnitSoldier*>(m_engagement);
  // The count is kept on the target and later weighs in CUnitFormation::MoveFrontToReserve; banner
  // bearers and ranged soldiers gather none.
  if ((t->m_flags & (kSoldierBannerBearer | kSoldierRanged)) == 0) ++t->m_attacker_count;
}

void CUnitSoldier::Interpolate(int32_t p) {
  if ((m_flags & kSoldierDown) != 0 || (m_unit != nullptr && (m_unit->m_flags & kUnitOut) != 0)) return;
  auto lerp = [p](FieldPos a, FieldPos b) {
    // The product is taken in 64 bits because a long distance times p can pass 32 bits. From 1000
    // to 3000 with p = 64 this gives 1500.
    return FieldPos{a.x + static_cast<int32_t>(static_cast<int64_t>(b.x - a.x) * p / 256),
                    a.y + static_cast<int32_t>(static_cast<int64_t>(b.y - a.y) * p / 256)};
  };
  m_draw = lerp(m_current, m_next);
  for (int i = 0; i < m_figure_count && i < kMaxFigures; ++i)
    m_figure_draw[i] = lerp(m_figure_current[i], m_figure_next[i]);
}

void CUnitSoldier::Move(int32_t cap, FieldPos goal) {
  CUnitFormation* unit = m_unit;
  CBtlTerrainGrid& grid = CurrentWorld()->grid();
  // 1.
  m_flags &= ~kSoldierFar;
  FieldPos T = (m_flags & kSoldierCatchUp) != 0 ? m_held_goal : goal;
  // This shift comes before the early returns below, so a soldier who returns without a step has
  // equal current and next positions and stands still.
  m_current = m_next;
  for (int i = 0; i < kMaxFigures; ++i) m_figure_current[i] = m_figure_next[i];
  // 2.
  if (m_current == T) {
    for (int i = 0; i < m_figure_count && i < kMaxFigures; ++i) {
      const int32_t want = (unit->m_facing_index + (m_anim_current == 0 ? m_figure_idle_turn[i] : 0)) % 12;
      m_figure_facing[i] = TurnToward(want, m_figure_facing[i]);
    }
    m_flags &= ~kSoldierCatchUp;
    m_step_goal = T;
    return;
  }
  // 3.
  m_cell = PosToCell(m_current);
  m_cell_record = grid.GetCellAtPos(m_current);
  if (m_cell_record == nullptr) return;
  int32_t d = Distance(T, m_current);
  // A soldier more than 512000 from the unit's previous anchor is put on that anchor instead of
  // walking back, and starts to fade out.
  if (Distance(unit->m_anchor_prev, m_current) > 512000) {
    m_current = m_next = unit->m_anchor_prev;
    for (int i = 0; i < kMaxFigures; ++i) m_figure_current[i] = m_figure_next[i] = m_current;
    m_opacity_target = 0;
    return;
  }
  // 4. Detours.
  FieldPos blocked;
  if ((m_flags & kSoldierDetour) != 0) {
    if (FindBlockedCellOnLine(m_current, &grid, T, &blocked, unit, 4416) == 0) {
      ResetUnitRoute(&m_detour);
      m_flags &= ~kSoldierDetour;
    }
  } else if ((m_cell_record->m_flags & CELLF_DETAIL) != 0) {
    // A probe 51200 long toward the goal is walked first; the whole line is tested only when the
    // probe is blocked or the soldier's own cell is rough.
    FieldPos ahead = Sub(T, m_current);
    ScaleVectorTo(ahead, &ahead, 51200);
    ahead = Add(m_current, ahead);
    const bool rough = (m_cell_record->m_flags & (0x14000u | CELLF_COSTLY)) != 0 ||
                       FindBlockedCellOnLine(m_current, &grid, ahead, &blocked, unit, 4416) != 0;
    if (rough && FindBlockedCellOnLine(m_current, &grid, T, &blocked, unit, 4416) != 0) {
      // The detour leads to the unit's previous anchor, not to the soldier's own goal.
      if (SearchGridPath(m_current, &grid, &m_detour, unit->m_anchor_prev, unit, 4544, 0,
                         (m_flags & 0x800u) != 0 ? 1 : 0) != 0) {
        m_flags |= kSoldierDetour;
        m_detour.m_current = m_detour.m_cells.First();
      }
    }
  }
  // 5.
  FieldPos step_goal = T;
  if ((m_flags & kSoldierDetour) != 0) {
    for (BtlPathNode* n = m_detour.m_cells.First(); n != nullptr; n = n->m_next) {
      if (n->m_cell == m_cell_record) {
        m_detour.m_current = n;
        break;
      }
    }
    BtlPathNode* began = m_detour.m_current;
    const bool began_detail = began != nullptr && (began->m_cell->m_flags & CELLF_DETAIL) != 0;
    for (BtlPathNode* n = began; n != nullptr; n = n->m_next) {
      // The route is followed up to the first node that is not close. Starting in a detail cell,
      // only the same cell or an edge neighbour counts; elsewhere two cells count if the line is
      // free. An offset of (1, 1) gives 2 and passes only the second test, (2, 1) gives 5 and
      // fails both.
      const int32_t dx = n->m_cell->m_x - m_cell_record->m_x;
      const int32_t dy = n->m_cell->m_y - m_cell_record->m_y;
      const int32_t d2 = dx * dx + dy * dy;
      const bool close = began_detail ? d2 <= 1
                                      : d2 <= 4 && FindBlockedCellOnLine(m_current, &grid, n->m_cell->center(),
                                                                         &blocked, unit, 4416) == 0;
      if (!close) break;
      m_detour.m_current = n;
    }
    BtlPathNode* cur = m_detour.m_current;
    if (cur == nullptr) {
      ResetUnitRoute(&m_detour);
      m_flags &= ~kSoldierDetour;
    } else {
      step_goal = cur->m_cell->center();
      if (cur == m_detour.m_cells.Last() && cur->m_cell == m_cell_record) {
        ResetUnitRoute(&m_detour);
        m_flags &= ~kSoldierDetour;
      }
    }
    // The distance must follow the new step goal, since steps 6 and 8 choose speed and stride by
    // it.
    d = Distance(step_goal, m_current);
  }
  m_step_goal = step_goal;
  // 6.
  if (d > 102400) m_flags |= kSoldierFar;
  // 7.
  int32_t S = wrap::Mul(TerrainSpeedValue(m_cell_record->m_terrain, unit->m_speed_column), unit->m_speed) / 20;
  // Soldiers who are far off, on a detour or catching up move at 15360 or more and ignore the cap.
  // With S = 9000 and a cap of 8000 such a soldier gets 15360 and one in place gets 8000; a unit
  // pushed aside is always capped.
  if ((unit->m_flags & kUnitPushedAside) == 0 && (m_flags & (kSoldierFar | kSoldierDetour | kSoldierCatchUp)) != 0) {
    S = std::max(S, 15360);
  } else {
    S = std::min(S, cap);
  }
  m_flags |= kSoldierRunning;
  // 8.
  const FieldPos to_goal = Sub(step_goal, m_current);
  // Beyond two full steps the soldier builds up speed: a quarter of the way, cut to S / 2, is
  // added to the velocity, itself cut to S. With S = 1000 and d = 8000, a soldier at rest moves
  // 500, then 1000. Nearer by, he walks S / 4 a step without using the velocity.
  if (S > 0 && 2 * static_cast<int64_t>(S) < d) {
    FieldPos acc;
    ScaleVectorByRatio(&acc, to_goal, S / 2, 2 * S);
    m_acceleration = CapLength(acc, S / 2);
    m_velocity = Add(m_velocity, m_acceleration);
    if ((m_flags & kSoldierCatchUp) != 0) {
      // A soldier catching up takes the full speed S at once, in the direction of the
      // acceleration.
      ScaleVectorTo(m_acceleration, &m_velocity, S);
    } else {
      m_velocity = CapLength(m_velocity, S);
    }
    m_next = Add(m_current, m_velocity);
  } else {
    m_acceleration = {};
    if (S / 4 < d) {
      FieldPos step;
      ScaleVectorByRatio(&step, to_goal, S / 4, d);
      m_next = Add(m_current, step);
    } else {
      // Landing exactly on the goal lets the equality test of step 2 succeed on the next step.
      m_next = step_goal;
    }
  }
  // 9.
  if ((m_cell_record->m_flags & CELLF_DETAIL) != 0) {
    m_flags &= ~kSoldierRunning;
    // The x part and the y part are tested alone first, so a soldier blocked on one axis slides
    // along the other. The combined test comes last, because a corner can block the diagonal when
    // both axes are free.
    FieldPos p = m_next;
    if (IsStepToPosBlocked({p.x, m_current.y}, m_cell, unit, 4416) != 0) {
      p.x = m_current.x;
      m_flags &= ~kSoldierCatchUp;
    }
    if (IsStepToPosBlocked({m_current.x, p.y}, m_cell, unit, 4416) != 0) {
      p.y = m_current.y;
      m_flags &= ~kSoldierCatchUp;
    }
    if (IsStepToPosBlocked(p, m_cell, unit, 4416) != 0) {
      p = m_current;
      m_flags &= ~kSoldierCatchUp;
    }
    m_next = p;
  }
  // 10. Figures (presentation fields only).
  for (int i = 0; i < m_figure_count && i < kMaxFigures; ++i) {
    FieldPos aim =
        m_figure_count == 3 ? Add(Add(m_next, kFigureOffsets[i]), m_figure_jitter[i]) : Add(m_next, m_figure_jitter[i]);
    if (IsStepToPosBlocked(aim, PosToCell(m_next), unit, 320) != 0) aim = m_next;
    const FieldPos move = CapLength(Sub(aim, m_figure_current[i]), std::max(S, 0));
    m_figure_next[i] = Add(m_figure_current[i], move);
    if (move.x != 0 || move.y != 0) {
      FieldPos unit_move;
      // Brings the move to length 32768 before its direction is taken; the lower bound of 1 keeps
      // the divisor from being zero.
      ScaleVectorByRatio(&unit_move, move, 32768, std::max(1, VectorLength(move)));
      m_figure_facing[i] = TurnToward(DirectionOfVector(unit_move.x, unit_move.y), m_figure_facing[i]);
    } else {
      const int32_t want = (unit->m_facing_index + (m_anim_current == 0 ? m_figure_idle_turn[i] : 0)) % 12;
      m_figure_facing[i] = TurnToward(want, m_figure_facing[i]);
    }
  }
}

// Names and values are paired by position and the assertion checks only their number, so a new
// field must go in at the same place in both lists. Figure fields stay out because their seeds
// include the wall clock.
void CUnitSoldier::WriteState(StateWriter& w, int32_t index) const {
  static constexpr const char* kFields[] = {"step_goal.x", "step_goal.y", "current.x",  "current.y",   "next.x",
                                            "next.y",      "velocity.x",  "velocity.y", "held_goal.x", "held_goal.y",
                                            "row",         "column",      "flags",      "attackers",   "animation_set"};
  const int32_t values[] = {m_step_goal.x,
                            m_step_goal.y,
                            m_current.x,
                            m_current.y,
                            m_next.x,
                            m_next.y,
                            m_velocity.x,
                            m_velocity.y,
                            m_held_goal.x,
                            m_held_goal.y,
                            m_row,
                            m_column,
                            static_cast<int32_t>(m_flags),
                            m_attacker_count,
                            m_animation_set};
  static_assert(std::size(kFields) == std::size(values));
  w.I32s("soldier", index, kFields, values, static_cast<int>(std::size(values)));
}

}  // namespace battle
