/*
 * Runs a scroll bar made of two arrows, a track and a thumb, which CScroller creates, lays out and
 * frees. The parts send click events up to the scroller, which moves m_position and then places
 * the parts again from it. The vertical and horizontal kinds first turn track clicks into page or
 * thumb ids and collect wheel or pan movement in m_pending, then leave the rest to
 * CScroller::OnEvent. The set-up functions call Setup before they build any skin, because the
 * skins belong to the parts that Setup makes.
 */
#include "ui/lists/scroll_bar.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "graphics/display/router.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "graphics/view/button.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"

namespace {

constexpr hvgl::AllocTag kScrollTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kOpOpaque = 0;
constexpr int kThick = kScrollBarThickness;

// Arrow state parts (normal, hover, pressed, pressed + hover, unclickable,
// unclickable + hover).
constexpr int32_t kUpArrowParts[kButtonStateCount] = {867, 868, 869, 869, 870, 870};
constexpr int32_t kDownArrowParts[kButtonStateCount] = {863, 864, 865, 865, 866, 866};
constexpr int32_t kLeftArrowParts[kButtonStateCount] = {871, 872, 873, 873, 874, 874};
constexpr int32_t kRightArrowParts[kButtonStateCount] = {875, 876, 877, 877, 878, 878};

// Three-slice skins: first part and image group.
constexpr int kVTrackFirst = 678, kVTrackGroup = 60;
constexpr int kVThumbFirst = 681, kVThumbGroup = 61;
constexpr int kHTrackFirst = 684, kHTrackGroup = 62;
constexpr int kHThumbFirst = 687, kHThumbGroup = 63;

// The result is still null when there is no system object; NewPart then makes no part.
hvgl::IMemoryAllocator* OrSystem(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  return allocator;
}

// The pointer is cleared with the surface, so a second clean-up does not meet a freed one.
void DeleteSurfaceAt(COrvexSurface** surface) {
  DeleteSurface(*surface);
  *surface = nullptr;
}

// An atlas part copied into a surface of its own size.
COrvexSurface* CopyPart(int part, hvgl::IMemoryAllocator* allocator) {
  IntRect rect{0, 0, 0, 0};
  COrvexSurface* sheet = GetImagePart(part, &rect);
  if (sheet == nullptr) return nullptr;
  // The pixels are copied because BuildSkin releases the image group right after, while the parts
  // are needed for every later redraw.
  COrvexSurface* copy = NewOwnedSurface(rect.w, rect.h, allocator);
  if (copy != nullptr) BlitSurfaceOp({0, 0, rect.w, rect.h}, rect, copy, sheet, 0, kOpOpaque);
  return copy;
}

// The middle tiled over the whole skin, the caps at the two ends.
void DrawThreeSlice(COrvexSurface* skin, COrvexSurface* const parts[3]) {
  if (skin == nullptr || skin->m_pixels == nullptr) return;
  for (int i = 0; i < 3; ++i) {
    // One missing part leaves the skin as it was, instead of drawing it in pieces.
    if (parts[i] == nullptr) return;
  }
  const IntRect all{0, 0, skin->m_width, skin->m_height};
  // The middle covers the ends as well, so it has to be drawn before the caps.
  BlitSurfaceTiled(skin, parts[1], all, {0, 0, parts[1]->m_width, parts[1]->m_height});
  BlitSurfaceOp({0, 0, parts[0]->m_width, parts[0]->m_height}, {0, 0, parts[0]->m_width, parts[0]->m_height}, skin,
                parts[0], 0, kOpOpaque);
  // Measured back from the bottom right corner, which serves both directions: a 20 by 200 skin
  // puts a 20 by 8 cap at (0, 192), and a 200 by 20 skin puts an 8 by 20 cap at (192, 0).
  const IntRect end{skin->m_width - parts[2]->m_width, skin->m_height - parts[2]->m_height, parts[2]->m_width,
                    parts[2]->m_height};
  BlitSurfaceOp(end, {0, 0, parts[2]->m_width, parts[2]->m_height}, skin, parts[2], 0, kOpOpaque);
}

// The skin follows the view's size; the sprite shows it whole.
void ResizeSkin(CView* view, COrvexSurface* skin, const IntRect& rect) {
  // An empty rectangle keeps the previous skin size. Callers redraw the slices after a resize,
  // since they have to fit the new length.
  if (skin == nullptr || rect.w <= 0 || rect.h <= 0) return;
  skin->Resize({rect.w, rect.h});
  view->SetSpriteSource(skin, {0, 0, rect.w, rect.h});
}

// Builds the three skin parts and the view-sized skin surface.
void BuildSkin(CView* view, COrvexSurface** skin, COrvexSurface* parts[3], int first, int group,
               hvgl::IMemoryAllocator* allocator) {
  LoadImageGroup(group);
  for (int i = 0; i < 3; ++i) {
    // The old part goes first, so building a skin again does not leak it.
    DeleteSurfaceAt(&parts[i]);
    parts[i] = CopyPart(first + i, allocator);
  }
  ReleaseImageGroup(group);
  // A view without size still gets a skin of at least one pixel each way, which SetRect can resize
  // later.
  DeleteSurfaceAt(skin);
  *skin = NewOwnedSurface(std::max(view->m_w, 1), std::max(view->m_h, 1), allocator);
  if (*skin != nullptr) view->SetSpriteSource(*skin, {0, 0, (*skin)->m_width, (*skin)->m_height});
  DrawThreeSlice(*skin, parts);
}

void FreeSkin(COrvexSurface** skin, COrvexSurface* parts[3]) {
  DeleteSurfaceAt(skin);
  for (int i = 0; i < 3; ++i) DeleteSurfaceAt(&parts[i]);
}

// The auto-repeat of the arrows and the track: a click, and the timer
// re-armed at the shorter period, while the cursor stays on the part or its
// scroller; the click only while the application is active and the left
// button is held.
void RepeatClick(CButton* part, CScroller* owner, int32_t id, int32_t count) {
  if (id != kButtonRepeatTimer) {
    // Named with its class because the parts' own OnTimer leads back here, and a virtual call
    // would never end.
    part->CButton::OnTimer(id, count);
    return;
  }
  // Leaving without arming the timer again is what ends the repeat.
  if (!IsHoverView(part) && !(owner != nullptr && IsHoverView(owner))) return;
  const uint32_t need = kViewEnabled | kViewVisible | kButtonClickable;
  if (g_app_active && IsKeyDown(platform::VK_LBUTTON) < 0 && (part->m_flags & need) == need) part->CView::Click();
  // Armed even when no click was sent, so the repeat can resume while the cursor stays in place.
  if (g_p_display_manager != nullptr) g_p_display_manager->SetTimer(part, kButtonRepeatTimer, kButtonRepeatNextMs);
}

template <typename T>
T* NewPart(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(T)), &kScrollTag);
  return block != nullptr ? ::new (block) T() : nullptr;
}

