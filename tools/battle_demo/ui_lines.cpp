/*
 * Turns scripted pointer and key events into window messages and hands them to the display's
 * router. The player sorts its events by frame once; after that StartFrame passes on those that
 * are due, and Play resolves the points of an event, keeps the polled key state and the cursor in
 * step with each message, and adds one log line whether or not the event could be played. The
 * display and the scene are borrowed and have to outlive the player.
 */
#include "tools/battle_demo/ui_lines.h"

#include <algorithm>
#include <utility>

#include "battle/presentation/council/council_scene.h"
#include "battle/presentation/hud/command_window.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/presentation/hud/minimap_window.h"
#include "battle/presentation/scene/battle_scene.h"
#include "graphics/display/display_manager.h"
#include "platform/frame_window.h"
#include "platform/input/key_state.h"
#include "platform/win_constants.h"
#include "ui/widgets/yes_no_window.h"

namespace battle_demo {

namespace {

using battle::headless::ScriptUiEvent;
using battle::headless::UiAction;
using battle::headless::UiPoint;

// The steps of a drag between its press and its release.
constexpr int kDragMoves = 8;

// Both flags have to be set. Null counts as not clickable, so a failed lookup can be passed
// straight in.
bool Clickable(const CView* v) {
  return v != nullptr && (v->m_flags & (kViewVisible | kViewEnabled)) == (kViewVisible | kViewEnabled);
}

// Halves round down: a view at x 10 with width 5 gives 12.
IntPoint Centre(const CView& v) {
  const IntRect r = v.GetAbsoluteRect();
  return {r.x + r.w / 2, r.y + r.h / 2};
}

// The first shown, enabled view of `id` under `v` (itself included).
const CView* FindShown(const CView* v, int32_t id) {
  // A hidden or disabled parent rules out its whole subtree, whatever flags the children carry.
  if (!Clickable(v)) return nullptr;
  if (v->m_id == id) return v;
  // Depth first in sibling order, so the earliest match wins where an id occurs twice.
  for (const CView* c = v->m_p_first_child; c != nullptr; c = c->m_p_next)
    if (const CView* hit = FindShown(c, id)) return hit;
  return nullptr;
}

// Under the input root while a screen holds it, else in the open windows,
// the latest first.
const CView* FindShownInWindows(const COrvexDisplayManager& d, int32_t id) {
  // There is no fallback to the window stack: an id outside the modal root is not found while that
  // root is set.
  if (d.m_p_modal_root != nullptr) return FindShown(d.m_p_modal_root, id);
  for (int i = kWindowStackSize - 1; i >= 0; --i)
    if (const CView* hit = FindShown(d.m_window_stack[i], id)) return hit;
  return nullptr;
}

// The card of the local page in `column` of side `side`'s command window.
battle::BtlUnitCard* CardInColumn(battle::BattleScene* scene, int32_t side, int32_t column) {
  if (scene == nullptr) return nullptr;
  battle::CBtlCommandWindow& w = scene->hud().command_window(side);
  const int32_t page = w.current_page();
  // A slot's index is not its column; place() gives the column, and a slot whose card is not shown
  // is passed over.
  for (int32_t slot = 0; slot < battle::kCardSlots; ++slot)
    if (w.place(page, slot).column == column && w.card(page, slot).shown()) return &w.card(page, slot);
  return nullptr;
}

// Packs y into the high 16 bits and x into the low 16. The masks keep a negative x from spilling
// into y: (-1, 2) becomes 0x0002FFFF.
intptr_t PointParam(IntPoint p) {
  return static_cast<intptr_t>((static_cast<uint32_t>(p.y & 0xFFFF) << 16) | static_cast<uint32_t>(p.x & 0xFFFF));
}

std::string Text(IntPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace

// Writes *at only on success and *why only on failure. What p.a and p.b mean depends on the
// anchor: pixels without one, side and column for a card, an offset into the mini-map's picture, a
// view id for a button. A null scene is allowed and makes the card and mini-map anchors fail with
// a reason.
bool ResolveUiPoint(const UiPoint& p, COrvexDisplayManager* display, battle::BattleScene* scene, IntPoint* at,
                    std::string* why) {
  const std::string& a = p.anchor;
  const CView* view = nullptr;
  if (a.empty()) {
    *at = {p.a, p.b};
    return true;
  }
  if (a == "card" || a == "tactic") {
    const battle::BtlUnitCard* card = CardInColumn(scene, p.a, p.b);
    if (card != nullptr)
      view = a == "card" ? static_cast<const CView*>(card->portrait_button()) : card->tactic_button();
    if (!Clickable(view)) {
      *why = "no " + a + " in column " + std::to_string(p.b) + " of side " + std::to_string(p.a);
      return false;
    }
  } else if (a == "minimap") {
    const battle::CBtlMiniMapWindow* w = scene != nullptr ? &scene->hud().minimap() : nullptr;
    // Visibility alone is asked here, not the enabled flag that Clickable also wants.
    if (w == nullptr || (w->m_flags & kViewVisible) == 0) {
      *why = "no mini-map shown";
      return false;
    }
    const IntRect r = w->GetAbsoluteRect();
    *at = {r.x + battle::kMiniMapPictureAt.x + p.a, r.y + battle::kMiniMapPictureAt.y + p.b};
    return true;
  } else if (a == "council-ok") {
    // The cast gives null both for no modal root and for one of another type, so the two cases
    // share one message.
    const auto* council = dynamic_cast<const battle::CCouncilSceneManager*>(display->m_p_modal_root);
    view = council != nullptr ? council->m_p_ok : nullptr;
    if (!Clickable(view)) {
      *why = "no council shown";
      return false;
    }
  } else if (a == "yes") {
    const CView* root = display->m_p_modal_root;
    // The root's id is checked first, so a view that has the same button id in another modal
    // screen is not taken for it.
    view = root != nullptr && root->m_id == kYesNoWindowId ? FindShown(root, kYesButtonId) : nullptr;
    if (view == nullptr) {
      *why = "no yes/no window shown";
      return false;
    }
  } else if (a == "button") {
    view = FindShownInWindows(*display, p.a);
    if (view == nullptr) {
      *why = "no shown, enabled view " + std::to_string(p.a);
      return false;
    }
  } else {
    *why = "unknown anchor @" + a;
    return false;
  }
  *at = Centre(*view);
  return true;
}

UiLinePlayer::UiLinePlayer(std::vector<ScriptUiEvent> events, COrvexDisplayManager* display, battle::BattleScene* scene)
    : events_(std::move(events)), display_(display), scene_(scene) {
  // StartFrame stops at the first event that is not yet due, which needs ascending frames. The
  // stable sort keeps events of one frame in script order.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const ScriptUiEvent& x, const ScriptUiEvent& y) { return x.frame < y.frame; });
}

// next_ moves on before the event plays, so one that misses its anchor is not tried again on a
// later frame.
void UiLinePlayer::StartFrame(int32_t frame, std::vector<std::string>* said) {
  while (next_ < events_.size() && events_[next_].frame <= frame) Play(events_[next_++], said);
}

void UiLinePlayer::Play(const ScriptUiEvent& e, std::vector<std::string>* said) {
  using platform::KeyState;
  // Indexed by the value of UiAction, so the order has to follow that enum.
  static constexpr const char* kNames[] = {"click", "rclick", "drag", "key"};
  std::string line = "ui " + std::to_string(e.frame) + " " + kNames[static_cast<int>(e.action)];
  // In a window the pointer goes where the event is, as a hand's would:
  // what reads the cursor rather than the event (a card's drop, the hover,
  // the edge scroll) sees the same point.
  auto route = [this](uint32_t message, uintptr_t flags, IntPoint p) {
    platform::Point screen{p.x, p.y};
    // If the conversion fails the cursor stays where it was, but the message is still routed with
    // its client coordinates.
    if (platform::ClientToScreen(platform::GetFrameWindow(), &screen)) platform::SetCursorPos(screen);
    display_->RouteInput(message, flags, PointParam(p));
  };
  if (e.action == UiAction::kKey) {
    if (e.ctrl) {
      KeyState::Set(platform::VK_CONTROL, true);
      display_->RouteInput(platform::WM_KEYDOWN, platform::VK_CONTROL, 1);
    }
    // The key state changes before each message goes out, so a handler that polls it agrees with
    // the message it is handling. Ctrl encloses the key: down before it, up after it.
    KeyState::Set(e.key, true);
    display_->RouteInput(platform::WM_KEYDOWN, static_cast<uintptr_t>(e.key), 1);
    KeyState::Set(e.key, false);
    display_->RouteInput(platform::WM_KEYUP, static_cast<uintptr_t>(e.key), static_cast<intptr_t>(0xC0000001u));
    if (e.ctrl) {
      KeyState::Set(platform::VK_CONTROL, false);
      display_->RouteInput(platform::WM_KEYUP, platform::VK_CONTROL, static_cast<intptr_t>(0xC0000001u));
    }
    said->push_back(line + " " + std::to_string(e.key) + (e.ctrl ? " ctrl" : ""));
    return;
  }
  IntPoint at[2];
  std::string why;
  const int points = e.action == UiAction::kDrag ? 2 : 1;
  // Both ends of a drag are resolved before anything is routed, so a drag whose end is missing
  // never presses the button.
  for (int i = 0; i < points; ++i) {
    if (!ResolveUiPoint(e.at[i], display_, scene_, &at[i], &why)) {
      ++missed_;
      said->push_back(line + " not played: " + why);
      return;
    }
    line += " " + Text(at[i]);
  }
  // Brings the pointer to the spot before the press, so hover handling has run by then.
  route(platform::WM_MOUSEMOVE, 0, at[0]);
  if (e.action == UiAction::kRightClick) {
    KeyState::Set(platform::VK_RBUTTON, true);
    route(platform::WM_RBUTTONDOWN, platform::MK_RBUTTON, at[0]);
    KeyState::Set(platform::VK_RBUTTON, false);
    route(platform::WM_RBUTTONUP, 0, at[0]);
  } else {
    KeyState::Set(platform::VK_LBUTTON, true);
    route(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, at[0]);
    IntPoint end = at[0];
    if (e.action == UiAction::kDrag) {
      for (int k = 1; k <= kDragMoves; ++k) {
        // Multiplying before dividing keeps the rounding from adding up: from x 100 to 120 the
        // first step is 102, the third 107, and the eighth exactly 120.
        end = {at[0].x + (at[1].x - at[0].x) * k / kDragMoves, at[0].y + (at[1].y - at[0].y) * k / kDragMoves};
        route(platform::WM_MOUSEMOVE, platform::MK_LBUTTON, end);
      }
    }
    KeyState::Set(platform::VK_LBUTTON, false);
    // For a click `end` is still the press point; for a drag it is the second point, reached by
    // the last step.
    route(platform::WM_LBUTTONUP, 0, end);
  }
  said->push_back(line);
}

}  // namespace battle_demo
