#include "battle/presentation/map_view/part_pictures.h"

#include <algorithm>

#include "battle/field/field_objects.h"

namespace battle {

PartImage ScaleNearest(const PartImage& source, int32_t width, int32_t height) {
  PartImage out;
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return out;
  if (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4 > kMaxPartImageBytes) return out;
  if (source.pixels.size() < static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height))
    return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    const int64_t sy = int64_t{y} * source.height / height;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = int64_t{x} * source.width / width;
      out.pixels[static_cast<std::size_t>(y) * width + x] =
          source.pixels[static_cast<std::size_t>(sy * source.width + sx)];
    }
  }
  return out;
}

void PartPictures::Attach(const CBtlObjManager* parts) {
  Release();
  parts_ = parts;
}

void PartPictures::Release() {
  parts_ = nullptr;
  hover_ = -1;
  zoom_ = 0;
  for (auto& zoom : pictures_)
    for (PartImage& p : zoom) p = PartImage{};
  std::fill(std::begin(visible_), std::end(visible_), false);
  std::fill(std::begin(tints_), std::end(tints_), kPartNormalTint);
}

void PartPictures::SetPicture(int part, int zoom, PartImage image) {
  if (part < 0 || part >= kMaxParts) return;
  pictures_[zoom & 1][part] = std::move(image);
}

bool PartPictures::IsPartHit(int part, MeshPoint p) const {
  if (parts_ == nullptr || part < 0 || part >= parts_->m_partCount) return false;
  const PartRecord& r = parts_->parts[part];
  const int32_t x0 = r.image_pos[zoom_][0];
  const int32_t y0 = r.image_pos[zoom_][1];
  if (p.x < x0 || p.x > x0 + r.width[zoom_] || p.y < y0 || p.y > y0 + r.height[zoom_]) return false;
  if (r.mask_image >= parts_->m_partCount) return false;
  const PartImage& image = pictures_[zoom_][part];
  if (image.empty()) return false;
  // The rectangle's far edges lie one beyond the picture: misses.
  const int64_t dx = int64_t{p.x} - x0;
  const int64_t dy = int64_t{p.y} - y0;
  if (dx >= image.width || dy >= image.height) return false;
  return (image.pixels[static_cast<std::size_t>(dy * image.width + dx)] >> 24) != 0;
}

int PartPictures::PartAt(MeshPoint screen, MeshPoint scroll) const {
  if (parts_ == nullptr) return -1;
  const MeshPoint p = {screen.x - scroll.x, screen.y - scroll.y};
  for (int i = 0; i < parts_->m_partCount; ++i)
    if (visible_[i] && IsPartHit(i, p)) return i;
  return -1;
}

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
    bool hit = false;
    for (int32_t sy = ry; sy < ry + h && !hit; sy += 16)
      for (int32_t sx = rx; sx < rx + w && !hit; sx += 16) hit = IsPartHit(i, {sx, sy});
    if (!hit) continue;
    IBtlFocusableObj* owner = parts_->part_owners[i];
    if (owner != nullptr && std::find(out->begin(), out->end(), owner) == out->end()) out->push_back(owner);
  }
}

IBtlFocusableObj* PartPictures::GetHoveredObject() const {
  if (parts_ == nullptr || hover_ < 0 || hover_ >= parts_->m_partCount) return nullptr;
  IBtlFocusableObj* owner = parts_->part_owners[hover_];
  if (owner == nullptr) return nullptr;
  if (owner->GetKind() == kKindGate && static_cast<const CBtlObjDoor*>(owner)->m_state != 0) return nullptr;
  return owner;
}

void PartPictures::UpdatePartTints(const std::vector<const IBtlFocusableObj*>* selection) {
  const int count = parts_ != nullptr ? parts_->m_partCount : 0;
  for (int i = 0; i < count; ++i) tints_[i] = i == hover_ ? kPartHighlightTint : kPartNormalTint;
  if (selection == nullptr || selection->empty()) return;
  for (int i = 0; i < count; ++i) {
    const IBtlFocusableObj* owner = parts_->part_owners[i];
    if (owner != nullptr && std::find(selection->begin(), selection->end(), owner) != selection->end())
      tints_[i] = kPartHighlightTint;
  }
}

}  // namespace battle
