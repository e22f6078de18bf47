// A soldier of a battle unit: one logical body on the field whose current
// and next positions take part in the battle state, and one or three
// figures on screen around it (presentation fields, kept apart below).
#pragma once

#include <cstdint>

#include "battle/field/field_objects.h"
#include "battle/field/geometry.h"
#include "battle/field/path_search.h"

namespace battle {

class CUnitFormation;
class StateWriter;
struct BtlTerrainCell;

// Soldier flags.
inline constexpr uint32_t kSoldierFalling = 0x1;
inline constexpr uint32_t kSoldierDown = 0x2;
inline constexpr uint32_t kSoldierBannerBearer = 0x8;
inline constexpr uint32_t kSoldierFar = 0x10;
inline constexpr uint32_t kSoldierFightStance = 0x20;
inline constexpr uint32_t kSoldierDetour = 0x40;
inline constexpr uint32_t kSoldierRunning = 0x80;
inline constexpr uint32_t kSoldierRangedEngaged = 0x100;
inline constexpr uint32_t kSoldierHeldBack = 0x400;
inline constexpr uint32_t kSoldierCatchUp = 0x1000;
inline constexpr uint32_t kSoldierRanged = 0x2000;

inline constexpr int kMaxFigures = 3;

class CUnitSoldier final : public IBtlFocusableObj {
 public:
  CUnitSoldier() { Reset(); }
  ~CUnitSoldier() override = default;
  CUnitSoldier(const CUnitSoldier&) = delete;
  CUnitSoldier& operator=(const CUnitSoldier&) = delete;

  // The commit of a step frame: a falling soldier is down.
  void Update() override;
  int GetKind() const override { return kKindSoldier; }
  int IsAttackable() const override { return 0; }
  // The next position.
  FieldPos GetPosition(FieldPos* out) const override {
    if (out != nullptr) *out = m_next;
    return m_next;
  }

  void Reset();
  // Without sprites: the owner, the figure count (1 for animation sets 1,
  // 3, 4 and 5, else 3), the animation set, and the figures' phases, jitter
  // and idle turns (presentation, drawn with the wall clock as a term).
  int Setup(int animation_set, CUnitFormation* unit);
  void SetAnimationSet(int set) { m_animation_set = set; }
  // Every position becomes `at`; velocity and acceleration cleared; the
  // figures stand around it; flag 0x1000 cleared.
  void PlaceAt(FieldPos at, FieldPos facing);
  // The lockstep movement step toward `goal` with speed cap `cap`.
  void Move(int32_t cap, FieldPos goal);
  // Falling -> down without the step-frame test.
  void Fall();
  // 0 unless falling or down; else brought back at the leader's position.
  int Revive();
  // Counts this soldier as an attacker of its engagement target soldier.
  void CountHit();
  // Draw position between the current and the next one (p of 256).
  void Interpolate(int32_t step_fraction);

  // Writes the battle-state fields.
  void WriteState(StateWriter& w, int32_t index) const;

  // Battle state.
  FieldPos m_draw;  // presentation
  FieldPos m_step_goal;
  FieldPos m_current;
  FieldPos m_next;
  CellPos m_cell;
  FieldPos m_velocity;
  FieldPos m_acceleration;
  FieldPos m_held_goal;
  CUnitFormation* m_unit = nullptr;
  IBtlFocusableObj* m_engagement = nullptr;
  int32_t m_animation_set = 0;
  int32_t m_row = 0;
  int32_t m_column = 0;
  uint32_t m_flags = 0;
  BtlTerrainCell* m_cell_record = nullptr;
  UnitRoute m_detour;
  int32_t m_attacker_count = 0;

  // Presentation: figures and fading. No battle-state code reads these.
  int32_t m_figure_count = 3;
  FieldPos m_figure_draw[kMaxFigures];
  FieldPos m_figure_current[kMaxFigures];
  FieldPos m_figure_next[kMaxFigures];
  int32_t m_figure_facing[kMaxFigures] = {};
  uint32_t m_figure_phase[kMaxFigures] = {};
  FieldPos m_figure_jitter[kMaxFigures];
  int32_t m_figure_idle_turn[kMaxFigures] = {};
  int32_t m_anim_current = 0;
  int32_t m_anim_next = 0;
  int32_t m_loop_current = 1;
  int32_t m_loop_next = 1;
  uint8_t m_opacity_now = 255;
  uint8_t m_opacity_before = 255;
  uint8_t m_opacity_target = 255;
  uint8_t m_opacity_cap = 255;
};

// One step from `current` toward `wanted` on the ring of 12 directions; an
// exactly opposite direction turns by -1.
int32_t TurnToward(int32_t wanted, int32_t current);

// Figure offsets of three-figure soldiers (field units).
inline constexpr FieldPos kFigureOffsets[kMaxFigures] = {{-20480, 0}, {20480, 20480}, {20480, -20480}};

}  // namespace battle
