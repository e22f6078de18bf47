/*
 * Keeps a picture, mask, surface and sprite for each map part, and answers which parts lie under a
 * point or rectangle. Data flows from the packed container through ParsePartImages and
 * ComposePartPictures into PartPictures, where MakeSurfaces copies it into surfaces and
 * AttachPartSprites puts the current zoom's surfaces on screen. Attach comes first, since it
 * discards earlier pictures; PositionParts follows the sprites' attachment. Hit tests read the
 * stored pictures, not the surfaces, and share zoom_, visible_ and the part records with drawing.
 */
#include "battle/presentation/map_view/part_pictures.h"

#include <algorithm>
#include <cstdio>

#include "battle/field/field_objects.h"
#include "battle/field/map_resources.h"
#include "battle/presentation/map_view/map_pictures.h"
#include "foundation/err_log.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

PartImage ScaleNearest(const PartImage& source, int32_t width, int32_t height) {
  PartImage out;
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return out;
  // Computed in 64 bits before allocating; 4096 x 4096 pixels is exactly 64 MiB and still passes.
  if (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4 > kMaxPartImageBytes) return out;
  // A pixel list shorter than its stated size would be read past its end below.
  if (source.pixels.size() < static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height))
    return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    // Rounds down, so sy stays below source.height: from 8 rows to 5, the last target row 4 takes
    // source row 4 x 8 / 5 = 6.
    const int64_t sy = int64_t{y} * source.height / height;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = int64_t{x} * source.width / width;
      out.pixels[static_cast<std::size_t>(y) * width + x] =
          source.pixels[static_cast<std::size_t>(sy * source.width + sx)];
    }
  }
  return out;
}

namespace {

// Reads one image at *at and moves *at past it. *at must not exceed `size` on entry, or the
// subtraction would wrap. After a failure *at may already have passed the header, so parsing
// cannot resume from it.
bool ReadImage(const uint8_t* data, std::size_t size, std::size_t* at, PartImage* out, std::string* error) {
  if (size - *at < 8) {
    *error = "an image header is cut short";
    return false;
  }
  const uint32_t w = LoadLe32(data + *at);
  const uint32_t h = LoadLe32(data + *at + 4);
  *at += 8;
  // The product alone is not enough of a test: sides of 2^31 each give 2^64, which wraps to 0. The
  // limits on each side below catch that case.
  const uint64_t bytes = uint64_t{w} * h * 4;
  // A side longer than the largest image's pixel count is refused even
  // when the other side is 0.
  if (bytes > kMaxPartImageBytes || w > kMaxPartImageBytes / 4 || h > kMaxPartImageBytes / 4) {
    *error = "an image is larger than 64 MiB";
    return false;
  }
  if (bytes > size - *at) {
    *error = "an image's pixels are cut short";
    return false;
  }
  // Each side is at most 16777216 here, so the signed casts keep the value.
  out->width = static_cast<int32_t>(w);
  out->height = static_cast<int32_t>(h);
  // With a side of 0 the image is empty yet still counts as read, using up just its 8 header
  // bytes.
  out->pixels.resize(static_cast<std::size_t>(uint64_t{w} * h));
  for (std::size_t i = 0; i < out->pixels.size(); ++i) out->pixels[i] = LoadLe32(data + *at + 4 * i);
  *at += static_cast<std::size_t>(bytes);
  return true;
}

}  // namespace

