/*
 * Draws the battle mini-map and turns points on it back into map positions and camera moves. Open
 * loads the map's picture into m_map and sets up a sprite over m_canvas. Each Draw then copies the
 * picture to the canvas, reads one MiniMapFrame from the surroundings and lays the headquarters,
 * forts, units and view outline over it in that order. Forward conversion goes from field to
 * screen to map image to mini-map, and PointToMapImage reverses the last step for clicks. Close
 * gives back the sprite and both surfaces, and may be followed by another Open.
 */
#include "battle/presentation/hud/minimap_renderer.h"

#include <algorithm>
#include <cstdio>

#include "battle/field/field_objects.h"
#include "battle/presentation/camera/battle_camera.h"
#include "battle/presentation/figures/presentation_pass.h"
#include "battle/presentation/map_view/battle_map_view.h"
#include "battle/presentation/scene/battle_scene.h"
#include "graphics/images/image_group_table.h"
#include "battle/state.h"
#include "battle/units/orders.h"
#include "battle/units/soldier.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/resources/resource_archives.h"
#include "foundation/err_log.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/texture_container.h"
#include "graphics/view/view.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

// ---- Layout: the marker sheets (offsets in the part, sizes, hot spots).
constexpr int32_t kHqSize = 20;
// A hot spot is the pixel inside the marker that lands on the map point, so a headquarters at (50,
// 60) is drawn from (40, 46).
constexpr MeshPoint kHqHot = {10, 14};
// Fort markers share the headquarters sheet and start 40 pixels into it.
constexpr int32_t kFortOffset = 40;
constexpr MeshPoint kFortHot = {11, 15};
constexpr int32_t kUnitSize = 5;
constexpr MeshPoint kUnitHot = {2, 2};
// Indexed by unit colour, giving the marker's x in the sheet. The sheet's order differs from the
// colour numbers: colour 1 is at 16 and colour 2 at 8.
constexpr int32_t kUnitColumn[4] = {0, 16, 8, 24};
constexpr int32_t kCornerSize = 12;
constexpr int32_t kCornerStep = 24;
// The outline's clamps: left and top at most 191 - 2 x 12, right and bottom
// at least 25.
constexpr int32_t kOutlineNearMax = kMiniMapSide - 1 - 2 * kCornerSize;
// With the right edge at 25 its 12-pixel corner starts at 14, clear of a left corner covering 0 to
// 11. The near limit does the same at the other end: 167 to 178 against 180 to 191.
constexpr int32_t kOutlineFarMin = 25;
// The map points whose picture points scale the outline.
constexpr int32_t kOutlineX = 6400;
// The two points share one x and differ in y. Once projected they serve as opposite corners of the
// box that the outline is measured in.
constexpr int32_t kOutlineY0 = 3200;
constexpr int32_t kOutlineY1 = 9600;

// Map numbers 0..44 to their picture resources.
constexpr int32_t kPictureOfMap[45] = {860, 861, 865, 868, 862, 878, 863, 864, 870, 859, 867, 869, 874, 895, 872,
                                       873, 888, 892, 897, 898, 875, 896, 900, 901, 903, 866, 889, 886, 877, 871,
                                       894, 891, 899, 890, 893, 879, 880, 902, 876, 881, 882, 883, 884, 885, 887};

template <class... Args>
void Log(const char* format, Args... args) {
  // Longer messages are cut to 127 characters by snprintf.
  char line[128];
  std::snprintf(line, sizeof(line), format, args...);
  g_err_log.Write(line);
}

int32_t Clamp191(int32_t v) { return std::clamp(v, 0, kMiniMapSide - 1); }

void Copy(COrvexSurface* dst, COrvexSurface* src, int32_t w, int32_t h, int32_t geometry) {
  BlitDescriptor d;
  d.m_p_source = src;
  d.m_src_w = w;
  d.m_src_h = h;
  d.m_dst_w = w;
  d.m_dst_h = h;
  d.m_geometry = geometry;
  d.m_operator = kBlitOpNormal * 4 + kAlphaOpaque;
  dst->Blit(d);
}

}  // namespace

