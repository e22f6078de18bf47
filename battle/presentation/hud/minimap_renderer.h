// The mini-map's picture: a 192 x 192 overview of the battlefield drawn into
// a canvas that its own sprite shows. It loads the map's pre-drawn picture
// and, every frame, paints over it the two headquarters, the forts and
// points, the units of the watched sides and the outline of what the main
// view shows. The HUD's mini-map window and the war council each hold one.
//
// Marker points come from screen points through a fixed box of the zoom-0
// map picture (x 304..304 + 2508, y 580..580 + 1653), so the two axes have
// their own scales.
#pragma once

#include <cstdint>

#include "battle/field/battle_map_tables.h"
#include "battle/field/geometry.h"
#include "battle/field/keyed_list.h"
#include "battle/field/obj_manager.h"
#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"

class CView;
namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

class BattleScene;
class CBtlCamera;

inline constexpr int32_t kMiniMapSide = 192;
// The box of the zoom-0 picture the mini-map shows.
inline constexpr int32_t kMiniMapBoxX = 304;
inline constexpr int32_t kMiniMapBoxY = 580;
inline constexpr int32_t kMiniMapBoxW = 2508;
inline constexpr int32_t kMiniMapBoxH = 1653;
// The marker sheets' image parts.
inline constexpr int32_t kMiniMapHqPart = 2070;
inline constexpr int32_t kMiniMapUnitPart = 2071;
inline constexpr int32_t kMiniMapFramePart = 2168;

// A headquarters, fort or point as the mini-map marks it.
struct MiniMapObjectMark {
  bool present = false;
  FieldPos at;
  int32_t side = 2;
};

// A unit as the mini-map reads it.
struct MiniMapUnitMark {
  int32_t slot = 0;
  bool viewing_side = false;      // its slot is on one of the watched sides
  int32_t top_order = 0;          // its top order's type
  bool order_has_target = false;  // its top order has a target object
  bool fogged = false;            // its leader was hidden by the fog at the last step
  FieldPos leader;                // the leader's field position
  MeshPoint drawn = {0, 0};       // the leader's last drawn screen point
  int32_t colour = 0;             // the army colour index of its army group
  PingPong16 blink;               // limit: the period, value: the phase, rising: the direction
};

// What one Draw reads of the battle.
struct MiniMapFrame {
  int32_t zoom = 0;
  MeshPoint map_offset = {0, 0};  // the map picture's screen offset
  int32_t client_w = 0;
  int32_t client_h = 0;
  bool skipping = false;
  int32_t army_colour[4] = {0, 1, 2, 3};
  MiniMapObjectMark headquarters[2];
  MiniMapObjectMark forts[kFortSlots];
  int32_t unit_count = 0;
  MiniMapUnitMark units[32];
};

// What the renderer reads and asks around it; the scene gives the real one
// (SceneMiniMapSurroundings), tests a double.
class MiniMapSurroundings {
 public:
  virtual ~MiniMapSurroundings() = default;
  virtual void ReadFrame(MiniMapFrame* out) = 0;
  // The current zoom level and the map picture's screen offset.
  virtual int32_t Zoom() = 0;
  virtual MeshPoint MapOffset() = 0;
  virtual MeshPoint FieldToScreen(FieldPos at) = 0;
  // A map point (map units) in the picture at a zoom, through mesh layer 2.
  virtual MeshPoint ProjectToImage(int32_t zoom, int32_t x, int32_t y) = 0;
  // The map point (map units) under a picture pixel at a zoom.
  virtual MeshPoint ImageToField(int32_t zoom, MeshPoint pixel) = 0;
  // The camera the mini-map moves; null for none.
  virtual CBtlCamera* Camera() = 0;
};

// The scene's surroundings: the open battle of the current world, the
// scene's map view, fog and camera.
class SceneMiniMapSurroundings final : public MiniMapSurroundings {
 public:
  explicit SceneMiniMapSurroundings(BattleScene* scene) : scene_(scene) {}
  void ReadFrame(MiniMapFrame* out) override;
  int32_t Zoom() override;
  MeshPoint MapOffset() override;
  MeshPoint FieldToScreen(FieldPos at) override;
  MeshPoint ProjectToImage(int32_t zoom, int32_t x, int32_t y) override;
  MeshPoint ImageToField(int32_t zoom, MeshPoint pixel) override;
  CBtlCamera* Camera() override;

 private:
  BattleScene* scene_;
};

