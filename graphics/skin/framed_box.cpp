/*
 * Draws boxes, bars and single pictures out of numbered atlas parts. Part() supplies a sheet and
 * source rectangle, the box code works out where each piece goes, and the pieces end in
 * BlitSurfaceEx. Boxes of six and nine parts are stacks of three-slices, so a change to
 * DrawThreeSlice reaches them too. DrawFramedBox loads no image group, so its caller must have the
 * group loaded, while the panel frame and the gauge load and release theirs around the drawing.
 */
#include "graphics/skin/framed_box.h"

#include <algorithm>
#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/fills.h"

namespace {

constexpr hvgl::AllocTag kBoxTag{hvgl::kAllocCategoryGame, 0, 0};

// Positions are summed in 64 bits so that an edge such as x + w cannot overflow; a result out of
// range is pinned to the nearest 32-bit limit and does not wrap round.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The part's sheet, its rectangle zeroed first so an unloaded part reads as
// empty.
COrvexSurface* Part(int part, IntRect* rect) {
  *rect = IntRect{0, 0, 0, 0};
  return GetImagePart(part, rect);
}

void Piece(const IntRect& dst, const IntRect& src, COrvexSurface* target, COrvexSurface* sheet, int op) {
  // Also drops parts that Part() left zeroed, so callers need not test each piece.
  if (sheet == nullptr || dst.w <= 0 || dst.h <= 0) return;
  BlitSurfaceOp(dst, src, target, sheet, kGeomUnscaled, op);
}

// The sheet of the third part serves all three pieces, so the three parts must lie on one sheet.
void DrawThreeSlice(int first, COrvexSurface* target, const IntRect& box, int op) {
  IntRect p0, p1, p2;
  Part(first, &p0);
  Part(first + 1, &p1);
  COrvexSurface* sheet = Part(first + 2, &p2);
  if (sheet == nullptr) return;
  const int64_t X = box.x, Y = box.y, W = box.w, H = box.h;
  if (p0.x < p1.x) {
    // A row lower than the part trims source and destination alike, so the piece is cropped and
    // not squeezed. The last middle row of a nine-slice relies on this.
    const int32_t g = static_cast<int32_t>(std::min<int64_t>(p0.h, H));
    Piece({box.x, box.y, p0.w, g}, {p0.x, p0.y, p0.w, g}, target, sheet, op);
    Piece({Clamp32(X + W - p2.w), box.y, p2.w, g}, {p2.x, p2.y, p2.w, g}, target, sheet, op);
    const int64_t m = W - p0.w - p2.w;
    // A middle part of width 0 would never advance `drawn`, and the loop below would not end.
    if (m <= 0 || p1.w <= 0) return;
    // Tiles the middle and cuts the last tile. With W = 100, ends of 16 and a 32 wide middle part,
    // m is 68 and the tiles are 32, 32 and 4.
    for (int64_t drawn = 0; drawn < m;) {
      const int32_t w = static_cast<int32_t>(std::min<int64_t>(p1.w, m - drawn));
      Piece({Clamp32(X + p0.w + drawn), box.y, w, g}, {p1.x, p1.y, w, g}, target, sheet, op);
      drawn += w;
    }
  } else {
    // In the vertical layout the pieces keep their own width, so box.w has no effect. The ends
    // keep their full height and overlap when the box is shorter than both together.
    Piece({box.x, box.y, p0.w, p0.h}, p0, target, sheet, op);
    Piece({box.x, Clamp32(Y + H - p2.h), p2.w, p2.h}, p2, target, sheet, op);
    const int64_t m = H - p0.h - p2.h;
    if (m <= 0 || p1.h <= 0) return;
    for (int64_t drawn = 0; drawn < m;) {
      const int32_t h = static_cast<int32_t>(std::min<int64_t>(p1.h, m - drawn));
      Piece({box.x, Clamp32(Y + p0.h + drawn), p1.w, h}, {p1.x, p1.y, p1.w, h}, target, sheet, op);
      drawn += h;
    }
  }
}

// The object is built by placement new in the allocator's memory, so plain delete must not be used
// on it. Create is tried only for a positive size, and Clear runs only after it succeeds.
COrvexSurface* NewBoxSurface(int w, int h, hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)), &kBoxTag);
  if (block == nullptr) return nullptr;
  auto* surface = new (block) COrvexSurface();
  surface->m_allocator = allocator;
  if (w > 0 && h > 0 && surface->Create(w, h, allocator) != 0) surface->Clear();
  return surface;
}

}  // namespace

