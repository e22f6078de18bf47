/*
 * Draws a horizontal gauge as a row of equally wide sprites, and a view that sets it over an
 * optional background with digits on top. SegmentedGauge::Create allocates all the sprites a full
 * gauge needs; SetValue then turns a value into a pixel length and shows, clips or hides each one.
 * CBarWithNumber::Setup builds the layers at z, z + 1 and z + 2, and its setters pass each change
 * on to the gauge and the digits. ReleaseSprite takes all of it down and also runs from the
 * destructor.
 */
#include "ui/sprites/bar_with_number.h"

#include <algorithm>
#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/images/image_atlas.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "ui/sprites/sprite_support.h"

namespace {

constexpr hvgl::AllocTag kGaugeTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kOpAlphaBlend = 4 * kBlitOpNormal + kAlphaBlend;

}  // namespace

// ---- SegmentedGauge ----

void SegmentedGauge::Reset(SegmentedGauge* gauge) { *gauge = SegmentedGauge{}; }

int SegmentedGauge::Create(int x, int y, SegmentedGauge* g, int part, int segment_w, int length, int maximum,
                           uint32_t z, CView* parent, hvgl::IMemoryAllocator* allocator) {
  if (segment_w <= 0 || length <= 0 || maximum < 0 || allocator == nullptr) return 0;
  g->m_maximum = maximum;
  g->m_p_allocator = allocator;
  g->m_grow_right = 1;
  g->m_x = x;
  g->m_y = y;
  g->m_segment_w = segment_w;
  g->m_length = length;
  g->m_p_segment_image = GetImagePart(part, &g->m_part_rect);
  g->m_segment_h = g->m_part_rect.h;
  // Starts full, so a first SetValue with k below 1 moves down from the maximum instead of up from
  // 0.
  g->m_shown_value = static_cast<float>(maximum);
  // Rounds up, so a remainder gets its own sprite: length 100 with segments of 30 gives 99 / 30 +
  // 1 = 4.
  g->m_segment_count = static_cast<uint32_t>((length - 1) / segment_w + 1);
  const int64_t bytes = static_cast<int64_t>(sizeof(COrvexSprite)) * g->m_segment_count;
  if (bytes > INT32_MAX) return 0;
  void* block = allocator->Alloc(static_cast<int>(bytes), &kGaugeTag);
  if (block == nullptr) {
    g->m_segment_count = 0;
    return 0;
  }
  g->m_p_segments = static_cast<COrvexSprite*>(block);
  // The block is raw memory, so each sprite is constructed in place here and destroyed by hand in
  // Release.
  for (uint32_t i = 0; i < g->m_segment_count; ++i) new (&g->m_p_segments[i]) COrvexSprite();
  if (g->m_segment_h > 0) {
    // A private copy of the segment's picture, used for the last, clipped segment. One is enough
    // because a value leaves at most one segment clipped. The copy starts at {0, 0}, unlike the
    // part inside its shared image.
    g->m_p_partial_surface = NewOwnSurface(allocator, {segment_w, g->m_segment_h});
    if (g->m_p_partial_surface != nullptr && g->m_p_segment_image != nullptr) {
      BlitSurfaceRect(g->m_part_rect, g->m_p_partial_surface, g->m_p_segment_image, {0, 0});
    }
  }
  for (uint32_t i = 0; i < g->m_segment_count; ++i) {
    COrvexSprite& s = g->m_p_segments[i];
    ReconfigureSprite(&s, z, {0, 0, segment_w, g->m_segment_h}, parent, kOpAlphaBlend);
    s.m_blit.m_p_source = g->m_p_segment_image;
    s.SetVisible(false);
    s.m_blit.m_depth_test = 1;
    s.m_blit.m_depth_write = 1;
    SetSpriteSource(&s, {0, 0, segment_w, g->m_segment_h});
    AttachToTopmostScreen(&s);
  }
  g->m_target = 0;
  g->m_created = 1;
  g->m_visible = 1;
  return 1;
}

// The product is made in 64 bits and the result rounds down: 50 of 200 over length 100 is 25
// pixels, while 1 of 300 is 0 and draws nothing. A maximum of 0 gives an empty gauge instead of a
// division by zero.
uint32_t SegmentedGauge::ValueToPixels(const SegmentedGauge* g, int value) {
  if (g->m_maximum <= 0) return 0;
  const int64_t v = std::clamp<int64_t>(value, 0, g->m_maximum);
  return static_cast<uint32_t>(v * g->m_length / g->m_maximum);
}

