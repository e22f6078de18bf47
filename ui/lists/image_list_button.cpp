#include "ui/lists/image_list_button.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "ui/lists/columns/list_column.h"
#include "ui/lists/image_list_base.h"
#include "ui/lists/list_parts.h"
#include "ui/widgets/balloon.h"

int32_t WrapIndex(int32_t value, int32_t modulus) {
  if (modulus == 0) return value;
  const int64_t m = std::llabs(static_cast<int64_t>(modulus));
  int64_t r = static_cast<int64_t>(value) % m;
  if (r < 0) r += m;
  return static_cast<int32_t>(r);
}

bool IsStepBoundary(int32_t step, int32_t position) {
  if (step == 0) return false;
  return (static_cast<int64_t>(position) - step / 2) % step == 0;
}

int32_t StepIndex(int32_t position, int32_t step) {
  if (step == 0) return -1;
  const int64_t shifted = static_cast<int64_t>(position) - step / 2;
  return static_cast<int32_t>(step < 0 ? shifted : shifted / step);
}

int32_t ImageListMod(int64_t value, int32_t modulus) {
  if (modulus == 0) return 0;
  const int64_t m = std::llabs(static_cast<int64_t>(modulus));
  int64_t r = value % m;
  if (r < 0) r += m;
  return static_cast<int32_t>(r);
}

int32_t ImageListFloorDiv(int64_t value, int32_t divisor) {
  if (divisor == 0) return 0;
  int64_t q = value / divisor;
  if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --q;
  return static_cast<int32_t>(q);
}