template <typename T>
void DestroyPart(CView* parent, T** part, hvgl::IMemoryAllocator* allocator) {
  T* p = *part;
  // The owner's pointer is cleared and the view detached before the destructor runs, so neither
  // leads to a part that is half gone.
  if (p == nullptr) return;
  *part = nullptr;
  DetachChildView(parent, p);
  p->~T();
  if (allocator != nullptr) allocator->Free(p);
}

bool HoldsCapture(const CView* view) {
  return g_p_display_manager != nullptr && g_p_display_manager->m_p_capture == view;
}

}  // namespace

// ---- CScrButton ----

void CScrButton::OnTimer(int32_t id, int32_t count) { RepeatClick(this, m_p_owner_scroller, id, count); }

// ---- CMovButton ----

CMovButton::~CMovButton() { FreeSkin(&m_p_skin, m_p_skin_parts); }

void CMovButton::SetRect(const IntRect& rect) {
  CView::SetRect(rect);
  // The skin is sized before it is redrawn, because DrawThreeSlice takes the end positions from
  // the skin's own width and height.
  ResizeSkin(this, m_p_skin, rect);
  DrawThreeSlice(m_p_skin, m_p_skin_parts);
}

void CMovButton::OnTimer(int32_t id, int32_t count) { RepeatClick(this, m_p_owner_scroller, id, count); }

