// The battle map's view: the client size, the zoom and the scroll of the map
// picture, and the conversions between field positions and screen points
// through the loaded map's projection tables.
#pragma once

#include <cstdint>

#include "battle/field/battle_map_tables.h"
#include "battle/field/geometry.h"

namespace battle {

// One RGB 5-6-5 pixel of a map colour image as ARGB bytes, alpha 255.
uint32_t ColourFrom565(uint16_t v);

// The mini-map frame of the battle's image layout: the picture rectangle and
// the mini-map's part of it, and the offset between their origins.
struct MapFrameRect {
  int32_t x, y, w, h;
};
inline constexpr MapFrameRect kMapFramePicture = {264, 232, 3072, 2688};
inline constexpr MapFrameRect kMapFrameMiniMap = {568, 812, 2508, 1653};
inline constexpr MeshPoint kMiniMapOffset = {kMapFrameMiniMap.x - kMapFramePicture.x,
                                             kMapFrameMiniMap.y - kMapFramePicture.y};

class BattleMapView {
 public:
  // Stores the client size, clears the scroll and the view centre and sets
  // zoom 0.
  void SetViewSize(int32_t width, int32_t height);
  // Centres the view on a picture point, the origin kept inside the picture.
  void ScrollTo(MeshPoint centre);
  // Carries the view centre to the other zoom and scrolls there; nothing
  // when the zoom is unchanged.
  void SetZoom(int32_t zoom);

  int32_t zoom() const { return zoom_; }
  int32_t client_width() const { return client_w_; }
  int32_t client_height() const { return client_h_; }
  // The drawn picture's size at a zoom (3072 x 2688, or 1920 x 1680).
  static int32_t ImageWidth(int32_t zoom) { return zoom == 0 ? 3072 : 1920; }
  static int32_t ImageHeight(int32_t zoom) { return zoom == 0 ? 2688 : 1680; }
  // The picture's screen offset (the negated view origin).
  MeshPoint scroll() const { return {scroll_x_, scroll_y_}; }
  MeshPoint view_centre() const { return centre_; }

 private:
  int32_t client_w_ = 0;
  int32_t client_h_ = 0;
  int32_t zoom_ = 0;
  int32_t scroll_x_ = 0;
  int32_t scroll_y_ = 0;
  MeshPoint centre_ = {0, 0};
};

// Field position (map units x 1024) to a screen point through the mesh of
// the position's cell's draw level, at the view's zoom, scroll added.
MeshPoint FieldToScreen(const CBtlMap& map, const BattleMapView& view, FieldPos at);
// The same with the interpolated height; `level` is the caller's mesh layer,
// but the cell's own draw level is used when `level` is 3 or the two differ
// by exactly 1.
MeshPoint FieldToScreenWithHeight(const CBtlMap& map, const BattleMapView& view, int32_t level, FieldPos at,
                                  int32_t* height);
// Screen point to a field position (map units x 1024) through the inverse
// grid; only points on the picture are meaningful.
FieldPos ScreenToField(const CBtlMap& map, const BattleMapView& view, MeshPoint screen);

}  // namespace battle
