/*
 * Builds and runs a slider whose value is kept as an unsigned number and shown as a pixel offset
 * along the track. Create turns the width into rectangles, then makes part sprites and four child
 * buttons from them. Presses and drags convert a pixel to a value, while button clicks step it or
 * jump to an end; both ways finish in UpdateThumb, which moves the picture and, while the view is
 * visible, refreshes the buttons and tells the parent. ReleaseGraphics undoes Create and also runs
 * on detach, so Create must run again before the slider is reused.
 */
#include "ui/widgets/slider_view.h"

#include "foundation/hvgl/system.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"
#include "platform/sj.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/view_parts.h"

namespace {

constexpr int kPartsGroup = 83;
constexpr int kTrackGroup = 75;
constexpr int kCaptionStyle = 362;
constexpr int kTrackFirst = 756, kTrackLast = 758;
constexpr int kCapFirst = 783, kCapLast = 791;
constexpr int kFillPart = 895;
constexpr int kThumbPart = 904;
constexpr int kEndButtonWidth = 90;
constexpr int kArrowWidth = 32;
constexpr int kCapWidth = 42;
constexpr int kFillPictureWidth = 24;
// One image part per button state: states 2 and 3 share a picture, and so do 4 and 5.
constexpr int32_t kStepDownParts[kButtonStateCount] = {896, 897, 898, 898, 899, 899};
constexpr int32_t kStepUpParts[kButtonStateCount] = {900, 901, 902, 902, 903, 903};
constexpr uint32_t kWideRange = 1000;
constexpr int32_t kWideStep = 100;

bool IsChildOf(const CView* child, const CView* parent) {
  for (const CView* c = parent->m_p_first_child; c != nullptr; c = c->m_p_next) {
    if (c == child) return true;
  }
  return false;
}

// Takes the button out of the parent's child list before freeing it, so the list never points at a
// deleted view. An empty slot is skipped, as a button may have failed to allocate.
template <typename T>
void DeleteButton(CView* parent, T** button, hvgl::IMemoryAllocator* allocator) {
  if (*button == nullptr) return;
  DetachChildView(parent, *button);
  view_parts::Delete(button, allocator);
}

}  // namespace

CSliderView::CSliderView() = default;

CSliderView::~CSliderView() { CSliderView::ReleaseGraphics(); }

// Only the middle grows with the width; both ends are fixed. At w = 576 the track covers 128 to
// 448, the step-up arrow 449 to 481 and the maximum button 486 to 576.
void CSliderView::Layout() {
  const int w = m_w;
  m_button_rects[kSliderMinimum] = {0, 0, kEndButtonWidth, kSliderHeight};
  m_button_rects[kSliderStepDown] = {95, 0, kArrowWidth, kSliderHeight};
  m_button_rects[kSliderStepUp] = {w - 127, 0, kArrowWidth, kSliderHeight};
  m_button_rects[kSliderMaximum] = {w - kEndButtonWidth, 0, kEndButtonWidth, kSliderHeight};
  const int track_w = w - 256;
  m_part_rects[kSliderLeftCap] = {90, 0, kCapWidth, kSliderHeight};
  m_part_rects[kSliderRightCap] = {w - 132, 0, kCapWidth, kSliderHeight};
  m_part_rects[kSliderTrack] = {kSliderFillX, 0, track_w, kSliderHeight};
  m_part_rects[kSliderFill] = {kSliderFillX, 0, track_w, kSliderHeight};
  m_part_rects[kSliderThumb] = {148, 0, kSliderThumbWidth, kSliderHeight};
  m_part_sources[kSliderLeftCap] = {0, 0, kCapWidth, kSliderHeight};
  m_part_sources[kSliderRightCap] = {0, 0, kCapWidth, kSliderHeight};
  m_part_sources[kSliderTrack] = {0, 0, track_w, kSliderHeight};
  m_part_sources[kSliderFill] = {0, 0, kFillPictureWidth, kSliderHeight};
  m_part_sources[kSliderThumb] = {0, 0, kSliderThumbWidth, kSliderHeight};
  // The thumb's left edge travels this far, not the full track, so that the thumb ends flush with
  // the track: at w = 576 that is 320 - 20 = 300 pixels.
  m_track_length = track_w - kSliderThumbWidth;
}

