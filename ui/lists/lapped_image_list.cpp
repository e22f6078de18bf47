/*
 * Places the overlapping picture buttons of a list along a curved strip and turns a click on the
 * centre one into a row selection. One strip position p feeds GetButtonPosition, GetButtonOpacity
 * and GetButtonTint, which shape their values with LappedRamp from the pitch and counts the
 * constructor fixes. The subclasses pass their sizes up and then call Build themselves, with
 * CreateItemButton supplying the button class. SelectButton writes through the linked list's
 * painter, then refreshes both the fan and the list.
 */
#include "ui/lists/lapped_image_list.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "graphics/images/image_atlas.h"
#include "ui/lists/image_list_kinds.h"
#include "ui/lists/list_base.h"
#include "ui/lists/selection_flow.h"
#include "ui/widgets/modal_loop.h"

namespace {

// Truncates toward zero, held to the int range.
int32_t TruncateFloat(float v) {
  // NaN fails every comparison and lands here, giving 0; the lowest int and anything below it give
  // INT_MIN.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT_MIN;
  // 2147483648 is the first float past INT_MAX; casting it to int would be undefined.
  if (v >= 2147483648.0f) return INT_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

// The curve peaks at a + b halfway, so an a above 0 turns the cap at b into a flat top. With a 0,
// b 56, c 25, d 100 and e 0, first is 56 and second 14, giving 42; c 50 gives 112 - 56 = 56.
int32_t LappedRamp(float a, float b, int32_t c, float d, float e) {
  const float dd = d - 2.0f * e;
  if (dd == 0.0f) return INT_MAX;
  const float s = a + b;
  const float x = static_cast<float>(c) - e;
  const float first = 4.0f * s * x / dd;
  const float second = 4.0f * s * x * x / (dd * dd);
  const int32_t v = std::min(TruncateFloat(first - second), TruncateFloat(b));
  return std::max(v, 0);
}

CLappedImageList::CLappedImageList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries,
                                   uint32_t max_checked, int32_t visible, CView* parent,
                                   hvgl::IMemoryAllocator* allocator, IntSize picture, IntSize small, IntSize large)
    : CImageListBase(rect, z, parent, allocator, count, entries, max_checked, picture.w, picture.h),
      m_small_width(small.w),
      m_small_height(small.h),
      m_large_width(large.w),
      m_large_height(large.h) {
  // The visible count is taken back from the clamped slot count, so the two keep agreeing when the
  // limit cuts in.
  m_slot_count = std::clamp(visible + 2, 1, kImageListMaxSlots);
  m_visible_count = m_slot_count - 2;
  m_strip = rect;
  // At least one pixel per entry, even for a view no taller than its
  // small picture.
  m_pitch = std::max((rect.h - m_small_height) * 2 / std::max(m_visible_count, 1), 1);
  m_centre_slot = m_last_slot = m_slot_count / 2;
  m_horizontal = 0;
  m_show_highlight = 0;
}

CLappedImageList::~CLappedImageList() { CImageListBase::ReleaseGraphics(); }

IntSize CLappedImageList::CentreButtonSize() {
  // Preset to 1 x 1 because GetButtonPosition can return without writing the rect.
  IntRect rect{0, 0, 1, 1};
  GetButtonPosition(GetMiddlePosition(), &rect);
  return {std::max(rect.w, 1), std::max(rect.h, 1)};
}

int32_t CLappedImageList::GetButtonOffset(int32_t) { return 0; }

void CLappedImageList::GetButtonPosition(int32_t p, IntRect* rect) {
  const int32_t length = StripLength();
  if (p >= length || m_small_width == 0) return;
  const int32_t visible = m_visible_count * m_pitch;
  const int32_t lo = (length - visible) / 2;
  const int32_t hi = length - lo;
  const int32_t w_view = m_w;
  // Ahead of the fan the button is parked just past the view's right edge.
  if (p < lo) {
    *rect = {w_view, 0, m_small_width, m_small_height};
    return;
  }
  if (p > hi) {
    *rect = {w_view - m_small_width / 2, visible / 2, m_small_width, m_small_height};
    return;
  }
  const int32_t q = p - lo;
  const int32_t half = length / 2 - lo;
  if (half == 0) return;
  // m counts from the nearer end, so both halves share one square curve that bunches the pictures
  // at the ends. With visible 1000 and half 500, q 250 gives y0 62, and q 750 gives m 250 and y0
  // 500 - 62 = 438.
  const int32_t m = q <= half ? q : 2 * half - q;
  const int64_t spread = int64_t{m} * m / std::max(visible, 1);
  const int32_t y0 = static_cast<int32_t>(q <= half ? spread : visible / 2 - spread);
  const int32_t small_w = std::max(m_small_width, 1);
  // Growth is a whole percentage: 144 over 72 is 200 percent, so extra is 72; 144 over 68 is cut
  // to 211 percent, which makes 143 and leaves 75.
  const int32_t extra =
      static_cast<int32_t>((int64_t{m_large_width} * 100 / small_w) * m_small_width / 100 - m_small_width);
  // g is the width lost against the centre, 0 there and extra at the ends. In the example above, m
  // 250 and extra 72 give 72 - 18 = 54, so w is 90 and h, in the small picture's ratio, 125.
  const int32_t g = LappedRamp(0.0f, static_cast<float>(extra), half - m, static_cast<float>(visible), 0.0f);
  const int32_t w = std::max(extra + m_small_width - g, 1);
  const int32_t h = std::max(static_cast<int32_t>(int64_t{w} * m_small_height / small_w), 1);
  // Right edges line up with the view's, and the picture's centre follows y0 whatever its height;
  // an offset shifts it right and down alike.
  const int32_t r = GetButtonOffset(w);
  *rect = {w_view - w + r, y0 - h / 2 + m_small_height / 2 - 17 + r, w, h};
}

void CLappedImageList::GetButtonOpacity(int32_t p, uint8_t* opacity) {
  const int32_t length = StripLength();
  if (p >= length) return;
  // Half the width of the opaque stretch: 5 visible at a pitch of 200 give 300, so three pitches
  // in all.
  const int32_t c = ((m_visible_count - 2) / 2) * m_pitch + m_pitch / 2;
  if (length / 2 - c < p && p < length / 2 + c) {
    *opacity = 255;
    return;
  }
  // The high peak of 3 * m_pitch + 127 makes this ramp steep: it stays at 127 and falls to 0 only
  // near the strip's ends.
  const int32_t v = LappedRamp(static_cast<float>(3 * m_pitch), 127.0f, p, static_cast<float>(length - 1),
                               static_cast<float>(5 * m_pitch / 4));
  *opacity = static_cast<uint8_t>(std::clamp(v, 0, 127));
}

void CLappedImageList::GetButtonTint(int32_t p, uint32_t* tint) {
  const int32_t ramp =
      LappedRamp(0.0f, 56.0f, p, static_cast<float>(StripLength() - 1), static_cast<float>(9 * m_pitch / 4));
  // The same value, 8 at the ends and 64 in the middle, fills the three low bytes: 0x40080808 to
  // 0x40404040.
  const uint32_t v = static_cast<uint32_t>(8 + std::clamp(ramp, 0, 56));
  *tint = 0x40000000u | (v << 16) | (v << 8) | v;
}

void CLappedImageList::GetItemImageRect(const IntRect* source, IntRect* rect) {
  if (source != nullptr && rect != nullptr) *rect = {0, 0, source->w, source->h};
}

void CLappedImageList::SelectButton(int32_t index) {
  CListBase* list = m_linked_list;
  if (list == nullptr) return;
  const int32_t e = EntryOfButton(index);
  if (e != m_centre_entry || e < 0 || e >= m_entry_count) return;
  const int32_t kind = list->m_source != nullptr ? list->m_source->m_box_kind : -1;
  if (kind < 0 || kind > 3) return;
  if (CListBaseDL* painter = list->m_painter) {
    // A selected row is cleared unless a selection is required; an unselected one is set only when
    // enabled.
    if (painter->IsRowSelected(e)) {
      if (painter->IsSelectionRequired() != 1) painter->SetRowSelected(e, 0);
    } else if (painter->IsRowEnabled(e)) {
      painter->SetRowSelected(e, 1);
    }
    LayoutButtons();
    list->Redraw(1);
    // The card list also recounts its cost in this call, so it has to follow the change of
    // selection.
    list->ResetFocusRow();
    list->UpdateButtons();
  }
  if (kind == 0) {
    g_modalResult = e;
    SetSelectionCommand(kSelectionEndWithResult);
  } else if (kind == 3) {
    g_modalResult = e;
    SetSelectionCommand(7);
    SetSelectionLevelValue(e);
  }
}

// ---- the five kinds ----

namespace {

constexpr IntSize kPortraitPicture{360, 512};
constexpr IntSize kScrollingPortrait{90, 128};

}  // namespace

CLappedImagePersonList::CLappedImagePersonList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries,
                                               uint32_t max_checked, CView* parent, hvgl::IMemoryAllocator* allocator)
    : CLappedImageList(z, rect, count, entries, max_checked, 5, parent, allocator, kPortraitPicture, {72, 100},
                       {144, 200}) {
  // Build waits until here because a virtual call from the base constructor would not reach this
  // class's CreateItemButton.
  Build();
}

