// Routing of input messages to views: the routed record, gesture and raw
// touch decoding, the target (capture, view under the point, the root),
// hover, gesture configuration and the call of the view operation.
#include "graphics/display/router.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/manipulation.h"
#include "graphics/view/view.h"
#include "graphics/view/window.h"
#include "platform/clock.h"
#include "platform/cursors.h"
#include "platform/frame_window.h"
#include "platform/input/touch_api.h"
#include "platform/win_constants.h"

namespace {

// Turns window messages into calls on views. RouteInput fills one RoutedInput, lets the gesture,
// touch or inertia decoder rewrite it where needed, picks a target, moves the hover and hands over
// to DispatchInputToView. The kind a decoder answers decides whether the message goes on and which
// view operation it becomes. Decoders work in steps against values the manager keeps from the
// message before (last point, last argument, gesture target, two-finger flag), so messages have to
// be routed in the order they arrive.
constexpr hvgl::AllocTag kRouterTag{37, 0, 0};
constexpr uint32_t kTouchMoveQuietMs = 500;
constexpr uint32_t kMaxTouchContacts = 10;
constexpr float kPi = 3.14159265f;

// The cast to int16_t keeps the sign: 0xFFFF becomes -1, not 65535. Points left of or above the
// origin depend on this.
int32_t LowWord(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int32_t HighWord(uint32_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

IntPoint ScreenToClientPoint(int32_t x, int32_t y) {
  platform::Point p{x, y};
  platform::ScreenToClient(platform::GetFrameWindow(), &p);
  return IntPoint{p.x, p.y};
}

// All bits of the mask must match; a partial match counts as a real mouse.
bool TouchMade() { return (platform::GetMessageExtraInfo() & platform::kTouchMadeMask) == platform::kTouchMadeMask; }

// Maps 0..65535 linearly onto -2 pi..2 pi, so 0 gives -2 pi and 65535 gives 2 pi.
float RotationAngle(uint32_t argument) { return static_cast<float>(argument) / 65535.0f * 4.0f * kPi - 2.0f * kPi; }

bool IsKeyMessage(uint32_t message) {
  return message == platform::WM_KEYDOWN || message == platform::WM_KEYUP || message == platform::WM_CHAR ||
         message == platform::WM_SYSKEYDOWN || message == platform::WM_SYSKEYUP;
}

// A view counts as part of its own subtree; a null view is in none.
bool InSubtree(const CView* view, const CView* root) {
  for (const CView* v = view; v != nullptr; v = v->m_p_parent) {
    if (v == root) return true;
  }
  return false;
}

}  // namespace

bool IsRoutedInput(uint32_t message) {
  using namespace platform;
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_TIMER:
    case WM_GESTURE:
    case WM_GESTURENOTIFY:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_TOUCH:
      return true;
    default:
      return false;
  }
}

bool RoutedInputHasPoint(uint32_t message) {
  // The range ends one past WM_MBUTTONUP, at the middle double click. The wheel message lies
  // beyond it: its lParam holds screen coordinates, so it is routed by the cursor instead.
  return (message >= platform::WM_MOUSEMOVE && message <= platform::WM_MBUTTONUP + 1) ||
         message == platform::WM_GESTURENOTIFY;
}

void COrvexDisplayManager::RouteInput(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  RoutedInput input;
  input.m_message = message;
  input.m_wparam = static_cast<uint32_t>(wParam);
  input.m_lparam = static_cast<uint32_t>(lParam);
  bool has_point = false;
  int kind = kInputKindNone;

  if (message == platform::WM_GESTURENOTIFY) {
    const IntPoint p = ScreenToClientPoint(LowWord(input.m_lparam), HighWord(input.m_lparam));
    input.m_x = p.x;
    input.m_y = p.y;
    has_point = true;
  } else if (RoutedInputHasPoint(message)) {
    input.m_x = LowWord(input.m_lparam);
    input.m_y = HighWord(input.m_lparam);
    has_point = true;
  }

  if (message == platform::WM_GESTURE) {
    kind = HandleGesture(&input);
    if (kind == kInputKindNone) {
      // The begin of a zoom, pan or rotation answers no kind, and this is where its view is
      // remembered. Later steps go to that view even if the cursor has moved off it. When nothing
      // is found the earlier target stays.
      if (CView* target = FindInputTarget(input, false)) m_p_gesture_target = target;
      return;
    }
  } else if (message == platform::WM_TOUCH) {
    kind = HandleTouchInput(&input);
    if (kind == kInputKindNone) return;
  } else if (message == platform::WM_TIMER) {
    if (m_p_touch != nullptr) StepInertia(&input, m_p_touch, &kind);
    // Timer messages go on just when they carried an inertia step, so other timers neither change
    // the hover nor overwrite m_last_input.
    if (kind == kInputKindNone) return;
  }

  // Copied after decoding but before dispatch: it holds the decoded point, not the touch flag that
  // DispatchInputToView sets for mouse messages.
  m_last_input = input;
  CView* target = FindInputTarget(input, has_point);
  if (target != m_p_hover) {
    if (m_p_hover != nullptr) m_p_hover->OnMouseLeave();
    m_p_hover = target;
    if (target != nullptr) target->OnMouseEnter();
    // An enter or leave handler may have destroyed the target.
    target = m_p_hover;
  }
  // Done before the dispatch below, so the configuration is in place when the view's
  // OnGestureNotify runs. A null target is allowed here.
  if (message == platform::WM_GESTURENOTIFY) ConfigureGestures(this, target, input);

  // Keys and characters go to the text-focus view wherever the pointer is.
  CView* dispatch_to = target;
  if (IsKeyMessage(message) && m_p_text_focus != nullptr) {
    const uint32_t need = kViewEnabled | kViewVisible;
    // A focus view that is disabled, hidden or outside the modal root does not get the key; it
    // then goes to the view found under the pointer.
    if ((m_p_text_focus->m_flags & need) == need &&
        (m_p_modal_root == nullptr || InSubtree(m_p_text_focus, m_p_modal_root))) {
      dispatch_to = m_p_text_focus;
    }
  }
  // The enabled test is repeated here because a captured view, or the root as a fallback, comes
  // back from FindInputTarget without passing a hit test.
  if (dispatch_to != nullptr && (dispatch_to->m_flags & kViewEnabled)) {
    DispatchInputToView(message, dispatch_to, &input, this, kind);
  }
}

CView* COrvexDisplayManager::FindInputTarget(const RoutedInput& input, bool has_point) {
  // A modal root replaces the active window, which keeps input from the views outside it. With
  // neither there is no target, even while a view holds the capture.
  CView* root = m_p_modal_root != nullptr ? m_p_modal_root : static_cast<CView*>(m_p_active_window);
  if (root == nullptr) return nullptr;
  if (m_p_capture != nullptr) return m_p_capture;
  const IntPoint point = has_point ? IntPoint{input.m_x, input.m_y} : GetCursorClientPos();
  // Right and bottom edges are exclusive: at a width of 800, x 799 is inside and x 800 is not.
  if (point.x >= 0 && point.y >= 0 && point.x < m_screen_w && point.y < m_screen_h) {
    CView* hit = HitTestViewTree(point, root);
    if (hit != nullptr) return hit;
    // Input without a point of its own, such as a key or the wheel, falls back to the root when
    // the cursor hits no view. Input with a point needs the root's catch-all flag below.
    if (!has_point) return root;
  }
  if (root->IsWindow() && (root->m_flags & kViewCheckedOrCatchAll)) return root;
  return nullptr;
}

CView* HitTestViewTree(const IntPoint& point, CView* view) {
  // The test starts at the root of the search, so a disabled view hides its children as well.
  if (view == nullptr || !(view->m_flags & kViewEnabled) || !HitTestView(view, point)) return nullptr;
  return view->m_p_first_child != nullptr ? FindViewAtPoint(view, point) : view;
}

void DispatchInputToView(uint32_t message, CView* view, RoutedInput* input, COrvexDisplayManager* manager, int kind) {
  if (view == nullptr || manager == nullptr || (manager->m_input_flags & kInputFlagDiscard)) return;
  using namespace platform;
  switch (message) {
    case WM_KEYDOWN:
      view->OnKeyDown(*input);
      break;
    case WM_KEYUP:
      view->OnKeyUp(*input);
      break;
    case WM_CHAR:
      view->OnChar(*input);
      break;
    case WM_SYSKEYDOWN:
      view->OnSysKeyDown(*input);
      break;
    case WM_SYSKEYUP:
      view->OnSysKeyUp(*input);
      break;
    case WM_TIMER:
    case WM_TOUCH:
      // Finger movement and timer-driven inertia arrive through different messages but reach the
      // view as the same pan.
      if (kind == kInputKindPan) {
        view->OnPan(*input);
      } else if (kind == kInputKindTwoFingerTouch) {
        view->OnTwoFingerTouch(*input);
      }
      break;
    case WM_GESTURE: {
      // Uses the view remembered at the gesture's begin instead of the view argument, so one
      // gesture stays with one view.
      CView* target = manager->m_p_gesture_target;
      if (target == nullptr) break;
      switch (kind) {
        case kInputKindZoom:
          target->OnZoom(*input);
          break;
        case kInputKindPan:
          target->OnPan(*input);
          break;
        case kInputKindRotate:
          target->OnRotate(*input);
          break;
        case kInputKindTwoFingerTap:
          target->OnTwoFingerTap(*input);
          break;
        case kInputKindPressAndTap:
          target->OnPressAndTap(*input);
          break;
        default:
          break;
      }
      // Press-and-tap is reported at its begin and has no later step to deliver, so it gives up
      // the target at once; the others wait for GF_END.
      if ((input->m_flags & GF_END) || kind == kInputKindPressAndTap) manager->m_p_gesture_target = nullptr;
      break;
    }
    case WM_GESTURENOTIFY:
      view->OnGestureNotify(*input);
      break;
    case WM_MOUSEMOVE:
      input->m_flags = TouchMade() ? 1 : 0;
      // Moves soon after a touch-made button release are dropped: with a release at 1000 ms, a
      // move at 1499 is swallowed and one at 1500 delivered. RouteInput has already updated the
      // hover by then.
      if (Clock::NowMs() - manager->m_touch_up_time >= kTouchMoveQuietMs) view->OnMouseMove(*input);
      break;
    case WM_LBUTTONDOWN:
      input->m_flags = TouchMade() ? 1 : 0;
      view->OnLButtonDown(*input);
      break;
    case WM_LBUTTONUP:
      input->m_flags = TouchMade() ? 1 : 0;
      view->OnLButtonUp(*input);
      // Read after the handler returns, so the quiet time does not shrink by the time the handler
      // took.
      if (input->m_flags) manager->m_touch_up_time = Clock::NowMs();
      break;
    case WM_LBUTTONDBLCLK:
      view->OnLButtonDblClk(*input);
      break;
    case WM_RBUTTONDOWN:
      view->OnRButtonDown(*input);
      break;
    case WM_RBUTTONUP:
      view->OnRButtonUp(*input);
      break;
    case WM_RBUTTONDBLCLK:
      view->OnRButtonDblClk(*input);
      break;
    case WM_MOUSEWHEEL:
      view->OnMouseWheel(*input);
      break;
    default:
      break;
  }
}

int COrvexDisplayManager::HandleGesture(RoutedInput* input) {
  using namespace platform;
  const TouchApi& api = GetTouchApi();
  if (api.GetGestureInfo == nullptr) return kInputKindNone;
  const uint32_t handle = input->m_lparam;
  GestureInfo info;
  int kind = kInputKindNone;
  if (api.GetGestureInfo(handle, &info)) {
    const IntPoint p = ScreenToClientPoint(info.x, info.y);
    const uint32_t argument = static_cast<uint32_t>(info.arguments);
    switch (info.id) {
      case GID_ZOOM:
        // A begin just stores the baseline and answers no kind; there is nothing to compare it
        // with yet.
        if (info.flags == GF_BEGIN) {
          m_gesture_arg = argument;
        } else {
          // The zoom centre is the midpoint of this step's point and the previous one: 100 and 110
          // give 105.
          input->m_x = (p.x + m_gesture_last_x) / 2;
          input->m_y = (p.y + m_gesture_last_y) / 2;
          // The factor is relative to the previous step, not to the begin: arguments 200, 250, 500
          // give 1.25, then 2.0. A previous argument of 0 gives 1.0 instead of a division by zero.
          input->m_arg = m_gesture_arg == 0 ? 1.0f : static_cast<float>(argument) / static_cast<float>(m_gesture_arg);
          input->m_flags = info.flags;
          InvalidateRect(GetFrameWindow());
          m_gesture_arg = argument;
          kind = kInputKindZoom;
        }
        m_gesture_last_x = p.x;
        m_gesture_last_y = p.y;
        break;
      case GID_PAN:
        if (info.flags != GF_BEGIN) {
          // For a pan m_x and m_y carry the movement since the last step, not a position.
          input->m_x = p.x - m_gesture_last_x;
          input->m_y = p.y - m_gesture_last_y;
          if (info.flags & (GF_INERTIA | GF_END)) {
            // ShowCursor changes a counter and the cursor shows while it is at least 0. The loops
            // run until the state really flips: hidden while the finger drags, shown again for
            // inertia and the end.
            while (ShowCursor(true) < 0) {}
          } else {
            while (ShowCursor(false) >= 0) {}
          }
          input->m_flags = info.flags;
          kind = kInputKindPan;
        }
        m_gesture_last_x = p.x;
        m_gesture_last_y = p.y;
        break;
      case GID_ROTATE:
        if (info.flags == GF_BEGIN) {
          // The begin's own argument, so the first step reports the real
          // change.
          m_gesture_arg = argument;
        } else {
          input->m_x = p.x;
          input->m_y = p.y;
          // The turn since the previous step, in radians; an argument that grows by 16384 gives
          // about pi, half a turn.
          input->m_arg = RotationAngle(argument) - RotationAngle(m_gesture_arg);
          input->m_flags = info.flags;
          InvalidateRect(GetFrameWindow());
          m_gesture_arg = argument;
          kind = kInputKindRotate;
        }
        break;
      case GID_TWOFINGERTAP:
        input->m_flags = info.flags;
        InvalidateRect(GetFrameWindow());
        kind = kInputKindTwoFingerTap;
        break;
      case GID_PRESSANDTAP:
        input->m_flags = info.flags;
        if (info.flags & GF_BEGIN) {
          InvalidateRect(GetFrameWindow());
          kind = kInputKindPressAndTap;
        }
        break;
      default:
        break;
    }
    m_gesture_cur_x = p.x;
    m_gesture_cur_y = p.y;
  }
  if (api.CloseGestureInfoHandle == nullptr) return kInputKindNone;
  api.CloseGestureInfoHandle(handle);
  return kind;
}

int COrvexDisplayManager::HandleTouchInput(RoutedInput* input) {
  using namespace platform;
  if (m_p_touch == nullptr || m_p_allocator == nullptr) return kInputKindNone;
  const TouchApi& api = GetTouchApi();
  if (api.GetTouchInputInfo == nullptr) return kInputKindNone;
  // The low word holds the number of contacts. The cap bounds the allocation below.
  const uint32_t n = std::min<uint32_t>(input->m_wparam & 0xFFFF, kMaxTouchContacts);
  if (n == 0) return kInputKindNone;
  auto* records = static_cast<TouchInput*>(m_p_allocator->Alloc(static_cast<int>(n * sizeof(TouchInput)), &kRouterTag));
  if (records == nullptr) return kInputKindNone;
  const uint32_t handle = input->m_lparam;
  int kind = kInputKindNone;
  if (api.GetTouchInputInfo(handle, n, records)) {
    std::vector<IntPoint> points(n);
    // Touch coordinates come in hundredths of a screen pixel: 12345 becomes 123 before the
    // conversion to client pixels.
    for (uint32_t i = 0; i < n; ++i) points[i] = ScreenToClientPoint(records[i].x / 100, records[i].y / 100);
    if (n == 1) {
      // One contact left after a two-finger touch closes that touch with GF_END. This message is
      // not fed to the manipulation, so the remaining finger does not start a pan with it.
      if (m_input_flags & kInputFlagTwoFingerTouch) {
        kind = kInputKindTwoFingerTouch;
        input->m_flags = GF_END;
        input->m_x = points[0].x;
        input->m_y = points[0].y;
        m_input_flags &= ~kInputFlagTwoFingerTouch;
      } else {
        FeedTouchManipulation(records[0], points[0], m_p_touch, input, &kind);
      }
      StepInertia(input, m_p_touch, &kind);
    } else {
      kind = kInputKindTwoFingerTouch;
      // Flags are 1 for the first message of a two-finger touch and 0 for those that follow. This
      // must be read before the flag is set below. With more than two contacts the first two are
      // used.
      input->m_flags = (m_input_flags & kInputFlagTwoFingerTouch) ? 0 : 1;
      input->m_x = points[0].x;
      input->m_y = points[0].y;
      input->m_x2 = points[1].x;
      input->m_y2 = points[1].y;
      m_input_flags |= kInputFlagTwoFingerTouch;
    }
  }
  if (api.CloseTouchInputHandle != nullptr) api.CloseTouchInputHandle(handle);
  // Every path after the allocation comes through here, including a failed GetTouchInputInfo.
  m_p_allocator->Free(records);
  return kind;
}

void ConfigureGestures(COrvexDisplayManager* manager, CView* view, const RoutedInput& input) {
  using namespace platform;
  const TouchApi& api = GetTouchApi();
  if (manager == nullptr || api.SetGestureConfig == nullptr) return;
  const IntPoint point{input.m_x, input.m_y};
  // Where no view was found, the manager's own pan flag decides.
  const bool wanted =
      view != nullptr ? view->WantsGestures(point) : (manager->m_input_flags & kInputFlagPanGestures) != 0;
  const bool all =
      wanted && point.x >= 0 && point.y >= 0 && point.x < manager->m_screen_w && point.y < manager->m_screen_h;
  if (all) {
    // A single entry with id 0 addresses all gestures at once.
    const GestureConfig every{0, 1, 0};
    api.SetGestureConfig(GetFrameWindow(), &every, 1);
    return;
  }
  // Each entry is id, wanted, blocked: pan is the one with its bit in the blocked field.
  const GestureConfig some[5] = {
      {GID_ZOOM, 1, 0}, {GID_PAN, 0, 1}, {GID_ROTATE, 1, 0}, {GID_PRESSANDTAP, 1, 0}, {GID_TWOFINGERTAP, 1, 0}};
  api.SetGestureConfig(GetFrameWindow(), some, 5);
}

void COrvexDisplayManager::ApplyTouchRegistration() {
  const platform::TouchApi& api = platform::GetTouchApi();
  const platform::WindowHandle window = platform::GetFrameWindow();
  if (m_input_flags & kInputFlagRawTouch) {
    if (api.RegisterTouchWindow != nullptr && api.RegisterTouchWindow(window, 0)) return;
    // A failed registration clears the flag and falls through to unregistering, so the flag tells
    // what the window really receives.
    m_input_flags &= ~kInputFlagRawTouch;
  }
  if (api.UnregisterTouchWindow != nullptr) api.UnregisterTouchWindow(window);
}

void COrvexDisplayManager::ApplyPenFeedback() {
  uint32_t value = 0;
  // The bits switch features off, so each is set when its input flag is missing: neither flag
  // gives 0x10001, both give 0.
  if (!(m_input_flags & kInputFlagPressAndHold)) value |= 0x1;
  if (!(m_input_flags & kInputFlagPenFlicks)) value |= 0x10000;
  platform::SetPenServiceProperty(platform::GetFrameWindow(), value);
}

void SnapToDominantAxis(IntPoint* delta) {
  if (delta == nullptr) return;
  // 64-bit values keep the absolute value of INT32_MIN and the products by ten from overflowing.
  const int64_t ax = std::llabs(int64_t{delta->x});
  const int64_t ay = std::llabs(int64_t{delta->y});
  // Strictly below a tenth: (50, 4) becomes (50, 0), while (50, 5) and (0, 0) stay as they are.
  if (ay * 10 < ax) {
    delta->y = 0;
  } else if (ax * 10 < ay) {
    delta->x = 0;
  }
}
