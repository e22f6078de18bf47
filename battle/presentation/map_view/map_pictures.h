// The map's pictures as a presented battle draws them: the colour picture
// at both zooms (its depth image in their depth planes) and the fog layer
// at both zooms, read from the map's resources into surfaces of the battle
// allocator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/field/battle_map_tables.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

// A little-endian u32 of a resource's bytes.
inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The whole unpacked resource, or false when it is missing, unreadable or
// larger than `limit` bytes.
bool ReadWholeResource(int32_t id, uint64_t limit, std::vector<uint8_t>* out);
// The unpacked bytes of a packed resource (its header names the unpacked
// size); false when it is missing, cut short, larger than `limit` packed or
// unpacked, or does not unpack.
bool ReadPackedResource(int32_t id, uint64_t limit, std::vector<uint8_t>* out);

class MapPictures {
 public:
  MapPictures() = default;
  ~MapPictures() { Release(); }
  MapPictures(const MapPictures&) = delete;
  MapPictures& operator=(const MapPictures&) = delete;

  // Reads the map's colour image, depth image and fog layer (maps below 48
  // only). 0, with a line in the log, when the map has no colour image
  // ("map %d has no pictures") or a surface cannot be made; a depth image or
  // fog layer that is missing or short is left out (its planes stay clear).
  int Load(int32_t map, hvgl::IMemoryAllocator* allocator);
  void Release();

  bool loaded() const { return map_ >= 0; }
  int32_t map() const { return map_; }
  // The picture at a zoom (colour plane and depth plane).
  COrvexSurface& picture(int32_t zoom) { return picture_[zoom & 1]; }
  // The fog layer at a zoom: two u16 per pixel, the field position shown.
  COrvexSurface& fog(int32_t zoom) { return fog_[zoom & 1]; }

  // The picture's sprite: the picture at a zoom, z key kMapDepth, on the
  // topmost sprite screen, its depth plane written; nothing without a
  // screen or a picture.
  void AttachSprite(int32_t zoom);
  void DetachSprite();
  // The whole picture shown at the map scroll.
  void PlaceSprite(MeshPoint scroll);
  const COrvexSprite& sprite() const { return sprite_; }

  static constexpr uint32_t kMapDepth = 16;

 private:
  COrvexSprite sprite_;
  int32_t map_ = -1;
  COrvexSurface picture_[2];
  COrvexSurface fog_[2];
};

// Copies a w x h plane of 32-bit words into a target plane (its pitch
// given) at another size by nearest neighbour (source = target x source
// size / target size, per axis).
void CopyNearest(const uint32_t* source, int32_t sw, int32_t sh, uint32_t* target, int32_t tw, int32_t th,
                 int32_t target_pitch);

}  // namespace battle