int32_t MiniMapPictureResource(int32_t map_number) {
  if (map_number < 0) return -1;
  // Maps 45, 46 and 47 use resources 81, 82 and 83. Together with the checks around it, this
  // leaves only 0 to 44 for the table lookup.
  if (map_number >= 45 && map_number <= 47) return 81 + (map_number - 45);
  // Higher numbers fall back to resource 0, while negative ones give -1, which Open rejects.
  if (map_number >= 48) return 0;
  return kPictureOfMap[map_number];
}

MeshPoint MapImageToMiniMap(int32_t zoom, MeshPoint image) {
  int64_t x = image.x, y = image.y;
  // The mini-map box is measured in zoom 0 pixels, so a zoom 1 point is first scaled to the zoom 0
  // image size. The products are 64-bit so that large coordinates cannot overflow.
  if (zoom == 1) {
    x = x * BattleMapView::ImageWidth(0) / BattleMapView::ImageWidth(1);
    y = y * BattleMapView::ImageHeight(0) / BattleMapView::ImageHeight(1);
  }
  // The box's left edge maps to 0 and its right edge to 192. Points outside the box give values
  // outside the picture; they are not clamped here, because Mark does that.
  return {static_cast<int32_t>((x - kMiniMapBoxX) * kMiniMapSide / kMiniMapBoxW),
          static_cast<int32_t>((y - kMiniMapBoxY) * kMiniMapSide / kMiniMapBoxH)};
}

MeshPoint ScreenToMiniMap(int32_t zoom, MeshPoint map_offset, MeshPoint screen) {
  // map_offset is where the map image's origin stands on the screen, so subtracting it turns a
  // screen point into an image pixel.
  return MapImageToMiniMap(zoom, {screen.x - map_offset.x, screen.y - map_offset.y});
}

uint32_t MiniMapUnitTint(const MiniMapUnitMark& unit) {
  if (!unit.order_has_target) return kTintNeutral;
  // 64-bit: the period and phase are any 16-bit values.
  const int64_t a = unit.blink.limit;
  const int64_t p = unit.blink.value;
  // The floor of 1 keeps the division below valid when the limit is 0 or 1.
  const int64_t b = std::max<int64_t>(1, a * a / 2);
  const int64_t d = p - a / 2;
  // Both halves of the blink are parabolas around the middle of the period, and they meet at its
  // ends. With limit 20, b is 200: rising goes 80, 96, 80 as the value runs 0, 10, 20, and falling
  // goes 80, 64, 80.
  const int64_t c = unit.blink.rising != 0 ? b - d * d : d * d;
  // The brightness is taken modulo 256 as a byte.
  const uint32_t v = static_cast<uint32_t>(c * 32 / b + 64) & 0xFFu;
  // The same byte fills all three colour channels, so the marker changes in brightness and not in
  // hue. A v of 96 gives 0x40606060.
  return 0x40000000u | (v << 16) | (v << 8) | v;
}

bool MiniMapShowsUnit(const MiniMapUnitMark& unit, bool skipping) {
  // Side and top order rule a unit out even while skipping; skipping only lifts the fog test.
  if (!unit.viewing_side) return false;
  if (unit.top_order == kOrderInCamp || unit.top_order == kOrderWithdrawing) return false;
  return skipping || !unit.fogged;
}

MiniMapOutline ComputeMiniMapOutline(MeshPoint p0, MeshPoint p1, MeshPoint map_offset, int32_t client_w,
                                     int32_t client_h) {
  // At least 1, so that equal or reversed points cannot cause a division by zero or mirror the
  // outline.
  const int64_t dx = std::max(1, p1.x - p0.x);
  const int64_t dy = std::max(1, p1.y - p0.y);
  // The client area's edges in map image pixels. With an offset of -480 and a client width of 960,
  // left is 480 and right is 1440.
  const int64_t left = -map_offset.x, top = -map_offset.y;
  const int64_t right = int64_t{client_w} - map_offset.x, bottom = int64_t{client_h} - map_offset.y;
  MiniMapOutline o;
  // Scales an edge's distance from p0 to mini-map pixels. With p0.x at 0 and dx at 1920, an edge
  // at 480 lands on 480 x 192 / 1920 = 48, and one at 1440 on 144.
  o.left = static_cast<int32_t>(std::clamp<int64_t>((left - p0.x) * kMiniMapSide / dx, 0, kOutlineNearMax));
  o.top = static_cast<int32_t>(std::clamp<int64_t>((top - p0.y) * kMiniMapSide / dy, 0, kOutlineNearMax));
  o.right =
      static_cast<int32_t>(std::clamp<int64_t>((right - p0.x) * kMiniMapSide / dx, kOutlineFarMin, kMiniMapSide - 1));
  o.bottom =
      static_cast<int32_t>(std::clamp<int64_t>((bottom - p0.y) * kMiniMapSide / dy, kOutlineFarMin, kMiniMapSide - 1));
  return o;
}

