// The details dialog base over a two-page card details dialog on the UI
// harness: the first visible and selected rows, the entries' checked
// flags, the page slide's steps, the page keys and flicks, the buttons and
// the right click, the pen property while open, and every allocation of
// Open failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/display/router.h"
#include "platform/display_backend.h"
#include "platform/frame_window.h"
#include "platform/input/key_state.h"
#include "platform/message_pump.h"
#include "platform/win_constants.h"
#include "tests/support/test_allocator.h"
#include "tests/ui/lists/details_fixture.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"

namespace orvex::test {
namespace {

using DetailsBase = DetailsFixture;
using platform::VK_DOWN;
using platform::VK_LEFT;
using platform::VK_RIGHT;
using platform::WM_SYSKEYDOWN;
using platform::WM_SYSKEYUP;

constexpr uint16_t kUsageLeftArrow = 80;  // the keyboard page's usage

// The part of the page surface that is on show; its x is what moves during a slide.
IntRect PageSource(const CDetailsInfoBase& d) {
  const BlitDescriptor& b = d.m_page_sprite->m_blit;
  return {b.m_src_x, b.m_src_y, b.m_src_w, b.m_src_h};
}

// With ten visible rows the first row is the smaller of the key and count - 10, and not below 0.
// For 25 entries, key 20 gives 15 and key 3 gives 3; for 11 entries, key 5 gives 1. A missing or
// unknown key selects row 0.
TEST_F(DetailsBase, FirstVisibleAndSelectedRowsFollowTheKey) {
  const struct {
    int count;
    int key;  // -1: no key; -2: a key that is not among the entries
    int first;
    int selected;
  } rows[] = {{25, 20, 15, 20},         {25, 3, 3, 3},  {10, 7, 0, 7}, {11, 5, 1, 5}, {0, -1, 0, 0}, {25, -2, 0, 0},
              {1024, 1023, 1014, 1023}, {1500, 0, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.count << ", " << r.key);
    std::vector<ListEntry> entries = StandIns(r.count);
    // Its address is in none of the entries, so looking for it must fail without leaving the
    // table.
    StandInItem absent;
    TwoPageDetails d;
    // A master that the entries do not hold is the key of the last rows.
    d.m_card_mode = 1;
    if (r.count > 1) entries[1].checked = 1;  // the caller's own mark
    d.SetParams(CardDetailsParams(h_->allocator()));
    // An empty list is passed as null, with the count 0.
    d.SetEntries(entries.empty() ? nullptr : entries.data());
    d.SetEntryCount(r.count);
    d.m_card = r.key >= 0 ? &items_[r.key] : nullptr;
    if (r.key == -2) d.m_card = &absent;
    d.m_style |= kDialogCancelButton | kDialogNoDarkening;
    d.Open();
    ASSERT_FALSE(d.m_failed);
    // At most 1024 entries are taken over, so 1500 are cut to 1024.
    EXPECT_EQ(d.m_entry_count, r.count > 1024 ? 1024 : r.count);
    EXPECT_EQ(d.m_first_row, r.first);
    EXPECT_EQ(d.m_list->m_first_row, r.first);
    EXPECT_EQ(d.m_list->m_selected_row, r.selected);
    EXPECT_EQ(d.m_result_row, r.selected);
    if (r.key >= 0) {
      EXPECT_EQ(entries[r.key].checked, 1) << "the key stays checked while open";
    }
    d.Close();
    // Close clears the marks, the caller's own on entry 1 included. The loop runs over the full
    // count, so the entries past 1024 are checked too.
    for (int i = 0; i < r.count; ++i) ASSERT_EQ(entries[i].checked, 0) << "entry " << i;
  }
}

// The count must not be trusted when there is no array: it becomes 0, and nothing is read through
// the null pointer.
TEST_F(DetailsBase, NullEntriesWithACountShowNoRows) {
  TwoPageDetails d;
  d.SetParams(CardDetailsParams(h_->allocator()));
  d.SetEntries(nullptr);
  d.SetEntryCount(5);
  d.m_style |= kDialogNoDarkening;
  d.Open();
  EXPECT_FALSE(d.m_failed);
  EXPECT_EQ(d.m_entry_count, 0);
  EXPECT_EQ(d.m_list->m_row_count, 0u);
  EXPECT_EQ(d.m_result_row, 0);
  d.Close();
}

TEST_F(DetailsBase, FillRowsStopsAtTheFirstNullItem) {
  std::vector<ListEntry> entries = StandIns(6);
  entries[2].checked = 1;
  entries[3].enabled = 0;
  // A null item ends the list early, although the count says 6 and entry 5 holds a real item.
  entries[4].item = nullptr;
  TwoPageDetails d;
  d.SetEntries(entries.data());
  d.SetEntryCount(6);
  // Called without opening the dialog; it needs only the entries and the count.
  d.FillRows();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.m_rows[i].index, i);
    EXPECT_EQ(d.m_rows[i].item, entries[i].item);
    EXPECT_EQ(d.m_rows[i].checked, entries[i].checked);
    EXPECT_EQ(d.m_rows[i].enabled, entries[i].enabled);
  }
  EXPECT_EQ(d.m_rows[4].item, nullptr);
  EXPECT_EQ(d.m_rows[5].item, nullptr) << "the row after the null item is not filled";
}

