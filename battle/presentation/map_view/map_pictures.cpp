/*
 * Turns a map's resources into drawable surfaces at two zooms and shows the colour picture as one
 * sprite. Load streams the colour image into the zoom 0 surface and scales that down for zoom 1,
 * then spreads the half-size depth and fog layers over both zooms through NearestRows. The sprite
 * takes one of these surfaces as its source, so AttachSprite comes after Load, and the surfaces
 * are released only after the sprite has let go. The two resource readers also stand alone for
 * other users of the archives.
 */
#include "battle/presentation/map_view/map_pictures.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "battle/field/map_resources.h"
#include "battle/presentation/map_view/battle_map_view.h"
#include "data/resources/resource_archives.h"
#include "data/resources/resource_lz.h"
#include "foundation/err_log.h"
#include "graphics/skin/framed_box.h"
#include "platform/memory.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

// The colour image holds 3072 x 2688 pixels of 2 bytes; the depth and fog layers hold half of that
// per axis in 4-byte words.
constexpr int32_t kPictureW = 3072;
constexpr int32_t kPictureH = 2688;
constexpr int32_t kHalfW = 1536;
constexpr int32_t kHalfH = 1344;

// `format` must take exactly one int; output beyond 127 characters is cut off.
void Log(const char* format, int32_t map) {
  char line[128];
  std::snprintf(line, sizeof(line), format, map);
  g_err_log.Write(line);
}

}  // namespace

// The size is checked against `limit` before anything is allocated. An empty resource counts as
// success.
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
  // Trimmed to what arrived, so after a short read `out` holds the bytes that were read although
  // the result is false.
  out->resize(got);
  return got == size;
}

bool ReadPackedResource(int32_t id, uint64_t limit, std::vector<uint8_t>* out) {
  std::vector<uint8_t> packed;
  out->clear();
  // The header length is checked first because the next step reads bytes 8 to 11 of it.
  if (!ReadWholeResource(id, limit, &packed) || packed.size() < kPackedResourceHeaderSize) return false;
  const uint32_t size = LoadLe32(packed.data() + 8);
  // The size comes from the data itself, so it is bounded before it decides an allocation.
  if (size > limit) return false;
  out->resize(size);
  const LzResult r = DecodeResourceLz(packed.data(), packed.size(), out->data(), size);
  // Both tests are needed: a stream that decodes without error but yields fewer bytes than the
  // header names is refused too.
  if (r.status == LzStatus::kOk && r.produced == size) return true;
  out->clear();
  return false;
}

namespace {

// Rows of a resource read at a time: the pictures are converted as they
// are read, never held whole.
constexpr int32_t kChunkRows = 16;
// Lets the colour loop read whole chunks with no shorter last one: 2688 / 16 = 168.
static_assert(kPictureH % kChunkRows == 0);

// Opens a resource that must be exactly `size` bytes long.
bool OpenSized(CResManFileInputStream* stream, int32_t id, uint64_t size) {
  // The stream stays open only when the result is true; a wrong size closes it again.
  if (id < 0 || !stream->OpenResource(id)) return false;
  if (stream->view().GetSize() == size) return true;
  stream->Close();
  return false;
}

// Fills a target plane row by row from source rows handed over in order,
// by nearest neighbour (source = target x source size / target size, per
// axis).
class NearestRows {
 public:
  // The column map is worked out once and reused for every row. From 1536 to 1920 columns, target
  // x = 5 takes source column 5 x 1536 / 1920 = 4. `tw` and `th` must be above 0, as both are
  // divisors.
  NearestRows(int32_t sw, int32_t sh, uint32_t* target, int32_t tw, int32_t th, int32_t target_pitch)
      : sh_(sh), target_(target), th_(th), pitch_(target_pitch), columns_(static_cast<std::size_t>(tw)) {
    for (int32_t x = 0; x < tw; ++x) columns_[x] = static_cast<int32_t>(int64_t{x} * sw / tw);
  }