// ---- The scene's surroundings.

void SceneMiniMapSurroundings::ReadFrame(MiniMapFrame* out) {
  *out = MiniMapFrame{};
  // The view's values are read before the world is checked, so they are filled in even when there
  // is no battle and no marker will be drawn.
  out->zoom = Zoom();
  out->map_offset = MapOffset();
  out->client_w = scene_->map_view().client_width();
  out->client_h = scene_->map_view().client_height();
  BattleWorld* world = CurrentWorldOrNull();
  if (world == nullptr || !scene_->is_open()) return;
  const BattleState& s = world->state();
  out->skipping = s.m_silent != 0;
  // Masked to 0..3, the range of colours the marker sheets are indexed by.
  for (int i = 0; i < 4; ++i) out->army_colour[i] = s.m_army_colour[i] & 3;
  const CBtlObjManager& objects = world->objects();
  for (int i = 0; i < 2; ++i) {
    // A missing object leaves its entry as the reset above made it, and Draw skips it through the
    // present flag.
    if (const IBtlFocusableObj* hq = objects.hq_created[i]; hq != nullptr)
      out->headquarters[i] = {true, hq->GetPosition(nullptr), hq->GetSide()};
  }
  for (int i = 0; i < kFortSlots; ++i) {
    if (const IBtlFocusableObj* fort = objects.forts[i]; fort != nullptr)
      out->forts[i] = {true, fort->GetPosition(nullptr), fort->GetSide()};
  }
  const CKeyedList* all = world->units().GetAllList();
  if (all == nullptr) return;
  // Stops at 32 marks, the limit Draw also uses; units further down the list get none. Null
  // entries are skipped without using up a mark.
  for (const KeyedListNode* n = all->m_head.m_next; n != nullptr && out->unit_count < 32; n = n->m_next) {
    const CUnitFormation* u = static_cast<const CUnitFormation*>(n->m_ptr);
    if (u == nullptr) continue;
    MiniMapUnitMark& m = out->units[out->unit_count++];
    m.slot = u->m_slot;
    m.viewing_side = world->units().IsUnitOnViewingSide(u->m_slot) != 0;
    m.top_order = u->TopOrder();
    m.order_has_target = u->m_orders.Top().target != nullptr;
    // The fog's fade of the last step brought the unit to nothing.
    m.fogged = u->m_alpha_goal == 0;
    m.leader = u->LeaderPos();
    const CUnitSoldier* leader = u->GetLeader();
    // The leader's drawn position is preferred. A unit without a leader soldier falls back to its
    // leader position, so its mark still has a place.
    m.drawn = leader != nullptr ? FieldToScreen(leader->m_draw) : FieldToScreen(m.leader);
    m.colour = UnitColourIndex(s, *u);
    m.blink = u->m_blink;
  }
}

int32_t SceneMiniMapSurroundings::Zoom() { return scene_->map_view().zoom(); }

MeshPoint SceneMiniMapSurroundings::MapOffset() { return scene_->map_view().scroll(); }

MeshPoint SceneMiniMapSurroundings::FieldToScreen(FieldPos at) {
  const CBtlMap* map = BattleMap();
  // With no battle map loaded the conversions here answer (0, 0) and do not fail.
  if (map == nullptr) return {0, 0};
  return battle::FieldToScreen(*map, scene_->map_view(), at);
}

