// The notice and id-and-password dialogs over the UI harness, run in their
// own modal loops with injected input: paging, scrolling by bar and wheel,
// no cancel on the notices; focus, Tab, confirm, cancel, the remembered id
// and the byte limits of the login.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/messages/message_manager.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "foundation/sjis_string.h"
#include "graphics/text/font.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui_harness.h"
#include "tests/support/ui/harness_test.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "ui/login/announce_dialog.h"
#include "ui/login/certify_dialog.h"
#include "ui/login/login_dialogs.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

// Every line ends in a newline, the last one too, and that final newline does not count as a
// further line: the tests below expect Lines(18) to give m_lines 18.
std::string Lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// One fixture under three suite names, through the aliases below it. A test either opens a dialog
// on its own stack and hands it events directly, or registers an action with WhenRoot and then
// calls a Run function that blocks in the modal loop until that action closes the dialog.
class LoginUiTest : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would go on to use a harness that may not exist.
    if (HasFatalFailure()) return;
    // A limit for the modal loops, so that a dialog no input closes does not hold the test run
    // forever.
    h_->QuitAt(600);
    saved_lines_ = g_wheel_scroll_lines;
    // Each test starts with no remembered id, in memory and in the saved config. The argument is a
    // full 17-byte buffer of zeros, the size of the record's field.
    SetSavedLoginId(std::string(17, '\0').data());
    SaveConfig();
    // Each tap becomes one string of event and value, such as "notice page 0", so a test compares
    // the whole sequence at once. The lambda holds this, which is why TearDown has to remove it.
    SetLoginDialogTapForTesting(
        [this](const char* event, int value) { taps_.push_back(std::string(event) + " " + std::to_string(value)); });
  }
  void TearDown() override {
    SetLoginDialogTapForTesting(nullptr);
    g_wheel_scroll_lines = saved_lines_;
    // gtest runs TearDown even after a fatal failure in SetUp, hence the null check. The root is
    // cleared because the tests' dialogs and views live on their stacks and must not be left
    // behind as a dangling modal root.
    if (h_ != nullptr) h_->display()->m_p_modal_root = nullptr;
    InitModalState();
  }
  // Has to be called before the blocking Run call, since the action runs from inside that dialog's
  // loop, once the modal root has this id.
  void WhenRoot(int32_t id, std::function<void()> action) { h_->WhenModalRoot(id, std::move(action)); }
  // Callers cast the result to the dialog class that belongs to the id they waited for. It holds
  // only while that dialog is the modal root.
  CView* Root() const { return h_->display()->m_p_modal_root; }
  // Lists the recorded calls with their arguments, as in "PlaySoundEffect 3". A test with several
  // runs calls ResetDoubles between them so that each list covers one run.
  static std::vector<std::string> Sounds() { return DoubleCallsStartingWith({"PlaySoundEffect"}); }

  std::vector<std::string> taps_;
  // The initial 3 is what TearDown writes back if SetUp returned before it read the real setting.
  int saved_lines_ = 3;
};

using NoticeDialog = LoginUiTest;
using CertifyDialog = LoginUiTest;
using LoginDialogs = LoginUiTest;

// While the loop runs, g_modalResult stays -1. Right click and Escape must leave it so, and Enter
// on the first of two texts only moves m_index from 0 to 1. OK on the last text sets 1, which ends
// the loop.
TEST_F(NoticeDialog, EnterPagesThroughTheTextsAndEndsOnTheLast) {
  WhenRoot(kNoticeDialogId, [this] {
    auto* d = static_cast<CNetAnnounceDialog*>(Root());
    EXPECT_EQ(d->m_index, 0);
    h_->script().RightDown().RightUp().KeyDown(platform::VK_ESCAPE).KeyUp(platform::VK_ESCAPE);
    EXPECT_EQ(g_modalResult, -1) << "no cancel";
    EXPECT_EQ(g_modalCancel, 0);
    h_->script().KeyDown(platform::VK_RETURN).KeyUp(platform::VK_RETURN);
    EXPECT_EQ(d->m_index, 1);
    EXPECT_EQ(g_modalResult, -1);
    ViewEvent ok;
    ok.m_type = kViewEventClick;
    ok.m_id = kNoticeDialogOkId;
    d->OnEvent(ok);
    EXPECT_EQ(g_modalResult, 1);
  });
  RunNoticeDialog({"a", "b"}, nullptr, nullptr);
  EXPECT_EQ(taps_, (std::vector<std::string>{"notice page 0", "notice page 1", "notice close 2"}));
}