namespace {

// The scratch surfaces that picture buttons draw through. Buttons draw one
// at a time on the window's thread, so one set serves every button of the
// process: each surface is laid over a block that grows to the largest
// button drawn and is kept, so that a rebind neither allocates nor has fresh
// memory cleared. (A set per button would hold two button-size surfaces for
// every button of a screen.) The blocks are the process heap's, outside the
// display's allocators.
struct ScratchBlock {
  alignas(COrvexSurface) unsigned char storage[sizeof(COrvexSurface)];
  COrvexSurface* surface = nullptr;  // in storage; owns no planes
  uint32_t* pixels = nullptr;
  size_t capacity = 0;  // in pixels
};

ScratchBlock g_item_scratch;
ScratchBlock g_sample_scratch;

// A nine-part frame of parts first..first+8 drawn over the whole of a
// cleared scratch, kept while its parts come from the same sheets and the
// size matches: the picture backing 651..659 and the four state overlays
// 410.., 419.., 428.., 437... Buttons of one list share their size and
// frames, so a rebind copies them instead of drawing them piece by piece.
// first is -1 when the scratch holds nothing reusable.
struct FrameCache {
  ScratchBlock block;
  int32_t first = -1;
  IntSize size{0, 0};
  const COrvexSurface* sheets[9] = {};
  // A rectangle in which every pixel of the frame is see-through (alpha
  // 0): blending the frame leaves the target unchanged there.
  IntRect clear_hole{0, 0, 0, 0};
  // A rectangle in which every pixel of the frame is opaque black
  // (0xFF000000), the well a picture is added onto.
  IntRect black_well{0, 0, 0, 0};
  // Whether every pixel outside clear_hole is opaque (alpha 255).
  bool opaque_rim = false;
  // Changes whenever the frame is drawn again, so that a copy can tell
  // whether it still matches.
  uint32_t generation = 0;
};

constexpr int32_t kPictureFramePart = 651;
constexpr int32_t kBlankFramePart = 410;
FrameCache g_frames[5];
uint32_t g_frame_generation = 0;

FrameCache* FrameSlot(int32_t first) {
  if (first == kPictureFramePart) return &g_frames[0];
  if (first >= 410 && first <= 437 && (first - 410) % 9 == 0) return &g_frames[1 + (first - 410) / 9];
  return nullptr;
}

void ForgetFrames() {
  for (FrameCache& f : g_frames) f.first = -1;
  ++g_frame_generation;
}

constexpr size_t kScratchAlignment = 64;

// A surface of `size` over the block, its pixels as the last user left them;
// null for an empty or oversized size or when the block cannot grow. The
// surface has no allocator: a painter cannot resize it (a resize would
// leave it without pixels), so it is laid at the size the painter draws.
COrvexSurface* LayScratch(ScratchBlock& block, IntSize size) {
  if (size.w <= 0 || size.h <= 0 || size.w > kMaxSurfaceSide || size.h > kMaxSurfaceSide) return nullptr;
  const int32_t pitch = SurfacePitch(size.w);
  const size_t need = static_cast<size_t>(pitch) * static_cast<size_t>(size.h);
  if (block.surface == nullptr) block.surface = ::new (block.storage) COrvexSurface();
  COrvexSurface& s = *block.surface;
  if (need > block.capacity) {
    s.m_pixels = nullptr;
    std::free(block.pixels);
    block.capacity = 0;
    const size_t bytes = (need * sizeof(uint32_t) + kScratchAlignment - 1) & ~(kScratchAlignment - 1);
    block.pixels = static_cast<uint32_t*>(std::aligned_alloc(kScratchAlignment, bytes));
    if (block.pixels == nullptr) return nullptr;
    block.capacity = need;
  }
  s.m_flags = 0;
  s.m_blit_params = BlitParams{};
  s.m_pixels = block.pixels;
  s.m_depth_pixels = nullptr;
  s.m_has_depth = 0;
  s.m_width = size.w;
  s.m_height = size.h;
  s.m_pitch = pitch;
  s.m_rows = size.h;
  s.m_is_dib = 0;
  s.m_allocator = nullptr;
  s.MarkWritten();
  return &s;
}

// The sheets of parts first..first+8; false when one is not loaded (such a
// frame is drawn without the missing pieces and not kept).
bool OverlaySheets(int32_t first, const COrvexSurface* (&sheets)[9]) {
  for (int i = 0; i < 9; ++i) {
    sheets[i] = GetImagePart(first + i, nullptr);
    if (sheets[i] == nullptr) return false;
  }
  return true;
}

bool SameFrame(const FrameCache& frame, int32_t first, IntSize size, const COrvexSurface* const (&sheets)[9]) {
  if (frame.first != first || frame.size.w != size.w || frame.size.h != size.h) return false;
  for (int i = 0; i < 9; ++i) {
    if (frame.sheets[i] != sheets[i]) return false;
  }
  return true;
}

// The largest rectangle around the centre of a frame whose pixels all pass
// `keep`: the run through the middle row, grown up and down while whole
// rows of that run pass. Empty when the centre does not.
template <class Keep>
IntRect CentreRect(const COrvexSurface& s, Keep keep) {
  const int32_t w = s.m_width, h = s.m_height;
  if (w <= 0 || h <= 0 || s.m_pixels == nullptr) return {0, 0, 0, 0};
  auto at = [&](int32_t x, int32_t y) { return keep(s.m_pixels[static_cast<ptrdiff_t>(y) * s.m_pitch + x]); };
  const int32_t cx = w / 2, cy = h / 2;
  if (!at(cx, cy)) return {0, 0, 0, 0};
  int32_t left = cx, right = cx + 1;
  while (left > 0 && at(left - 1, cy)) --left;
  while (right < w && at(right, cy)) ++right;
  auto row_passes = [&](int32_t y) {
    for (int32_t x = left; x < right; ++x) {
      if (!at(x, y)) return false;
    }
    return true;
  };
  int32_t top = cy, bottom = cy + 1;
  while (top > 0 && row_passes(top - 1)) --top;
  while (bottom < h && row_passes(bottom)) ++bottom;
  return {left, top, right - left, bottom - top};
}

// Whether every pixel of s outside `hole` has alpha 255.
bool OpaqueOutside(const COrvexSurface& s, const IntRect& hole) {
  if (s.m_pixels == nullptr) return false;
  for (int32_t y = 0; y < s.m_height; ++y) {
    const uint32_t* row = s.m_pixels + static_cast<ptrdiff_t>(y) * s.m_pitch;
    const bool in_rows = y >= hole.y && y < hole.y + hole.h;
    for (int32_t x = 0; x < s.m_width; ++x) {
      if (in_rows && x >= hole.x && x < hole.x + hole.w) continue;
      if ((row[x] >> 24) != 0xFF) return false;
    }
  }
  return true;
}

IntRect Intersect(const IntRect& a, const IntRect& b) {
  const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The parts of `outer` around `inner` (inside it): above, below, left and
// right; empty bands have no area.
void BandsAround(const IntRect& outer, const IntRect& inner, IntRect (&bands)[4]) {
  bands[0] = {outer.x, outer.y, outer.w, inner.y - outer.y};
  bands[1] = {outer.x, inner.y + inner.h, outer.w, outer.y + outer.h - inner.y - inner.h};
  bands[2] = {outer.x, inner.y, inner.x - outer.x, inner.h};
  bands[3] = {inner.x + inner.w, inner.y, outer.x + outer.w - inner.x - inner.w, inner.h};
}

// Copies the pixels of `rect` (inside both) from src onto dst.
void CopyRect(COrvexSurface* dst, const COrvexSurface& src, const IntRect& rect) {
  const size_t row_bytes = static_cast<size_t>(rect.w) * sizeof(uint32_t);
  dst->MarkWritten();
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y) {
    std::memcpy(dst->m_pixels + static_cast<ptrdiff_t>(y) * dst->m_pitch + rect.x,
                src.m_pixels + static_cast<ptrdiff_t>(y) * src.m_pitch + rect.x, row_bytes);
  }
}

// Copies the pixels of src onto dst of the same size (the spare columns
// are left alone, as a fill leaves them).
void CopyPixels(COrvexSurface* dst, const COrvexSurface& src) { CopyRect(dst, src, {0, 0, src.m_width, src.m_height}); }

// Copies the pixels of `outer` (inside both) outside `inner` (inside outer,
// or empty) from src onto dst.
void CopyRectAround(COrvexSurface* dst, const COrvexSurface& src, const IntRect& outer, const IntRect& inner) {
  if (inner.w <= 0 || inner.h <= 0) {
    CopyRect(dst, src, outer);
    return;
  }
  IntRect bands[4];
  BandsAround(outer, inner, bands);
  for (const IntRect& band : bands) {
    if (band.w > 0 && band.h > 0) CopyRect(dst, src, band);
  }
}

// to[i] = from[i] with alpha 255, for n pixels.
void CopyOpaque(uint32_t* to, const uint32_t* from, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_or_si128(p, alpha));
  }