// The image group that holds the marker parts (2070, 2071, 2168); whoever
// shows a mini-map loads it around the renderer.
int32_t MiniMapMarkerGroup();

// The map picture's resource of a map number: 45..47 -> 81..83, 48 and
// above -> 0, 0..44 from the table; -1 for a negative number.
int32_t MiniMapPictureResource(int32_t map_number);

// An image point at a zoom to a mini-map point (zoom-1 points taken to
// zoom 0 first).
MeshPoint MapImageToMiniMap(int32_t zoom, MeshPoint image);
// A screen point to a mini-map point: the map's screen offset taken off,
// then MapImageToMiniMap.
MeshPoint ScreenToMiniMap(int32_t zoom, MeshPoint map_offset, MeshPoint screen);
// A unit marker's tint: blinking while its order has a target (brightness
// from the period, phase and direction), neutral otherwise.
uint32_t MiniMapUnitTint(const MiniMapUnitMark& unit);
// Whether Draw marks the unit: on a watched side, not withdrawn or
// withdrawing, and not in the fog unless the battle is skipped.
bool MiniMapShowsUnit(const MiniMapUnitMark& unit, bool skipping);

// The camera outline's corners (top-left x, y, then right and bottom
// edges) on the mini-map.
struct MiniMapOutline {
  int32_t left, top, right, bottom;
};
// From the picture points P0 and P1 of map points (6400, 3200) and
// (6400, 9600) and the visible picture rectangle.
MiniMapOutline ComputeMiniMapOutline(MeshPoint p0, MeshPoint p1, MeshPoint map_offset, int32_t client_w,
                                     int32_t client_h);

class BtlMiniMapRenderer {
 public:
  BtlMiniMapRenderer() = default;
  ~BtlMiniMapRenderer();
  BtlMiniMapRenderer(const BtlMiniMapRenderer&) = delete;
  BtlMiniMapRenderer& operator=(const BtlMiniMapRenderer&) = delete;

  // What Draw and the coordinate calls read; none until set.
  void SetSurroundings(MiniMapSurroundings* around) { around_ = around; }

  // 1 when the picture, the canvas and the sprite are made; 0 without an
  // allocator, for a negative map number, or when the picture's resource
  // cannot be read or a surface cannot be made.
  int Open(uint32_t z, CView* owner, hvgl::IMemoryAllocator* allocator, int32_t x, int32_t y, int32_t map_number);
  void Close();
  // The canvas painted anew: picture, headquarters, forts and points,
  // units, then the camera outline.
  void Draw();
  // 1 when the screen point lies on the picture, both ends inclusive.
  int ContainsPoint(IntPoint screen) const;

  // A screen point (clamped into the picture) to a picture pixel at the
  // current zoom.
  MeshPoint PointToMapImage(IntPoint screen) const;
  // A screen point to a field position (map units x 1024).
  FieldPos PointToFieldPos(IntPoint screen) const;
  // A mini-map point to a screen point.
  IntPoint MiniMapToScreen(MeshPoint mini) const;
  // A one-second glide of the camera to the picture point under a screen
  // point; a locked camera refuses it.
  void MoveCameraTo(IntPoint screen);
  void DragCamera(IntPoint screen, int pressed);

  void SetDragging(bool on) { m_dragging = on ? 1 : 0; }
  int32_t dragging() const { return m_dragging; }
  const COrvexSurface& canvas() const { return m_canvas; }
  COrvexSprite& sprite() { return m_sprite; }
  int32_t map_number() const { return m_map_number; }
  bool is_open() const { return m_canvas.m_pixels != nullptr; }

 private:
  IntPoint Origin() const;
  void Mark(COrvexSurface* sheet, const IntRect& part, int32_t sx, int32_t sy, int32_t w, int32_t h, MeshPoint mini,
            MeshPoint hot, uint32_t tint);

  CView* m_owner = nullptr;
  IntRect m_rect;
  int32_t m_dragging = 0;
  COrvexSurface* m_hq_sheet = nullptr;
  COrvexSurface* m_unit_sheet = nullptr;
  COrvexSurface* m_frame_sheet = nullptr;
  IntRect m_hq_rect;
  IntRect m_unit_rect;
  IntRect m_frame_rect;
  COrvexSprite m_sprite;
  COrvexSurface m_canvas;
  COrvexSurface m_map;
  hvgl::IMemoryAllocator* m_allocator = nullptr;
  int32_t m_map_number = -1;
  MiniMapSurroundings* around_ = nullptr;
};

}  // namespace battle