// A page shows 18 lines, so the 19th is the first that needs the bar. Enter goes from the 18-line
// text to the 19-line one, which shows that the bar's state is worked out again for each page.
TEST_F(NoticeDialog, ScrollBarIsActiveFrom19Lines) {
  CNetAnnounceDialog d(h_->allocator(), nullptr);
  d.Open();
  d.SetTexts({Lines(18), Lines(19)});
  EXPECT_EQ(d.m_lines, 18);
  EXPECT_FALSE(d.m_scroll.IsActive());
  d.OnEvent(ViewEvent{kViewEventKeyDown, platform::VK_RETURN});
  EXPECT_EQ(d.m_lines, 19);
  EXPECT_TRUE(d.m_scroll.IsActive());
  // The maximum is the whole line count, 19, and not the furthest first line, which would be 19 -
  // 18 = 1.
  EXPECT_EQ(d.m_scroll.m_maximum, 19);
  d.Close();
}

// The setting is the number of lines per wheel notch. 0 turns the wheel off, and -1 moves a page,
// as in Windows. A notch never moves more than the 18 visible lines, so 20 gives 18 while 17 stays
// 17.
TEST_F(NoticeDialog, WheelMovesBySettingAndClamps) {
  const struct {
    int setting;
    int moved;
  } rows[] = {{0, 0}, {3, 3}, {-1, 18}, {20, 18}, {17, 17}};
  for (const auto& r : rows) {
    g_wheel_scroll_lines = r.setting;
    CNetAnnounceDialog d(h_->allocator(), nullptr);
    d.Open();
    d.SetTexts({Lines(40)});
    ViewEvent wheel{kViewEventWheel, kViewEventNoSender};
    wheel.m_value = -1;  // down
    d.OnEvent(wheel);
    EXPECT_EQ(d.m_first_line, r.moved) << r.setting;
    EXPECT_EQ(d.m_scroll.m_position, r.moved) << r.setting;
    wheel.m_value = -10;
    d.OnEvent(wheel);
    // With 40 lines the last first line is 40 - 18 = 22. At setting 3 the view stands at 3 and ten
    // more notches would reach 33, so it stops at 22.
    EXPECT_EQ(d.m_first_line, r.setting == 0 ? 0 : 22) << "clamped to lines - 18: " << r.setting;
    wheel.m_value = 5;  // up
    d.OnEvent(wheel);
    // Five notches up from 22: setting 3 gives 22 - 15 = 7, while 17 and 18 would go below zero
    // and stop at 0.
    EXPECT_EQ(d.m_first_line, r.setting == 0 ? 0 : std::max(0, 22 - 5 * r.moved)) << r.setting;
    d.Close();
  }
  // The loop left the setting at 17 and its dialogs closed. A plain nonzero setting here makes the
  // missing scroll bar the reason that nothing moves.
  g_wheel_scroll_lines = 3;
  CNetAnnounceDialog d(h_->allocator(), nullptr);
  d.Open();
  d.SetTexts({Lines(18)});
  ViewEvent wheel{kViewEventWheel, kViewEventNoSender};
  wheel.m_value = -1;
  d.OnEvent(wheel);
  EXPECT_EQ(d.m_first_line, 0) << "no wheel without the scroll bar";
  d.Close();
}

// The notification carries no position. The dialog reads it from m_scroll and compares it with the
// line it shows, so the same event is sent twice and only the second, after m_position becomes 4,
// draws the page.
TEST_F(NoticeDialog, ScrollNotificationRedrawsOnlyOnANewPosition) {
  CNetAnnounceDialog d(h_->allocator(), nullptr);
  d.Open();
  d.SetTexts({Lines(40)});
  // Counted after Open and SetTexts, whose own drawing must not enter the comparison.
  const int draws = d.m_page_draws;
  ViewEvent note{kViewEventClick, d.m_scroll.m_id + kScrollDownArrow};
  d.OnEvent(note);
  EXPECT_EQ(d.m_page_draws, draws) << "same position";
  d.m_scroll.m_position = 4;
  d.OnEvent(note);
  EXPECT_EQ(d.m_page_draws, draws + 1);
  EXPECT_EQ(d.m_first_line, 4);
  d.Close();
}