  // Source rows [first, first + count) at `rows`, `sw` words apart.
  void Take(const uint32_t* rows, int32_t sw, int32_t first, int32_t count) {
    // y_ survives between calls, so blocks must arrive in order and without gaps. With 1344 rows
    // going to 2688, the block of rows 0 to 15 fills target rows 0 to 31; row 32 needs source row
    // 16, so the call returns and the next block resumes there.
    for (; y_ < th_; ++y_) {
      const int32_t sy = static_cast<int32_t>(int64_t{y_} * sh_ / th_);
      if (sy >= first + count) return;
      const uint32_t* row = rows + static_cast<std::size_t>(sy - first) * sw;
      uint32_t* dst = target_ + static_cast<std::size_t>(y_) * pitch_;
      for (std::size_t x = 0; x < columns_.size(); ++x) dst[x] = row[columns_[x]];
    }
  }

 private:
  int32_t sh_;
  uint32_t* target_;
  int32_t th_;
  int32_t pitch_;
  int32_t y_ = 0;
  std::vector<int32_t> columns_;
};

// Clears whole rows of m_pitch words, including those beyond the visible width.
void ClearPlane(uint32_t* plane, const COrvexSurface& s) {
  platform::ClearMemory(plane, static_cast<std::size_t>(s.m_pitch) * s.m_height * sizeof(uint32_t));
}

}  // namespace

void CopyNearest(const uint32_t* source, int32_t sw, int32_t sh, uint32_t* target, int32_t tw, int32_t th,
                 int32_t target_pitch) {
  // Refused before the constructor divides by the target sizes.
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
  NearestRows(sw, sh, target, tw, th, target_pitch).Take(source, sw, 0, sh);
}