TEST_F(DetailsBase, ThePageSlidesInFourTenthsOfASecond) {
  const struct {
    const char* name;
    int from;
    int to;
    float step;
    // The values fit a way of 852 pixels, a quarter being 213. Forward steps of 0.1 stay one pixel
    // short (212, 425, 638, 851), in keeping with 0.1 and 0.4 having no exact binary form and the
    // position being cut to an integer. One step of 0.2 gives exactly 426.
    std::vector<int> xs;  // source x after each tick while the slide runs
  } rows[] = {
      {"to page 1", 0, 1, 0.1f, {212, 425, 638, 851}},
      {"to page 0", 1, 0, 0.1f, {639, 426, 213, 0}},
      {"two steps", 0, 1, 0.2f, {426}},
  };
  std::vector<ListEntry> entries = StandIns(3);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TwoPageDetails d;
    OpenOver(&d, &entries);
    if (r.from == 1) {
      // Set directly, so the case starts on page 1 without a slide to get there.
      d.m_page = 1;
    }
    // Counts the animation steps: one at the start of a slide and one at its end.
    d.animations = 0;
    d.ScrollTo(r.to);
    EXPECT_FLOAT_EQ(d.m_slide_time, 0.4f);
    for (int x : r.xs) {
      d.Tick(r.step);
      EXPECT_EQ(PageSource(d).x, x);
      EXPECT_EQ(d.animations, 1) << "the start step once";
    }
    // Four ticks of 0.1 are not enough to end the slide, the fifth is; with 0.2 the second tick
    // ends it.
    d.Tick(r.step);
    // Once the slide is over, the source rectangle goes back to x 0 whichever page was reached.
    EXPECT_EQ(PageSource(d).x, 0) << "the end step";
    EXPECT_EQ(d.animations, 2);
    EXPECT_EQ(d.m_slide_end_pending, 0);
    d.Tick(r.step);
    EXPECT_EQ(d.animations, 2) << "no step after the end";
    d.ScrollTo(r.to);
    EXPECT_EQ(d.m_slide_time, 0.0f) << "the current page does not slide";
    d.Close();
  }
}

TEST_F(DetailsBase, WithoutThePageSpriteOnlyTheChildrenTick) {
  std::vector<ListEntry> entries = StandIns(3);
  TwoPageDetails d;
  OpenOver(&d, &entries);
  // Removes the page sprite, so a slide has nothing to move.
  d.DestroyDecorations();
  d.animations = 0;
  d.ScrollTo(1);
  d.Tick(0.1f);
  // Together the ticks exceed 0.4 and would have ended a running slide. The time stays untouched,
  // which shows that the countdown depends on the sprite.
  d.Tick(0.5f);
  EXPECT_EQ(d.animations, 0);
  EXPECT_FLOAT_EQ(d.m_slide_time, 0.4f) << "nothing counts down";
  d.Close();
}