TEST_F(NoticeDialog, OpenAndCloseLeaveTheDisplayAsItWas) {
  COrvexDisplayManager* dm = h_->display();
  // A real view as the earlier root shows that Close puts the old pointer back; with a null root,
  // a Close that merely cleared it would pass as well.
  CView root;
  dm->m_p_modal_root = &root;
  const COrvexSpriteScreen* top = dm->TopmostScreen();
  const int group83 = g_image_part_atlas->ref_count[83];
  const int group109 = g_image_part_atlas->ref_count[109];
  {
    CNetAnnounceDialog d(h_->allocator(), nullptr);
    d.Open();
    EXPECT_NE(dm->TopmostScreen(), top);
    EXPECT_EQ(dm->m_p_modal_root, &d);
    // While the dialog is open group 83 only has to have gained references, whereas group 109
    // gains exactly one. After Close both counts must match the earlier ones exactly.
    EXPECT_GT(g_image_part_atlas->ref_count[83], group83);
    EXPECT_EQ(g_image_part_atlas->ref_count[109], group109 + 1);
    d.Close();
  }
  EXPECT_EQ(dm->TopmostScreen(), top);
  EXPECT_EQ(dm->m_p_modal_root, &root);
  EXPECT_EQ(g_image_part_atlas->ref_count[83], group83);
  EXPECT_EQ(g_image_part_atlas->ref_count[109], group109);
  // root is a local, so the display must let go of it before the test returns.
  dm->m_p_modal_root = nullptr;
}

TEST_F(CertifyDialog, NoRememberedIdStartsUncheckedOnTheId) {
  CNetCertifyDialog d(h_->allocator());
  d.Open();
  d.SetInitialFocus();
  EXPECT_EQ(d.m_save_id, 0);
  EXPECT_EQ(d.m_save_id_button.m_flags & kViewCheckedOrCatchAll, 0u);
  EXPECT_EQ(h_->display()->GetTextFocus(), &d.m_id_input);
  d.Close();
  EXPECT_EQ(taps_, (std::vector<std::string>{"certify open 0", "certify close 0"}));
}

TEST_F(CertifyDialog, RememberedIdIsPresetCheckedWithTheFocusOnThePassword) {
  char saved[17] = "test1";
  // The id is stored before the dialog is constructed. A remembered id fills its field and checks
  // the box, which leaves the password as the field to type in, so the focus goes there.
  SetSavedLoginId(saved);
  SaveConfig();
  CNetCertifyDialog d(h_->allocator());
  d.Open();
  d.SetInitialFocus();
  EXPECT_STREQ(d.m_id, "test1");
  EXPECT_EQ(d.m_save_id, 1);
  EXPECT_NE(d.m_save_id_button.m_flags & kViewCheckedOrCatchAll, 0u);
  EXPECT_EQ(h_->display()->GetTextFocus(), &d.m_password_input);
  d.Close();
}

// Scripted keys go to the field that has the focus at that moment, so the order of typing and Tab
// decides which field gets which text. Enter confirms from the id field too, and the answer
// carries both fields.
TEST_F(CertifyDialog, TypedFieldsWithTabAndEnter) {
  WhenRoot(kCertifyDialogId, [this] {
    auto* d = static_cast<CNetCertifyDialog*>(Root());
    EXPECT_EQ(h_->display()->GetTextFocus(), &d->m_id_input);
    h_->script().Type("test1").KeyDown(platform::VK_TAB).KeyUp(platform::VK_TAB);
    EXPECT_EQ(h_->display()->GetTextFocus(), &d->m_password_input);
    h_->script().Type("pass1");
    h_->script()
        .KeyDown(platform::VK_SHIFT)
        .KeyDown(platform::VK_TAB)
        .KeyUp(platform::VK_TAB)
        .KeyUp(platform::VK_SHIFT);
    EXPECT_EQ(h_->display()->GetTextFocus(), &d->m_id_input) << "Shift+Tab";
    h_->script().KeyDown(platform::VK_RETURN).KeyUp(platform::VK_RETURN);
  });
  const LoginDialogAnswer a = RunLoginDialog({}, nullptr);
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.id, "test1");
  EXPECT_EQ(a.password, "pass1");
  // Confirmed unchecked: the record's 17 bytes are zero.
  EXPECT_EQ(std::memcmp(GetSavedLoginId(), std::string(17, '\0').data(), 17), 0);
  GameConfigRecord saved{};
  GetSavedConfigRecord(&saved);
  EXPECT_EQ(std::memcmp(saved.login_id, std::string(17, '\0').data(), 17), 0) << "SaveConfig ran";
}

