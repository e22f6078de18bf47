/*
 * Paints a bar or panel of any size from a small skin image. The resource id selects a table row
 * of source rectangles; caps and corners keep their size, the pieces between them take up the rest
 * of the target, and each piece is cropped to the target. DrawNineSliceFrame runs the whole path:
 * it loads the skin, makes or reuses the surface in the slot, draws, and releases the skin on each
 * way out, so the image lives for one call only.
 */
#include "ui/sprites/frame_skins.h"

#include <new>

#include "data/resources/resource_archives.h"
#include "foundation/hvgl/memory_allocator.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/texture_container.h"
#include "ui/sprites/frame_layout_table.h"

namespace {

constexpr hvgl::AllocTag kSkinTag{hvgl::kAllocCategoryGame, 0, 0};

// Crops one axis of a piece to the box: an unscaled axis (the caps) loses
// the same span of source and destination; a stretched axis always lies
// between the caps and so inside the box. False when nothing is left.
bool CropAxis(int64_t* pos, int64_t* len, int32_t* src_pos, int32_t* src_len, int64_t box_pos, int64_t box_len) {
  // For a target 5 wide and two caps of 8, the left cap at 0 has cut_hi 3 and keeps its first 5
  // columns. The right cap starts at 5 - 8 = -3, has cut_lo 3 and keeps its last 5.
  const int64_t cut_lo = *pos < box_pos ? box_pos - *pos : 0;
  const int64_t cut_hi = *pos + *len > box_pos + box_len ? *pos + *len - (box_pos + box_len) : 0;
  if (cut_lo == 0 && cut_hi == 0) return true;
  // Cropping moves source and destination by the same number of pixels, which is right only at
  // scale 1, so a stretched axis that sticks out is refused.
  if (*len != *src_len || cut_lo + cut_hi >= *len) return false;
  *pos += cut_lo;
  *len -= cut_lo + cut_hi;
  *src_pos += static_cast<int32_t>(cut_lo);
  *src_len = static_cast<int32_t>(*len);
  return true;
}

// One piece, stretched bilinearly and kept inside the box; skipped when
// either side is not positive (a negative size would mirror the piece out
// of the box).
void DrawPiece(COrvexSurface* dst, COrvexSurface* skin, IntRect src, int64_t x, int64_t y, int64_t w, int64_t h,
               const IntRect& box) {
  if (w <= 0 || h <= 0 || src.w <= 0 || src.h <= 0) return;
  // The rectangle and the sizes are copies, so cropping them leaves the caller's layout unchanged.
  if (!CropAxis(&x, &w, &src.x, &src.w, box.x, box.w) || !CropAxis(&y, &h, &src.y, &src.h, box.y, box.h)) return;
  const IntRect to{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h)};
  BlitSurfaceOp(to, src, dst, skin, kGeomBilinear, 0);
}