// The images follow each other without an index, so they must be read in stored order, each
// starting where the last one ended. `mask_count` comes from the caller, as the container does not
// state it. After a failure `out` may be partly filled, and bytes after the last mask are ignored.
bool ParsePartImages(const uint8_t* data, std::size_t size, uint32_t mask_count, PartImageGroups* out,
                     std::string* error) {
  out->colours.clear();
  out->masks.clear();
  if (size < 4) {
    *error = "no image count";
    return false;
  }
  const uint32_t colour_count = LoadLe32(data);
  // Skips the count. A container of 20 bytes then has 16 left, room for at most 16 / 8 = 2 images.
  std::size_t at = 4;
  // Every image takes at least its 8-byte header: a count beyond what the
  // bytes can hold is refused before anything is reserved.
  if (uint64_t{colour_count} + mask_count > (size - at) / 8) {
    *error = "more images than the container holds";
    return false;
  }
  out->colours.resize(colour_count);
  out->masks.resize(mask_count);
  for (PartImage& image : out->colours)
    if (!ReadImage(data, size, &at, &image, error)) return false;
  for (PartImage& image : out->masks)
    if (!ReadImage(data, size, &at, &image, error)) return false;
  return true;
}

// Expects freshly attached pictures: a skipped part keeps whatever it held before, which is
// nothing right after Attach.
int ComposePartPictures(PartPictures* pictures, const CBtlObjManager& parts, const PartImageGroups& groups) {
  int outside = 0;
  for (int i = 0; i < parts.m_partCount; ++i) {
    const PartRecord& r = parts.parts[i];
    // Both indices must be good; a part with a colour picture but no mask in range is skipped as
    // well.
    if (r.colour_image < 0 || static_cast<std::size_t>(r.colour_image) >= groups.colours.size() || r.mask_image < 0 ||
        static_cast<std::size_t>(r.mask_image) >= groups.masks.size()) {
      ++outside;
      continue;
    }
    const PartImage& colour = groups.colours[static_cast<std::size_t>(r.colour_image)];
    const PartImage& mask = groups.masks[static_cast<std::size_t>(r.mask_image)];
    for (int zoom = 0; zoom < 2; ++zoom) {
      // Zoom 1 rounds down: a width of 100 becomes 62. A width of 1 becomes 0, for which
      // ScaleNearest returns an empty picture, so that part is not drawn at zoom 1.
      const auto w = static_cast<int32_t>(zoom == 0 ? colour.width : int64_t{colour.width} * 1920 / 3072);
      const auto h = static_cast<int32_t>(zoom == 0 ? colour.height : int64_t{colour.height} * 1680 / 2688);
      pictures->SetPicture(i, zoom, ScaleNearest(colour, w, h));
      // The mask is scaled to the colour picture's size, not its own, because MakeSurfaces uses a
      // mask only when both sizes match.
      pictures->SetMask(i, zoom, ScaleNearest(mask, w, h));
    }
  }
  return outside;
}

int LoadPartPictures(PartPictures* pictures, const CBtlObjManager& parts, int32_t map) {
  char line[160];
  std::vector<uint8_t> bytes;
  // The same 64 MiB limit bounds the whole container, packed and unpacked, as well as each image
  // in it.
  const bool read = ReadPackedResource(MapResources(map).part_images, kMaxPartImageBytes, &bytes);
  if (!read) {
    std::snprintf(line, sizeof(line), "map %d: its part images cannot be read\n", map);
    g_err_log.Write(line);
    return 0;
  }
  PartImageGroups groups;
  std::string error;
  // A negative part count is raised to 0, since the unsigned cast would turn it into a huge mask
  // count.
  if (!ParsePartImages(bytes.data(), bytes.size(), static_cast<uint32_t>(std::max(0, parts.m_partCount)), &groups,
                       &error)) {
    std::snprintf(line, sizeof(line), "map %d: bad part images: %s\n", map, error.c_str());
    g_err_log.Write(line);
    return 0;
  }
  // Parts without a valid image do not fail the load; the others are composed and the result is
  // still 1.
  if (const int outside = ComposePartPictures(pictures, parts, groups); outside > 0) {
    std::snprintf(line, sizeof(line), "map %d: %d parts name an image outside their group\n", map, outside);
    g_err_log.Write(line);
  }
  return 1;
}

