/*
 * Turns mouse, touch and timer input into the pressed, checked and clicked states of a button. An
 * accepted mouse press takes the display manager's capture and remembers the former holder; moves
 * then update the pressed bit, and the release gives the capture back, settles the state and goes
 * on to CView. Visible changes pass through Refresh to ShowPressed, which concrete buttons
 * override. A touch press comes before its mouse press: it shows the look and plays the sound
 * early, then leaves an answered bit that keeps the mouse press silent. Other gestures cancel the
 * press.
 */
#include "graphics/view/button.h"

#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"

namespace {

// Clearing this mask releases a plain button. On a toggle or radio button the second bit is the
// checked state, so users of the mask first test IsPlain() or that the button is unchecked.
constexpr uint32_t kPressedBits = kViewOpenOrPressed | kViewCheckedOrCatchAll;

IntPoint PointOf(const RoutedInput& input) { return IntPoint{input.m_x, input.m_y}; }

IntPoint Cursor() {
  return g_p_display_manager != nullptr ? g_p_display_manager->GetCursorClientPos() : IntPoint{-1, -1};
}

}  // namespace

CButton::CButton() { m_flags = kViewVisible | kViewEnabled | kViewBubble | kButtonClickable; }

// The capture and hover pointers in the display manager are raw, so both are taken back here
// before they could point at a destroyed button.
CButton::~CButton() {
  if (HoldsCapture()) GiveUpCapture();
  if (IsHoverView(this)) {
    CView::OnMouseLeave();
    g_p_display_manager->m_p_hover = nullptr;
  }
  KillViewTimers(this);
}

// Pressing a toggle does not change this result; only its checked bit counts, so its look changes
// on release.
bool CButton::IsDown() const {
  return IsPlain() ? (m_flags & kViewOpenOrPressed) != 0 : (m_flags & kViewCheckedOrCatchAll) != 0;
}

void CButton::SetClickable(bool clickable) {
  const bool was = (m_flags & kButtonClickable) != 0;
  if (clickable) {
    m_flags |= kButtonClickable;
  } else {
    m_flags &= ~kButtonClickable;
  }
  if (was == clickable) return;
  // A plain button that stops being clickable drops its press, while a toggle or radio button
  // keeps its checked state.
  if (IsPlain()) m_flags &= ~kPressedBits;
  Refresh();
}

// The cover test comes last because it searches the view tree from the root; the flags and the
// button's own area rule out most points first.
bool CButton::Accepts(const IntPoint& point) const {
  const uint32_t need = kViewEnabled | kViewVisible | kButtonClickable;
  return (m_flags & need) == need && HitTestView(this, point) && !IsViewCoveredAt(this, point);
}

bool CButton::HoldsCapture() const {
  return g_p_display_manager != nullptr && g_p_display_manager->m_p_capture == this;
}

void CButton::TakeCapture() {
  // Taking the capture twice must do nothing: otherwise m_p_prev_capture would become this button,
  // and giving up would hand the capture back to itself.
  if (g_p_display_manager == nullptr || g_p_display_manager->m_p_capture == this) return;
  m_p_prev_capture = g_p_display_manager->m_p_capture;
  g_p_display_manager->m_p_capture = this;
}

// Does nothing unless this button is the current holder, so a view that took the capture later
// keeps it.
void CButton::GiveUpCapture() {
  if (!HoldsCapture()) return;
  g_p_display_manager->m_p_capture = m_p_prev_capture;
  m_p_prev_capture = nullptr;
}

void CButton::PlayUnlessAnswered(int32_t sound_id) {
  if (!(m_flags & kButtonTouchAnswered) && sound_id != -1) PlaySound(sound_id);
  // Cleared even when no sound was due, so one touch silences one mouse press and not the next.
  m_flags &= ~kButtonTouchAnswered;
}

void CButton::SetEnabled(bool enabled) {
  if (!enabled) {
    const bool was = IsDown();
    GiveUpCapture();
    if (IsPlain()) m_flags &= ~kPressedBits;
    if (IsDown() != was) Refresh();
  }
  // The base runs last, so the Refresh above still sees the button flagged as enabled.
  CView::SetEnabled(enabled);
}

void CButton::OnMouseMove(const RoutedInput& input) {
  if (HoldsCapture()) {
    const bool was = IsDown();
    const IntPoint point = PointOf(input);
    // Dragging off a plain button releases its look and dragging back presses it again, as long as
    // the mouse button is held. A move without the mouse button means the release went unseen, so
    // the capture is given up.
    if (input.m_wparam & platform::MK_LBUTTON) {
      if (HitTestView(this, point)) {
        if (IsPlain() && (m_flags & kViewEnabled)) m_flags |= kViewOpenOrPressed;
      } else if (IsPlain()) {
        m_flags &= ~(kViewHover | kPressedBits);
      }
    } else {
      GiveUpCapture();
    }
    if (IsDown() != was) Refresh();
  }
  CView::OnMouseMove(input);
}

void CButton::OnLButtonDown(const RoutedInput& input) {
  if (!Accepts(PointOf(input))) {
    PlayUnlessAnswered(m_miss_sound);
    return;
  }
  TakeCapture();
  // A checked radio button has nothing to change: it keeps the capture for the coming release and
  // plays its sound, but starts no repeat.
  if ((m_flags & kButtonRadio) && (m_flags & kViewCheckedOrCatchAll)) {
    PlayUnlessAnswered(m_press_sound);
    return;
  }
  m_flags |= kViewOpenOrPressed;
  Refresh();
  PlayUnlessAnswered(m_press_sound);
  if (m_flags & kButtonAutoRepeat) StartButtonRepeatTimer(this);
}