MeshPoint SceneMiniMapSurroundings::ProjectToImage(int32_t zoom, int32_t x, int32_t y) {
  MeshPoint out = {0, 0};
  if (const CBtlMap* map = BattleMap(); map != nullptr) map->ProjectToImage(&out, zoom, 2, x, y);
  return out;
}

MeshPoint SceneMiniMapSurroundings::ImageToField(int32_t zoom, MeshPoint pixel) {
  MeshPoint out = {0, 0};
  if (const CBtlMap* map = BattleMap(); map != nullptr) map->ImageToField(pixel, zoom, &out);
  return out;
}

CBtlCamera* SceneMiniMapSurroundings::Camera() { return &scene_->camera(); }

int32_t MiniMapMarkerGroup() { return ImageGroupOfPart(kMiniMapHqPart); }

// ---- The renderer.

BtlMiniMapRenderer::~BtlMiniMapRenderer() { Close(); }

int BtlMiniMapRenderer::Open(uint32_t z, CView* owner, hvgl::IMemoryAllocator* allocator, int32_t x, int32_t y,
                             int32_t map_number) {
  // This check comes before Close, so a call without an allocator leaves a map that is already
  // open as it was.
  if (allocator == nullptr) return 0;
  Close();
  m_owner = owner;
  m_rect = {x, y, kMiniMapSide, kMiniMapSide};
  m_dragging = 0;
  m_allocator = allocator;
  m_map_number = map_number;
  const int32_t resource = MiniMapPictureResource(map_number);
  if (resource < 0) {
    Log("mini-map: no picture for map %d\n", map_number);
    return 0;
  }
  CResManFileInputStream stream;
  if (!stream.OpenResource(resource)) {
    Log("mini-map: picture %d of map %d cannot be read\n", resource, map_number);
    return 0;
  }
  if (m_map.Create(kMiniMapSide, kMiniMapSide, allocator) == 0) return 0;
  COrvexSurface* array = nullptr;
  int count = 0;
  const int loaded = LoadSurfaceArrayFromStream(&stream, &array, &count, allocator);
  stream.Close();
  // The load result and count are tested before array[0] is read. An image larger than 192 x 192
  // passes, and only its top left part is used.
  if (loaded == 0 || count < 1 || array[0].m_width < kMiniMapSide || array[0].m_height < kMiniMapSide) {
    ReleaseSurfaceArray(&array, &count);
    Log("mini-map: picture %d of map %d is not a 192 x 192 image\n", resource, map_number);
    Close();
    return 0;
  }
  // The picture is copied into m_map so that the loaded array can be released at once.
  Copy(&m_map, &array[0], kMiniMapSide, kMiniMapSide, kGeomBilinear);
  ReleaseSurfaceArray(&array, &count);
  // The canvas is separate from m_map because markers are drawn into it; the clean picture has to
  // survive for the next Draw. The sprite is set up only once its canvas exists.
  if (m_canvas.Create(kMiniMapSide, kMiniMapSide, allocator) == 0 ||
      !SetupSprite(&m_canvas, &m_sprite, z, owner, kBlitOpNormal * 4 + kAlphaOpaque)) {
    Close();
    return 0;
  }
  m_canvas.Clear();
  m_sprite.SetRectNonVirtual(m_rect);
  m_sprite.m_blit.m_geometry = kGeomUnscaled;
  m_sprite.SetVisible(true);
  AttachToTopmostScreen(&m_sprite);
  // A part that is not loaded does not fail Open. Its sheet stays null, Mark skips it, and the map
  // works without those markers.
  m_hq_sheet = GetImagePart(kMiniMapHqPart, &m_hq_rect);
  m_unit_sheet = GetImagePart(kMiniMapUnitPart, &m_unit_rect);
  m_frame_sheet = GetImagePart(kMiniMapFramePart, &m_frame_rect);
  return 1;
}

void BtlMiniMapRenderer::Close() {
  // The sprite leaves the screen and is reset before its canvas is released, so it never shows a
  // surface that has gone. The destructor, Open and its later failure paths all come through here.
  LeaveSpriteScreen(&m_sprite);
  m_sprite.Reset();
  m_sprite.SetVisible(false);
  m_canvas.Release();
  m_map.Release();
  m_hq_sheet = m_unit_sheet = m_frame_sheet = nullptr;
}