// Each run resets the recorded sounds first, so the expected list holds that run's sound alone: 3
// for the cancel button, 1 for OK.
TEST_F(CertifyDialog, CancelByRightClickAndByTheCancelButton) {
  WhenRoot(kCertifyDialogId, [this] { h_->script().RightDown().RightUp(); });
  EXPECT_EQ(RunLoginDialog({"abc", "", 1}, nullptr).result, -1);
  ResetDoubles();
  WhenRoot(kCertifyDialogId, [this] {
    ViewEvent click{kViewEventClick, kCertifyDialogId};
    const IntPoint at = Root()->GetAbsolutePos();
    // The button rectangles are relative to the dialog while a click carries absolute coordinates,
    // so the dialog's position is added. The further 10 pixels move the point in from the
    // rectangle's corner.
    click.m_x = at.x + kCertifyCancelRect.x + 10;
    click.m_y = at.y + kCertifyCancelRect.y + 10;
    Root()->OnEvent(click);
  });
  EXPECT_EQ(RunLoginDialog({"abc", "", 1}, nullptr).result, -1);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySoundEffect 3"}));
  ResetDoubles();
  WhenRoot(kCertifyDialogId, [this] {
    ViewEvent click{kViewEventClick, kCertifyDialogId};
    const IntPoint at = Root()->GetAbsolutePos();
    click.m_x = at.x + kCertifyOkRect.x + 10;
    click.m_y = at.y + kCertifyOkRect.y + 10;
    Root()->OnEvent(click);
  });
  EXPECT_EQ(RunLoginDialog({"abc", "", 1}, nullptr).result, 1);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySoundEffect 1"}));
}

// The box goes 1, 0, 1 and so ends checked before Enter. That matters for the last checks, because
// confirming with the box unchecked stores a blank id instead.
TEST_F(CertifyDialog, SaveIdToggleByTheBoxOrItsTitleRemembersTheId) {
  WhenRoot(kCertifyDialogId, [this] {
    auto* d = static_cast<CNetCertifyDialog*>(Root());
    EXPECT_EQ(d->m_save_id, 1) << "a preset id shows the box checked";
    ViewEvent click{kViewEventClick, kCertifyDialogId};
    const IntPoint at = Root()->GetAbsolutePos();
    click.m_x = at.x + kCertifySaveIdTitleRect.x + 50;
    click.m_y = at.y + kCertifySaveIdTitleRect.y + 10;
    d->OnEvent(click);
    EXPECT_EQ(d->m_save_id, 0) << "the title toggles";
    EXPECT_EQ(d->m_save_id_button.m_flags & kViewCheckedOrCatchAll, 0u);
    d->OnEvent(ViewEvent{kViewEventClick, kCertifySaveIdButton});
    EXPECT_EQ(d->m_save_id, 1) << "the box toggles";
    EXPECT_NE(d->m_save_id_button.m_flags & kViewCheckedOrCatchAll, 0u);
    d->OnEvent(ViewEvent{kViewEventKeyDown, platform::VK_RETURN});
  });
  EXPECT_EQ(RunLoginDialog({"test1", "pw", 0}, nullptr).result, 1);
  EXPECT_STREQ(GetSavedLoginId(), "test1");
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySoundEffect 1"})) << "the click by position";
}

// An id holds 16 bytes and a password 20. With 14 letters the double-byte character ends at byte
// 16 and fits. With 15 it would need byte 17, so it is dropped whole, and the letters after it do
// not move up into the free byte.
TEST_F(CertifyDialog, PresetsAreCutOnACharacterBoundary) {
  // 14 letters, then a double-byte character at bytes 15-16, then more.
  const std::string id = std::string(14, 'a') + "漢"_sj + "bbbb";
  CNetCertifyDialog d(h_->allocator());
  d.PresetId(id.c_str());
  EXPECT_EQ(std::strlen(d.m_id), 16u);
  const std::string cut = std::string(15, 'a') + "漢"_sj + "bbb";
  d.PresetId(cut.c_str());
  EXPECT_EQ(std::strlen(d.m_id), 15u) << "the character at bytes 16-17 does not fit";
  d.PresetPassword(std::string(30, 'p').c_str());
  EXPECT_EQ(std::strlen(d.m_password), 20u);
}