// The pressed state is ignored: the track looks the same either way.
void CMovButton::ShowPressed(bool) { DrawThreeSlice(m_p_skin, m_p_skin_parts); }

// ---- CTmbButton ----

CTmbButton::~CTmbButton() {
  // A thumb destroyed in the middle of a drag hands the capture back, or the display manager would
  // keep pointing at it.
  if (HoldsCapture(this)) g_p_display_manager->m_p_capture = m_p_prev_capture;
  FreeSkin(&m_p_skin, m_p_skin_parts);
}

void CTmbButton::SetRect(const IntRect& rect) {
  CView::SetRect(rect);
  ResizeSkin(this, m_p_skin, rect);
  DrawThreeSlice(m_p_skin, m_p_skin_parts);
}

void CTmbButton::SetVisible(bool visible) {
  // The thumb shows only on an active scroller, so a request to show it on an inactive one hides
  // it.
  CView::SetVisible(visible && m_p_owner_scroller != nullptr && m_p_owner_scroller->IsActive());
}

void CTmbButton::OnLButtonDown(const RoutedInput& input) {
  const IntPoint point{input.m_x, input.m_y};
  const uint32_t need = kViewEnabled | kViewVisible;
  if ((m_flags & need) != need || !HitTestView(this, point) || IsViewCoveredAt(this, point)) return;
  // A thumb that already holds the capture must not save it again: it would store itself as the
  // previous holder and give the capture back to itself on release.
  if (g_p_display_manager != nullptr && !HoldsCapture(this)) {
    m_p_prev_capture = g_p_display_manager->m_p_capture;
    g_p_display_manager->m_p_capture = this;
  }
  const IntPoint abs = GetAbsolutePos();
  // The distance from the thumb's corner to the cursor is kept for the whole drag, so the thumb
  // does not jump under the cursor. A press at 105 on a thumb at 90 stores 15.
  m_grab_x = point.x - abs.x;
  m_grab_y = point.y - abs.y;
}

void CTmbButton::OnMouseMove(const RoutedInput& input) {
  if (HoldsCapture(this) && (input.m_wparam & platform::MK_LBUTTON)) {
    m_dragged = 1;
    const IntPoint origin = m_p_parent != nullptr ? m_p_parent->GetAbsolutePos() : IntPoint{0, 0};
    // The cursor position is absolute and SetPos wants one relative to the parent: cursor 205,
    // grab 15 and parent at 100 give 90.
    int x = input.m_x - m_grab_x - origin.x;
    int y = input.m_y - m_grab_y - origin.y;
    if (CMovButton* track = m_p_owner_scroller != nullptr ? m_p_owner_scroller->m_p_track : nullptr) {
      // Limited on both axes, so the thumb slides along the track and cannot leave it sideways.
      // The lower bound is applied last, so a thumb longer than the track rests at the track's
      // start.
      x = std::max(track->m_x, std::min(x, track->m_x + track->m_w - m_w));
      y = std::max(track->m_y, std::min(y, track->m_y + track->m_h - m_h));
    }
    SetPos({x, y});
    if ((m_flags & kViewEnabled) && (m_flags & kViewBubble) && m_p_parent != nullptr) {
      // Each move of the drag is reported as a click of the thumb. The scroller answers by reading
      // the thumb's new place and laying it out again at the nearest position it allows.
      ViewEvent e;
      e.m_type = kViewEventClick;
      e.m_id = m_id;
      e.m_time = platform::Clock::NowMs();
      e.m_x = input.m_x;
      e.m_y = input.m_y;
      BubbleViewEvent(m_p_parent, e);
    }
  }
  CView::OnMouseMove(input);
}