void BtlMiniMapRenderer::Mark(COrvexSurface* sheet, const IntRect& part, int32_t sx, int32_t sy, int32_t w, int32_t h,
                              MeshPoint mini, MeshPoint hot, uint32_t tint) {
  if (sheet == nullptr) return;
  BlitDescriptor d;
  d.m_p_source = sheet;
  d.m_src_x = part.x + sx;
  d.m_src_y = part.y + sy;
  d.m_src_w = w;
  d.m_src_h = h;
  // The point is clamped before the hot spot is taken off, so an object beyond the map is marked
  // at the border, partly over the edge. A headquarters at x -30 is drawn from 0 - 10 = -10, and a
  // unit at x 250 from 191 - 2 = 189.
  d.m_dst_x = Clamp191(mini.x) - hot.x;
  d.m_dst_y = Clamp191(mini.y) - hot.y;
  d.m_dst_w = w;
  d.m_dst_h = h;
  d.m_tint = tint;
  d.m_geometry = kGeomUnscaled;
  d.m_operator = kBlitOpNormal * 4 + kAlphaBlend;
  m_canvas.Blit(d);
}

void BtlMiniMapRenderer::Draw() {
  if (!is_open() || around_ == nullptr) return;
  // Starting from the clean picture wipes the markers of the last draw.
  Copy(&m_canvas, &m_map, kMiniMapSide, kMiniMapSide, kGeomUnscaled);
  MiniMapFrame f;
  around_->ReadFrame(&f);
  const auto mini_of = [&](FieldPos at) { return ScreenToMiniMap(f.zoom, f.map_offset, around_->FieldToScreen(at)); };
  // Side 2 has a style of its own. Other sides use army colour entry 0 or 2, and colours pair up:
  // 0 and 1 give style 0, 2 and 3 give style 1. For side 1 with army_colour[2] at 3, the style is
  // 1, so its headquarters is cut from x 20 and its fort from x 60.
  const auto style_of = [&](int32_t side) { return side == 2 ? 2 : (f.army_colour[(side & 1) * 2] & 3) / 2; };
  for (const MiniMapObjectMark& hq : f.headquarters) {
    if (!hq.present) continue;
    Mark(m_hq_sheet, m_hq_rect, kHqSize * style_of(hq.side), 0, kHqSize, kHqSize, mini_of(hq.at), kHqHot, kTintNeutral);
  }
  for (const MiniMapObjectMark& fort : f.forts) {
    if (!fort.present) continue;
    Mark(m_hq_sheet, m_hq_rect, kFortOffset + kHqSize * style_of(fort.side), 0, kHqSize, kHqSize, mini_of(fort.at),
         kFortHot, kTintNeutral);
  }
  for (int32_t i = 0; i < std::min(f.unit_count, 32); ++i) {
    const MiniMapUnitMark& u = f.units[i];
    if (!MiniMapShowsUnit(u, f.skipping)) continue;
    // While skipping, the leader's field position is projected afresh; otherwise the position read
    // from the leader soldier's drawn place is used.
    const MeshPoint screen = f.skipping ? around_->FieldToScreen(u.leader) : u.drawn;
    Mark(m_unit_sheet, m_unit_rect, kUnitColumn[u.colour & 3], 0, kUnitSize, kUnitSize,
         ScreenToMiniMap(f.zoom, f.map_offset, screen), kUnitHot, MiniMapUnitTint(u));
  }
  // No view outline is drawn while skipping.
  if (f.skipping) return;
  const MeshPoint p0 = around_->ProjectToImage(f.zoom, kOutlineX, kOutlineY0);
  const MeshPoint p1 = around_->ProjectToImage(f.zoom, kOutlineX, kOutlineY1);
  const MiniMapOutline o = ComputeMiniMapOutline(p0, p1, f.map_offset, f.client_w, f.client_h);
  // The corners are placed where they stand (no clamp, no hot spot).
  const MeshPoint corners[4] = {{o.left, o.top},
                                {o.right - (kCornerSize - 1), o.top},
                                {o.left, o.bottom - (kCornerSize - 1)},
                                {o.right - (kCornerSize - 1), o.bottom - (kCornerSize - 1)}};
  // Bit 0 of k selects the right column and bit 1 the bottom row, in the same order as corners; k
  // = 2 takes the tile at (0, 24) for the bottom left. The outline's limits keep these positions
  // within 0 to 180, so the clamp in Mark does not move them.
  for (int k = 0; k < 4; ++k) {
    Mark(m_frame_sheet, m_frame_rect, (k & 1) * kCornerStep, (k >> 1) * kCornerStep, kCornerSize, kCornerSize,
         corners[k], {0, 0}, kTintNeutral);
  }
}