#endif
  for (; i < n; ++i) to[i] = from[i] | 0xFF000000u;
}

// The frame of parts first..first+8 over (0, 0, size) on a cleared surface,
// as DrawFramedBox draws it with operator 3; drawn again only when the
// cached one no longer matches. Null when it has no slot or the scratch
// cannot be laid.
const FrameCache* CachedFrame(int32_t first, IntSize size, hvgl::IMemoryAllocator* allocator) {
  FrameCache* frame = FrameSlot(first);
  if (frame == nullptr) return nullptr;
  const COrvexSurface* sheets[9] = {};
  const bool keep = OverlaySheets(first, sheets);
  if (keep && frame->block.surface != nullptr && frame->block.surface->m_pixels != nullptr &&
      SameFrame(*frame, first, size, sheets)) {
    return frame;
  }
  frame->first = -1;
  COrvexSurface* surface = LayScratch(frame->block, size);
  if (surface == nullptr) return nullptr;
  surface->Clear();
  COrvexSurface* holder = surface;
  if (DrawFramedBox(first, first + 8, &holder, {0, 0, size.w, size.h}, allocator, 3) == 0) return nullptr;
  frame->first = keep ? first : -1;
  frame->size = size;
  std::copy(std::begin(sheets), std::end(sheets), std::begin(frame->sheets));
  frame->clear_hole = CentreRect(*surface, [](uint32_t p) { return (p >> 24) == 0; });
  frame->black_well = CentreRect(*surface, [](uint32_t p) { return p == 0xFF000000u; });
  frame->opaque_rim = OpaqueOutside(*surface, frame->clear_hole);
  frame->generation = ++g_frame_generation;
  return frame;
}