void BlitSurfaceOp(const IntRect& dst_rect, const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src,
                   int geometry, int op) {
  BlitSurfaceEx(dst_rect, src_rect, dst, src, kOpacityFull, kTintNeutral, geometry, op);
}

void BlitSurfaceTinted(const IntRect& dst_rect, const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src,
                       uint32_t tint, uint8_t opacity, int geometry, int op) {
  BlitSurfaceEx(dst_rect, src_rect, dst, src, opacity, tint, geometry, op);
}

void BlitImagePart(int part, const IntRect& dst_rect, COrvexSurface* dst, int op, int geometry) {
  IntRect rect;
  COrvexSurface* sheet = Part(part, &rect);
  if (sheet != nullptr) BlitSurfaceOp(dst_rect, rect, dst, sheet, geometry, op);
}

// The order matters: the layer must be added before it is cleared, and the copy back must read the
// target after the addition. A rect of {100, 50, 32, 32} with point {0, 0} uses {0, 0, 32, 32} of
// the layer, so nothing is scaled.
void AccumulateLayer(COrvexSurface* target, const IntRect& rect, COrvexSurface* layer, IntPoint point) {
  if (target == nullptr || layer == nullptr) return;
  const IntRect at_layer{point.x, point.y, rect.w, rect.h};
  BlitSurfaceEx(rect, at_layer, target, layer, kOpacityFull, 0x00404040u, kGeomUnscaled, 4 * kBlitOpAdd + kAlphaBlend);
  layer->Clear();
  BlitSurfaceStretch(at_layer, rect, layer, target);
}

int DrawFramedBox(int first, int last, COrvexSurface** holder, const IntRect& box, hvgl::IMemoryAllocator* allocator,
                  int op) {
  const int64_t n = int64_t{last} - first + 1;
  if (n <= 0 || holder == nullptr) return 0;
  // A new surface has only the box's size, yet pieces are still placed at box.x and box.y, so a
  // box at 0, 0 fills it exactly.
  if (*holder == nullptr) {
    *holder = NewBoxSurface(box.w, box.h, allocator);
    if (*holder == nullptr) return 0;
  }
  COrvexSurface* target = *holder;
  IntRect p0, p3, p6;
  switch (n) {
    case 1: {
      COrvexSurface* sheet = Part(first, &p0);
      if (sheet != nullptr) BlitSurfaceOp(box, p0, target, sheet, kGeomBilinear, op);
      break;
    }
    case 3:
      DrawThreeSlice(first, target, box, op);
      break;
    // Two horizontal bands, each as high as its first part; the space between them is left as it
    // was.
    case 6:
      Part(first, &p0);
      Part(first + 3, &p3);
      DrawThreeSlice(first, target, {box.x, box.y, box.w, p0.h}, op);
      DrawThreeSlice(first + 3, target, {box.x, Clamp32(int64_t{box.y} + box.h - p3.h), box.w, p3.h}, op);
      break;
    case 9: {
      Part(first, &p0);
      Part(first + 3, &p3);
      Part(first + 6, &p6);
      // Height left for the middle rows. With box.h = 100, p0.h and p6.h of 16 and p3.h of 30, m
      // is 68 and the rows are 30, 30 and 8. When m is not positive no middle row is drawn, and
      // the bottom band, drawn last, covers the top one where they meet.
      const int64_t m = int64_t{box.h} - p0.h - p6.h;
      if (p3.h > 0) {
        for (int64_t drawn = 0; drawn < m;) {
          const int32_t h = static_cast<int32_t>(std::min<int64_t>(p3.h, m - drawn));
          DrawThreeSlice(first + 3, target, {box.x, Clamp32(int64_t{box.y} + p0.h + drawn), box.w, h}, op);
          drawn += h;
        }
      }
      DrawThreeSlice(first, target, {box.x, box.y, box.w, p0.h}, op);
      DrawThreeSlice(first + 6, target, {box.x, Clamp32(int64_t{box.y} + box.h - p6.h), box.w, p6.h}, op);
      break;
    }
    // Such a count still returns 1, and an empty holder has already received its surface.
    default:
      break;
  }
  return 1;
}

void DrawStandardPanelFrame(COrvexSurface* surface, int x, int y, int w, int h) {
  LoadImageGroup(80);
  // A local copy, tested for null before use, so DrawFramedBox never has to create a surface and
  // the null allocator is not needed.
  COrvexSurface* holder = surface;
  if (holder != nullptr) DrawFramedBox(783, 791, &holder, {x, y, w, h}, nullptr, 3);
  ReleaseImageGroup(80);
}