// Left acts when the key goes down and Right when it comes up; the opposite halves do nothing. A
// key that would leave the first or last page still plays the sound and keeps the page, but during
// a slide the key is ignored altogether.
TEST_F(DetailsBase, PageKeys) {
  const uint32_t down = WM_SYSKEYDOWN;
  const uint32_t up = WM_SYSKEYUP;
  const struct {
    const char* name;
    uint32_t message;
    uint32_t vk;
    int page;
    int pages;
    bool sliding;
    int expected_page;
    bool sound;
  } rows[] = {
      {"Alt+Left down on page 1", down, VK_LEFT, 1, 2, false, 0, true},
      {"Alt+Right up on page 0", up, VK_RIGHT, 0, 2, false, 1, true},
      {"Alt+Left down on page 0", down, VK_LEFT, 0, 2, false, 0, true},
      {"Alt+Right down", down, VK_RIGHT, 0, 2, false, 0, false},
      {"Alt+Left up", up, VK_LEFT, 1, 2, false, 1, false},
      {"while sliding", down, VK_LEFT, 1, 2, true, 1, false},
      {"one page, Right", up, VK_RIGHT, 0, 1, false, 0, true},
      {"one page, Left", down, VK_LEFT, 0, 1, false, 0, true},
  };
  std::vector<ListEntry> entries = StandIns(3);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TwoPageDetails d;
    d.pages = r.pages;
    OpenOver(&d, &entries);
    ASSERT_FALSE(d.m_failed);
    d.m_page = r.page;
    // Stands for a running slide without ticking one.
    if (r.sliding) d.m_slide_end_pending = 1;
    // Drops the sounds recorded so far, so that only those of the key are compared.
    ResetDoubles();
    d.HandlePageKey(r.message, r.vk);
    EXPECT_EQ(d.m_page, r.expected_page);
    EXPECT_EQ(Sounds(), r.sound ? std::vector<std::string>{"PlaySoundEffect 2"} : std::vector<std::string>{});
    if (r.sound) {
      // The tab of the page arrived at, which is also the current page when the key could not go
      // further.
      COrvexStrButton* tab = d.m_tabs[r.expected_page];
      EXPECT_EQ(d.m_tab_group->m_p_current, tab);
      EXPECT_NE(tab->m_flags & kViewOpenOrPressed, 0u) << "the page's tab looks pressed";
      if (r.pages == 2) {
        EXPECT_EQ(d.m_tabs[1 - r.expected_page]->m_flags & kViewOpenOrPressed, 0u);
      }
    }
    d.Close();
  }
}