void FreeScratch(ScratchBlock& block) {
  if (block.surface != nullptr) block.surface->m_pixels = nullptr;
  std::free(block.pixels);
  block.pixels = nullptr;
  block.capacity = 0;
}

}  // namespace

void ReleaseImageListScratch() {
  ForgetFrames();
  FreeScratch(g_item_scratch);
  FreeScratch(g_sample_scratch);
  for (FrameCache& f : g_frames) FreeScratch(f.block);
}

size_t ImageListScratchBytes() {
  size_t pixels = g_item_scratch.capacity + g_sample_scratch.capacity;
  for (const FrameCache& f : g_frames) pixels += f.block.capacity;
  return pixels * sizeof(uint32_t);
}

const ImageListStateLook& ImageListStateLookOf(int32_t state) {
  static constexpr ImageListStateLook kLooks[6] = {
      {0x40404040, 410, 0x40404040}, {0x40606060, 419, 0x40404040}, {0x40404040, 428, 0x40404040},
      {0x40606060, 437, 0x40404040}, {0x40202020, 410, 0x40202020}, {0x40202020, 419, 0x40202020},
  };
  return kLooks[state < 0 || state > 5 ? 0 : state];
}

CImageListBtn::CImageListBtn(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture_size)
    : m_width(size.w), m_height(size.h), m_image_width(picture_size.w), m_image_height(picture_size.h) {
  m_p_allocator = list_parts::OrSystem(allocator);
  m_press_sound = kImageListSoundPress;
  m_miss_sound = kImageListSoundRefusal;
  m_flags |= kButtonOwnsImages;
  for (int s = 0; s < kButtonStateCount; ++s) {
    m_state_images[s] = list_parts::NewSurface(m_p_allocator, size);
    if (m_state_images[s] != nullptr) m_state_rects[s] = {0, 0, size.w, size.h};
  }
}

CImageListBtn::~CImageListBtn() { CImageListBtn::ReleaseGraphics(); }

void CImageListBtn::ReleaseGraphics() {
  // The image groups may go with the list; frames are drawn afresh.
  ForgetFrames();
  std::fill(std::begin(m_blank_generation), std::end(m_blank_generation), 0u);
  m_entry = nullptr;
  m_drawn_item = nullptr;
  COrvexBalloonButton::ReleaseGraphics();
}

void CImageListBtn::Open(int32_t id, uint32_t z, const IntRect& rect, CView* parent) {
  SetupWidget(m_p_allocator, id, rect, this, z, parent);
  m_flags |= kViewBubble;
  for (auto& r : m_state_rects) r = {0, 0, rect.w, rect.h};
  CreateSprite({0, 0, m_width, m_height});
  if (m_p_sprite != nullptr) m_p_sprite->m_blit.m_geometry = kGeomBilinear;
  ShowStateImage(0);
}

void CImageListBtn::SetDepth(uint32_t z) {
  if (z == m_z) return;
  SetZ(z);
}

void CImageListBtn::BindEntry(ListEntry* entry) {
  if (entry == nullptr || entry->item == m_drawn_item) return;
  m_entry = entry;
  m_drawn_item = entry->item;
  RefreshStateImage();
}

void CImageListBtn::SetTint(uint32_t) {}

void CImageListBtn::Invalidate() { m_drawn_item = nullptr; }

IntSize CImageListBtn::GetImageSize() { return {m_image_width, m_image_height}; }

void CImageListBtn::ReleaseImage(ImageListPicture* picture) {
  if (picture->owned && picture->surface != nullptr) DeleteSurface(picture->surface);
  picture->surface = nullptr;
  picture->owned = false;
}

COrvexSurface* CImageListBtn::NewScratch(IntSize size) { return list_parts::NewSurface(m_p_allocator, size); }

void CImageListBtn::DrawNinePart(COrvexSurface* target, int32_t first_part, const IntRect& box) {
  COrvexSurface* holder = target;
  DrawFramedBox(first_part, first_part + 8, &holder, box, m_p_allocator, 3);
}

int32_t ImageListPictureGeometry(const CImageListBtn* button) {
  return button->IsListScrollingFast() ? kGeomNearest : kGeomBilinear;
}