// The manager is neither copied nor owned, so it must outlive this use or be dropped with Release.
void PartPictures::Attach(const CBtlObjManager* parts) {
  Release();
  parts_ = parts;
}

void PartPictures::Release() {
  // Sprites take surfaces_ as their sources, so they leave the screen before the surfaces go.
  DetachPartSprites();
  for (auto& zoom : surfaces_)
    for (COrvexSurface& s : zoom) s.Release();
  parts_ = nullptr;
  hover_ = -1;
  zoom_ = 0;
  for (auto& zoom : pictures_)
    for (PartImage& p : zoom) p = PartImage{};
  for (auto& zoom : masks_)
    for (PartImage& p : zoom) p = PartImage{};
  std::fill(std::begin(visible_), std::end(visible_), false);
  // Normal tint is not 0, the value the array starts with, so it has to be written out here.
  std::fill(std::begin(tints_), std::end(tints_), kPartNormalTint);
}

// The index is checked against the array size rather than the part count. Hit tests see the new
// picture at once; the drawn surface changes only with the next MakeSurfaces.
void PartPictures::SetPicture(int part, int zoom, PartImage image) {
  if (part < 0 || part >= kMaxParts) return;
  pictures_[zoom & 1][part] = std::move(image);
}

void PartPictures::SetMask(int part, int zoom, PartImage image) {
  if (part < 0 || part >= kMaxParts) return;
  masks_[zoom & 1][part] = std::move(image);
}

void PartPictures::SetVisible(int part, bool visible) {
  if (part < 0 || part >= kMaxParts) return;
  // The flag is kept apart from the sprite because detaching resets the sprite; AttachPartSprites
  // applies the flag again.
  visible_[part] = visible;
  sprites_[part].SetVisible(visible);
}

void PartPictures::SetZoom(int32_t zoom) {
  zoom &= 1;
  if (zoom == zoom_) return;
  // Saved first because DetachPartSprites clears attached_. After a change of zoom PositionParts
  // must run again, as the records hold a separate position for each zoom.
  const bool attached = attached_;
  DetachPartSprites();
  zoom_ = zoom;
  if (attached) AttachPartSprites();
}

// Builds both zooms at once, so SetZoom later only switches sources. It must run before
// AttachPartSprites, which passes over parts without pixels. When it returns 0, the surfaces made
// so far remain until Release or another call.
int PartPictures::MakeSurfaces(hvgl::IMemoryAllocator* allocator) {
  if (parts_ == nullptr) return 0;
  for (int zoom = 0; zoom < 2; ++zoom) {
    for (int i = 0; i < parts_->m_partCount; ++i) {
      COrvexSurface& s = surfaces_[zoom][i];
      // Comes before the empty check, so a part whose picture has gone does not keep its old
      // surface.
      s.Release();
      const PartImage& colour = pictures_[zoom][i];
      const PartImage& mask = masks_[zoom][i];
      if (colour.empty()) continue;
      if (AllocSurfacePlanes(&s, colour.width, colour.height, true, allocator) == 0) return 0;
      s.MarkWritten();
      for (int32_t y = 0; y < colour.height; ++y) {
        // Picture rows are packed by width while surface rows lie m_pitch words apart, hence the
        // two different offsets.
        const std::size_t row = static_cast<std::size_t>(y) * colour.width;
        std::copy_n(colour.pixels.data() + row, colour.width, s.m_pixels + static_cast<std::size_t>(y) * s.m_pitch);
        // A missing or differently sized mask leaves the depth plane as it was allocated.
        if (mask.width == colour.width && mask.height == colour.height)
          std::copy_n(mask.pixels.data() + row, colour.width,
                      s.m_depth_pixels + static_cast<std::size_t>(y) * s.m_pitch);
      }
    }
  }
  return 1;
}

