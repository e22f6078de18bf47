#include "battle/presentation/map_view/map_pictures.h"

#include <cstdio>
#include <cstring>

#include "battle/field/map_resources.h"
#include "battle/presentation/map_view/battle_map_view.h"
#include "data/resources/resource_archives.h"
#include "data/resources/resource_lz.h"
#include "foundation/err_log.h"
#include "graphics/skin/framed_box.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

constexpr int32_t kPictureW = 3072;
constexpr int32_t kPictureH = 2688;
constexpr int32_t kHalfW = 1536;
constexpr int32_t kHalfH = 1344;

void Log(const char* format, int32_t map) {
  char line[128];
  std::snprintf(line, sizeof(line), format, map);
  g_err_log.Write(line);
}

}  // namespace

bool ReadWholeResource(int32_t id, uint64_t limit, std::vector<uint8_t>* out) {
  out->clear();
  if (id < 0) return false;
  CResManFileInputStream stream;
  if (!stream.OpenResource(id)) return false;
  const uint64_t size = stream.view().GetSize();
  if (size > limit) {
    stream.Close();
    return false;
  }
  out->resize(static_cast<std::size_t>(size));
  const uint32_t got = size == 0 ? 0 : stream.ReadBytes(out->data(), 0, static_cast<uint32_t>(size), false);
  stream.Close();
  out->resize(got);
  return got == size;
}

bool ReadPackedResource(int32_t id, uint64_t limit, std::vector<uint8_t>* out) {
  std::vector<uint8_t> packed;
  out->clear();
  if (!ReadWholeResource(id, limit, &packed) || packed.size() < kPackedResourceHeaderSize) return false;
  const uint32_t size = LoadLe32(packed.data() + 8);
  if (size > limit) return false;
  out->resize(size);
  const LzResult r = DecodeResourceLz(packed.data(), packed.size(), out->data(), size);
  if (r.status == LzStatus::kOk && r.produced == size) return true;
  out->clear();
  return false;
}

void CopyNearest(const uint32_t* source, int32_t sw, int32_t sh, uint32_t* target, int32_t tw, int32_t th,
                 int32_t target_pitch) {
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
  std::vector<int32_t> columns(static_cast<std::size_t>(tw));
  for (int32_t x = 0; x < tw; ++x) columns[x] = static_cast<int32_t>(int64_t{x} * sw / tw);
  for (int32_t y = 0; y < th; ++y) {
    const uint32_t* row = source + static_cast<std::size_t>(int64_t{y} * sh / th) * sw;
    uint32_t* dst = target + static_cast<std::size_t>(y) * target_pitch;
    for (int32_t x = 0; x < tw; ++x) dst[x] = row[columns[x]];
  }
}

int MapPictures::Load(int32_t map, hvgl::IMemoryAllocator* allocator) {
  Release();
  const MapResourceIds ids = MapResources(map);
  std::vector<uint8_t> bytes;
  const uint64_t colour_size = uint64_t{kPictureW} * kPictureH * 2;
  if (map < 0 || map >= kFirstLargeMap || !ReadWholeResource(ids.colour_image, colour_size, &bytes) ||
      bytes.size() != colour_size) {
    Log("map %d has no pictures\n", map);
    return 0;
  }
  for (int zoom = 0; zoom < 2; ++zoom) {
    const int32_t w = BattleMapView::ImageWidth(zoom), h = BattleMapView::ImageHeight(zoom);
    if (AllocSurfacePlanes(&picture_[zoom], w, h, true, allocator) == 0 ||
        AllocSurfacePlanes(&fog_[zoom], w, h, false, allocator) == 0) {
      Log("map %d: its picture surfaces could not be made\n", map);
      Release();
      return 0;
    }
  }
  // The colour image unscaled at zoom 0, bilinear at zoom 1.
  COrvexSurface& full = picture_[0];
  for (int32_t y = 0; y < kPictureH; ++y) {
    const uint8_t* src = bytes.data() + static_cast<std::size_t>(y) * kPictureW * 2;
    uint32_t* dst = full.m_pixels + static_cast<std::size_t>(y) * full.m_pitch;
    // Runs of one colour (the pictures are drawn in flat areas) convert once.
    uint16_t last = 0;
    uint32_t colour = ColourFrom565(0);
    for (int32_t x = 0; x < kPictureW; ++x) {
      const uint16_t v = static_cast<uint16_t>(src[2 * x] | (src[2 * x + 1] << 8));
      if (v != last) {
        last = v;
        colour = ColourFrom565(v);
      }
      dst[x] = colour;
    }
  }
  BlitSurfaceOp({0, 0, 1920, 1680}, {0, 0, kPictureW, kPictureH}, &picture_[1], &full, kGeomBilinear, 0);
  // The depth image into both depth planes, the fog layer into both fog
  // surfaces, by nearest neighbour.
  const uint64_t half_size = uint64_t{kHalfW} * kHalfH * 4;
  std::vector<uint32_t> words(static_cast<std::size_t>(kHalfW) * kHalfH);
  const auto spread = [&](int32_t id, bool depth) {
    if (!ReadWholeResource(id, half_size, &bytes) || bytes.size() != half_size) return;
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = LoadLe32(bytes.data() + 4 * i);
    for (int zoom = 0; zoom < 2; ++zoom) {
      COrvexSurface& s = depth ? picture_[zoom] : fog_[zoom];
      CopyNearest(words.data(), kHalfW, kHalfH, depth ? s.m_depth_pixels : s.m_pixels, s.m_width, s.m_height,
                  s.m_pitch);
    }
  };
  spread(ids.depth_image, true);
  spread(ids.third_layer, false);
  map_ = map;
  return 1;
}

void MapPictures::AttachSprite(int32_t zoom) {
  DetachSprite();
  COrvexSurface& p = picture(zoom);
  if (p.m_pixels == nullptr || !SetupSprite(&p, &sprite_, kMapDepth, nullptr, kBlitOpSpriteDefault)) return;
  sprite_.m_blit.m_depth_write = 1;
  sprite_.SetVisible(true);
  AttachToTopmostScreen(&sprite_);
}

void MapPictures::DetachSprite() {
  LeaveSpriteScreen(&sprite_);
  sprite_.Reset();
}

void MapPictures::PlaceSprite(MeshPoint scroll) {
  const COrvexSurface* p = sprite_.m_blit.m_p_source;
  if (p == nullptr) return;
  sprite_.SetRectNonVirtual({scroll.x, scroll.y, p->m_width, p->m_height});
}

void MapPictures::Release() {
  DetachSprite();
  for (int zoom = 0; zoom < 2; ++zoom) {
    picture_[zoom].Release();
    fog_[zoom].Release();
  }
  map_ = -1;
}

}  // namespace battle