namespace {

// The framed picture's blit (operator 7, tint 0x00404040: the picture's
// colour added onto the frame, which keeps its alpha) where the frame under
// the destination is known. Over opaque black the rule gives the picture's
// colour at alpha 255 (the blend weight is 255), so the picture is sampled
// once by a plain copy (operator 0, the same geometry and so the same
// samples) and only the destination outside the frame's black well is
// blended. False when the frame has no such well there; the caller then
// blends the whole picture. The well's pixels under the frame are not read
// (the target may lack them there); *written is the part of the frame's
// well that was written, inside it.
bool BlitPictureOntoFrame(const FrameCache& frame, const IntRect& dst, const IntRect& src, COrvexSurface* target,
                          COrvexSurface* picture, int32_t geometry, IntRect* written) {
  *written = {0, 0, 0, 0};
  const IntRect well = Intersect(frame.black_well, dst);
  if (well.w <= 0 || well.h <= 0) return false;
  COrvexSurface* sampled = LayScratch(g_sample_scratch, {target->m_width, target->m_height});
  if (sampled == nullptr) return false;
  // A picture smaller than its reported size leaves destination pixels
  // undrawn: 0 there adds nothing to the frame, as the blend leaves it.
  if (src.x < 0 || src.y < 0 || int64_t{src.x} + src.w > picture->m_width ||
      int64_t{src.y} + src.h > picture->m_height) {
    sampled->FillRect(dst, 0);
  }
  BlitSurfaceTinted(dst, src, sampled, picture, kTintNeutral, kOpacityFull, geometry, 0);
  target->MarkWritten();
  for (int32_t y = well.y; y < well.y + well.h; ++y) {
    CopyOpaque(target->m_pixels + static_cast<ptrdiff_t>(y) * target->m_pitch + well.x,
               sampled->m_pixels + static_cast<ptrdiff_t>(y) * sampled->m_pitch + well.x, well.w);
  }
  *written = well;
  IntRect bands[4];
  BandsAround(dst, well, bands);
  for (const IntRect& band : bands) {
    if (band.w > 0 && band.h > 0) BlitSurfaceTinted(band, band, target, sampled, 0x00404040, kOpacityFull, 0, 7);
  }
  return true;
}

}  // namespace

void CImageListBtn::DrawItem(COrvexSurface* target) {
  ++m_draw_count;
  const FrameCache* frame = nullptr;
  // With a kept frame, its black well is copied last and only where the
  // picture's samples do not replace it.
  IntRect well{0, 0, 0, 0};
  auto copy_well_around = [&](const IntRect& written) {
    if (frame != nullptr && well.w > 0 && well.h > 0) CopyRectAround(target, *frame->block.surface, well, written);
    well = {0, 0, 0, 0};
  };
  if (!HasFrame()) {
    target->Clear();
  } else if ((frame = target->m_width == m_width && target->m_height == m_height
                          ? CachedFrame(kPictureFramePart, {m_width, m_height}, m_p_allocator)
                          : nullptr) != nullptr) {
    // The picture frame drawn on a cleared surface, as below.
    well = frame->black_well;
    CopyRectAround(target, *frame->block.surface, {0, 0, m_width, m_height}, well);
  } else {
    target->Clear();
    COrvexSurface* holder = target;
    if (!DrawFramedBox(651, 659, &holder, {0, 0, m_width, m_height}, m_p_allocator, 3)) return;
  }
  ImageListPicture picture;
  if (!CreateItemImage(&picture) || picture.surface == nullptr) {
    copy_well_around({0, 0, 0, 0});
    return;
  }
  const IntSize size = GetImageSize();
  const IntRect dst = InsetsPicture() ? IntRect{3, 3, m_width - 6, m_height - 6} : IntRect{0, 0, m_width, m_height};
  if (dst.w > 0 && dst.h > 0 && size.w > 0) {
    // The top of the picture, cut to the destination's aspect ratio; the
    // blitter clips a picture smaller than its reported size.
    const int32_t src_h = static_cast<int32_t>(static_cast<int64_t>(dst.h) * size.w / dst.w);
    const int32_t geometry = ImageListPictureGeometry(this);
    if (m_p_sprite != nullptr) m_p_sprite->m_blit.m_geometry = geometry;
    const IntRect src{picture.rect.x, picture.rect.y, size.w, src_h};
    IntRect written{0, 0, 0, 0};
    if (!HasFrame()) {
      BlitSurfaceTinted(dst, src, target, picture.surface, kTintNeutral, kOpacityFull, geometry, 0);
    } else if (frame != nullptr &&
               BlitPictureOntoFrame(*frame, dst, src, target, picture.surface, geometry, &written)) {
      copy_well_around(written);
    } else {
      copy_well_around({0, 0, 0, 0});
      BlitSurfaceTinted(dst, src, target, picture.surface, 0x00404040, kOpacityFull, geometry, 7);
    }
  }
  copy_well_around({0, 0, 0, 0});
  ReleaseImage(&picture);
}