// At namespace scope because the observer is a plain function with no object to keep the list in.
// Each test clears it before it starts recording.
std::vector<std::string> g_drawn;
void RecordDrawn(const CTextArea&, const char* text) { g_drawn.emplace_back(text); }

TEST_F(CertifyDialog, PasswordShowsOneStarPerByte) {
  CNetCertifyDialog d(h_->allocator());
  d.Open();
  // Clears what Open drew, so the list holds only the drawing that PresetPassword causes. The
  // preset has 2 + 1 + 1 = 4 bytes, hence four stars.
  g_drawn.clear();
  SetTextDrawObserver(&RecordDrawn);
  d.PresetPassword((std::string("漢"_sj) + "ab").c_str());
  SetTextDrawObserver(nullptr);
  EXPECT_NE(std::find(g_drawn.begin(), g_drawn.end(), "****"), g_drawn.end()) << "a double-byte character shows two";
  for (const std::string& t : g_drawn)
    EXPECT_EQ(t.find("ab"), std::string::npos) << "the password itself is never drawn";
  d.Close();
}

// A character typed during frame N is in the back buffer presented by frame
// N + 1, and not before.
TEST_F(CertifyDialog, TypedCharacterShowsInTheNextPresentedFrame) {
  const COrvexSurface& back = h_->display()->m_back_buffer;
  // Empty until the dialog is open, because only then is the field's position known. The snapshot
  // lambda refers to it, so it reads the cell set later.
  IntRect cell{0, 0, 0, 0};
  const auto snapshot = [&] {
    std::vector<uint32_t> px;
    for (int y = cell.y; y < cell.y + cell.h; ++y) {
      for (int x = cell.x; x < cell.x + cell.w; ++x) px.push_back(back.m_pixels[y * back.m_pitch + x]);
    }
    return px;
  };
  std::vector<uint32_t> before, during, after;
  WhenRoot(kCertifyDialogId, [&] {
    auto* d = static_cast<CNetCertifyDialog*>(Root());
    // The first character cell of the id field, which has the focus.
    const IntPoint at = d->m_id_input.GetAbsolutePos();
    cell = {at.x + d->m_id_input.m_inner.x, at.y + d->m_id_input.m_inner.y, 10, 20};
    before = snapshot();
    h_->script().Type("W");
    // Taken in the same callback as the typing, with no frame in between.
    during = snapshot();
    // Enter waits until the second snapshot is taken, since it closes the dialog and the field
    // would be gone from the buffer.
    h_->At(h_->frames() + 1, [&] {
      after = snapshot();
      h_->script().KeyDown(platform::VK_RETURN).KeyUp(platform::VK_RETURN);
    });
  });
  const LoginDialogAnswer a = RunLoginDialog({}, nullptr);
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.id, "W");
  // Two empty snapshots would compare equal, so this first makes sure that the callback ran and
  // copied pixels.
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before, during) << "nothing drawn before the next present";
  EXPECT_NE(before, after) << "frame N + 1 presents the character";
}