void CTmbButton::OnLButtonUp(const RoutedInput& input) {
  // Read before the capture is handed back, because the click test below still needs it.
  const bool held = HoldsCapture(this);
  if (held) g_p_display_manager->m_p_capture = m_p_prev_capture;
  m_p_prev_capture = nullptr;
  const uint32_t need = kViewEnabled | kViewVisible;
  // The end of a drag is no click; m_dragged separates the two and is cleared for the next press.
  if ((m_flags & need) == need && held && !m_dragged) CView::OnLButtonUp(input);
  m_dragged = 0;
}

void CTmbButton::Refresh() { DrawThreeSlice(m_p_skin, m_p_skin_parts); }

// ---- CScroller ----

CScroller::CScroller() { m_flags = 0; }

// The parts are freed behind m_created, so an earlier ReleaseGraphics call leaves nothing to free
// twice.
CScroller::~CScroller() { CScroller::ReleaseGraphics(); }

void CScroller::Setup(hvgl::IMemoryAllocator* allocator, bool vertical, bool catch_input, uint32_t z,
                      const IntRect& rect, CView* parent) {
  if (IsActive()) return;
  m_p_part_allocator = OrSystem(allocator);
  m_p_allocator = nullptr;
  // With m_id at 0 the parts' ids equal the kScroll constants, which OnEvent recovers by
  // subtracting m_id.
  m_id = 0;
  m_z = z;
  SetParent(parent);
  SetRect(rect);
  m_flags = (m_flags & ~(kScrollerVertical | kScrollerCatch)) | (vertical ? kScrollerVertical : 0) |
            (catch_input ? kScrollerCatch : 0) | kViewVisible | kViewBubble;
  // A placeholder square for all four parts; Layout gives them their real places at the end.
  const IntRect first{0, 0, kThick, kThick};
  m_p_back_arrow = NewPart<CScrButton>(m_p_part_allocator);
  m_p_forward_arrow = NewPart<CScrButton>(m_p_part_allocator);
  // The thumb has to exist before the track is set up, because the track stores a pointer to it.
  m_p_thumb = NewPart<CTmbButton>(m_p_part_allocator);
  m_p_track = NewPart<CMovButton>(m_p_part_allocator);
  if (m_p_back_arrow != nullptr) {
    m_p_back_arrow->m_p_owner_scroller = this;
    SetupWidget(m_p_part_allocator, vertical ? kScrollUpArrow : kScrollLeftArrow, first, m_p_back_arrow, z + 1, this);
    m_p_back_arrow->m_flags |= kButtonAutoRepeat;
    AttachChildView(m_p_back_arrow, this);
  }
  if (m_p_forward_arrow != nullptr) {
    m_p_forward_arrow->m_p_owner_scroller = this;
    SetupWidget(m_p_part_allocator, vertical ? kScrollDownArrow : kScrollRightArrow, first, m_p_forward_arrow, z + 1,
                this);
    m_p_forward_arrow->m_flags |= kButtonAutoRepeat;
    AttachChildView(m_p_forward_arrow, this);
  }
  if (m_p_thumb != nullptr) {
    m_p_thumb->m_p_owner_scroller = this;
    // One level above the track and the arrows, so the thumb is drawn over the track it slides on.
    SetupWidget(m_p_part_allocator, kScrollThumb, first, m_p_thumb, z + 2, this);
    AttachChildView(m_p_thumb, this);
  }
  if (m_p_track != nullptr) {
    m_p_track->m_p_owner_scroller = this;
    m_p_track->m_p_thumb = m_p_thumb;
    SetupWidget(m_p_part_allocator, kScrollTrack, first, m_p_track, z + 1, this);
    m_p_track->m_flags |= kButtonAutoRepeat;
    AttachChildView(m_p_track, this);
  }
  // Paired with the release in ReleaseGraphics, which runs only once m_created is set.
  LoadImageGroup(kScrollArrowGroup);
  SetActive(true);
  Layout(rect);
  m_created = 1;
}

