// The fog of war: one full-screen view sprite (z key 48) that darkens what
// no unit or headquarters of the viewing sides can see and outlines the
// selected unit's tactic range. Each frame it refreshes the field position
// shown by every screen pixel (only where the view scrolled), the sight
// circles and the tactic-range shape; its drawing recolours the back
// buffer with one of the two kernels.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/field/battle_map_tables.h"
#include "battle/field/geometry.h"
#include "battle/presentation/fog/fog_kernels.h"

namespace battle {

inline constexpr int32_t kFogSpriteZ = 48;

// What the sight circles are made of, one frame.
struct FogUnitView {
  bool in_use = false;
  int32_t top_order = 0;
  int32_t side = 0;
  FieldPos leader;  // the leader soldier's drawn position
  int32_t sight_range = 0;
  uint8_t alpha = 0;
  FieldPos heading;
  // The officer's tactic range values (depth, width, forward offset).
  bool has_tactic = false;
  int32_t range[3] = {};
};
struct FogHeadquartersView {
  bool present = false;
  int32_t side = 0;
  FieldPos position;
};
struct FogInputs {
  FogUnitView units[32];
  FogHeadquartersView headquarters[2];
  uint8_t view_sides = 0;
  // Each side's active secret plan and the player's commander code.
  int32_t active_plan[2] = {-1, -1};
  int32_t commander_code = -1;
  // The sole selected unit's slot, -1 for none.
  int32_t selected = -1;
  // The headquarters' sight (tuning value 192).
  int32_t headquarters_sight = 0;
};

// The map's fog surface at a zoom: the field position (map units) shown by
// each picture pixel, x low and y high.
struct FogSurface {
  int32_t width = 0;
  int32_t height = 0;
  const uint32_t* pixels = nullptr;
};

class COrvexViewSprite {
 public:
  // The start-up defaults (draw size 1, view 12800, no zoom, enabled).
  COrvexViewSprite();

  // At battle open: the display size; the ring, circle and shape blocks.
  int OpenFogOfWar(int32_t display_width, int32_t display_height);
  void CloseFogOfWar();
  bool is_open() const { return !ring_.empty(); }
  // The zoom the ring holds; a change refills it on the next frame.
  void SetZoom(int32_t zoom);
  // Every frame: `scroll` is the map's scroll offset.
  void UpdateFogOfWar(MeshPoint scroll, const FogSurface& map, const FogInputs& in);
  // The drawing into a back buffer of `rows` rows of `pitch` pixels.
  void Draw(uint32_t* pixels, size_t pitch, int32_t rows) const;

  void RefreshFogCoordinates(MeshPoint v, const FogSurface& map);
  void CollectSightCircles(MeshPoint v, const FogInputs& in);

  int32_t enabled = 1;
  bool visible() const { return visible_; }
  const FogDraw& draw() const { return draw_; }
  const std::vector<uint32_t>& ring() const { return ring_; }
  int32_t circle_count() const { return circle_count_; }
  const FogCircleGroup* circles() const { return circles_.data(); }
  const FogSpot& spot() const { return spot_; }
  bool has_spot() const { return has_spot_; }
  // Ring entries copied by the last refresh.
  int64_t last_copied() const { return last_copied_; }

 private:
  void Copy(const FogSurface& map, int32_t x0, int32_t x1, int32_t y0, int32_t y1);

  FogDraw draw_;
  int32_t max_w_ = 1;
  int32_t max_h_ = 1;
  std::vector<uint32_t> ring_;
  int32_t last_view_x_ = 12800;
  int32_t last_view_y_ = 12800;
  int32_t zoom_ = 2;
  int32_t full_refresh_ = 0;
  std::vector<FogCircleGroup> circles_;
  FogSpot spot_;
  bool has_spot_ = false;
  int32_t circle_count_ = 0;
  bool visible_ = false;
  int64_t last_copied_ = 0;
};

}  // namespace battle