void CLappedImagePersonList::CreateItemButton(int32_t index) {
  // The allocator goes in twice, to obtain the block and as the button's own argument; a failed
  // allocation leaves null in the slot.
  m_buttons[index] = NewImageListButton<CImageListPersonBtn>(m_p_allocator, m_p_allocator, 0, CentreButtonSize(),
                                                             kPortraitPicture, kScrollingPortrait);
}

CLappedImageUnitList::CLappedImageUnitList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries,
                                           uint32_t max_checked, CView* parent, hvgl::IMemoryAllocator* allocator)
    : CLappedImageList(z, rect, count, entries, max_checked, 7, parent, allocator, kPortraitPicture, {72, 100},
                       {144, 200}) {
  Build();
}

void CLappedImageUnitList::CreateItemButton(int32_t index) {
  m_buttons[index] = NewImageListButton<CImageListUnitBtn>(m_p_allocator, m_p_allocator, CentreButtonSize(),
                                                           kPortraitPicture, kScrollingPortrait);
}

CLappedImageItemList::CLappedImageItemList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries,
                                           uint32_t max_checked, CView* parent, hvgl::IMemoryAllocator* allocator)
    : CLappedImageList(z, rect, count, entries, max_checked, 7, parent, allocator, {136, 136}, {68, 68}, {144, 144}) {
  Build();
}