void CSliderView::Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, CView* parent,
                         const IntRect& rect) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  // Must come before m_p_allocator is replaced, because the old parts are freed with the allocator
  // that made them.
  if (m_created) ReleaseGraphics();
  m_p_allocator = allocator;
  m_id = id;
  m_z = z;
  SetParent(parent);
  SetRect(rect);
  m_rect = rect;
  // Reads m_w, so the rectangle has to be set first; the surfaces and buttons below are made from
  // its results.
  Layout();
  LoadImageGroup(kPartsGroup);
  LoadImageGroups6To9(1);
  CreateSurfaces();
  CreateButtons();
  m_created = 1;
  // Marks the starting value as already reported, so that the UpdateThumb call below does not send
  // the parent a change nobody made.
  reported_value_ = m_value;
  UpdateThumb();
}

// Each part is drawn once into its sprite's own surface. The track's image group is therefore held
// only for this method, whereas the parts group stays loaded until ReleaseGraphics.
void CSliderView::CreateSurfaces() {
  LoadImageGroup(kTrackGroup);
  for (int i = 0; i < kSliderPartCount; ++i) {
    CImageSprite* sprite = view_parts::New<CImageSprite>(m_p_allocator);
    if (sprite == nullptr) continue;
    const IntRect& src = m_part_sources[i];
    const IntRect& dst = m_part_rects[i];
    // A track of no width (w of 256 or less) or a failed creation leaves the slot null, which is
    // why the other methods test m_p_parts before use.
    if (src.w <= 0 || sprite->Create(m_p_allocator, {dst.x, dst.y}, m_z + 1, {src.w, src.h}, this, 0) != 1) {
      view_parts::DeleteImageSprite(&sprite, m_p_allocator);
      continue;
    }
    COrvexSurface** surface = &sprite->m_p_own_surface;
    const IntRect all{0, 0, src.w, src.h};
    switch (i) {
      case kSliderTrack:
        DrawFramedBox(kTrackFirst, kTrackLast, surface, all, m_p_allocator, 0);
        break;
      case kSliderLeftCap:
      case kSliderRightCap:
        DrawFramedBox(kCapFirst, kCapLast, surface, all, m_p_allocator, 0);
        break;
      default:
        BlitImagePart(i == kSliderFill ? kFillPart : kThumbPart, all, *surface, 0, kGeomUnscaled);
        break;
    }
    // The picture was drawn at its source size above; from here the sprite scales it to its
    // rectangle. The fill needs this, as its 24-pixel picture is stretched to whatever length the
    // value asks for.
    sprite->m_blit.m_geometry = kGeomNearest;
    sprite->SetRect(dst);
    m_p_parts[i] = sprite;
  }
  ReleaseImageGroup(kTrackGroup);
}

void CSliderView::CreateButtons() {
  struct Arrow {
    COrvexNarButton** slot;
    int index;
    const int32_t* parts;
  };
  for (const Arrow& a :
       {Arrow{&m_p_step_down, kSliderStepDown, kStepDownParts}, Arrow{&m_p_step_up, kSliderStepUp, kStepUpParts}}) {
    COrvexNarButton* button = view_parts::New<COrvexNarButton>(m_p_allocator);
    if (button == nullptr) continue;
    // One z above the part sprites, since the arrows overlap the caps: the left cap spans 90 to
    // 132 and the step-down arrow 95 to 127.
    SetupWidget(m_p_allocator, kSliderButtonIds[a.index], m_button_rects[a.index], button, m_z + 2, this);
    button->m_flags |= kButtonAutoRepeat;
    SetButtonStateParts(button, a.parts);
    AttachChildView(button, this);
    *a.slot = button;
  }
  struct End {
    COrvexStrNarButton** slot;
    int index;
    const char* caption;
  };
  for (const End& e :
       {End{&m_p_minimum_button, kSliderMinimum, "最小"_sj}, End{&m_p_maximum_button, kSliderMaximum, "最大"_sj}}) {
    COrvexStrNarButton* button = view_parts::New<COrvexStrNarButton>(m_p_allocator);
    if (button == nullptr) continue;
    SetupStrButton(this, m_z + 2, button, m_button_rects[e.index], kSliderButtonIds[e.index], m_p_allocator);
    SetStrButtonImagesFromBase(kCaptionStyle, button);
    button->SetFontSize(1);
    button->SetCaption(e.caption, nullptr, 2);
    AttachChildView(button, this);
    *e.slot = button;
  }
}

void CSliderView::ReleaseGraphics() {
  // Makes a second call harmless: after an explicit release, the destructor's call only reaches
  // the base class and does not release the image groups twice.
  if (m_created) {
    DeleteButton(this, &m_p_step_down, m_p_allocator);
    DeleteButton(this, &m_p_step_up, m_p_allocator);
    DeleteButton(this, &m_p_minimum_button, m_p_allocator);
    DeleteButton(this, &m_p_maximum_button, m_p_allocator);
    for (CImageSprite*& sprite : m_p_parts) view_parts::DeleteImageSprite(&sprite, m_p_allocator);
    ReleaseImageGroup(kPartsGroup);
    LoadImageGroups6To9(0);
    m_created = 0;
  }
  CView::ReleaseGraphics();
}