void CScroller::SetActive(bool active) {
  SetEnabled(active);
  if (active) {
    // The flag changes before the parts do, because the thumb's SetVisible asks the scroller
    // whether it is active.
    m_flags |= kScrollerActive;
  } else {
    m_flags &= ~kScrollerActive;
  }
  if (m_p_back_arrow != nullptr) m_p_back_arrow->SetClickable(active);
  if (m_p_forward_arrow != nullptr) m_p_forward_arrow->SetClickable(active);
  if (m_p_track != nullptr) m_p_track->SetClickable(active);
  if (m_p_thumb != nullptr) m_p_thumb->SetVisible(active);
}

// Maps a value to a distance along length, rounded to the nearest pixel: 25 in a range of 0 to 100
// over 150 pixels gives (3750 + 50) / 100 = 38. Values at or past either end give exactly 0 or
// length. The comparison is unsigned, so the range is expected to start at 0 or above.
int32_t CScroller::ScrollPosToPixels(int32_t value, int32_t length) const {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint32_t lo = static_cast<uint32_t>(m_minimum);
  const uint32_t hi = static_cast<uint32_t>(m_maximum);
  const uint32_t range = hi - lo;
  if (v <= lo || range == 0 || length <= 0) return 0;
  if (v >= hi) return length;
  // The product is taken in 64 bits, since a large range times the length can exceed 32.
  const uint64_t scaled = uint64_t{v - lo} * static_cast<uint32_t>(length) + range / 2;
  return static_cast<int32_t>(scaled / range);
}

// The way back from a thumb offset to a position, also rounded. With range 0 to 100, page 20 and a
// track of 200, and kThick no more than 40, offset 50 gives (5000 + 100) / 200 = 25.
int32_t CScroller::ScrollPixelsToPos(int32_t offset, int32_t length) const {
  const int32_t last = m_maximum - m_page;
  uint32_t len = static_cast<uint32_t>(length);
  const uint32_t off = static_cast<uint32_t>(offset);
  if (m_p_thumb != nullptr) {
    const int32_t thumb = ScrollPosToPixels(m_page, length);
    // A thumb of the smallest size at the end of the track has an offset of length - kThick; from
    // there on the answer is the last position, so rounding cannot keep the end out of reach.
    if (uint64_t{off} + kThick >= len) return last;
    // Layout draws a thumb shorter than kThick at kThick, so it has less room to travel. The
    // length is cut by the same difference to keep the scale right.
    if (thumb < kThick) len -= static_cast<uint32_t>(kThick - thumb);
  }
  int32_t v = m_minimum;
  if (off != 0 && len != 0) {
    v = m_maximum;
    if (off < len) {
      const uint32_t range = static_cast<uint32_t>(m_maximum - m_minimum);
      v = static_cast<int32_t>((uint64_t{range} * off + len / 2) / len) + m_minimum;
    }
  }
  // The last position is m_maximum - m_page, where the final page is full.
  return std::min(v, last);
}

void CScroller::Layout(const IntRect& rect) {
  if (m_p_back_arrow == nullptr || m_p_forward_arrow == nullptr) return;
  const bool vertical = IsVertical();
  const int32_t length = vertical ? rect.h : rect.w;
  // Only the length comes from rect; the other side is set to kThick whatever the caller passed.
  CView::SetRect(vertical ? IntRect{rect.x, rect.y, kThick, length} : IntRect{rect.x, rect.y, length, kThick});
  m_p_back_arrow->SetRect({0, 0, kThick, kThick});
  m_p_forward_arrow->SetRect(vertical ? IntRect{0, length - kThick, kThick, kThick}
                                      : IntRect{length - kThick, 0, kThick, kThick});
  // What remains between the two arrows. Thumb positions below are in the bar's own coordinates
  // and so start at kThick, past the back arrow.
  const int32_t track = length - 2 * kThick;
  if (m_p_track == nullptr || m_p_thumb == nullptr) return;
  m_p_track->SetRect(vertical ? IntRect{0, kThick, kThick, track} : IntRect{kThick, 0, track, kThick});
  int32_t start = kThick + ScrollPosToPixels(m_position, track);
  // The length is the distance between two converted ends, not a converted page, so the thumb
  // meets the track's end exactly when m_position + m_page reaches m_maximum.
  int32_t thumb = kThick + ScrollPosToPixels(m_position + m_page, track) - start;
  if (thumb < kThick) {
    // A thumb that is too short grows equally both ways: one that lacks 10 pixels starts 5
    // earlier. The limits after it push the grown thumb back inside the track.
    start -= (kThick - thumb) / 2;
    thumb = kThick;
    start = std::min(start, kThick + track - kThick);
    start = std::max(start, kThick);
  }
  m_p_thumb->SetRect(vertical ? IntRect{0, start, kThick, thumb} : IntRect{start, 0, thumb, kThick});
}

