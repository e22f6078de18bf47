/*
 * Keeps the scroll, zoom and centre of the map picture and converts between field positions and
 * screen points. SetViewSize resets the view, and ScrollTo and SetZoom then move it. The
 * conversions add or subtract the resulting scroll around the map's own projection.
 */
#include "battle/presentation/map_view/battle_map_view.h"

#include <algorithm>

namespace battle {

uint32_t ColourFrom565(uint16_t v) {
  // Scales each channel to 0..255, rounding down: 0x8410 gives 131, 129, 131.
  const uint32_t r = (v >> 11) * 255u / 31u;
  const uint32_t g = ((v >> 5) & 63u) * 255u / 63u;
  const uint32_t b = (v & 31u) * 255u / 31u;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void BattleMapView::SetViewSize(int32_t width, int32_t height) {
  client_w_ = width;
  client_h_ = height;
  scroll_x_ = scroll_y_ = 0;
  centre_ = {0, 0};
  zoom_ = 0;
}

void BattleMapView::ScrollTo(MeshPoint centre) {
  const int32_t w = ImageWidth(zoom_);
  const int32_t h = ImageHeight(zoom_);
  const int32_t hw = client_w_ / 2;
  const int32_t hh = client_h_ / 2;
  // The lower bound is applied last, so a client larger than the picture starts at 0. At width
  // 1920 and client 1280, centre 1500 is held to 1280 and scrolls to -640.
  const int32_t ox = std::max(0, std::min(centre.x, w - hw) - hw);
  const int32_t oy = std::max(0, std::min(centre.y, h - hh) - hh);
  scroll_x_ = -ox;
  scroll_y_ = -oy;
  centre_ = centre;
}

void BattleMapView::SetZoom(int32_t zoom) {
  if (zoom == zoom_) return;
  const int64_t old_w = std::max(1, ImageWidth(zoom_));
  const int64_t old_h = std::max(1, ImageHeight(zoom_));
  const int64_t new_w = std::max(1, ImageWidth(zoom));
  const int64_t new_h = std::max(1, ImageHeight(zoom));
  // Scales the offset from the picture's middle: x 2000 at zoom 0 becomes 464 * 1920 / 3072 + 960
  // = 1250.
  const MeshPoint c = {static_cast<int32_t>((centre_.x - old_w / 2) * new_w / old_w + new_w / 2),
                       static_cast<int32_t>((centre_.y - old_h / 2) * new_h / old_h + new_h / 2)};
  // Must precede ScrollTo, which clamps against the current zoom's picture size.
  zoom_ = zoom;
  ScrollTo(c);
}

namespace {

// Dropping the 1024 scale and dividing by 50 gives the cell: 102400 is map unit 100, cell 2.
int32_t CellLevelOf(FieldPos at) { return GetCellLayer((at.x >> 10) / 50, (at.y >> 10) / 50); }

}  // namespace

MeshPoint FieldToScreen(const CBtlMap& map, const BattleMapView& view, FieldPos at) {
  MeshPoint p{};
  map.ProjectToImage(&p, view.zoom(), CellLevelOf(at), at.x >> 10, at.y >> 10);
  return {p.x + view.scroll().x, p.y + view.scroll().y};
}

MeshPoint FieldToScreenWithHeight(const CBtlMap& map, const BattleMapView& view, int32_t level, FieldPos at,
                                  int32_t* height) {
  const int32_t cell = CellLevelOf(at);
  if (level == 3 || level - cell == 1 || cell - level == 1) level = cell;
  MeshPoint p{};
  int32_t h = 0;
  map.ProjectWithHeight({at.x >> 10, at.y >> 10}, view.zoom(), level, &p, &h);
  if (height != nullptr) *height = h;
  return {p.x + view.scroll().x, p.y + view.scroll().y};
}

FieldPos ScreenToField(const CBtlMap& map, const BattleMapView& view, MeshPoint screen) {
  MeshPoint f{};
  map.ImageToField({screen.x - view.scroll().x, screen.y - view.scroll().y}, view.zoom(), &f);
  return {static_cast<int32_t>(static_cast<uint32_t>(f.x) << 10),
          static_cast<int32_t>(static_cast<uint32_t>(f.y) << 10)};
}

}  // namespace battle