// Keys are routed to the view under the cursor; in a real window that is the
// dialog's content pane or one of its controls, and the page keys must still
// reach the dialog.
TEST_F(DetailsBase, AltArrowsThroughTheTranslationReachTheDialogWhereverTheCursorIs) {
  constexpr uint16_t kUsageRightArrow = 79;
  // kPane, kRow and kTab put a view inside the dialog under the cursor; kAway leaves the cursor
  // outside.
  enum Spot { kAway, kPane, kRow, kTab };
  const struct {
    const char* name;
    Spot spot;
    uint16_t usage;
    int from;
    int to;
    std::vector<uint32_t> messages;  // what the translation makes of down, then up
  } rows[] = {
      {"Alt+Left away from the dialog", kAway, kUsageLeftArrow, 1, 0, {WM_SYSKEYDOWN, WM_SYSKEYUP}},
      {"Alt+Left over the content pane", kPane, kUsageLeftArrow, 1, 0, {WM_SYSKEYDOWN, WM_SYSKEYUP}},
      {"Alt+Left over a row", kRow, kUsageLeftArrow, 1, 0, {WM_SYSKEYDOWN, WM_SYSKEYUP}},
      {"Alt+Right over the content pane", kPane, kUsageRightArrow, 0, 1, {WM_SYSKEYDOWN, WM_SYSKEYUP}},
      {"Alt+Right over a row", kRow, kUsageRightArrow, 0, 1, {WM_SYSKEYDOWN, WM_SYSKEYUP}},
      {"Alt+Right over the first tab", kTab, kUsageRightArrow, 0, 1, {WM_SYSKEYDOWN, WM_SYSKEYUP}},
  };
  std::vector<ListEntry> entries = StandIns(3);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TwoPageDetails d;
    OpenOver(&d, &entries);
    ASSERT_FALSE(d.m_failed);
    d.m_page = r.from;
    const IntRect pane = d.m_p_content->GetAbsoluteRect();
    const IntRect tab = d.m_tabs[0]->GetAbsoluteRect();
    // The pane's point is 3 pixels in from its lower left corner; the tab's is its centre.
    const IntPoint at = r.spot == kAway   ? IntPoint{2, 2}
                        : r.spot == kPane ? IntPoint{pane.x + 3, pane.y + pane.h - 3}
                        : r.spot == kRow  ? RowPoint(d, 1)
                                          : IntPoint{tab.x + tab.w / 2, tab.y + tab.h / 2};
    // The fake display takes screen coordinates, while hit tests use client ones. Reading the
    // cursor back proves that the conversion put it where the case wants it.
    platform::Point screen{at.x, at.y};
    ASSERT_TRUE(platform::ClientToScreen(platform::GetFrameWindow(), &screen));
    h_->fake_display().SetMouse(screen.x, screen.y, 0);
    const IntPoint cursor = h_->display()->GetCursorClientPos();
    ASSERT_EQ(cursor.x, at.x);
    ASSERT_EQ(cursor.y, at.y);
    if (r.spot != kAway) {
      CView* under = HitTestViewTree(at, &d);
      ASSERT_NE(under, nullptr);
      EXPECT_NE(under, &d) << "a view inside the dialog is under the cursor";
    }
    platform::PlatformMessage m;
    // Moving the mouse leaves messages behind. They are removed so that the list below holds only
    // what the key produced.
    while (platform::PeekMessage(&m)) {}
    std::vector<uint32_t> messages;
    // Both halves of the stroke are needed, because Left turns the page on the way down and Right
    // on the way up.
    for (bool down : {true, false}) {
      h_->fake_display().InjectKey(r.usage, platform::kModAlt, down);
      while (platform::PeekMessage(&m)) {
        messages.push_back(m.message);
        h_->display()->RouteInput(m.message, m.wParam, m.lParam);
      }
    }
    EXPECT_EQ(messages, r.messages);
    // The key goes to the view under the cursor first. A count of 1 shows that it was passed on to
    // the dialog, and not twice.
    EXPECT_EQ(d.sys_keys_down.size(), 1u) << "the key-down reaches the dialog once";
    EXPECT_EQ(d.m_page, r.to);
    d.Close();
    // The key state is global, and the next case has to start with Alt released.
    platform::KeyState::Reset();
  }
}

// The notice arms the dialog for a single arrow key. Without it an arrow key must not turn the
// page.
TEST_F(DetailsBase, AFlickIsAGestureNoticeThenAnArrowKey) {
  std::vector<ListEntry> entries = StandIns(3);
  TwoPageDetails d;
  OpenOver(&d, &entries);
  const auto key = [&d](int vk) { d.OnEvent(ViewEvent{kViewEventKeyDown, vk}); };
  const auto gesture = [&d] { d.OnEvent(ViewEvent{kViewEventGestureNotify, kViewEventNoSender}); };
  key(VK_RIGHT);
  EXPECT_EQ(d.m_page, 0) << "an arrow key alone";
  gesture();
  key(VK_RIGHT);
  EXPECT_EQ(d.m_page, 1);
  // Lets the slide finish. Keys are ignored during a slide, so otherwise the next check would pass
  // for the wrong reason, and the last Left would have no effect.
  d.Tick(0.5f);
  d.Tick(0.1f);
  key(VK_LEFT);
  EXPECT_EQ(d.m_page, 1) << "one notice serves one key";
  gesture();
  key(VK_LEFT);
  EXPECT_EQ(d.m_page, 0);
  d.Close();
}