void CButton::OnLButtonUp(const RoutedInput& input) {
  // Read before the capture is given up, since HoldsCapture() is false afterwards and the branch
  // below depends on it.
  const bool held = HoldsCapture();
  if (held) GiveUpCapture();
  KillViewTimers(this);
  const IntPoint point = PointOf(input);
  if (!Accepts(point)) {
    if (IsPlain()) {
      m_flags &= ~kPressedBits;
      Refresh();
    }
    return;
  }
  const bool was = IsDown();
  if (held) {
    // Accepts has already hit-tested this point, so the hover view decides whether the release
    // counts as over the button.
    const bool over = IsHoverView(this) && HitTestView(this, point);
    if (!IsPlain()) {
      if (over) {
        // A radio button only ever checks; a toggle flips.
        if (m_flags & kButtonRadio) {
          m_flags |= kViewCheckedOrCatchAll;
        } else {
          m_flags ^= kViewCheckedOrCatchAll;
        }
      } else if (!(m_flags & kViewCheckedOrCatchAll)) {
        m_flags &= ~kViewOpenOrPressed;
      }
    } else if (over) {
      m_flags &= ~kPressedBits;
    }
    // CView receives the release only for a press this button captured; one that began elsewhere
    // merely clears a plain button's bits.
    CView::OnLButtonUp(input);
  } else if (IsPlain()) {
    m_flags &= ~kPressedBits;
  }
  if (IsDown() != was) Refresh();
}

void CButton::Click() {
  const uint32_t need = kViewEnabled | kViewVisible | kButtonClickable;
  // Tests the live cursor because a repeat timer calls this without an input position.
  if ((m_flags & need) == need && HitTestView(this, Cursor())) CView::Click();
}

void CButton::OnLButtonDblClk(const RoutedInput& input) {
  const uint32_t need = kViewEnabled | kViewVisible | kButtonClickable;
  if ((m_flags & need) == need && HitTestView(this, Cursor())) CView::OnLButtonDblClk(input);
}

void CButton::OnGestureNotify(const RoutedInput& input) {
  if (!Accepts(PointOf(input))) {
    if (m_miss_sound != -1) PlaySound(m_miss_sound);
    m_flags |= kButtonTouchAnswered;
    return;
  }
  // Returns without the answered bit, so the mouse press that follows still plays the sound.
  if ((m_flags & kButtonRadio) && (m_flags & kViewCheckedOrCatchAll)) return;
  // Shows the look without setting the pressed bit; the hold timer's Refresh later brings the look
  // back in line with IsDown().
  ShowPressed(true);
  if (m_press_sound != -1) PlaySound(m_press_sound);
  CView::OnGestureNotify(input);
  m_flags |= kButtonTouchAnswered;
  StartButtonHoldTimer(this);
}

int CButton::OnEvent(const ViewEvent& event) {
  if (event.m_type < kViewEventZoom || event.m_type > kViewEventTwoFingerTouch) return 0;
  // In raw-touch mode a pan with the finger still over the button keeps the
  // press.
  if (event.m_type == kViewEventPan && g_p_display_manager != nullptr &&
      (g_p_display_manager->m_input_flags & kInputFlagRawTouch) && HitTestView(this, Cursor())) {
    return 0;
  }
  const bool was = IsDown();
  // A checked toggle or radio button keeps its state when a gesture cancels the press.
  if (IsPlain() || !(m_flags & kViewCheckedOrCatchAll)) m_flags &= ~kPressedBits;
  if (IsDown() != was) Refresh();
  GiveUpCapture();
  KillViewTimers(this);
  return 0;
}

void CButton::OnTimer(int32_t id, int32_t) {
  if (id == kButtonRepeatTimer) {
    if (!IsHoverView(this)) return;
    // A negative key state means the mouse button is physically down; a lost release therefore
    // causes no further clicks.
    if (g_window_active && IsKeyDown(platform::VK_LBUTTON) < 0) Click();
    if (g_p_display_manager != nullptr) g_p_display_manager->SetTimer(this, kButtonRepeatTimer, kButtonRepeatNextMs);
  } else if (id == kButtonHoldTimer) {
    Refresh();
    StopButtonHoldTimer(this);
  }
}

void CButton::Refresh() { ShowPressed(IsDown()); }

void CButton::ShowPressed(bool) {}

// False without a display manager, which lets the destructor use the manager after this test
// without a check of its own.
bool IsHoverView(const CView* view) { return g_p_display_manager != nullptr && g_p_display_manager->m_p_hover == view; }

void StartButtonRepeatTimer(CView* view) {
  if (g_p_display_manager != nullptr) g_p_display_manager->SetTimer(view, kButtonRepeatTimer, kButtonRepeatFirstMs);
}

void StopButtonRepeatTimer(CView* view) {
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(view, kButtonRepeatTimer);
}

void StartButtonHoldTimer(CView* view) {
  // A hold timer that is already running is left alone, so a second touch does not restart its
  // countdown.
  if (g_p_display_manager != nullptr && g_p_display_manager->FindTimer(view, kButtonHoldTimer) == nullptr) {
    g_p_display_manager->SetTimer(view, kButtonHoldTimer, kButtonHoldMs);
  }
}

void StopButtonHoldTimer(CView* view) {
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(view, kButtonHoldTimer);
}

void KillViewTimers(CView* view) {
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(view, -1);
}