// Left: cap a at 0, fill tiles of a+1 over the left length, the end piece
// a+2. Right, from the right edge: cap b, fill tiles of b-1 over the right
// length, the end piece b-2. The filler a+3 tiles what lies between.
int DrawSplitGaugeBar(int a, int b, COrvexSurface** holder, const IntRect& rect, int left_length, int right_length,
                      int enabled) {
  if (enabled == 0 || holder == nullptr || *holder == nullptr) return 0;
  COrvexSurface* target = *holder;
  // The group follows from `a` alone; `b` plays no part in the choice.
  const int group = a == 2471 ? 142 : 143;
  LoadImageGroup(group);
  constexpr int kOp = 4 * kBlitOpNormal + kAlphaBlend;
  IntRect cap, fill, end, mid, rend, rfill, rcap;
  COrvexSurface* s_cap = Part(a, &cap);
  COrvexSurface* s_fill = Part(a + 1, &fill);
  COrvexSurface* s_end = Part(a + 2, &end);
  COrvexSurface* s_mid = Part(a + 3, &mid);
  COrvexSurface* s_rend = Part(b - 2, &rend);
  COrvexSurface* s_rfill = Part(b - 1, &rfill);
  COrvexSurface* s_rcap = Part(b, &rcap);
  // Pieces sit at y 0 in their own height, and a smaller w keeps the left part of the source. Of
  // `rect` only the width is used.
  const auto put = [target](COrvexSurface* sheet, const IntRect& src, int64_t x, int32_t w) {
    if (sheet != nullptr && w > 0) {
      BlitSurfaceOp({Clamp32(x), 0, w, src.h}, {src.x, src.y, w, src.h}, target, sheet, kGeomUnscaled, kOp);
    }
  };
  // Tiles of src over [from, from + length), each placed left to right.
  const auto tile = [&put](COrvexSurface* sheet, const IntRect& src, int64_t from, int64_t length) {
    if (src.w <= 0) return;
    for (int64_t drawn = 0; drawn < length;) {
      const int32_t w = static_cast<int32_t>(std::min<int64_t>(src.w, length - drawn));
      put(sheet, src, from + drawn, w);
      drawn += w;
    }
  };
  // A negative length counts as 0; caps and end pieces are still drawn.
  const int64_t left = std::max(left_length, 0), right = std::max(right_length, 0);
  put(s_cap, cap, 0, cap.w);
  tile(s_fill, fill, cap.w, left);
  const int64_t left_end = cap.w + left;
  put(s_end, end, left_end, end.w);
  // With rect.w = 200, caps of 10, ends of 4, left 60 and right 40, the left side ends at 74, the
  // right end piece starts at 190 - 40 - 4 = 146, and the filler covers 74 to 146.
  const int64_t middle_from = left_end + end.w;

  const int64_t right_cap_x = int64_t{rect.w} - rcap.w;
  put(s_rcap, rcap, right_cap_x, rcap.w);
  // Right fill tiles go leftwards from the cap; the last one is cut.
  if (rfill.w > 0) {
    for (int64_t drawn = 0; drawn < right;) {
      const int32_t w = static_cast<int32_t>(std::min<int64_t>(rfill.w, right - drawn));
      put(s_rfill, rfill, right_cap_x - drawn - w, w);
      drawn += w;
    }
  }
  const int64_t right_end_x = right_cap_x - right - rend.w;
  put(s_rend, rend, right_end_x, rend.w);
  // When the two sides meet or overlap the length is not positive, and no filler is drawn.
  tile(s_mid, mid, middle_from, right_end_x - middle_from);
  ReleaseImageGroup(group);
  return 1;
}

void LoadOrReleaseImageGroup(int group, int load) {
  if (load != 0) {
    LoadImageGroup(group);
  } else {
    ReleaseImageGroup(group);
  }
}

void LoadOrReleaseImageGroup80(int load) { LoadOrReleaseImageGroup(80, load); }

// Both branches must name the same groups; one added only to the loading side would never be
// released here.
void LoadImageGroups10To21(int load) {
  if (load != 0) {
    for (int g = 10; g <= 21; ++g) LoadImageGroup(g);
    LoadImageGroup(80);
  } else {
    ReleaseImageGroup(80);
    for (int g = 21; g >= 10; --g) ReleaseImageGroup(g);
  }
}

void LoadImageGroups6To9(int load) {
  if (load != 0) {
    for (int g = 6; g <= 9; ++g) LoadImageGroup(g);
    LoadImageGroup(80);
  } else {
    ReleaseImageGroup(80);
    for (int g = 9; g >= 6; --g) ReleaseImageGroup(g);
  }
}