void CScroller::Refresh() {
  if (!IsActive()) return;
  // Laying out again from the bar's own rectangle is how a changed position, page or range reaches
  // the thumb.
  Layout({m_x, m_y, m_w, m_h});
  CView::Refresh();
}

void CScroller::OnMouseMove(const RoutedInput& input) {
  if (!IsActive() || !HitTestView(this, {input.m_x, input.m_y})) return;
  Layout({m_x, m_y, m_w, m_h});
  CView::OnMouseMove(input);
}

void CScroller::OnLButtonDown(const RoutedInput& input) {
  if (!IsActive() || !HitTestView(this, {input.m_x, input.m_y})) return;
  // Unlike a move or a release, a press is not passed on to CView.
  Layout({m_x, m_y, m_w, m_h});
}

void CScroller::OnLButtonUp(const RoutedInput& input) {
  if (!IsActive() || !HitTestView(this, {input.m_x, input.m_y})) return;
  Layout({m_x, m_y, m_w, m_h});
  CView::OnLButtonUp(input);
}

void CScroller::Click() {
  Layout({m_x, m_y, m_w, m_h});
  CView::Click();
}

void CScroller::ApplyPending() {
  // When one page covers the whole range there is nothing to scroll, and m_pending is left as it
  // is.
  if (static_cast<uint32_t>(m_page) < static_cast<uint32_t>(m_maximum)) {
    const int32_t d = m_pending;
    // Whole steps move the position and the rest waits for the next event. With a step of 20, a
    // pending 50 moves 2 and leaves 10; -50 moves -2 and leaves -10, because the division cuts
    // towards zero. Step must not return 0.
    const int32_t units = d / Step();
    m_position = std::max(m_minimum, std::min(m_position + units, m_maximum - m_page));
    m_pending = d - Step() * units;
    if (d != 0) m_fraction = m_pending;
    if ((m_position <= m_minimum && m_pending <= 0) || (m_position >= m_maximum - 1 && m_pending >= 0)) {
      m_fraction = 0;
    }
  }
  Refresh();
}

int CScroller::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventWheel || event.m_type == kViewEventPan) {
    // The amount is already in m_pending, put there by the vertical or horizontal kind before it
    // called this.
    ApplyPending();
    return 0;
  }
  if (event.m_type != kViewEventClick) return 0;
  const uint32_t pos = static_cast<uint32_t>(m_position);
  switch (event.m_id - m_id) {
    case kScrollUpArrow:
    case kScrollLeftArrow:
      if (pos > static_cast<uint32_t>(m_minimum)) --m_position;
      break;
    case kScrollDownArrow:
    case kScrollRightArrow:
      if (pos < static_cast<uint32_t>(m_maximum - m_page)) ++m_position;
      break;
    case kScrollThumb:
    case kScrollThumbVertical:
    case kScrollThumbHorizontal:
      if (m_p_track != nullptr && m_p_thumb != nullptr) {
        // The plain thumb id says nothing about direction, so the flag decides; the other two
        // carry it in the id.
        const bool vertical =
            event.m_id - m_id == kScrollThumb ? IsVertical() : event.m_id - m_id == kScrollThumbVertical;
        // Both places are relative to the bar, so their difference is the thumb's offset within
        // the track.
        m_position = vertical ? ScrollPixelsToPos(m_p_thumb->m_y - m_p_track->m_y, m_p_track->m_h)
                              : ScrollPixelsToPos(m_p_thumb->m_x - m_p_track->m_x, m_p_track->m_w);
      }
      break;
    case kScrollPageUp:
    case kScrollPageLeft:
      // Stops at the start: from position 5 a page of 8 goes to a minimum of 0, not to -3.
      m_position = std::max(m_position - m_page, m_minimum);
      break;
    case kScrollPageDown:
    case kScrollPageRight:
      // Stops at the last full page: position 85 with page 10 and maximum 100 goes to 90, not 95.
      m_position = std::min(m_position + m_page, m_maximum - m_page);
      break;
    default:
      break;
  }
  // An id of INT_MAX leaves the layout and the fraction alone; other unknown ids still bring a
  // refresh.
  if (event.m_id != INT_MAX) {
    // A click lands on a whole position, so what was left over from a wheel or pan no longer
    // applies.
    m_fraction = 0;
    Refresh();
  }
  return 0;
}