void CImageListBtn::RenderStateImage(COrvexSurface* picture, bool down) {
  const int32_t state = StateIndex(down);
  COrvexSurface* image = m_state_images[state];
  if (image == nullptr) return;
  const IntRect whole{0, 0, m_width, m_height};
  // The tinted copy (operator 0) writes every pixel it covers, so the image
  // needs clearing only where the picture does not reach.
  if (picture == nullptr || picture->m_width < m_width || picture->m_height < m_height) image->Clear();
  if (picture != nullptr) {
    BlitSurfaceTinted(whole, whole, image, picture, ImageListStateLookOf(state).picture_tint, kOpacityFull,
                      kGeomUnscaled, 0);
  }
  BlitStateOverlay(image, state);
  SetSpriteSource(image, m_state_rects[state]);
}

bool CImageListBtn::DrawsStateImageInPlace(int32_t state) const {
  const COrvexSurface* image = m_state_images[state];
  const IntSize size = PictureSize();
  return DrawsWithTheBaseRules() && ImageListStateLookOf(state).picture_tint == kTintNeutral && image != nullptr &&
         image->m_pixels != nullptr && size.w == m_width && size.h == m_height && image->m_width == m_width &&
         image->m_height == m_height;
}

void CImageListBtn::BlitStateOverlay(COrvexSurface* image, int32_t state) {
  const ImageListStateLook& look = ImageListStateLookOf(state);
  const FrameCache* frame = CachedFrame(look.first_overlay_part, {m_width, m_height}, m_p_allocator);
  if (frame == nullptr) return;
  COrvexSurface* overlay = frame->block.surface;
  // Size for size: the unscaled copy, which the bilinear filter equals at
  // scale 1. Operator 3 leaves the image as it is under see-through pixels,
  // so the overlay's see-through middle is skipped: only the bands around it
  // are blended. Under a neutral tint an opaque pixel replaces the image's
  // (the blend weight is 255), so an opaque rim is copied.
  const bool copy = frame->opaque_rim && look.overlay_tint == kTintNeutral;
  auto apply = [&](const IntRect& band) {
    if (band.w <= 0 || band.h <= 0) return;
    if (copy) {
      CopyRect(image, *overlay, band);
    } else {
      BlitSurfaceTinted(band, band, image, overlay, look.overlay_tint, kOpacityFull, kGeomUnscaled, 3);
    }
  };
  const IntRect& hole = frame->clear_hole;
  if (hole.w <= 0 || hole.h <= 0) {
    apply({0, 0, m_width, m_height});
    return;
  }
  IntRect bands[4];
  BandsAround({0, 0, m_width, m_height}, hole, bands);
  for (const IntRect& band : bands) apply(band);
}

void CImageListBtn::DrawItemText(COrvexSurface*) {}

int32_t CImageListBtn::StateIndex(bool down) const {
  int32_t state = 0;
  if (m_entry != nullptr && m_entry->enabled == 0) {
    state = 4;
  } else if ((m_entry != nullptr && m_entry->checked != 0) || down) {
    state = 2;
  }
  return state + ((m_flags & kViewHover) ? 1 : 0);
}

void CImageListBtn::RefreshStateImage() { RedrawStateImage(DownBit()); }