// m_x is the left edge when growing right and the right edge when growing left: with m_x 200 and
// segments of 30, index 0 then starts at 170 and index 1 at 140.
void SegmentedGauge::PlaceSegment(SegmentedGauge* g, uint32_t index, int grow_right) {
  const int64_t step = static_cast<int64_t>(g->m_segment_w);
  const int64_t x =
      grow_right != 0 ? g->m_x + static_cast<int64_t>(index) * step : g->m_x - (static_cast<int64_t>(index) + 1) * step;
  g->m_p_segments[index].SetPos({static_cast<int32_t>(x), g->m_y});
}

void SegmentedGauge::SetValue(int target, SegmentedGauge* g, float k) {
  g->m_target = target;
  if (g->m_p_segments == nullptr) return;
  // k is the share of the way to go: from 100 towards 200, 0.25 shows 125 and 1 jumps to 200.
  // Calling again with the same target moves closer.
  const double shown = (1.0 - k) * static_cast<double>(g->m_shown_value) + static_cast<double>(k) * target;
  g->m_shown_value = static_cast<float>(shown);
  // Clamped to 0..maximum before the pixel count (a negative value would
  // become a huge unsigned one).
  const double clamped =
      std::clamp(static_cast<double>(g->m_shown_value), 0.0, static_cast<double>(std::max(g->m_maximum, 0)));
  int64_t px = ValueToPixels(g, static_cast<int>(clamped));
  uint32_t i = 0;
  // Each turn uses up one segment's width: 70 pixels with segments of 30 make two full ones and
  // one of 10. px is signed, so going below 0 ends the loop.
  for (; i < g->m_segment_count && px > 0; ++i) {
    COrvexSprite& s = g->m_p_segments[i];
    s.SetVisible(g->m_visible != 0);
    // Exactly one segment's width left takes the other branch, which draws it at full width.
    if (px > g->m_segment_w) {
      s.m_blit.m_p_source = g->m_p_segment_image;
      SetSpriteSource(&s, g->m_part_rect);
      s.SetSize({g->m_segment_w, g->m_segment_h});
      PlaceSegment(g, i, g->m_grow_right);
    } else {
      const auto w = static_cast<int32_t>(px);
      s.m_blit.m_p_source = g->m_p_partial_surface;
      SetSpriteSource(&s, {0, 0, w, g->m_segment_h});
      s.SetSize({w, g->m_segment_h});
      PlaceSegment(g, i, g->m_grow_right);
      // Growing left, the clipped piece must touch the segment to its right: a 10 wide piece in
      // the slot 110 to 140 moves by 20 to start at 130.
      if (g->m_grow_right == 0) s.SetPos({s.m_x + (g->m_segment_w - w), s.m_y});
    }
    px -= g->m_segment_w;
  }
  // Hides segments that an earlier, larger value had shown.
  for (; i < g->m_segment_count; ++i) g->m_p_segments[i].SetVisible(false);
}

void SegmentedGauge::SetVisible(SegmentedGauge* g, int visible) {
  for (uint32_t i = 0; g->m_p_segments != nullptr && i < g->m_segment_count; ++i) {
    g->m_p_segments[i].SetVisible(visible != 0);
  }
  // Kept so that a later SetValue does not show the segments of a hidden gauge.
  g->m_visible = visible;
}

void SegmentedGauge::SetOpacity(SegmentedGauge* g, int opacity) {
  for (uint32_t i = 0; g->m_p_segments != nullptr && i < g->m_segment_count; ++i) {
    g->m_p_segments[i].SetOpacity(opacity);
  }
}

void SegmentedGauge::SetZ(SegmentedGauge* g, uint32_t z) {
  for (uint32_t i = 0; g->m_p_segments != nullptr && i < g->m_segment_count; ++i) SetSpriteZ(&g->m_p_segments[i], z);
}

