/*
 * Lays out a horizontal strip of up to four pictures and gives the look of a button at a position
 * p along it. The constructor sets margins, gap and slot counts before it runs ComputeLayout,
 * which derives the strip rectangle and the pitch from them. ComputeZone reads those results
 * afresh for each request, and GetButtonPosition and GetButtonOpacity share it, so shrinking and
 * fading start at the same edges.
 */
#include "ui/lists/image_list_ctrl.h"

#include <algorithm>
#include <cstdlib>

#include "ui/lists/columns/list_column.h"
#include "ui/lists/image_list_button.h"

namespace {

IntRect ControlRect(const IntPoint* position, int32_t gap, int32_t iw, int32_t ih, int32_t margin_left,
                    int32_t margin_top) {
  const IntPoint at = position != nullptr ? *position : IntPoint{0, 0};
  return {at.x, at.y, 4 * iw + 3 * gap + 2 * margin_left, ih + margin_top + 24};
}

// Casting an out-of-range float to int is undefined, so NaN and values at or below -2^31 give 0
// and large ones saturate.
int32_t Truncate(float v) {
  if (!(v > -2147483648.0f)) return 0;
  if (v >= 2147483648.0f) return 2147483647;
  return static_cast<int32_t>(v);
}

}  // namespace

CImageListCtrl::CImageListCtrl(uint32_t z, int32_t count, int32_t table_size, ListEntry* entries, const IntSize* pair_a,
                               const IntSize* pair_b, CView* parent, hvgl::IMemoryAllocator* allocator, int32_t gap,
                               int32_t image_width, int32_t image_height, int32_t margin_left, int32_t margin_top,
                               const IntPoint* position)
    : CImageListBase(ControlRect(position, gap, image_width, image_height, margin_left, margin_top), z, parent,
                     allocator, count, entries, 1, image_width, image_height),
      m_table_size(table_size) {
  m_margin_left = margin_left;
  m_margin_top = margin_top;
  m_gap = gap;
  m_horizontal = 1;
  m_show_highlight = 1;
  m_slot_count = 8;
  m_visible_count = 4;
  ComputeLayout();
  m_has_scroll_bar = 1;
  if (pair_a != nullptr) m_extra_size_a = *pair_a;
  if (pair_b != nullptr) m_extra_size_b = *pair_b;
}

CImageListCtrl::~CImageListCtrl() { CImageListBase::ReleaseGraphics(); }

void CImageListCtrl::ComputeLayout() {
  const int32_t k = std::min(m_entry_count, m_visible_count);
  if (k > 0) {
    m_strip = {m_x, m_y, k * m_image_width + (k - 1) * m_gap, m_margin_top + m_image_height + 24};
    // The width is cut to a multiple of k so the pitch is exact, and half the cut moves the strip
    // right: four 100-wide pictures with gap 10 give 430, cut to 428, x + 1, pitch 107.
    const int32_t rem = ImageListMod(m_strip.w, k);
    m_strip.w -= rem;
    m_strip.x += rem / 2;
    m_pitch = m_strip.w / k;
  } else {
    m_strip = {m_x, m_y, m_w, m_h};
    m_pitch = 2;
  }
  m_centre_slot = (m_slot_count - m_visible_count) / 2;
  m_last_slot = m_centre_slot + m_visible_count - 1;
}

CImageListCtrl::Zone CImageListCtrl::ComputeZone() {
  Zone z{};
  const int32_t k = std::min(m_entry_count, m_visible_count);
  z.length = StripLength();
  z.span_a = (k - 1) * m_pitch;
  z.lo = (z.length - z.span_a) / 2;
  z.hi = z.length - z.lo;
  z.travel = m_strip.w - m_image_width;
  return z;
}

void CImageListCtrl::GetButtonPosition(int32_t p, IntRect* rect) {
  const Zone z = ComputeZone();
  if (p >= z.length) return;
  const int32_t iw = m_image_width;
  const int32_t ih = m_image_height;
  const int32_t odd = z.travel % 2;
  int64_t u64 = int64_t{p - z.lo} * z.travel;
  // With one picture or none span_a is not positive, so the division is skipped.
  if (z.span_a > 0) u64 /= z.span_a;
  const int32_t u = static_cast<int32_t>(std::clamp<int64_t>(u64, -(1 << 30), 1 << 30));
  IntRect r{0, m_margin_top, iw, ih};
  if (z.lo >= z.hi || z.lo <= 0) {
    r.x = u;
  } else if (p < z.lo || p > z.hi) {
    const bool left = p < z.lo;
    // t grows from 0 at the zone's edge to 1 a distance lo outside it, and the scale c falls from
    // 1 to 0.5. Past the edge x follows only 35% of the unscaled movement, which piles the
    // pictures up.
    const float t = static_cast<float>(left ? z.lo - p : p - z.hi) / static_cast<float>(z.lo);
    const float c = 1.0f - t * 0.5f;
    int32_t x;
    if (left) {
      x = Truncate(static_cast<float>(iw) * (1.0f - c)) - Truncate(static_cast<float>(u) * -0.35f);
    } else {
      x = Truncate(static_cast<float>(u - z.travel) * 0.35f + static_cast<float>(z.travel));
    }
    r = {x, m_margin_top + Truncate(static_cast<float>(ih) * (1.0f - c) * 0.5f),
         Truncate(static_cast<float>(iw) * c) + 1, Truncate(static_cast<float>(ih) * c) + 1};
    // Close to the edge, where both positions nearly agree, the full-size rectangle is kept
    // instead of one scaled by a pixel or so.
    if (std::abs(int64_t{x} - u) < 2) r = {left ? 0 : z.travel, m_margin_top, iw, ih};
  } else {
    r.x = p >= z.hi - 2 ? z.travel - odd : u;
  }
  r.x += m_margin_left;
  *rect = r;
}

void CImageListCtrl::GetButtonOpacity(int32_t p, uint8_t* opacity) {
  const Zone z = ComputeZone();
  // Beyond the strip's length the caller's opacity stays untouched.
  if (p >= z.length) return;
  float t = 0.0f;
  if (z.lo > 0 && z.lo < z.hi) {
    // Halfway out, lo 200 and p 100 give t 0.5 and opacity 127.
    if (p < z.lo) t = static_cast<float>(z.lo - p) / static_cast<float>(z.lo);
    if (p > z.hi) t = static_cast<float>(p - z.hi) / static_cast<float>(z.lo);
  }
  *opacity = static_cast<uint8_t>(std::clamp(Truncate((1.0f - t) * 255.0f), 0, 255));
}

void CImageListCtrl::GetButtonTint(int32_t, uint32_t* tint) { *tint = 0x40404040; }

void CImageListCtrl::GetItemImageRect(const IntRect* source, IntRect* rect) {
  if (source != nullptr && rect != nullptr) *rect = {0, 0, m_image_width, m_image_height};
}

void CImageListCtrl::SelectButton(int32_t index) {
  const int32_t e = EntryOfButton(index);
  SetEntryChecked(e, !IsEntryChecked(e));
}