void CImageListBtn::RedrawStateImage(bool down) {
  if (m_entry == nullptr) return;
  const bool very_fast = IsListScrollingVeryFast();
  if (!very_fast) {
    // Whatever the kind draws replaces a blank frame.
    std::fill(std::begin(m_blank_generation), std::end(m_blank_generation), 0u);
    const int32_t state = StateIndex(down);
    if (DrawsStateImageInPlace(state)) {
      // The neutral tint's copy would give the picture as drawn: it is
      // drawn where the copy would put it.
      COrvexSurface* image = m_state_images[state];
      DrawItem(image);
      BlitStateOverlay(image, state);
      SetSpriteSource(image, m_state_rects[state]);
    } else if (COrvexSurface* scratch = LayScratch(g_item_scratch, PictureSize())) {
      // DrawItem starts by clearing the picture.
      DrawItem(scratch);
      RenderStateImage(scratch, down);
    }
  }
  const int32_t state = StateIndex(down);
  COrvexSurface* image = m_state_images[state];
  if (image == nullptr) return;
  if (!very_fast) {
    DrawItemText(image);
    return;
  }
  // The blank frame: parts 410..418 over the cleared image. It is the same
  // for every entry, so an image that already shows it is left as it is.
  const FrameCache* blank = image->m_width == m_width && image->m_height == m_height
                                ? CachedFrame(kBlankFramePart, {m_width, m_height}, m_p_allocator)
                                : nullptr;
  if (blank == nullptr) {
    image->Clear();
    DrawNinePart(image, kBlankFramePart, {0, 0, m_width, m_height});
    return;
  }
  if (blank->first == kBlankFramePart && m_blank_generation[state] != 0 &&
      m_blank_generation[state] == blank->generation) {
    return;
  }
  CopyPixels(image, *blank->block.surface);
  m_blank_generation[state] = blank->first == kBlankFramePart ? blank->generation : 0u;
}

void CImageListBtn::ShowPressed(bool pressed) {
  if (m_entry == nullptr) return;
  SetClickable(m_entry->enabled != 0);
  const int32_t state = StateIndex(pressed);
  if (state != m_state) RedrawStateImage(pressed);
  ShowStateImage(state);
  m_state = state;
}

void CImageListBtn::SetRect(const IntRect& rect) {
  if (m_p_sprite != nullptr) ::SetSpriteSource(m_p_sprite, {0, 0, m_width, m_height});
  CView::SetRect(rect);
}

void CImageListBtn::SetOpacity(int value) {
  if (m_p_sprite != nullptr) m_p_sprite->SetOpacity(value);
}

bool CImageListBtn::WantsGestures(const IntPoint&) { return true; }

CImageListBase* CImageListBtn::OwnerList() const {
  CView* parent = m_p_parent;
  if (parent == nullptr) return nullptr;
  return dynamic_cast<CImageListBase*>(parent);
}

bool CImageListBtn::IsListScrollingFast() const {
  const CImageListBase* list = OwnerList();
  return list != nullptr && list->IsScrollingFast();
}

bool CImageListBtn::IsListScrollingVeryFast() const {
  const CImageListBase* list = OwnerList();
  return list != nullptr && list->IsScrollingVeryFast();
}

void CImageListBtn::OnMouseMove(const RoutedInput& input) {
  ShowTooltip();
  CView::OnMouseEnter();
  CButton::OnMouseMove(input);
}

int CImageListBtn::OnEvent(const ViewEvent& event) {
  CImageListBase* list = OwnerList();
  const bool pan_end = event.m_type == kViewEventPan && (event.m_id & 4) != 0 && (event.m_id & 2) == 0;
  if (list != nullptr && (event.m_type == kViewEventClick || (pan_end && list->m_pan_not_click == 0))) {
    list->OnButtonClicked(this);
  }
  if (event.m_type == kViewEventMouseEnter || event.m_type == kViewEventMouseLeave) {
    // The sender's event object; the list above rewrites the id again.
    const_cast<ViewEvent&>(event).m_id = m_id;
  }
  const int result = CButton::OnEvent(event);
  Refresh();
  return result;
}