void SegmentedGauge::Release(SegmentedGauge* g) {
  if (g->m_p_segments != nullptr) {
    for (uint32_t i = 0; i < g->m_segment_count; ++i) {
      // Each sprite leaves its screen before its memory is freed. A second Release finds no
      // segments and skips the loop.
      LeaveSpriteScreen(&g->m_p_segments[i]);
      g->m_p_segments[i].Reset();
      g->m_p_segments[i].~COrvexSprite();
    }
    g->m_p_allocator->Free(g->m_p_segments);
    g->m_p_segments = nullptr;
  }
  g->m_segment_count = 0;
  DeleteSurface(g->m_p_partial_surface);
  g->m_p_partial_surface = nullptr;
  g->m_created = 0;
  g->m_p_allocator = nullptr;
  // Only the pointer is dropped: the image came from GetImagePart and is not deleted here, unlike
  // the partial surface.
  g->m_p_segment_image = nullptr;
}

// ---- CBarWithNumber ----

void CopyBarWithNumberParams(BarWithNumberParams* destination, const BarWithNumberParams* source) {
  *destination = *source;
}

CBarWithNumber::CBarWithNumber() { SegmentedGauge::Reset(&m_gauge); }

CBarWithNumber::~CBarWithNumber() { ReleaseSprite(); }

int CBarWithNumber::Setup(BarWithNumberParams params) {
  if (params.m_p_allocator == nullptr) return 0;
  CopyBarWithNumberParams(&m_params, &params);
  m_id = params.m_id;
  m_p_allocator = params.m_p_allocator;
  m_z = static_cast<uint32_t>(params.m_z);
  m_p_parent = params.m_p_parent;
  CField::SetRect({params.m_rect_x, params.m_rect_y, params.m_rect_w, params.m_rect_h});
  // -1 means no background; the gauge and digits are still made.
  if (params.m_background_part != -1) {
    IntRect part{};
    COrvexSurface* sheet = GetImagePart(params.m_background_part, &part);
    if (CreateSprite({0, 0, params.m_rect_w, params.m_rect_h}) != nullptr) {
      SetSpriteSource(sheet, {part.x, part.y, params.m_rect_w, params.m_rect_h});
      m_p_sprite->m_z = m_z;
      AttachToTopmostScreen(m_p_sprite);
    }
  }
  // The result is not checked: without segments the gauge draws nothing and the bar still shows
  // its digits. Only the digits can make Setup fail from here on.
  SegmentedGauge::Create(params.m_gauge_x, params.m_gauge_y, &m_gauge, params.m_gauge_part, params.m_segment_w,
                         params.m_length, params.m_maximum, m_z + 1, this, params.m_p_allocator);
  DigitSpritesParams digits;
  digits.m_font = params.m_digit_font;
  digits.m_spacing = params.m_digit_spacing;
  digits.m_digit_count = params.m_digit_count;
  digits.m_z = params.m_z + 2;
  digits.m_p_owner = this;
  digits.m_x = params.m_digit_x;
  digits.m_y = params.m_digit_y;
  if (m_digits.Create(digits, 2, params.m_p_allocator) == 0) return 0;
  m_value = 0;
  return 1;
}

void CBarWithNumber::SetValue(int value) {
  m_digits.SetValue(value);
  SegmentedGauge::SetValue(value, &m_gauge, 1.0f);
  m_value = value;
}

// Does not redraw: the new maximum takes effect at the next SetValue. A negative value becomes 0,
// which shows an empty gauge.
void CBarWithNumber::SetMaximum(int value) {
  const int maximum = std::max(value, 0);
  m_gauge.m_maximum = maximum;
  m_params.m_maximum = maximum;
}

void CBarWithNumber::SetZ(uint32_t z) {
  CView::SetZ(z);
  SegmentedGauge::SetZ(&m_gauge, z + 1);
  m_digits.SetZ(z + 2);
}

void CBarWithNumber::SetVisible(bool visible) {
  if (m_digits.m_created != 0) {
    m_digits.m_shown = visible ? 1 : 0;
    // Sets the stored value again so that the digits take up the new m_shown.
    m_digits.SetValue(m_value);
  }
  if (m_gauge.m_created != 0) SegmentedGauge::SetVisible(&m_gauge, visible ? 1 : 0);
  if (visible) {
    m_flags |= kViewVisible;
  } else {
    m_flags &= ~kViewVisible;
  }
  if (m_p_sprite != nullptr) m_p_sprite->SetVisible(visible);
  for (CView* c = m_p_first_child; c != nullptr; c = c->m_p_next) c->SetVisible(visible);
}

void CBarWithNumber::ReleaseSprite() {
  SegmentedGauge::Release(&m_gauge);
  m_digits.Release();
  DestroySprite();
}