int MapPictures::Load(int32_t map, hvgl::IMemoryAllocator* allocator) {
  // Drops the previous map first; map_ is then set only at the very end, so loaded() is false
  // after any failure.
  Release();
  const MapResourceIds ids = MapResources(map);
  const uint64_t colour_size = uint64_t{kPictureW} * kPictureH * 2;
  CResManFileInputStream stream;
  if (map < 0 || map >= kFirstLargeMap || !OpenSized(&stream, ids.colour_image, colour_size)) {
    Log("map %d has no pictures\n", map);
    return 0;
  }
  for (int zoom = 0; zoom < 2; ++zoom) {
    const int32_t w = BattleMapView::ImageWidth(zoom), h = BattleMapView::ImageHeight(zoom);
    // Only the picture surfaces pass true here, being the ones whose depth planes are filled
    // below.
    if (AllocSurfacePlanes(&picture_[zoom], w, h, true, allocator) == 0 ||
        AllocSurfacePlanes(&fog_[zoom], w, h, false, allocator) == 0) {
      Log("map %d: its picture surfaces could not be made\n", map);
      Release();
      return 0;
    }
  }
  // The colour image unscaled at zoom 0, bilinear at zoom 1.
  COrvexSurface& full = picture_[0];
  // Shared by both passes: a colour chunk needs 16 x 3072 x 2 = 98304 bytes, and a depth or fog
  // chunk 16 x 1536 x 4, the same.
  std::vector<uint8_t> chunk(static_cast<std::size_t>(kChunkRows) * kPictureW * 4);
  for (int32_t y0 = 0; y0 < kPictureH; y0 += kChunkRows) {
    const uint32_t chunk_bytes = static_cast<uint32_t>(kChunkRows) * kPictureW * 2;
    if (stream.ReadBytes(chunk.data(), 0, chunk_bytes, false) != chunk_bytes) {
      Log("map %d has no pictures\n", map);
      Release();
      return 0;
    }
    for (int32_t y = y0; y < y0 + kChunkRows; ++y) {
      const uint8_t* src = chunk.data() + static_cast<std::size_t>(y - y0) * kPictureW * 2;
      uint32_t* dst = full.m_pixels + static_cast<std::size_t>(y) * full.m_pitch;
      // Runs of one colour (the pictures are drawn in flat areas) convert once.
      uint16_t last = 0;
      // Must match the starting value of `last`, so a row that begins with 0 is right without a
      // conversion.
      uint32_t colour = ColourFrom565(0);
      for (int32_t x = 0; x < kPictureW; ++x) {
        // Low byte first: bytes 0x34, 0x12 give 0x1234.
        const uint16_t v = static_cast<uint16_t>(src[2 * x] | (src[2 * x + 1] << 8));
        if (v != last) {
          last = v;
          colour = ColourFrom565(v);
        }
        dst[x] = colour;
      }
    }
  }
  stream.Close();
  full.MarkWritten();
  // Both axes shrink by the same 5/8 (1920 / 3072 and 1680 / 2688), so proportions hold. The
  // colour rows must all be in place by now.
  BlitSurfaceOp({0, 0, 1920, 1680}, {0, 0, kPictureW, kPictureH}, &picture_[1], &full, kGeomBilinear, 0);
  // The depth image into both depth planes, the fog layer into both fog
  // surfaces, by nearest neighbour; one cut short leaves its planes clear.
  const uint64_t half_size = uint64_t{kHalfW} * kHalfH * 4;
  std::vector<uint32_t> words(static_cast<std::size_t>(kChunkRows) * kHalfW);
  const auto spread = [&](int32_t id, bool depth) {
    CResManFileInputStream layer;
    if (!OpenSized(&layer, id, half_size)) return;
    const auto plane = [&](int zoom) -> uint32_t* {
      COrvexSurface& s = depth ? picture_[zoom] : fog_[zoom];
      return depth ? s.m_depth_pixels : s.m_pixels;
    };
    const auto surface = [&](int zoom) -> COrvexSurface& { return depth ? picture_[zoom] : fog_[zoom]; };
    // One scaler per zoom is fed from the same chunk, so each layer is read only once.
    NearestRows targets[2] = {{kHalfW, kHalfH, plane(0), surface(0).m_width, surface(0).m_height, surface(0).m_pitch},
                              {kHalfW, kHalfH, plane(1), surface(1).m_width, surface(1).m_height, surface(1).m_pitch}};
    for (int32_t y0 = 0; y0 < kHalfH; y0 += kChunkRows) {
      // At 1344 = 84 x 16 rows every chunk is full; the minimum matters only if the height stops
      // being a multiple of 16, which the assertion above does not cover.
      const int32_t rows = std::min(kChunkRows, kHalfH - y0);
      const uint32_t chunk_bytes = static_cast<uint32_t>(rows) * kHalfW * 4;
      if (layer.ReadBytes(chunk.data(), 0, chunk_bytes, false) != chunk_bytes) {
        // Earlier chunks have already filled the upper rows at both zooms, so both planes are
        // wiped rather than left half drawn.
        for (int zoom = 0; zoom < 2; ++zoom) ClearPlane(plane(zoom), surface(zoom));
        return;
      }
      for (std::size_t i = 0; i < static_cast<std::size_t>(rows) * kHalfW; ++i) {
        words[i] = LoadLe32(chunk.data() + 4 * i);
      }
      for (NearestRows& t : targets) t.Take(words.data(), kHalfW, y0, rows);
    }
  };
  spread(ids.depth_image, true);
  spread(ids.third_layer, false);
  // picture_[0] is marked a second time because its depth plane was written after the first mark.
  for (COrvexSurface* s : {&picture_[0], &picture_[1], &fog_[0], &fog_[1]}) s->MarkWritten();
  map_ = map;
  return 1;
}

void MapPictures::AttachSprite(int32_t zoom) {
  // Detaching first lets this be called again to switch zoom. If there is no picture, the sprite
  // simply stays detached.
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
  // Without a source surface there is no size to give the rectangle.
  if (p == nullptr) return;
  // The scroll is the screen position of the picture's top left corner: at scroll x = -100,
  // picture column 100 lies at screen column 0.
  sprite_.SetRectNonVirtual({scroll.x, scroll.y, p->m_width, p->m_height});
}

void MapPictures::Release() {
  // The sprite goes first because its source is one of the surfaces released next. Repeated calls
  // are expected, from Load and from the destructor.
  DetachSprite();
  for (int zoom = 0; zoom < 2; ++zoom) {
    picture_[zoom].Release();
    fog_[zoom].Release();
  }
  map_ = -1;
}

}  // namespace battle
