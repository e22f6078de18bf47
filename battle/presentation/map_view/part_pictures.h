// The pictures of the map's parts (headquarters, forts, gates and
// decorations) as the scene keeps them per zoom, with what the pointer asks
// of them: the part under a point, the objects inside a rectangle, the
// hovered object, and the tints of hovered and selected parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "battle/field/battle_map_tables.h"
#include "battle/field/obj_manager.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

class IBtlFocusableObj;

// A picture of 32-bit pixels (0xAARRGGBB), rows top to bottom.
struct PartImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  bool empty() const { return pixels.empty(); }
};

// The largest picture accepted (width x height x 4 bytes).
inline constexpr uint64_t kMaxPartImageBytes = uint64_t{64} << 20;

// `source` scaled to width x height by nearest neighbour (source x = x x
// source width / width, per axis); an empty picture for a size of 0 or one
// above kMaxPartImageBytes.
PartImage ScaleNearest(const PartImage& source, int32_t width, int32_t height);

inline constexpr uint32_t kPartNormalTint = 0x40404040u;
inline constexpr uint32_t kPartHighlightTint = 0x40808040u;
// The parts' sprites' z key (drawn over the map picture's 16).
inline constexpr uint32_t kPartDepth = 32;

// The two image groups of a map's part images: colour pictures, then one
// mask per part record.
struct PartImageGroups {
  std::vector<PartImage> colours;
  std::vector<PartImage> masks;
};

// Reads the part images container: u32 N1, N1 colour images, then
// `mask_count` mask images; each u32 width, u32 height, width x height
// 0xAARRGGBB pixels. False, with the reason in `error`, when it is cut
// short or an image is larger than kMaxPartImageBytes; nothing is read past
// `size`.
bool ParsePartImages(const uint8_t* data, std::size_t size, uint32_t mask_count, PartImageGroups* out,
                     std::string* error);

class PartPictures;

// Each part's colour picture and mask at both zooms from the groups: the
// colour picture's size, times 1920 / 3072 and 1680 / 2688 at zoom 1, both
// scaled by nearest neighbour. A part whose image index lies outside its
// group gets no picture; the count of such parts is returned.
int ComposePartPictures(PartPictures* pictures, const CBtlObjManager& parts, const PartImageGroups& groups);

// Reads the map's packed part images and composes them. 0, logged, when
// the resource is missing or malformed; a part outside its group is logged
// once for the map.
int LoadPartPictures(PartPictures* pictures, const CBtlObjManager& parts, int32_t map);

class PartPictures {
 public:
  // Points the pictures at the manager's part records and owners (the
  // current world's); no pictures yet, every part hidden.
  void Attach(const CBtlObjManager* parts);
  void Release();

  // The part's colour picture at a zoom (what its sprite shows).
  void SetPicture(int part, int zoom, PartImage image);
  const PartImage& picture(int part, int zoom) const { return pictures_[zoom & 1][part]; }
  // The part's mask at a zoom: the per-pixel depth drawn against.
  void SetMask(int part, int zoom, PartImage image);
  const PartImage& mask(int part, int zoom) const { return masks_[zoom & 1][part]; }
  void SetVisible(int part, bool visible);
  bool visible(int part) const { return visible_[part]; }
  // The zoom the parts are shown at; attached sprites move to the new
  // zoom's surfaces and visibility is kept.
  void SetZoom(int32_t zoom);
  int32_t zoom() const { return zoom_; }

  // Each part's surface per zoom from its picture (colour plane) and mask
  // (depth plane), from `allocator`; 0 when one cannot be made.
  int MakeSurfaces(hvgl::IMemoryAllocator* allocator);
  // Every part with a surface at the current zoom gets its sprite on it at
  // kPartDepth on the topmost sprite screen, showing the surface's content
  // extent (up to its last non-zero column and row), its depth written,
  // shown as its part is; nothing without a screen.
  void AttachPartSprites();
  void DetachPartSprites();
  // Moves every part sprite to the map scroll plus its record's position at
  // the current zoom.
  void PositionParts(MeshPoint scroll);
  const COrvexSprite& sprite(int part) const { return sprites_[part]; }
  const COrvexSurface& surface(int part, int zoom) const { return surfaces_[zoom & 1][part]; }

  // True when a picture point lies on the part at the current zoom: inside
  // its rectangle and on a pixel of its picture with a non-zero alpha. A
  // point on the rectangle's far edges (beyond the picture) is a miss.
  bool IsPartHit(int part, MeshPoint image_point) const;
  // The first visible part under a screen point (the map scroll taken off),
  // -1 for none.
  int PartAt(MeshPoint screen, MeshPoint scroll) const;
  // The owners of the visible parts inside a screen rectangle (x, y, w, h),
  // sampled every 16 pixels from its origin, each owner once.
  void CollectObjectsInRect(std::vector<IBtlFocusableObj*>* out, int32_t x, int32_t y, int32_t w, int32_t h,
                            MeshPoint scroll) const;

  void UpdateHover(MeshPoint screen, MeshPoint scroll) { hover_ = PartAt(screen, scroll); }
  void ClearHover() { hover_ = -1; }
  int GetHoverPart() const { return hover_; }
  // The hovered part's owner; null for none, a decoration, or a gate that
  // is not closed (an open gate is not a target).
  IBtlFocusableObj* GetHoveredObject() const;
  // Hovered and selected parts highlighted, the others normal.
  void UpdatePartTints(const std::vector<const IBtlFocusableObj*>* selection);
  uint32_t tint(int part) const { return tints_[part]; }

 private:
  const CBtlObjManager* parts_ = nullptr;
  int32_t zoom_ = 0;
  int hover_ = -1;
  PartImage pictures_[2][kMaxParts];
  PartImage masks_[2][kMaxParts];
  bool visible_[kMaxParts] = {};
  uint32_t tints_[kMaxParts] = {};
  COrvexSurface surfaces_[2][kMaxParts];
  COrvexSprite sprites_[kMaxParts];
  bool attached_ = false;
};

}  // namespace battle