void DrawLayout(COrvexSurface* dst, COrvexSurface* skin, const FrameLayout& layout, bool has_layout, const IntRect& t) {
  // Widened to 64 bits so that sums such as X + W - p[2].w cannot overflow for extreme targets.
  const int64_t X = t.x;
  const int64_t Y = t.y;
  const int64_t W = t.w;
  const int64_t H = t.h;
  const IntRect* p = layout.m_pieces;
  // With no table row the target also serves as the source rectangle: a target at (10, 20) shows
  // the skin's pixels from (10, 20), unscaled.
  if (!has_layout) {
    BlitSurfaceOp(t, t, dst, skin, kGeomBilinear, 0);
    return;
  }
  switch (layout.m_kind) {
    // With W 100 and caps of 8 and 12, the middle starts at X + 8 and is 80 wide. Caps that use up
    // the width leave it 0 or less, and DrawPiece skips it.
    case 0:
      DrawPiece(dst, skin, p[0], X, Y, p[0].w, H, t);
      DrawPiece(dst, skin, p[2], X + W - p[2].w, Y, p[2].w, H, t);
      DrawPiece(dst, skin, p[1], X + p[0].w, Y, W - p[2].w - p[0].w, H, t);
      break;
    case 1:
      DrawPiece(dst, skin, p[0], X, Y, W, p[0].h, t);
      DrawPiece(dst, skin, p[2], X, Y + H - p[2].h, W, p[2].h, t);
      DrawPiece(dst, skin, p[1], X, Y + p[0].h, W, H - p[2].h - p[0].h, t);
      break;
    // Each edge is measured from its own two corners, and the centre from the four edges, so
    // pieces in one row or column may differ in size without leaving gaps along the edges.
    default:
      DrawPiece(dst, skin, p[0], X, Y, p[0].w, p[0].h, t);
      DrawPiece(dst, skin, p[2], X + W - p[2].w, Y, p[2].w, p[2].h, t);
      DrawPiece(dst, skin, p[6], X, Y + H - p[6].h, p[6].w, p[6].h, t);
      DrawPiece(dst, skin, p[8], X + W - p[8].w, Y + H - p[8].h, p[8].w, p[8].h, t);
      DrawPiece(dst, skin, p[1], X + p[0].w, Y, W - p[2].w - p[0].w, p[1].h, t);
      DrawPiece(dst, skin, p[7], X + p[6].w, Y + H - p[7].h, W - p[8].w - p[6].w, p[7].h, t);
      DrawPiece(dst, skin, p[3], X, Y + p[0].h, p[3].w, H - p[6].h - p[0].h, t);
      DrawPiece(dst, skin, p[5], X + W - p[5].w, Y + p[2].h, p[5].w, H - p[8].h - p[2].h, t);
      DrawPiece(dst, skin, p[4], X + p[3].w, Y + p[0].h, W - p[5].w - p[3].w, H - p[7].h - p[1].h, t);
      break;
  }
}

}  // namespace

int GetFrameLayout(FrameLayout* layout, int resource_id) {
  *layout = FrameLayout{};
  // Id ranges include both ends and the first matching row wins. A miss leaves kind 0, which is
  // also a real kind, so callers must check the return value.
  for (const FrameLayoutRow& row : kFrameLayoutRows) {
    if (resource_id < row.first_id || resource_id > row.last_id) continue;
    layout->m_kind = row.kind;
    for (int i = 0; i < 9; ++i) layout->m_pieces[i] = row.pieces[i];
    return 1;
  }
  return 0;
}

int LoadFrameImage(int resource_id, COrvexSurface** array, int* count, hvgl::IMemoryAllocator* allocator) {
  CResManFileInputStream stream;
  if (!stream.OpenResource(resource_id)) return 0;
  // A container that reads well but holds no image also counts as a failure, because callers use
  // element 0 unchecked.
  if (LoadSurfaceArrayFromStream(&stream, array, count, allocator) == 0 || *count < 1) {
    ReleaseSurfaceArray(array, count);
    return 0;
  }
  return 1;
}

void ReleaseSurfaceSlot(COrvexSurface** slot) {
  int count = 1;
  ReleaseSurfaceArray(slot, &count);
  *slot = nullptr;
}

int DrawNineSliceFrame(COrvexSurface** slot, int resource_id, const IntRect& target, hvgl::IMemoryAllocator* allocator,
                       int use_existing) {
  if (slot == nullptr || allocator == nullptr) return 0;
  COrvexSurface* skins = nullptr;
  int count = 0;
  if (LoadFrameImage(resource_id, &skins, &count, allocator) == 0) return 0;
  if (use_existing == 0) {
    void* block = allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)), &kSkinTag);
    auto* surface = block != nullptr ? new (block) COrvexSurface() : nullptr;
    if (surface != nullptr) surface->m_allocator = allocator;
    // The slot is written only after Create succeeds, so a failure here leaves its former value in
    // place.
    if (surface == nullptr || surface->Create(target.w, target.h, allocator) == 0) {
      DeleteSurface(surface);
      ReleaseSurfaceArray(&skins, &count);
      return 0;
    }
    *slot = surface;
  } else if (*slot == nullptr) {
    ReleaseSurfaceArray(&skins, &count);
    return 0;
  }
  FrameLayout layout;
  const bool has_layout = GetFrameLayout(&layout, resource_id) == 1;
  DrawLayout(*slot, &skins[0], layout, has_layout, target);
  ReleaseSurfaceArray(&skins, &count);
  return 1;
}