// A real finger stroke: the touch translator's gesture notice, mouse
// messages and arrow key, routed as the program routes them. The open
// dialog turns its page; after Close the pen property turns flicks off and
// the same stroke makes no key at all.
TEST_F(DetailsBase, AFastFingerStrokeTurnsThePageOnlyWhileOpen) {
  std::vector<ListEntry> entries = StandIns(3);
  TwoPageDetails d;
  OpenOver(&d, &entries);
  platform::PlatformMessage m;
  while (platform::PeekMessage(&m)) {}
  ResetDoubles();
  // Over the biography box, where no child takes the press.
  const IntPoint a = d.GetAbsolutePos();
  const int x = a.x + 468, y = a.y + 300;
  // One stroke in three events: down, half way, then up after dx pixels sideways and 3 down, with
  // the clock advanced by 30 twice. Answers the key-downs it caused, while everything is routed to
  // the dialog as usual.
  const auto stroke = [&](int dx) {
    h_->fake_display().InjectFinger(platform::BackendEvent::Type::kFingerDown, 7, x, y);
    h_->clock().Advance(30);
    h_->fake_display().InjectFinger(platform::BackendEvent::Type::kFingerMove, 7, x + dx / 2, y + 2);
    h_->clock().Advance(30);
    h_->fake_display().InjectFinger(platform::BackendEvent::Type::kFingerUp, 7, x + dx, y + 3);
    std::vector<uint32_t> keys;
    while (platform::PeekMessage(&m)) {
      // Mouse messages and notices are routed too but not collected, so the result names only the
      // keys.
      if (m.message == platform::WM_KEYDOWN) keys.push_back(static_cast<uint32_t>(m.wParam));
      h_->display()->RouteInput(m.message, m.wParam, m.lParam);
    }
    return keys;
  };
  EXPECT_EQ(stroke(-80), std::vector<uint32_t>{VK_RIGHT}) << "a stroke to the left";
  EXPECT_EQ(d.m_page, 1);
  // Six ticks of 0.2 are well over the 0.4 of a slide, so the next stroke is not ignored.
  for (int i = 0; i < 6; ++i) d.Tick(0.2f);
  EXPECT_EQ(stroke(80), std::vector<uint32_t>{VK_LEFT}) << "a stroke to the right";
  EXPECT_EQ(d.m_page, 0);
  for (int i = 0; i < 6; ++i) d.Tick(0.2f);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySoundEffect 2", "PlaySoundEffect 2"})) << "one per stroke";
  d.Close();
  // The flick is stopped before it becomes a key: the list is empty, and not merely the page
  // unchanged.
  EXPECT_EQ(stroke(-80), std::vector<uint32_t>{}) << "no flick after Close";
  EXPECT_EQ(d.m_page, 0);
  // The mouse again, so that the cursor no longer follows the finger.
  h_->fake_display().InjectMotion(0, 0);
  while (platform::PeekMessage(&m)) {}
  // Key and touch state are global and would carry over into the next test.
  platform::KeyState::Reset();
  platform::ResetTouchStateForTesting();
}