// The maximum must not be below the minimum, as the unsigned difference would wrap and count as a
// wide range. On a visible slider the closing Clamp can report the new value to the parent.
void CSliderView::SetRange(uint32_t maximum, uint32_t minimum, uint32_t value) {
  m_maximum = maximum;
  m_minimum = minimum;
  m_value = value;
  const bool wide = maximum - minimum >= kWideRange;
  m_step = wide ? kWideStep : 1;
  m_quantum = wide ? kWideStep : 1;
  Clamp();
}

// 64-bit intermediates: a 32-bit range times 256 times the track length
// does not fit 32 bits.
int32_t CSliderView::ValueToPixel(uint32_t value) const {
  if (value <= m_minimum) return 0;
  if (value >= m_maximum) return m_track_length;
  if (m_maximum == 0 || m_maximum == m_minimum) return 0;
  const uint64_t t = (uint64_t{value - m_minimum} * 256) / (m_maximum - m_minimum);
  return static_cast<int32_t>((t * static_cast<uint64_t>(m_track_length)) / 256);
}

// Rounds down to a whole quantum counted from the minimum. With range 0 to 1000 and a track length
// of 300, pixel 100 gives t = 85, then 332, then 300. A maximum off the quantum grid, such as
// 1050, is still reached, because the last pixel returns it directly.
uint32_t CSliderView::PixelToValue(int32_t pixel) const {
  if (pixel <= 0) return m_minimum;
  if (pixel >= m_track_length) return m_maximum;
  if (m_track_length == 0) return 0;
  const uint32_t range = m_maximum - m_minimum;
  const uint64_t quantum = range >= kWideRange ? kWideStep : 1;
  const uint64_t t = (static_cast<uint64_t>(pixel) * 256) / static_cast<uint64_t>(m_track_length);
  return m_minimum + static_cast<uint32_t>(quantum * (((uint64_t{range} * t) / 256) / quantum));
}

void CSliderView::Clamp() {
  if (m_value < m_minimum) m_value = m_minimum;
  if (m_value > m_maximum) m_value = m_maximum;
  UpdateThumb();
}

void CSliderView::UpdateThumb() {
  const int32_t x = ValueToPixel(m_value);
  const IntRect& fill = m_part_rects[kSliderFill];
  if (CImageSprite* thumb = m_p_parts[kSliderThumb]) {
    thumb->SetPos(IntPoint{fill.x + x, m_part_rects[kSliderThumb].y});
  }
  // The bar ends under the middle of the thumb: for x = 89 the thumb starts at 217 and the bar
  // runs from 128 to 227.
  if (CImageSprite* bar = m_p_parts[kSliderFill]) bar->SetRect({fill.x, fill.y, x + kSliderThumbWidth / 2, fill.h});
  // A change made while hidden is not reported at once; it goes out with the next UpdateThumb
  // after the slider is shown, if the value still differs.
  if (m_flags & kViewVisible) {
    UpdateButtons();
    ReportChange();
  }
}

void CSliderView::ReportChange() {
  if (m_value == reported_value_) return;
  // Stored before the checks and the event. A change on a disabled slider is thus dropped rather
  // than sent later, and a parent that calls back into the slider does not get the same value
  // twice.
  reported_value_ = m_value;
  if (!(m_flags & kViewEnabled) || !(m_flags & kViewBubble) || m_p_parent == nullptr) return;
  ViewEvent e;
  e.m_type = kViewEventClick;
  e.m_id = m_id;
  e.m_time = platform::Clock::NowMs();
  e.m_x = ValueToPixel(m_value);
  BubbleViewEvent(m_p_parent, e);
}

void CSliderView::SetButtonClickable(CView* button, bool clickable) {
  if (auto* b = static_cast<CButton*>(button)) b->SetClickable(clickable);
}

void CSliderView::UpdateButtons() {
  // With a single possible value there is nothing to drag, so thumb and fill are hidden; the
  // comparisons below then turn off all four buttons as well.
  const bool flat = m_minimum == m_maximum && m_value == m_minimum;
  for (int i : {kSliderThumb, kSliderFill}) {
    if (m_p_parts[i] != nullptr) m_p_parts[i]->SetVisible(!flat && (m_flags & kViewVisible));
  }
  SetButtonClickable(m_p_step_down, m_value != m_minimum);
  SetButtonClickable(m_p_minimum_button, m_value != m_minimum);
  SetButtonClickable(m_p_step_up, m_value != m_maximum);
  SetButtonClickable(m_p_maximum_button, m_value != m_maximum);
}

