// A unit's route markers and goal flag: twelve sprites made with the unit
// (the first from image part 2179, the others from 2180), hidden until the
// selected unit of a side played on this machine shows where it goes.
#pragma once

#include <cstdint>
#include <functional>

#include "battle/field/battle_map_tables.h"
#include "battle/field/geometry.h"
#include "graphics/sprites/sprite.h"

namespace battle {

class CUnitFormation;

inline constexpr int kUnitMarkerSprites = 12;
inline constexpr int kRouteMarkers = 10;
inline constexpr int32_t kGoalFlagPart = 2179;
inline constexpr int32_t kRouteMarkerPart = 2180;
// Over the figures and their banners.
inline constexpr uint32_t kUnitMarkerKey = 1024;
// A marker stands this far up and left of its screen point.
inline constexpr MeshPoint kMarkerOffset = {27, 74};

class UnitMarkers {
 public:
  UnitMarkers() = default;
  ~UnitMarkers() { Release(); }
  UnitMarkers(const UnitMarkers&) = delete;
  UnitMarkers& operator=(const UnitMarkers&) = delete;

  // The twelve sprites on the topmost sprite screen, hidden; 0 when a part
  // is not loaded or a sprite cannot join the screen.
  int Setup();
  void Release();
  // The goal flag and the route markers of the frame. `local`: the unit's
  // side is played on this machine; `to_screen` gives the screen point of a
  // field position (terrain height included).
  void Update(const CUnitFormation& unit, bool local, const std::function<MeshPoint(FieldPos)>& to_screen);

  const COrvexSprite& sprite(int i) const { return sprites_[i]; }
  bool shown(int i) const { return (sprites_[i].m_flags & kSpriteVisible) != 0; }

 private:
  void Show(int i, MeshPoint at);
  COrvexSprite sprites_[kUnitMarkerSprites];
};

}  // namespace battle