void CLappedImageItemList::CreateItemButton(int32_t index) {
  m_buttons[index] =
      NewImageListButton<CImageListItemBtn>(m_p_allocator, m_p_allocator, CentreButtonSize(), IntSize{240, 240});
}

CLappedImageHisakuList::CLappedImageHisakuList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries,
                                               uint32_t max_checked, CView* parent, hvgl::IMemoryAllocator* allocator)
    : CLappedImageList(z, rect, count, entries, max_checked, 5, parent, allocator, {240, 324}, {123, 165}, {246, 330}) {
  LoadImageGroup(98);
  LoadImageGroup(50);
  Build();
}

CLappedImageHisakuList::~CLappedImageHisakuList() {
  // Graphics go while both groups are still held. The base destructor repeats this call, so it has
  // to stand a second run.
  CImageListBase::ReleaseGraphics();
  ReleaseImageGroup(98);
  ReleaseImageGroup(50);
}

void CLappedImageHisakuList::CreateItemButton(int32_t index) {
  m_buttons[index] = NewImageListButton<CImageListHisakuBtn>(m_p_allocator, m_p_allocator, CentreButtonSize(),
                                                             IntSize{m_image_width, m_image_height});
}

CLappedImageForceList::CLappedImageForceList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries,
                                             uint32_t max_checked, CView* parent, hvgl::IMemoryAllocator* allocator)
    : CLappedImageList(z, rect, count, entries, max_checked, 7, parent, allocator, {180, 210}, {72, 100}, {144, 200}) {
  Build();
}

void CLappedImageForceList::CreateItemButton(int32_t index) {
  m_buttons[index] = NewImageListButton<CImageListForceBtn>(m_p_allocator, m_p_allocator, CentreButtonSize(),
                                                            kPortraitPicture, kScrollingPortrait);
}