IntPoint BtlMiniMapRenderer::Origin() const {
  // Without an owner the rectangle's position is taken as the screen position itself.
  IntPoint o = m_owner != nullptr ? m_owner->GetAbsolutePos() : IntPoint{};
  return {o.x + m_rect.x, o.y + m_rect.y};
}

int BtlMiniMapRenderer::ContainsPoint(IntPoint screen) const {
  const IntPoint o = Origin();
  // Both far edges count as inside, so offsets 0 to 192 are accepted, the same range
  // PointToMapImage clamps to.
  return screen.x >= o.x && screen.x <= o.x + kMiniMapSide && screen.y >= o.y && screen.y <= o.y + kMiniMapSide ? 1 : 0;
}

MeshPoint BtlMiniMapRenderer::PointToMapImage(IntPoint screen) const {
  const IntPoint o = Origin();
  // A point off the mini-map is pulled to its nearest edge, so a drag that leaves the picture
  // still gives a position on the map.
  const int32_t rx = std::clamp(screen.x, o.x, o.x + kMiniMapSide) - o.x;
  const int32_t ry = std::clamp(screen.y, o.y, o.y + kMiniMapSide) - o.y;
  // The reverse of MapImageToMiniMap: offset 0 gives the box's left edge, and 96 its middle. This
  // result is in zoom 0 pixels, which is why the zoom 1 scaling comes after it and not before.
  int32_t x = rx * kMiniMapBoxW / kMiniMapSide + kMiniMapBoxX;
  int32_t y = ry * kMiniMapBoxH / kMiniMapSide + kMiniMapBoxY;
  if (around_ != nullptr && around_->Zoom() == 1) {
    x = x * BattleMapView::ImageWidth(1) / BattleMapView::ImageWidth(0);
    y = y * BattleMapView::ImageHeight(1) / BattleMapView::ImageHeight(0);
  }
  return {x, y};
}

FieldPos BtlMiniMapRenderer::PointToFieldPos(IntPoint screen) const {
  if (around_ == nullptr) return {};
  const MeshPoint field = around_->ImageToField(around_->Zoom(), PointToMapImage(screen));
  // FieldPos carries 10 fraction bits, so a field coordinate of 5 becomes 5120.
  return {field.x << 10, field.y << 10};
}

IntPoint BtlMiniMapRenderer::MiniMapToScreen(MeshPoint mini) const {
  const IntPoint o = Origin();
  return {o.x + mini.x, o.y + mini.y};
}

void BtlMiniMapRenderer::MoveCameraTo(IntPoint screen) {
  CBtlCamera* camera = around_ != nullptr ? around_->Camera() : nullptr;
  if (camera == nullptr) return;
  const MeshPoint target = PointToMapImage(screen);
  const MeshPoint centre = camera->centre();
  CameraMove move;
  move.kind = 0;
  move.start_x = centre.x;
  move.start_y = centre.y;
  // The move is stored as a start and a difference, so it ends with the clicked point at the
  // camera's centre.
  move.delta_x = target.x - centre.x;
  move.delta_y = target.y - centre.y;
  move.unit = 0;
  move.elapsed = 0;
  move.duration = 1000;
  move.instant = 0;
  move.ease = 1;
  camera->StartMove(move);
}

void BtlMiniMapRenderer::DragCamera(IntPoint screen, int pressed) {
  // Ignored unless m_dragging is set, and Open resets that to 0. Each accepted step starts a new
  // move from wherever the camera's centre is at that moment.
  if (pressed != 0 && m_dragging != 0) MoveCameraTo(screen);
}

}  // namespace battle
