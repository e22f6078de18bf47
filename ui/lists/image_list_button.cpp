#include "ui/lists/image_list_button.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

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
ScratchBlock g_overlay_scratch;

// What the overlay scratch holds: a state's nine-part frame, drawn at a size
// from the sheets its parts were found on. Buttons of one list share their
// size and four frames, so a rebind mostly finds its frame drawn. first is -1
// when the scratch holds nothing reusable.
struct OverlayKey {
  int32_t first = -1;
  IntSize size{0, 0};
  const COrvexSurface* sheets[9] = {};
};
OverlayKey g_overlay_key;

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
    if (&block == &g_overlay_scratch) g_overlay_key.first = -1;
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

bool SameOverlay(const OverlayKey& key, int32_t first, IntSize size, const COrvexSurface* const (&sheets)[9]) {
  if (key.first != first || key.size.w != size.w || key.size.h != size.h) return false;
  for (int i = 0; i < 9; ++i) {
    if (key.sheets[i] != sheets[i]) return false;
  }
  return true;
}

void FreeScratch(ScratchBlock& block) {
  if (block.surface != nullptr) block.surface->m_pixels = nullptr;
  std::free(block.pixels);
  block.pixels = nullptr;
  block.capacity = 0;
}

}  // namespace

void ReleaseImageListScratch() {
  g_overlay_key.first = -1;
  FreeScratch(g_item_scratch);
  FreeScratch(g_overlay_scratch);
}

size_t ImageListScratchBytes() { return (g_item_scratch.capacity + g_overlay_scratch.capacity) * sizeof(uint32_t); }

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
  g_overlay_key.first = -1;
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

void CImageListBtn::DrawItem(COrvexSurface* target) {
  ++m_draw_count;
  target->Clear();
  if (HasFrame()) {
    COrvexSurface* holder = target;
    if (!DrawFramedBox(651, 659, &holder, {0, 0, m_width, m_height}, m_p_allocator, 3)) return;
  }
  ImageListPicture picture;
  if (!CreateItemImage(&picture) || picture.surface == nullptr) return;
  const IntSize size = GetImageSize();
  const IntRect dst = InsetsPicture() ? IntRect{3, 3, m_width - 6, m_height - 6} : IntRect{0, 0, m_width, m_height};
  if (dst.w > 0 && dst.h > 0 && size.w > 0) {
    // The top of the picture, cut to the destination's aspect ratio; the
    // blitter clips a picture smaller than its reported size.
    const int32_t src_h = static_cast<int32_t>(static_cast<int64_t>(dst.h) * size.w / dst.w);
    const int32_t geometry = ImageListPictureGeometry(this);
    if (m_p_sprite != nullptr) m_p_sprite->m_blit.m_geometry = geometry;
    const IntRect src{picture.rect.x, picture.rect.y, size.w, src_h};
    if (HasFrame()) {
      BlitSurfaceTinted(dst, src, target, picture.surface, 0x00404040, kOpacityFull, geometry, 7);
    } else {
      BlitSurfaceTinted(dst, src, target, picture.surface, kTintNeutral, kOpacityFull, geometry, 0);
    }
  }
  ReleaseImage(&picture);
}

void CImageListBtn::RenderStateImage(COrvexSurface* picture, bool down) {
  const int32_t state = StateIndex(down);
  COrvexSurface* image = m_state_images[state];
  if (image == nullptr) return;
  image->Clear();
  const IntRect whole{0, 0, m_width, m_height};
  if (picture != nullptr) {
    BlitSurfaceTinted(whole, whole, image, picture, ImageListStateLookOf(state).picture_tint, kOpacityFull,
                      kGeomUnscaled, 0);
  }
  BlitStateOverlay(image, state);
  SetSpriteSource(image, m_state_rects[state]);
}

void CImageListBtn::BlitStateOverlay(COrvexSurface* image, int32_t state) {
  const ImageListStateLook& look = ImageListStateLookOf(state);
  const IntRect whole{0, 0, m_width, m_height};
  const IntSize size{m_width, m_height};
  COrvexSurface* overlay = LayScratch(g_overlay_scratch, size);
  if (overlay == nullptr) return;
  const COrvexSurface* sheets[9] = {};
  const bool keep = OverlaySheets(look.first_overlay_part, sheets);
  if (!keep || !SameOverlay(g_overlay_key, look.first_overlay_part, size, sheets)) {
    overlay->Clear();
    COrvexSurface* holder = overlay;
    const bool drawn =
        DrawFramedBox(look.first_overlay_part, look.first_overlay_part + 8, &holder, whole, m_p_allocator, 3) != 0;
    g_overlay_key.first = keep && drawn ? look.first_overlay_part : -1;
    g_overlay_key.size = size;
    std::copy(std::begin(sheets), std::end(sheets), std::begin(g_overlay_key.sheets));
  }
  // Size for size: the unscaled copy, which the bilinear filter equals at scale 1.
  BlitSurfaceTinted(whole, whole, image, overlay, look.overlay_tint, kOpacityFull, kGeomUnscaled, 3);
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
    // DrawItem starts by clearing the picture.
    if (COrvexSurface* scratch = LayScratch(g_item_scratch, PictureSize())) {
      DrawItem(scratch);
      RenderStateImage(scratch, down);
    }
  }
  const int32_t state = StateIndex(down);
  COrvexSurface* image = m_state_images[state];
  if (image == nullptr) return;
  if (!very_fast) {
    DrawItemText(image);
  } else {
    image->Clear();
    DrawNinePart(image, 410, {0, 0, m_width, m_height});
  }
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
