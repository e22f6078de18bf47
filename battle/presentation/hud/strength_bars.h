// The strength bars over the field: one over each side's headquarters
// showing its strength, one over each gate showing its durability. Their
// pictures follow the side (the player's blue, the other red); they move
// with the view each frame.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "battle/field/battle_map_tables.h"
#include "battle/field/geometry.h"
#include "battle/field/obj_manager.h"
#include "ui/sprites/bar_with_number.h"

namespace battle {

struct BattleState;

// The bars' offsets from their object's screen point.
inline constexpr IntPoint kHqBarOffset{-60, -146};
inline constexpr IntPoint kGateBarOffset{-60, -90};
// The gates' maxima.
inline constexpr int32_t kMainGateBarMaximum = 1200;
inline constexpr int32_t kGateBarMaximum = 800;

class HudStrengthBars {
 public:
  // A field point's screen point.
  using ToScreen = std::function<MeshPoint(FieldPos)>;

  HudStrengthBars() = default;
  HudStrengthBars(const HudStrengthBars&) = delete;
  HudStrengthBars& operator=(const HudStrengthBars&) = delete;
  ~HudStrengthBars() { Close(); }

  // One bar per side, its maximum that side's headquarters strength now,
  // and one per gate of `gates` (null: none); shown from their first
  // place on. `player_side` takes the player's picture. 1, or 0 (nothing
  // kept) when a bar cannot be made.
  int Open(hvgl::IMemoryAllocator* allocator, CView* parent, const BattleState& s, int player_side,
           const CBtlObjDoor* const gates[kGateSlots]);
  void Close();
  bool opened() const { return opened_; }

  // Each frame: every bar at its object's screen point showing its value;
  // a gate below 1 hides its bar. Bars show only while the HUD shows.
  void Update(const BattleState& s, const ToScreen& to_screen);
  // The HUD shown or hidden: the bars with it (a broken gate's stays
  // hidden).
  void Show(bool show);
  // The side's bar keeps room for `strength` (never lowered): a unit
  // entered its camp.
  void RaiseHeadquartersMaximum(int side, int32_t strength);

  CBarWithNumber& headquarters(int side) { return hq_[side & 1]; }
  // Null for a gate that does not exist.
  CBarWithNumber* gate(int k) { return k >= 0 && k < kGateSlots && gates_[k] != nullptr ? &gate_bars_[k] : nullptr; }
  int32_t headquarters_maximum(int side) const { return hq_[side & 1].m_params.m_maximum; }

 private:
  static int SetUpBar(CBarWithNumber* bar, int part, int32_t maximum, CView* parent, hvgl::IMemoryAllocator* allocator);
  void Place(CBarWithNumber* bar, FieldPos at, IntPoint offset, const ToScreen& to_screen);

  CBarWithNumber hq_[2];
  CBarWithNumber gate_bars_[kGateSlots];
  const CBtlObjDoor* gates_[kGateSlots] = {};
  bool opened_ = false;
  bool shown_ = false;
  bool placed_ = false;
};

}  // namespace battle