void CScroller::ReleaseGraphics() {
  // Keeps a repeated call from releasing the arrow images more often than Setup loaded them.
  if (m_created) {
    // The parts go back to the allocator Setup took them from; their destructors free the skins.
    DestroyPart(this, &m_p_back_arrow, m_p_part_allocator);
    DestroyPart(this, &m_p_forward_arrow, m_p_part_allocator);
    DestroyPart(this, &m_p_thumb, m_p_part_allocator);
    DestroyPart(this, &m_p_track, m_p_part_allocator);
    ReleaseImageGroup(kScrollArrowGroup);
    m_created = 0;
    m_flags &= ~kScrollerActive;
  }
  CView::ReleaseGraphics();
}

// ---- the two kinds ----

int CVScrollBar::OnEvent(const ViewEvent& event) {
  // Worked on as a copy, because the id is rewritten before the base class sees it.
  ViewEvent e = event;
  if (e.m_type == kViewEventClick && e.m_id - m_id == kScrollThumb) {
    e.m_id = m_id + kScrollThumbVertical;
  } else if (e.m_type == kViewEventClick && e.m_id - m_id == kScrollTrack && m_p_thumb != nullptr) {
    // A track click is judged against the thumb in absolute coordinates, like the event itself.
    // With a thumb at 100 and 40 high, a click at 90 pages up, one at 150 pages down, and one at
    // 120 counts as a thumb click.
    const IntRect thumb = m_p_thumb->GetAbsoluteRect();
    if (e.m_y < thumb.y) {
      e.m_id = m_id + kScrollPageUp;
    } else if (e.m_y > thumb.y + thumb.h) {
      e.m_id = m_id + kScrollPageDown;
    } else {
      e.m_id = m_id + kScrollThumbVertical;
    }
  } else if (e.m_type == kViewEventWheel) {
    // A positive wheel value scrolls towards the start: value 2 with a step of 20 takes 40 off
    // m_pending, which is two positions.
    m_pending -= Step() * e.m_value;
    // Points at the caller's event and not at the local copy, which is gone after this call.
    m_p_applied_event = &event;
  } else if (e.m_type == kViewEventPan) {
    IntPoint delta{e.m_x, e.m_y};
    SnapToDominantAxis(&delta);
    m_pending -= delta.y;
    // With this bit set, everything collected so far is dropped, this event's movement included.
    if (e.m_id & 4) m_pending = 0;
    m_p_applied_event = &event;
  }
  return CScroller::OnEvent(e);
}

bool CVScrollBar::WantsGestures(const IntPoint&) { return false; }