void PartPictures::AttachPartSprites() {
  DetachPartSprites();
  if (parts_ == nullptr) return;
  // Set even if no sprite ends up attached, so a later SetZoom still tries the other zoom's
  // surfaces.
  attached_ = true;
  for (int i = 0; i < parts_->m_partCount; ++i) {
    COrvexSurface& s = surfaces_[zoom_][i];
    if (s.m_pixels == nullptr) continue;
    // The content extent: up to the last column and row with a non-zero
    // pixel.
    int32_t w = 0, h = 0;
    // Each row is searched from the right and stops at its first non-zero pixel. Pixels at (2, 0)
    // and (0, 4) give w = 3 and h = 5. Empty columns on the left and rows on top are kept, so the
    // sprite's corner still matches the record's position.
    for (int32_t y = 0; y < s.m_height; ++y) {
      const uint32_t* row = s.m_pixels + static_cast<std::size_t>(y) * s.m_pitch;
      for (int32_t x = s.m_width - 1; x >= 0; --x) {
        if (row[x] == 0) continue;
        w = std::max(w, x + 1);
        h = y + 1;
        break;
      }
    }
    COrvexSprite& sprite = sprites_[i];
    // A picture of zeros only has w = 0 and gets no sprite.
    if (w == 0 || !SetupSprite(&s, &sprite, kPartDepth, nullptr, kAlphaTest)) continue;
    sprite.SetRectNonVirtual({sprite.m_x, sprite.m_y, w, h});
    // Source and screen rectangle have the same size, so the picture is drawn unscaled.
    SetSpriteSource(&sprite, {0, 0, w, h});
    sprite.m_blit.m_depth_write = 1;
    // Tint and visibility come from the stored arrays, because the detach above reset the sprite.
    sprite.m_blit.m_tint = tints_[i];
    sprite.SetVisible(visible_[i]);
    AttachToTopmostScreen(&sprite);
  }
}

void PartPictures::DetachPartSprites() {
  attached_ = false;
  // Covers the whole array, not just the current part count, so it also works when no manager is
  // attached.
  for (COrvexSprite& sprite : sprites_) {
    LeaveSpriteScreen(&sprite);
    sprite.Reset();
  }
}

void PartPictures::PositionParts(MeshPoint scroll) {
  if (parts_ == nullptr) return;
  for (int i = 0; i < parts_->m_partCount; ++i) {
    COrvexSprite& sprite = sprites_[i];
    const PartRecord& r = parts_->parts[i];
    // Keeps the width and height that AttachPartSprites set from the content and changes only the
    // corner: scroll -200 and position 500 give screen x 300.
    sprite.SetRectNonVirtual(
        {scroll.x + r.image_pos[zoom_][0], scroll.y + r.image_pos[zoom_][1], sprite.m_w, sprite.m_h});
  }
}

// The point is in picture pixels, so callers take the scroll off first. The cheap rectangle test
// runs before the pixel lookup.
bool PartPictures::IsPartHit(int part, MeshPoint p) const {
  if (parts_ == nullptr || part < 0 || part >= parts_->m_partCount) return false;
  const PartRecord& r = parts_->parts[part];
  const int32_t x0 = r.image_pos[zoom_][0];
  const int32_t y0 = r.image_pos[zoom_][1];
  if (p.x < x0 || p.x > x0 + r.width[zoom_] || p.y < y0 || p.y > y0 + r.height[zoom_]) return false;
  // The mask group holds one mask per part, so an index from m_partCount up lies outside it, and
  // such a part cannot be hit.
  if (r.mask_image >= parts_->m_partCount) return false;
  const PartImage& image = pictures_[zoom_][part];
  if (image.empty()) return false;
  // The rectangle's far edges lie one beyond the picture: misses.
  const int64_t dx = int64_t{p.x} - x0;
  const int64_t dy = int64_t{p.y} - y0;
  if (dx >= image.width || dy >= image.height) return false;
  // Only the top byte counts: 0x01000000 is a hit, 0x00FFFFFF a miss.
  return (image.pixels[static_cast<std::size_t>(dy * image.width + dx)] >> 24) != 0;
}