int CSliderView::OnEvent(const ViewEvent& event) {
  if (event.m_type != kViewEventClick) return CView::OnEvent(event);
  // Signed 64-bit arithmetic keeps a step past either end from wrapping. Value 50 less step 100
  // gives -50, which becomes the minimum; 950 plus 100 gives 1050, which becomes a maximum of
  // 1000.
  const int64_t value = m_value;
  if (event.m_id == kSliderButtonIds[kSliderStepDown] && m_p_step_down != nullptr) {
    const int64_t next = value - m_step;
    m_value = next <= int64_t{m_minimum} ? m_minimum : static_cast<uint32_t>(next);
  } else if (event.m_id == kSliderButtonIds[kSliderStepUp] && m_p_step_up != nullptr) {
    const int64_t next = value + m_step;
    m_value = next >= int64_t{m_maximum} ? m_maximum : static_cast<uint32_t>(next);
  } else if (event.m_id == kSliderButtonIds[kSliderMinimum] && m_p_minimum_button != nullptr) {
    m_value = m_minimum;
  } else if (event.m_id == kSliderButtonIds[kSliderMaximum] && m_p_maximum_button != nullptr) {
    m_value = m_maximum;
  } else {
    return CView::OnEvent(event);
  }
  UpdateThumb();
  return CView::OnEvent(event);
}

void CSliderView::OnLButtonDown(const RoutedInput& input) {
  m_dragging = 1;
  const IntPoint point{input.m_x, input.m_y};
  if (!HitTestView(this, point)) return;
  const IntPoint abs = GetAbsolutePos();
  // Half the thumb is taken off so that the thumb centres on the pointer. With the slider at x =
  // 100, a press at 338 gives 228, which is pixel 100 of the track.
  const int32_t p = point.x - kSliderThumbWidth / 2 - abs.x;
  const IntRect& track = m_part_rects[kSliderTrack];
  const int32_t y = point.y - abs.y;
  if (p >= track.x && p < track.x + track.w && y >= track.y && y < track.y + track.h) SetFromPixel(p - track.x);
}

void CSliderView::OnMouseMove(const RoutedInput& input) {
  // A negative key state means the button is held. Asking for it here ends the drag even when the
  // release went to another window or the application lost focus.
  if (!g_app_active || IsKeyDown(platform::VK_LBUTTON) >= 0) {
    m_dragging = 0;
    return;
  }
  const IntPoint point{input.m_x, input.m_y};
  if (!m_dragging || !HitTestView(this, point)) return;
  // Unlike a press, a drag is not limited to the track: over the buttons at either side
  // PixelToValue returns the minimum or the maximum.
  SetFromPixel(point.x - kSliderThumbWidth / 2 - GetAbsolutePos().x - m_part_rects[kSliderFill].x);
  CView::OnMouseMove(input);
}

void CSliderView::OnLButtonUp(const RoutedInput& input) {
  m_dragging = 0;
  CView::OnLButtonUp(input);
}

void CSliderView::SetFromPixel(int32_t pixel) {
  m_value = PixelToValue(pixel);
  Clamp();
}

void CSliderView::SetVisible(bool visible) {
  CView::SetVisible(visible);
  for (CImageSprite* sprite : m_p_parts) {
    if (sprite != nullptr) sprite->SetVisible(visible);
  }
  // Has to follow the loop, which shows every part: UpdateButtons hides the thumb and fill again
  // when the range holds a single value.
  if (visible) UpdateButtons();
}

int CSliderView::AttachSprites() {
  int ok = 1;
  for (CView* button : {static_cast<CView*>(m_p_step_down), static_cast<CView*>(m_p_step_up),
                        static_cast<CView*>(m_p_minimum_button), static_cast<CView*>(m_p_maximum_button)}) {
    // CreateButtons has already attached them, so this check keeps a button from entering the
    // child list twice.
    if (button != nullptr && !IsChildOf(button, this)) AttachChildView(button, this);
  }
  for (CImageSprite* sprite : m_p_parts) {
    // A failure is remembered but does not stop the loop, so the remaining parts and the base
    // class still get their turn.
    if (!view_parts::AttachToTopScreen(sprite)) ok = 0;
  }
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

int CSliderView::DetachSprites() {
  CSliderView::ReleaseGraphics();
  return CView::DetachSprites();
}