// There is no branch for the wheel, so a wheel event adds nothing to m_pending here.
int CHScrollBar::OnEvent(const ViewEvent& event) {
  ViewEvent e = event;
  if (e.m_type == kViewEventClick && e.m_id - m_id == kScrollThumb) {
    e.m_id = m_id + kScrollThumbHorizontal;
  } else if (e.m_type == kViewEventClick && e.m_id - m_id == kScrollTrack && m_p_thumb != nullptr) {
    const IntRect thumb = m_p_thumb->GetAbsoluteRect();
    if (e.m_x < thumb.x) {
      e.m_id = m_id + kScrollPageLeft;
    } else if (e.m_x > thumb.x + thumb.w) {
      e.m_id = m_id + kScrollPageRight;
    } else {
      e.m_id = m_id + kScrollThumbHorizontal;
    }
  } else if (e.m_type == kViewEventPan) {
    int32_t dx = e.m_x;
    // A pan more than ten times as tall as it is wide does not count as sideways: 5 across and 60
    // down is ignored, 6 across and 60 down still moves by 6.
    if (std::abs(e.m_y) > 10 * std::abs(dx)) dx = 0;
    m_pending -= dx;
    if (e.m_id & 4) m_pending = 0;
    m_p_applied_event = &event;
  }
  return CScroller::OnEvent(e);
}

bool CHScrollBar::WantsGestures(const IntPoint&) { return false; }

// ---- set-up ----

void SetupVScrollBar(hvgl::IMemoryAllocator* allocator, uint32_t z, CScroller* scroller, bool catch_input,
                     const IntRect& rect, CView* parent) {
  // Tested here as well as in Setup, because the code below would otherwise rebuild the skins of a
  // bar already in use.
  if (scroller == nullptr || scroller->IsActive()) return;
  scroller->Setup(allocator, true, catch_input, z, rect, parent);
  if (scroller->m_p_back_arrow != nullptr) SetButtonStateParts(scroller->m_p_back_arrow, kUpArrowParts);
  if (scroller->m_p_forward_arrow != nullptr) SetButtonStateParts(scroller->m_p_forward_arrow, kDownArrowParts);
  hvgl::IMemoryAllocator* parts = scroller->m_p_part_allocator;
  if (CMovButton* track = scroller->m_p_track) {
    // Built after Setup has laid out the parts, since the skin takes the track's current size.
    BuildSkin(track, &track->m_p_skin, track->m_p_skin_parts, kVTrackFirst, kVTrackGroup, parts);
  }
  if (CTmbButton* thumb = scroller->m_p_thumb) {
    BuildSkin(thumb, &thumb->m_p_skin, thumb->m_p_skin_parts, kVThumbFirst, kVThumbGroup, parts);
  }
  // Lays the parts out once more, which resizes and redraws the skins now that their slices exist.
  scroller->Refresh();
}

// The same set-up under a different order of arguments.
void InitVScrollBar(CView* parent, const IntRect& rect, CScroller* scroller, bool catch_input, uint32_t z,
                    hvgl::IMemoryAllocator* allocator) {
  SetupVScrollBar(allocator, z, scroller, catch_input, rect, parent);
}

void SetupHScrollBar(hvgl::IMemoryAllocator* allocator, uint32_t z, CScroller* scroller, const IntRect& rect,
                     CView* parent) {
  if (scroller == nullptr || scroller->IsActive()) return;
  // A horizontal bar is set up with kScrollerCatch on; its callers have no choice in it.
  scroller->Setup(allocator, false, true, z, rect, parent);
  if (scroller->m_p_back_arrow != nullptr) SetButtonStateParts(scroller->m_p_back_arrow, kLeftArrowParts);
  if (scroller->m_p_forward_arrow != nullptr) SetButtonStateParts(scroller->m_p_forward_arrow, kRightArrowParts);
  hvgl::IMemoryAllocator* parts = scroller->m_p_part_allocator;
  if (CMovButton* track = scroller->m_p_track) {
    BuildSkin(track, &track->m_p_skin, track->m_p_skin_parts, kHTrackFirst, kHTrackGroup, parts);
  }
  if (CTmbButton* thumb = scroller->m_p_thumb) {
    BuildSkin(thumb, &thumb->m_p_skin, thumb->m_p_skin_parts, kHThumbFirst, kHThumbGroup, parts);
  }
  scroller->Refresh();
}