int PartPictures::PartAt(MeshPoint screen, MeshPoint scroll) const {
  if (parts_ == nullptr) return -1;
  const MeshPoint p = {screen.x - scroll.x, screen.y - scroll.y};
  // Where parts overlap, the lowest index wins, whatever is drawn on top.
  for (int i = 0; i < parts_->m_partCount; ++i)
    if (visible_[i] && IsPartHit(i, p)) return i;
  return -1;
}

// Adds to `out` without clearing it, so owners already in the list are kept and not added again.
void PartPictures::CollectObjectsInRect(std::vector<IBtlFocusableObj*>* out, int32_t x, int32_t y, int32_t w, int32_t h,
                                        MeshPoint scroll) const {
  if (parts_ == nullptr || out == nullptr) return;
  // The rectangle in picture pixels.
  const int32_t rx = x - scroll.x;
  const int32_t ry = y - scroll.y;
  for (int i = 0; i < parts_->m_partCount; ++i) {
    if (!visible_[i]) continue;
    const PartRecord& r = parts_->parts[i];
    const int32_t px = r.image_pos[zoom_][0];
    const int32_t py = r.image_pos[zoom_][1];
    // Touching edges count as overlapping.
    if (px > rx + w || rx > px + r.width[zoom_] || py > ry + h || ry > py + r.height[zoom_]) continue;
    // Overlapping rectangles are not enough; at least one sample must land on a pixel with some
    // alpha.
    bool hit = false;
    // Samples stop short of the far edge: a width of 40 is tested at offsets 0, 16 and 32. A width
    // or height of 0 tests nothing and so collects nothing.
    for (int32_t sy = ry; sy < ry + h && !hit; sy += 16)
      for (int32_t sx = rx; sx < rx + w && !hit; sx += 16) hit = IsPartHit(i, {sx, sy});
    if (!hit) continue;
    IBtlFocusableObj* owner = parts_->part_owners[i];
    // Several parts may share one owner, hence the search; parts without an owner are passed over.
    if (owner != nullptr && std::find(out->begin(), out->end(), owner) == out->end()) out->push_back(owner);
  }
}

IBtlFocusableObj* PartPictures::GetHoveredObject() const {
  // hover_ dates from the last UpdateHover, so it is checked against the present part count before
  // it is used as an index.
  if (parts_ == nullptr || hover_ < 0 || hover_ >= parts_->m_partCount) return nullptr;
  IBtlFocusableObj* owner = parts_->part_owners[hover_];
  if (owner == nullptr) return nullptr;
  // The kind is tested first because the cast is valid only for a gate.
  if (owner->GetKind() == kKindGate && static_cast<const CBtlObjDoor*>(owner)->m_state != 0) return nullptr;
  return owner;
}

void PartPictures::UpdatePartTints(const std::vector<const IBtlFocusableObj*>* selection) {
  const int count = parts_ != nullptr ? parts_->m_partCount : 0;
  // Every tint is rewritten, which also removes the highlight of a part that is no longer hovered
  // or selected.
  for (int i = 0; i < count; ++i) tints_[i] = i == hover_ ? kPartHighlightTint : kPartNormalTint;
  if (selection != nullptr && !selection->empty()) {
    for (int i = 0; i < count; ++i) {
      const IBtlFocusableObj* owner = parts_->part_owners[i];
      // Matches by owner, so all parts of a selected object light up, while hovering lights only
      // the single part under the pointer.
      if (owner != nullptr && std::find(selection->begin(), selection->end(), owner) != selection->end())
        tints_[i] = kPartHighlightTint;
    }
  }
  // The sprites take the tints now; tints_ keeps them for the next AttachPartSprites.
  for (int i = 0; i < count; ++i) sprites_[i].m_blit.m_tint = tints_[i];
}

}  // namespace battle