// Every character the two dialogs draw (the titles, the captions and the
// labels' messages) has a glyph with ink in the sample font, so none shows
// blank.
TEST_F(LoginDialogs, EveryCharacterOfTheirTextsHasAGlyph) {
  // The labels' texts are the sample tree's messages.
  const bool owns_messages = widget_scenes::StartSceneMessages(h_->allocator());
  ASSERT_NE(GetMessageManager(), nullptr);
  g_drawn.clear();
  SetTextDrawObserver(&RecordDrawn);
  {
    CNetCertifyDialog certify(h_->allocator());
    certify.Open();
    certify.Close();
    CNetAnnounceDialog notice(h_->allocator(), nullptr);
    notice.Open();
    notice.Close();
  }
  SetTextDrawObserver(nullptr);
  if (owns_messages) DestroyMessageManager();
  const std::vector<std::string> drawn = g_drawn;
  for (const char* text : {"会員ＩＤ"_sj, "パスワード"_sj, "会員ＩＤを保存する"_sj, "確認"_sj,
                           "QUESTBAYからのお知らせ"_sj, "会員ＩＤとパスワードを入力してください。"_sj}) {
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), text), drawn.end()) << "not drawn: " << text;
  }
  // A copy, so that choosing size 0 does not change the font the display draws with.
  FontData font = h_->display()->m_font;
  SelectFontSize(&font, 0);
  // A missing glyph and one whose bytes are all zero both count as blank.
  const auto ink = [](const uint8_t* glyph, uint32_t bytes) {
    return glyph != nullptr && std::any_of(glyph, glyph + bytes, [](uint8_t b) { return b != 0; });
  };
  int characters = 0;
  for (const std::string& t : drawn) {
    for (size_t i = 0; i < t.size(); ++i) {
      const auto b = static_cast<uint8_t>(t[i]);
      if (IsSjisLeadByte(b) && i + 1 < t.size()) {
        const auto trail = static_cast<uint8_t>(t[i + 1]);
        // Lead byte first, as the code is usually written, for the space check and the failure
        // text. FindGlyph takes the lead byte in the low half instead: bytes 82 A0 give code
        // 0x82A0 here and the argument 0xA082 below.
        const uint16_t code = static_cast<uint16_t>(b << 8 | trail);
        // Steps over the trail byte, which would otherwise be looked up as a character of its own.
        ++i;
        if (code == 0x8140) continue;  // the full-width space has no ink
        ++characters;
        EXPECT_TRUE(ink(FindGlyph(static_cast<uint16_t>(b | trail << 8), font).glyph, FontDoubleGlyphBytes(0)))
            << std::hex << code << " in " << t;
      } else if (b > 0x20 && b != 0x7F) {
        ++characters;
        // A single byte goes in the high half of the argument, so 'Q' (0x51) is looked up as
        // 0x5100. Control codes, the space and 0x7F never get here.
        EXPECT_TRUE(ink(FindGlyph(static_cast<uint16_t>(b << 8), font).glyph, FontSingleGlyphBytes(0)))
            << std::hex << int{b} << " in " << t;
      }
    }
  }
  // Keeps the test from passing on an empty or nearly empty recording, where the loop would check
  // next to nothing.
  EXPECT_GT(characters, 40);
}

TEST_F(LoginDialogs, FocusFollowsThePresets) {
  const struct {
    LoginDialogPresets presets;
    int focus;  // 0 id, 1 password
  } rows[] = {{{"", "", 0}, 0}, {{"test1", "", 1}, 1}};
  for (const auto& r : rows) {
    // Set by the action, as the result -1 alone would not prove that the focus was looked at.
    bool checked = false;
    WhenRoot(kCertifyDialogId, [this, &r, &checked] {
      auto* d = static_cast<CNetCertifyDialog*>(Root());
      CView* want = r.focus == 0 ? static_cast<CView*>(&d->m_id_input) : &d->m_password_input;
      EXPECT_EQ(h_->display()->GetTextFocus(), want) << r.presets.id;
      checked = true;
      Root()->OnEvent(ViewEvent{kViewEventRightClick, kCertifyDialogId});
    });
    EXPECT_EQ(RunLoginDialog(r.presets, nullptr).result, -1);
    EXPECT_TRUE(checked);
  }
}

// The tick is passed as a plain function pointer, which cannot capture, so its count is kept here
// and reset before each run.
int g_ticks = 0;
void CountTick() { ++g_ticks; }

TEST_F(LoginDialogs, NoticeTickRunsPerCharacter) {
  for (NoticeTick tick : {static_cast<NoticeTick>(nullptr), &CountTick}) {
    g_ticks = 0;
    WhenRoot(kNoticeDialogId, [this] { Root()->OnEvent(ViewEvent{kViewEventKeyDown, platform::VK_RETURN}); });
    RunNoticeDialog({"abc\nde"}, nullptr, tick);
    // "abc\nde" is six characters with the newline counted, so six ticks. A null tick is allowed
    // and the text still runs to its end.
    EXPECT_EQ(g_ticks, tick == nullptr ? 0 : 6);
  }
}

}  // namespace
}  // namespace orvex::test
