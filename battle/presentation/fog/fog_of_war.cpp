/*
 * Prepares what the fog drawing reads and hands it to DrawFog. UpdateFogOfWar first refills the
 * ring of field positions where the view moved, then rebuilds the sight circles and the selected
 * unit's shape, and last stores the view for the next frame's comparison. The results meet in
 * draw_, whose pointers lead into the sprite's own vectors and shape. OpenFogOfWar must therefore
 * come first, and CloseFogOfWar resets draw_ when it frees them.
 */
#include "battle/presentation/fog/fog_of_war.h"

#include <algorithm>

#include "battle/units/orders.h"

namespace battle {

namespace {

constexpr int32_t kRevealPlan = 11;
constexpr int32_t kRevealRadius = 32767;
// With the two headquarters this makes 34 circles, or nine groups of four out of the 32 that
// OpenFogOfWar allots.
constexpr int32_t kMaxUnitCircles = 32;

bool OutOfField(int32_t order) { return order == kOrderInCamp || order == kOrderWithdrawing; }

// Shifts both coordinates down by 10 bits to map units. The step through uint16_t keeps a negative
// x out of the y half: -1024 becomes -1 and is stored as 0xFFFF in the low 16 bits.
uint32_t PackCentre(FieldPos p) {
  const auto x = static_cast<uint16_t>(static_cast<int16_t>(p.x >> 10));
  const auto y = static_cast<uint16_t>(static_cast<int16_t>(p.y >> 10));
  return static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 16);
}

// A facing component as the shape keeps it (16 bits; a whole 32768 is kept
// as 32767 rather than turned around).
int16_t FacingComponent(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

COrvexViewSprite::COrvexViewSprite() { draw_.width = draw_.height = 1; }

int COrvexViewSprite::OpenFogOfWar(int32_t display_width, int32_t display_height) {
  CloseFogOfWar();
  if (display_width <= 0 || display_height <= 0) return 0;
  max_w_ = display_width;
  max_h_ = display_height;
  draw_ = FogDraw{};
  ring_.assign(static_cast<size_t>(kFogRingWidth) * kFogRingHeight, 0);
  circles_.assign(kFogCircleGroups, FogCircleGroup{});
  spot_ = FogSpot{};
  has_spot_ = false;
  draw_.ring = ring_.data();
  draw_.circles = circles_.data();
  // The ring starts as zeros, so the first refresh must copy the whole view instead of comparing
  // it with an old one.
  full_refresh_ = 1;
  enabled = 1;
  return 1;
}

void COrvexViewSprite::CloseFogOfWar() {
  ring_.clear();
  ring_.shrink_to_fit();
  circles_.clear();
  circles_.shrink_to_fit();
  draw_ = FogDraw{};
  draw_.width = draw_.height = 1;
  visible_ = false;
  circle_count_ = 0;
  has_spot_ = false;
}

void COrvexViewSprite::SetZoom(int32_t zoom) {
  if (zoom != zoom_ || full_refresh_ != 0) full_refresh_ = 1;
  zoom_ = zoom;
}

void COrvexViewSprite::UpdateFogOfWar(MeshPoint scroll, const FogSurface& map, const FogInputs& in) {
  visible_ = enabled != 0;
  if (!visible_ || !is_open()) return;
  const MeshPoint v = {-scroll.x, -scroll.y};
  RefreshFogCoordinates(v, map);
  CollectSightCircles(v, in);
  last_view_x_ = v.x;
  last_view_y_ = v.y;
  full_refresh_ = 0;
}

void COrvexViewSprite::Copy(const FogSurface& map, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, map.width);
  y1 = std::min(y1, map.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t* src = map.pixels + static_cast<size_t>(y) * static_cast<size_t>(map.width);
    // The ring index wraps, so a map pixel keeps its place while the view moves: pixel (1930,
    // 1205) is stored at 5 x 1920 + 10 = 9610.
    for (int32_t x = x0; x < x1; ++x) ring_[FogRingIndex(x, y)] = src[x];
  }
  last_copied_ += int64_t{x1 - x0} * (y1 - y0);
}

// Copies just the strips that scrolled into view. Columns a to b and rows c to d are the new ones,
// b and d excluded: a move from x 0 to x 10 at width 1800 gives columns 1800 to 1810 on a wide
// enough map. An unmoved axis gives an empty range, and a jump past the old view gives the full
// one.
void COrvexViewSprite::RefreshFogCoordinates(MeshPoint v, const FogSurface& map) {
  last_copied_ = 0;
  if (map.pixels == nullptr || !is_open()) return;
  const int32_t w = std::min(max_w_, map.width), h = std::min(max_h_, map.height);
  if (full_refresh_ != 0) {
    Copy(map, v.x, v.x + w, v.y, v.y + h);
    return;
  }
  const int32_t lx = last_view_x_, ly = last_view_y_;
  const int32_t a = std::max(lx < v.x && v.x < lx + w ? lx + w : v.x, 0);
  const int32_t b = std::min(v.x <= lx && lx < v.x + w ? lx : v.x + w, map.width);
  const int32_t c = std::max(ly < v.y && v.y < ly + h ? ly + h : v.y, 0);
  const int32_t d = std::min(v.y <= ly && ly < v.y + h ? ly : v.y + h, map.height);
  Copy(map, v.x, a, c, d);
  Copy(map, b, v.x + w, c, d);
  Copy(map, a, b, v.y, c);
  Copy(map, a, b, d, v.y + h);
  Copy(map, a, b, c, d);
}

void COrvexViewSprite::CollectSightCircles(MeshPoint v, const FogInputs& in) {
  if (!is_open()) return;
  int count = 0;
  auto add = [&](FieldPos centre, int64_t inner, int64_t outer) {
    FogCircleGroup& g = circles_[count / 4];
    const int k = count % 4;
    g.inner[k] = static_cast<int32_t>(inner);
    g.outer[k] = static_cast<int32_t>(outer);
    // A sight of 300 gives inner 40000 and outer 90000, and so 4294967295 / 50000 = 85899; the
    // floor of 1 keeps the division defined.
    g.reciprocal[k] = static_cast<uint32_t>(0xFFFFFFFFu / static_cast<uint64_t>(std::max<int64_t>(1, outer - inner)));
    g.centre[k] = PackCentre(centre);
    ++count;
  };
  const int first_side = (in.view_sides & 1u) != 0 ? 0 : 1;
  // Under reveal a circle takes the radius 32767 in place of the unit's or headquarters' own
  // sight.
  const bool reveal = in.active_plan[first_side] == kRevealPlan || in.commander_code == -1;
  for (const FogUnitView& u : in.units) {
    if (!u.in_use || OutOfField(u.top_order) || u.side < 0 || u.side > 7 || ((in.view_sides >> u.side) & 1u) == 0)
      continue;
    if (count >= kMaxUnitCircles) break;
    const int64_t r = reveal ? kRevealRadius : std::max(1, u.sight_range);
    add(u.leader, r > 100 ? (r - 100) * (r - 100) : 0, r * r);
  }
  for (const FogHeadquartersView& hq : in.headquarters) {
    if (!hq.present || hq.side < 0 || hq.side > 7 || ((in.view_sides >> hq.side) & 1u) == 0) continue;
    const int64_t r = reveal ? kRevealRadius : in.headquarters_sight;
    add(hq.position, (r - 100) * (r - 100), r * r);
  }
  circle_count_ = count;
  // The last group's free places repeat its first circle.
  if (count % 4 != 0) {
    FogCircleGroup& g = circles_[count / 4];
    // The vector kernel takes four circles at once, so places left over from an earlier frame
    // would light ground that nobody sees now. With 5 circles, the second group's last three
    // repeat its first.
    for (int k = count % 4; k < 4; ++k) {
      g.inner[k] = g.inner[0];
      g.outer[k] = g.outer[0];
      g.reciprocal[k] = g.reciprocal[0];
      g.centre[k] = g.centre[0];
    }
  }
  // The selected unit's tactic range.
  spot_ = FogSpot{};
  has_spot_ = false;
  if (in.selected >= 0 && in.selected < 32) {
    const FogUnitView& u = in.units[in.selected];
    if (u.in_use && !OutOfField(u.top_order) && u.has_tactic && u.range[0] < 32767 && u.range[1] < 32767 &&
        u.range[2] < 32767) {
      spot_ = MakeFogSpot(u.range[0], u.range[1], u.range[2], u.alpha / 2, static_cast<int16_t>(u.leader.x >> 10),
                          static_cast<int16_t>(u.leader.y >> 10), FacingComponent(u.heading.x),
                          FacingComponent(u.heading.y));
      has_spot_ = true;
    }
  }
  draw_.width = max_w_;
  draw_.height = max_h_;
  draw_.view_x = v.x;
  draw_.view_y = v.y;
  draw_.ring = ring_.data();
  draw_.circles = circles_.data();
  draw_.circle_count = circle_count_;
  draw_.spot = has_spot_ ? &spot_ : nullptr;
  draw_.fog_colour = 0x00000000u;
  draw_.tint_colour = 0x008CA6DBu;
}

void COrvexViewSprite::Draw(uint32_t* pixels, size_t pitch, int32_t rows) const {
  if (!visible_ || !is_open()) return;
  DrawFog(draw_, pixels, pitch, rows);
}

}  // namespace battle