// OK answers result 0 without cancel, cancel answers -1 with it. A right click acts as OK only if
// there is an OK button that can be clicked, and as cancel otherwise; it also plays a sound. None
// of these may change the result row.
TEST_F(DetailsBase, ButtonsAndTheRightClickAnswerTheSelectedRow) {
  std::vector<ListEntry> entries = StandIns(12);
  const struct {
    const char* name;
    int type;
    bool ok_button;
    bool ok_clickable;
    bool via_cancel_id;
    int modal_result;
    int modal_cancel;
    std::vector<std::string> sounds;
  } rows[] = {
      {"click on OK", kViewEventClick, true, true, false, 0, 0, {}},
      {"click on cancel", kViewEventClick, false, false, true, -1, 1, {}},
      {"right click with OK", kViewEventRightClick, true, true, false, 0, 0, {"PlaySoundEffect 3"}},
      {"right click, OK not clickable", kViewEventRightClick, true, false, false, -1, 1, {"PlaySoundEffect 3"}},
      {"right click without OK", kViewEventRightClick, false, false, false, -1, 1, {"PlaySoundEffect 3"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The answers are globals, so each case starts from the initial state and cannot pass on the
    // values of the one before.
    InitModalState();
    TwoPageDetails d;
    OpenOver(&d, &entries);
    if (r.ok_button) {
      d.m_style |= kDialogOkButton;
      // The dialog is already open at this point, so the OK button is made by creating the buttons
      // again with the new style.
      d.CreateButtons();
      if (!r.ok_clickable) d.m_p_ok->m_flags &= ~kButtonClickable;
    }
    d.m_result_row = 7;
    ResetDoubles();
    ViewEvent e{r.type, 0};
    // A click is recognised by its sender's id, so it is taken from the button itself.
    if (r.type == kViewEventClick) e.m_id = r.via_cancel_id ? d.m_p_cancel->m_id : d.m_p_ok->m_id;
    d.OnEvent(e);
    EXPECT_EQ(g_modalResult, r.modal_result);
    EXPECT_EQ(g_modalCancel, r.modal_cancel);
    EXPECT_EQ(Sounds(), r.sounds);
    EXPECT_EQ(d.m_result_row, 7);
    d.Close();
  }
  InitModalState();
}

// The owner is hidden while the dialog runs and comes back as it was: a
// child it kept hidden stays hidden.
TEST_F(DetailsBase, OwnerComesBackAsItWas) {
  std::vector<ListEntry> entries = StandIns(3);
  CWindow owner;
  CView shown, hidden;
  owner.m_flags |= kViewVisible;
  AttachChildView(&shown, &owner);
  AttachChildView(&hidden, &owner);
  shown.SetVisible(true);
  hidden.SetVisible(false);
  TwoPageDetails d;
  d.SetParams(CardDetailsParams(h_->allocator()));
  d.SetEntries(entries.data());
  d.SetEntryCount(static_cast<int32_t>(entries.size()));
  d.m_style |= kDialogCancelButton | kDialogNoDarkening;
  d.m_frame_style = kDialogFrameNoPicture;
  // Starts as true so that the test fails if the callback below never runs.
  bool owner_during = true;
  const int f = h_->frames();
  // Five frames on, the modal loop is running. OnCancel is what lets RunModal return.
  h_->At(f + 5, [&] {
    owner_during = (owner.m_flags & kViewVisible) != 0 || (shown.m_flags & kViewVisible) != 0;
    d.OnCancel();
  });
  d.RunModal(&owner);
  EXPECT_FALSE(owner_during) << "the owner stayed shown under the dialog";
  EXPECT_TRUE(owner.m_flags & kViewVisible);
  EXPECT_TRUE(shown.m_flags & kViewVisible);
  EXPECT_FALSE(hidden.m_flags & kViewVisible) << "the owner's hidden child came back shown";
  // The views are locals, so they are detached before they go out of scope and the owner is not
  // left linked to them.
  DetachChildView(&owner, &shown);
  DetachChildView(&owner, &hidden);
}

TEST_F(DetailsBase, PenPropertyWhileOpen) {
  std::vector<ListEntry> entries = StandIns(3);
  for (bool press_and_hold : {false, true}) {
    SCOPED_TRACE(press_and_hold);
    // A reference, so the later checks see what Open and Close do to the display's flags.
    uint32_t& flags = h_->display()->m_input_flags;
    flags = press_and_hold ? (flags | kInputFlagPressAndHold) : (flags & ~kInputFlagPressAndHold);
    TwoPageDetails d;
    OpenOver(&d, &entries);
    EXPECT_NE(flags & kInputFlagPenFlicks, 0u);
    // The low bit is set while the press-and-hold flag is clear, and 0x10000 is added while pen
    // flicks are off. With press-and-hold clear the value is therefore 0x1 while open and 0x10001
    // after Close.
    EXPECT_EQ(platform::GetPenServicePropertyForTesting(), press_and_hold ? 0x0u : 0x1u);
    d.Close();
    EXPECT_EQ(flags & kInputFlagPenFlicks, 0u);
    EXPECT_EQ(platform::GetPenServicePropertyForTesting(), press_and_hold ? 0x10000u : 0x10001u);
  }
  // The last case left the flag set; the display's flags outlive the dialog.
  h_->display()->m_input_flags &= ~kInputFlagPressAndHold;
}

TEST_F(DetailsBase, SysKeyDownActivatesTheDialogOnlyWhileOpen) {
  std::vector<ListEntry> entries = StandIns(3);
  TwoPageDetails d;
  OpenOver(&d, &entries);
  COrvexDisplayManager* dm = h_->display();
  // Cleared before each key, so a value found afterwards was set by that key.
  dm->m_p_active_window = nullptr;
  RoutedInput input;
  input.m_message = WM_SYSKEYDOWN;
  // Not one of the page keys, so only the activation can take effect.
  input.m_wparam = VK_DOWN;
  d.OnSysKeyDown(input);
  EXPECT_EQ(dm->m_p_active_window, &d);
  d.Close();
  dm->m_p_active_window = nullptr;
  // The object still exists after Close but is no longer open. Making it active now would direct
  // input to a closed dialog.
  d.OnSysKeyDown(input);
  EXPECT_EQ(dm->m_p_active_window, nullptr);
}

// Allocations of Open's create steps refused in turn (each of the first
// 24, which build the dialog's shell, then about 16 spread over the rest,
// and the last 4, the page-edge markers): each run ends after a frame,
// answers row 0 and gives every block back.
TEST_F(DetailsBase, FailedAllocationsEndTheDialogCleanly) {
  std::vector<ListEntry> entries = OwnedCards();
  ASSERT_GE(entries.size(), 4u);
  const CNetUserCard* first = static_cast<const CNetUserCard*>(entries[0].item);
  const int32_t identifier = gamedata::net_user_card::Identifier::Get(first->record());
  // A first run without refusals finds out how many allocations building the dialog takes; the
  // refused positions are worked out from that count.
  TestAllocator counting;
  int built = 0;
  {
    TwoPageDetails d;
    d.pages = 1;
    d.counted = &counting;
    d.SetParams(CardDetailsParams(&counting));
    d.SetEntries(entries.data());
    d.SetEntryCount(static_cast<int32_t>(entries.size()));
    d.SelectNetUserCard(identifier);
    d.m_style |= kDialogNoDarkening;
    d.m_frame_style = kDialogFrameNoPicture;
    d.Open();
    ASSERT_FALSE(d.m_failed);
    built = d.built_allocations;
    d.Close();
  }
  // The normal way through must give everything back as well, or the later leak checks would mean
  // nothing.
  EXPECT_EQ(counting.LiveBlocks(), 0);
  ASSERT_GT(built, 10);
  std::vector<int> refused;
  // The 28 are the first 24 and the last 4, which are tried one by one. With 188 allocations the
  // stride is 10, so the middle adds 24, 34 and so on up to 174, 16 in all. The minimum of 1 keeps
  // the loop moving when there are few.
  const int stride = std::max(1, (built - 28) / 16);
  for (int k = 0; k < built - 4; k += k < 24 ? 1 : stride) refused.push_back(k);
  for (int k = built - 4; k < built; ++k) refused.push_back(k);
  for (int k : refused) {
    SCOPED_TRACE(k);
    // Modal state and harness are reset because the previous refusal ended a dialog in
    // mid-construction.
    InitModalState();
    h_->Reset();
    const int frames = h_->frames();
    h_->QuitAt(frames + 30);  // a loop that does not end fails, not hangs
    TestAllocator allocator;
    allocator.FailAfter(k);
    // The same allocator serves both parameters, so each block of the run is counted in one place.
    // The identifier belongs to row 0, which is also the answer expected after a failure.
    const int32_t row = RunCardDetailsDialog(&allocator, &allocator, entries.data(),
                                             static_cast<int32_t>(entries.size()), nullptr, -1, identifier, 0, 100);
    EXPECT_EQ(row, 0);
    EXPECT_LE(h_->frames() - frames, 2) << "the loop ends at the first tick";
    EXPECT_EQ(allocator.LiveBlocks(), 0);
    // A dialog that fails while opening must not leave its mark on the caller's entries.
    for (const ListEntry& e : entries) ASSERT_EQ(e.checked, 0);
  }
}

}  // namespace
}  // namespace orvex::test
