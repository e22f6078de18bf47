// The settings dialog and its editor view over the UI harness at 1920 x 1080:
// the page mode of every caller, the page slide and swipes, explanations,
// what OK and Cancel leave in the record, the store and the live volumes,
// RunSettingsDialog's results and the versus menu's settings path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "foundation/registry.h"
#include "frontend/config/config_dialog.h"
#include "frontend/config/config_slider.h"
#include "frontend/config/config_view.h"
#include "frontend/config/screen_chooser.h"
#include "frontend/config/screen_modes.h"
#include "frontend/menu/versus_menu.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "platform/present/presenter.h"
#include "tests/support/ui/harness_test.h"
#include "ui/help/help_dialog.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"

namespace orvex::test {
namespace {

// Drives the real settings dialog frame by frame with scripted input and checks what it leaves
// behind. A test queues callbacks at frame numbers first and then calls a modal function such as
// RunSettingsDialog, which returns only when the dialog closes; the callbacks run inside that
// call, so they may write to the test's locals by reference. They find the open dialog through the
// display manager's modal root. Expectations on results, stored settings and recorded calls follow
// the run. The edit buffer and the swipe latch are globals that outlive a dialog, so the fixture
// resets them before each test.
constexpr int32_t kViewBase = kSettingsDialogIdBase + 1;

// Stands in for the shell: it answers the mode questions and records mode changes instead of
// making them. Mind the argument order, which differs between the methods: height comes first in
// two of them and width first in WindowSizeFitsDisplay.
class RecordingScreenModes : public ScreenModes {
 public:
  // Strict: the shell's rule (1024..1920 x 576..1200, 5:4 to 16:9) and a
  // framed window inside 1920 x 1080.
  bool IsAllowedResolution(int height, int width) override {
    // Lenient by default, so tests that put a mode straight into the edit buffer don't depend on
    // the size rules.
    if (!strict) return true;
    // The ratios are cross-multiplied to stay in integers. The 15 spare units let through widths
    // rounded up from 16:9: 1366 x 768 gives 12294 against 12288 + 15, while 800 x 600 already
    // fails on its width.
    return width >= 1024 && width <= 1920 && height >= 576 && height <= 1200 && 4 * width >= 5 * height &&
           9 * width <= 16 * height + 15;
  }
  int WindowSizeFitsDisplay(int width, int height) override {
    // 16 and 38 are what the frame adds to the client size. 1280 x 720 needs 1296 x 758 and fits;
    // 1920 x 1080 would need 1936 x 1118 and doesn't.
    return !strict || (width + 16 <= 1920 && height + 38 <= 1080);
  }
  const char* SelectedMonitorName() override { return nullptr; }
  void ApplyScreenSettings(int height, int width, int full_screen) override {
    // Written width first although height is the first argument, so a full-screen 1280 x 720 reads
    // "1280x720 1".
    applied.push_back(std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(full_screen));
  }
  std::vector<std::string> applied;
  bool strict = false;
};

// The centre in screen coordinates, which is what the scripted pointer takes; odd sizes round
// down.
IntPoint Centre(const CView* v) {
  const IntPoint a = v->GetAbsolutePos();
  return {a.x + v->m_w / 2, a.y + v->m_h / 2};
}

class SettingsDialog : public UiHarnessTest {
 protected:
  // A fatal assertion in the base SetUp only leaves that function, so the failure is tested here
  // before going on without a working harness.
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    SetScreenModes(&modes_);
    ResetGameConfig();
    // The buffer survives a closed dialog. A mode left in it by an earlier test would carry over
    // into the next dialog, which could then open on the system page instead of the battle page.
    g_config_edit_manager = CConfigEditManager();
    // A latch still set from an earlier gesture would swallow the first swipe of the next test.
    g_config_swipe_latch = 0;
  }
  // The registered pointer refers to a member of this fixture, so it is withdrawn before the
  // fixture is destroyed.
  void TearDown() override {
    SetScreenModes(nullptr);
    ResetGameConfig();
  }

  // The settings dialog on the modal root, or null.
  static CStartupConfigurationDlg* Open() {
    // Null also while another dialog, such as the chooser or the help browser, is the modal root,
    // because the cast then fails. Tests that look at the settings underneath keep their own
    // pointer.
    if (g_p_display_manager == nullptr) return nullptr;
    return dynamic_cast<CStartupConfigurationDlg*>(g_p_display_manager->m_p_modal_root);
  }
  static CStartupConfigurationView* View() { return Open() != nullptr ? Open()->m_p_config_view : nullptr; }
  // The harness's frame counter runs on from one modal run to the next, so frames are given
  // relative to its present value, taken anew before each run.
  int F(int n) const { return h_->frames() + n; }
  // Goes through the scripted pointer rather than calling the view, so the view has to be shown
  // and uncovered at its centre for the click to reach it.
  void ClickView(const CView* v) {
    const IntPoint c = Centre(v);
    h_->script().Click(c.x, c.y);
  }
  // Returns the sentinel -12345 when the read leaves the output alone, which lets a test tell a
  // setting that was not stored from a stored 0.
  static int Setting(const char* name) {
    int v = -12345;
    ReadSettingDword(name, &v);
    return v;
  }

  RecordingScreenModes modes_;
  // The settings dialog kept for the time the help browser is the modal root, when Open() gives
  // null.
  CStartupConfigurationDlg* h_settings_ = nullptr;
};

TEST_F(SettingsDialog, EveryCallerGetsTheBattleAndSystemTabsAndTheSlideBetweenThem) {
  const int f = F(0);
  // An upper bound on the run, so a dialog that no click closes can't keep the test going for
  // ever.
  h_->QuitAt(f + 200);
  // The defaults contradict the expectations below: page -1 matches neither page, so a callback
  // that did not run shows up as a failure.
  struct Seen {
    int page = -1, page_mode = -1;
    bool tab_shown[4] = {};
    std::vector<int> labels, groups;
    bool sliders = true;
  } first, system;
  // ASSERT_NE returns from this lambda only, not from the test, and needs the lambda to return
  // void.
  const auto see = [](Seen* s) {
    CStartupConfigurationView* v = View();
    ASSERT_NE(v, nullptr);
    s->page = v->m_page;
    s->page_mode = v->m_page_mode;
    for (int i = 0; i < 4; ++i) s->tab_shown[i] = (v->m_tabs[i]->m_flags & kViewVisible) != 0;
    for (int i = 0; i < kConfigLabelCount; ++i) {
      if (v->m_labels[i]->m_flags & kViewVisible) s->labels.push_back(i);
    }
    for (int g = 0; g < kConfigGroupCount; ++g) {
      // A group counts only when both bits are set; one that is shown but disabled, or enabled but
      // hidden, stays out of the list.
      if ((v->m_groups[g]->m_flags & (kViewVisible | kViewEnabled)) == (kViewVisible | kViewEnabled)) {
        s->groups.push_back(g);
      }
    }
    s->sliders = (v->m_sliders[1]->m_flags & kViewVisible) != 0;
  };
  std::vector<int> slide_x;
  bool slide_shown = false;
  h_->At(f + 2, [&] {
    see(&first);
    // A click that names a hidden tab changes nothing.
    View()->OnEvent(ViewEvent{kViewEventClick, kViewBase + kConfigTabId + 0});
    // Sent straight to the view, since a hidden tab offers the pointer nothing to click. The real
    // click on tab 3 that follows starts the slide.
    View()->OnEvent(ViewEvent{kViewEventClick, kViewBase + kConfigTabId + 1});
    ClickView(View()->m_tabs[3]);
  });
  h_->EveryFrame([&] {
    // Sampling starts the frame after the tab click and also stops if the settings are not the
    // modal root.
    if (h_->frames() < f + 3 || h_->frames() > f + 30 || View() == nullptr) return;
    CImageSprite* s = View()->m_p_slide;
    if (s->m_flags & kSpriteVisible) {
      slide_shown = true;
      // The source offset into the old page's picture: as it grows, the picture appears to move
      // left.
      slide_x.push_back(s->m_blit.m_src_x);
    }
  });
  // The slide takes 0.4 s, about 25 frames of 16 ms from f + 2, so it is over by now and the new
  // page's own controls can be read.
  h_->At(f + 40, [&] {
    see(&system);
    ClickView(Open()->m_p_cancel);
  });
  EXPECT_EQ(RunSettingsDialog(kSettingsFromOptionMenu), kSettingsCancelled);

  EXPECT_EQ(first.page_mode, kConfigPageModeVersus);
  EXPECT_EQ(first.page, kConfigBattlePage) << "opens on the battle settings page";
  EXPECT_EQ((std::vector<bool>(first.tab_shown, first.tab_shown + 4)), (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(first.labels, (std::vector<int>{11, 13})) << "the control type and scroll speed rows only";
  EXPECT_EQ(first.groups, (std::vector<int>{11, 13}));
  EXPECT_FALSE(first.sliders);
  EXPECT_EQ(system.page, kConfigSystemPage);
  EXPECT_EQ(system.labels, (std::vector<int>{15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(system.groups, (std::vector<int>{15, 16}));
  EXPECT_TRUE(system.sliders);
  ASSERT_TRUE(slide_shown);
  // About 25 samples are possible; asking for 10 leaves room for when the slide starts and ends,
  // and guarantees that front() and back() exist.
  ASSERT_GE(slide_x.size(), 10u) << "0.4 s of 16 ms frames";
  EXPECT_LT(slide_x.front(), 100);
  EXPECT_GT(slide_x.back(), 900) << "the old page leaves to the left";
  for (size_t i = 1; i < slide_x.size(); ++i) EXPECT_GE(slide_x[i], slide_x[i - 1]);
}

// Every choice button and the change button carry their skins: the
// normal picture is drawn (not a cleared surface) and the pressed one,
// which marks the chosen choice of a row, differs from it.
TEST_F(SettingsDialog, ChoiceButtonsShowTheirSkinsAndTheChosenLooksPressed) {
  // Copies row by row because the pitch may exceed the width, which keeps padding out of the
  // comparison. A missing surface gives an empty list, and that counts as not drawn.
  const auto pixels = [](const COrvexSurface* s) {
    std::vector<uint32_t> out;
    if (s == nullptr || s->m_pixels == nullptr) return out;
    for (int y = 0; y < s->m_height; ++y) {
      out.insert(out.end(), s->m_pixels + static_cast<size_t>(y) * s->m_pitch,
                 s->m_pixels + static_cast<size_t>(y) * s->m_pitch + s->m_width);
    }
    return out;
  };
  // Looks for one pixel with a non-zero alpha byte, so a cleared surface fails whatever its colour
  // bits.
  const auto drawn = [](const std::vector<uint32_t>& p) {
    return std::any_of(p.begin(), p.end(), [](uint32_t c) { return (c >> 24) != 0; });
  };
  int checked = 0;
  const int f = F(0);
  h_->QuitAt(f + 100);
  h_->At(f + 2, [&] {
    ASSERT_NE(View(), nullptr);
    // The choice array may hold null slots, which the loop skips; the change button is appended to
    // get the same checks.
    std::vector<const COrvexStrButton*> buttons(std::begin(View()->m_choices), std::end(View()->m_choices));
    buttons.push_back(View()->m_p_change);
    for (const COrvexStrButton* b : buttons) {
      if (b == nullptr) continue;
      SCOPED_TRACE(b->m_id);
      const std::vector<uint32_t> normal = pixels(b->m_backgrounds[0]);
      const std::vector<uint32_t> pressed = pixels(b->m_backgrounds[2]);
      EXPECT_TRUE(drawn(normal));
      EXPECT_TRUE(drawn(pressed));
      EXPECT_NE(normal, pressed);
      ++checked;
    }
    ClickView(Open()->m_p_cancel);
  });
  EXPECT_EQ(RunSettingsDialog(kSettingsFromOptionMenu), kSettingsCancelled);
  // Guards against a pass in which the callback did not run or nearly all slots were null.
  EXPECT_GT(checked, 10);
}

TEST_F(SettingsDialog, ExplanationsFollowTheControlsAndClearOffEveryRow) {
  struct Row {
    int32_t id;
    int page, message;
  };
  // Ids with what they should map to. Message 0 marks an id that belongs to a page but has no
  // text, such as 4364; an id outside the pages, 4000, gives -1 for both.
  const Row rows[] = {
      {4352, 0, 5149}, {4354, 0, 5149}, {4355, 0, 5154}, {4358, 0, 5151}, {4360, 0, 5155}, {4363, 0, 5152},
      {4364, 0, 0},    {4480, 1, 5156}, {4482, 1, 5150}, {4485, 1, 5157}, {4489, 1, 5158}, {4496, 1, 5159},
      {4497, 1, 0},    {4608, 2, 5153}, {4611, 2, 5160}, {4613, 2, 5161}, {4616, 2, 5162}, {4620, 2, 5163},
      {4621, 2, 0},    {4864, 3, 5165}, {4868, 3, 5166}, {4869, 3, 5167}, {4870, 3, 5167}, {4871, 3, 0},
      {5632, 3, 5168}, {5636, 3, 5168}, {5648, 3, 5169}, {5664, 3, 5170}, {5680, 3, 0},    {4000, -1, -1},
  };
  for (const Row& r : rows) {
    // Set back for each row, so a page left over from the row before can't satisfy the check.
    int page = -1;
    EXPECT_EQ(ConfigExplanationOfId(r.id, &page), r.message) << r.id;
    EXPECT_EQ(page, r.page) << r.id;
  }

  const int f = F(0);
  h_->QuitAt(f + 200);
  std::vector<int> explained;
  h_->At(f + 2, [&] {
    CStartupConfigurationView* v = View();
    v->StartOnSystemPage();  // a later Create would use it; the page is set directly here
    // Assigning the page and applying visibility skips the slide, so the system page is in place
    // within this same callback.
    v->m_page = kConfigSystemPage;
    v->ApplyPageVisibility();
    // An id is explained whatever page is open: 4352 belongs to page 0, yet its text 5149 appears
    // while the system page is shown.
    v->Explain(4352, {0, 0});
    explained.push_back(v->m_explained_message);
    // Id 4364 maps to message 0, and the view then records -1, the same value as for no
    // explanation.
    v->Explain(4364, {0, 0});
    explained.push_back(v->m_explained_message);
    // Hover over the effect slider (view coordinates) on the system page.
    v->Explain(0, {400, 199 + 48 + 10});
    explained.push_back(v->m_explained_message);
    // With no id and a point off the controls the text is cleared, so the slider's 5169 gives way
    // to -1.
    v->Explain(0, {0, 0});
    explained.push_back(v->m_explained_message);
    ClickView(Open()->m_p_cancel);
  });
  EXPECT_EQ(RunSettingsDialog(kSettingsFromVersusMenu), kSettingsCancelled);
  EXPECT_EQ(explained, (std::vector<int>{5149, -1, 5169, -1}));
}

TEST_F(SettingsDialog, OneGestureSwitchesOnePageAndNeverToAHiddenTab) {
  const int f = F(0);
  h_->QuitAt(f + 200);
  std::vector<int> pages;
  // Calls the swipe handler directly and returns the page right after it. Flag 1 stands for
  // inertia and 2 for the gesture's end; a negative dx moves on to the next page.
  const auto pan = [](int dx, int flags) {
    ViewEvent e{kViewEventPan, flags};
    e.m_x = dx;
    View()->OnSwipe(e);
    return View()->m_page;
  };
  h_->At(f + 2, [&] {
    pages.push_back(pan(60, 1));   // toward the hidden tab 1: nothing
    pages.push_back(pan(-60, 0));  // not inertia: nothing
    pages.push_back(pan(-60, 1));  // to the system page, latched
  });
  // The slide begun at f + 2 has ended by now, so if the page stays at 3 it is the latch that
  // holds it.
  h_->At(f + 40, [&] {
    pages.push_back(pan(60, 1));  // still the same gesture
    pages.push_back(pan(0, 2));   // its end releases the latch
    pages.push_back(pan(60, 1));  // a new gesture: back to the battle page
    ClickView(Open()->m_p_cancel);
  });
  EXPECT_EQ(RunSettingsDialog(kSettingsFromVersusMenu), kSettingsCancelled);
  // 2 is the battle page and 3 the system page. The fourth and fifth entries stay at 3: one is
  // held by the latch, the other only releases it.
  EXPECT_EQ(pages, (std::vector<int>{2, 2, 3, 3, 3, 2}));
}

TEST_F(SettingsDialog, OkKeepsAnOutOfRangeChoiceAndCancelRestoresTheVolumes) {
  // Set before the dialog opens, because it takes its starting values then. 7 lies outside the
  // scroll speed row's choices, and difficulty has no visible row here.
  SetScrollSpeedSetting(7);
  SetDifficultySetting(2);
  SetBgmVolumeSetting(40);
  const int f = F(0);
  h_->QuitAt(f + 200);
  bool scroll_selected = true;
  h_->At(f + 2, [&] {
    scroll_selected = View()->m_groups[13]->m_p_current != nullptr;
    // Choice 33 is the second of its row, hence the operation type 1 expected after OK.
    ClickView(View()->m_choices[32 + 1]);  // タッチ準拠: the operation type row starts at choice 32
  });
  h_->At(f + 6, [&] { ClickView(Open()->m_p_ok); });
  EXPECT_EQ(RunSettingsDialog(kSettingsFromVersusMenu), kSettingsConfirmed);
  EXPECT_FALSE(scroll_selected) << "index 7 selects no button";
  EXPECT_EQ(GetScrollSpeedSetting(), 7) << "and survives OK";
  EXPECT_EQ(GetDifficultySetting(), 2) << "a hidden row keeps its value";
  EXPECT_EQ(g_operation_type, 1);
  EXPECT_EQ(Setting("WindowSizeX"), -12345) << "no display mode is stored without a change";

  // Cancel after moving the BGM slider: the live volume follows the slider
  // at once and returns to the stored one.
  ResetDoubles();
  const int g = F(0);
  h_->QuitAt(g + 200);
  h_->At(g + 2, [&] {
    CConfigSliderView* bgm = View()->m_sliders[0];
    // Moving the slider from code does not by itself stand for a user's drag, so UpdateVolumeTexts
    // is called next with the slider's id to pass 90 on to the live volume.
    bgm->SetRange(100, 0, 90);
    View()->UpdateVolumeTexts(kConfigSliderId);
    ClickView(Open()->m_p_cancel);
  });
  EXPECT_EQ(RunSettingsDialog(kSettingsFromVersusMenu), kSettingsCancelled);
  EXPECT_EQ(GetBgmVolumeSetting(), 40);
  // The exact list matters: one call for the move to 90 and one for Cancel's return to 40, with
  // none in between.
  EXPECT_EQ(DoubleCallsStartingWith({"SetBgmVolumeWithFade"}),
            (std::vector<std::string>{"SetBgmVolumeWithFade 0 90", "SetBgmVolumeWithFade 0 40"}));
}

TEST_F(SettingsDialog, AChosenModeClosesTheDialogAndIsAppliedAndStored) {
  // The queued callbacks run after this lambda has returned, so they capture nothing of its locals
  // by reference.
  const auto choose = [this](int f) {
    // Fills the edit buffer as a chosen mode would leave it, without going through the chooser.
    // The changed flag is what makes the next click close the dialog.
    h_->At(f + 2, [] {
      g_config_edit_manager.m_full_screen = 0;
      g_config_edit_manager.m_window_width = 1024;
      g_config_edit_manager.m_window_height = 576;
      g_config_edit_manager.m_display_mode_changed = 1;
    });
    // Any click closes the dialog as confirmed once a mode is chosen.
    h_->At(f + 3, [this] { ClickView(View()->m_tabs[2]); });
  };
  int f = F(0);
  h_->QuitAt(f + 200);
  choose(f);
  EXPECT_EQ(RunSettingsDialog(kSettingsFromVersusMenu), kSettingsModeApplied);
  EXPECT_EQ(modes_.applied, (std::vector<std::string>{"1024x576 0"}));
  EXPECT_EQ(Setting("ScreenMode"), 0);
  EXPECT_EQ(Setting("WindowSizeX"), 1024);
  EXPECT_EQ(Setting("WindowSizeY"), 576);

  // The next dialog keeps the buffer and opens on the system page.
  f = F(0);
  h_->QuitAt(f + 200);
  int page = -1;
  h_->At(f + 2, [&] {
    page = View()->m_page;
    ClickView(Open()->m_p_cancel);
  });
  EXPECT_EQ(RunSettingsDialog(kSettingsFromVersusMenu), kSettingsCancelled);
  EXPECT_EQ(page, kConfigSystemPage);

  // The battle's entry: 0 on Cancel, 1 with the mode and its changed flag.
  f = F(0);
  h_->QuitAt(f + 200);
  h_->At(f + 2, [this] { ClickView(Open()->m_p_cancel); });
  ChosenScreenMode out;
  EXPECT_EQ(RunBattleSettingsDialog(&out), 0);
  f = F(0);
  h_->QuitAt(f + 200);
  uint32_t z = 0;
  // Read at f + 1, before the mode is chosen at f + 2 and the click at f + 3 closes the dialog.
  h_->At(f + 1, [&] { z = Open()->m_z; });
  choose(f);
  EXPECT_EQ(RunBattleSettingsDialog(&out), 1);
  EXPECT_EQ(z, kSettingsDialogZ);
  EXPECT_EQ(out.width, 1024);
  EXPECT_EQ(out.height, 576);
  EXPECT_EQ(out.full_screen, 0);
  EXPECT_EQ(out.changed, 1);
}

TEST_F(SettingsDialog, VersusMenuResumedAfterAModeChangeOpensTheSettingsAtOnce) {
  CStartupVSOnlineDialog d;
  StartupDialogCreateParams p;
  p.allocator = h_->allocator();
  p.z = 15;
  p.width = 1920;
  p.height = 1080;
  p.control_id_base = 4096;
  d.CreateWithResumeCode(p, 6);
  // The resume code is held from creation until the menu's first tick acts on it; the -1 checked
  // at the end shows it was used up.
  EXPECT_EQ(d.m_resume_code, kMenuResultQuit);
  const int f = F(0);
  h_->QuitAt(f + 300);
  int settings_frame = -1;
  bool cancelled = false;
  h_->EveryFrame([&] {
    if (settings_frame < 0 && Open() != nullptr) settings_frame = h_->frames();
    // While the display discards input a click would be lost, so Cancel waits for that bit to
    // clear. The flag keeps it to a single click.
    if (!cancelled && Open() != nullptr && !(h_->display()->m_input_flags & kInputFlagDiscard)) {
      cancelled = true;
      ClickView(Open()->m_p_cancel);
    }
  });
  // Button 5 starts at x 111 + 5 x 180 = 1011 and measures 256 x 168, so this is its centre,
  // (1139, 815). By f + 60 the settings have been cancelled and the menu takes input again.
  h_->At(f + 60, [&] { h_->script().Click(111 + 5 * 180 + 128, 731 + 84); });  // quit
  d.Run();
  EXPECT_GE(settings_frame, f + 1);
  EXPECT_LE(settings_frame, f + 2) << "the first tick opens the settings dialog";
  EXPECT_EQ(d.m_resume_code, -1) << "a cancelled settings dialog leaves the menu waiting";
  EXPECT_EQ(d.GetFlowResult(), kFlowQuit);
}

// The help button over the settings: the browser runs with the settings
// hidden (their rows and sliders lie above the browser and were drawn into
// its page), and after it the settings come back as they were, the page
// that was open and no other.
TEST_F(SettingsDialog, HelpRunsOverHiddenSettingsThatComeBackAsTheyWere) {
  const int f = F(0);
  h_->QuitAt(f + 200);
  // Returns a copy of the pixels, so the first capture is unaffected by later frames. Without a
  // headless presenter it is empty, which the test rules out before comparing, as two empty
  // captures would be equal.
  const auto presented = [] {
    auto* presenter = dynamic_cast<platform::HeadlessPresenter*>(platform::ActivePresenter());
    return presenter != nullptr ? presenter->LastFrame().pixels : std::vector<uint32_t>{};
  };
  std::vector<uint32_t> before, after;
  bool help_ran = false, editor_during = true, dialog_during = true;
  h_->At(f + 2, [&] { ClickView(View()->m_tabs[3]); });
  // Both frames compared with the pointer parked off every control.
  h_->At(f + 36, [&] { h_->script().MoveTo(4, 4); });
  h_->At(f + 40, [&] {
    before = presented();
    ASSERT_NE(Open()->m_p_help, nullptr);
    ClickView(Open()->m_p_help);
  });
  h_->At(f + 60, [&] {
    auto* help = dynamic_cast<CHelpDlg*>(g_p_display_manager->m_p_modal_root);
    ASSERT_NE(help, nullptr) << "the help button opened no browser";
    help_ran = true;
    // Read through the saved pointer, since the help browser is now the modal root.
    editor_during = (h_settings_->m_p_config_view->m_flags & kViewVisible) != 0;
    dialog_during = (h_settings_->m_flags & kViewVisible) != 0;
    help->OnCancel();
  });
  // The same resting place as before the first capture, with nine frames to spare, so no hover
  // look remains to make the two frames differ.
  h_->At(f + 80, [&] { h_->script().MoveTo(4, 4); });
  h_->At(f + 90, [&] {
    after = presented();
    Open()->OnCancel();
  });
  // Queued last but due first: callbacks go by frame number, and the pointer has to be set before
  // f + 60 uses it.
  h_->At(f + 3, [&] { h_settings_ = Open(); });
  RunSettingsDialog(kSettingsFromVersusMenu);
  EXPECT_TRUE(help_ran);
  EXPECT_FALSE(editor_during) << "the settings' rows stayed shown under the help browser";
  EXPECT_FALSE(dialog_during);
  ASSERT_FALSE(before.empty());
  // Compared with == inside EXPECT_TRUE so that a mismatch doesn't print two whole frames of
  // pixels.
  EXPECT_TRUE(before == after) << "the settings after the help browser differ from before it";
}

TEST_F(SettingsDialog, ChooserRowClickChoosesTheModeAndTheEditorReturnsAfterwards) {
  modes_.strict = true;
  constexpr int kRow = 2;  // full screen 1280 x 720 in the emulated monitor's list
  // Set by the test so that there is a bit for the chooser to clear and later restore.
  h_->display()->m_input_flags |= kInputFlagRawTouch;
  const int f = F(0);
  h_->QuitAt(f + 300);
  struct Seen {
    bool editor = false, help = false, touch = false;
    std::vector<std::string> rows;
  } during, after_cancel;
  // Kept because the chooser replaces the settings as modal root, while their flags are still to
  // be read.
  CStartupConfigurationDlg* settings = nullptr;
  const auto see = [&](Seen* s) {
    s->editor = (settings->m_p_config_view->m_flags & kViewVisible) != 0;
    s->help = settings->m_p_help != nullptr && (settings->m_p_help->m_flags & kViewVisible) != 0;
    s->touch = (h_->display()->m_input_flags & kInputFlagRawTouch) != 0;
    // With the chooser closed the cast gives null and the row list stays empty, so the same lambda
    // serves both moments.
    if (auto* c = dynamic_cast<CScreenResolution*>(h_->display()->m_p_modal_root)) {
      for (int i = 0; i < c->m_row_count; ++i) {
        const DisplayModeEntry& m = c->m_row_modes[i];
        s->rows.push_back(std::to_string(m.full_screen) + " " + std::to_string(m.width) + "x" +
                          std::to_string(m.height));
      }
    }
  };
  h_->At(f + 2, [&] {
    settings = Open();
    ClickView(View()->m_tabs[3]);
  });
  // Open the chooser, leave it with Cancel, open it again and pick a row.
  h_->At(f + 40, [&] { ClickView(View()->m_p_change); });
  h_->At(f + 50, [&] {
    see(&during);
    auto* c = dynamic_cast<CScreenResolution*>(h_->display()->m_p_modal_root);
    ASSERT_NE(c, nullptr);
    ClickView(c->m_p_cancel);
  });
  h_->At(f + 60, [&] {
    see(&after_cancel);
    ClickView(View()->m_p_change);
  });
  h_->At(f + 70, [&] {
    auto* c = dynamic_cast<CScreenResolution*>(h_->display()->m_p_modal_root);
    ASSERT_NE(c, nullptr);
    const IntPoint list = c->m_p_list->GetAbsolutePos();
    // Rows are 34 pixels high, so row 2 has its middle at 2 x 34 + 17 = 85. The pointer rests
    // there for two frames before the click.
    h_->script().MoveTo(list.x + 200, list.y + kRow * 34 + 17);
  });
  h_->At(f + 72, [&] {
    auto* c = dynamic_cast<CScreenResolution*>(h_->display()->m_p_modal_root);
    ASSERT_NE(c, nullptr);
    const IntPoint list = c->m_p_list->GetAbsolutePos();
    h_->script().Click(list.x + 200, list.y + kRow * 34 + 17);
  });
  const int result = RunSettingsDialog(kSettingsFromVersusMenu);
  const bool touch_after = (h_->display()->m_input_flags & kInputFlagRawTouch) != 0;
  // Cleared before the first assertion that can leave the test early, so the bit doesn't stay set
  // on the display.
  h_->display()->m_input_flags &= ~kInputFlagRawTouch;

  EXPECT_FALSE(during.editor) << "the editor is hidden while the chooser runs";
  EXPECT_FALSE(during.help);
  EXPECT_FALSE(during.touch) << "no raw touch while the chooser is open";
  // Full-screen modes first, each size once and sorted; then the window
  // sizes, whose framed window must fit the 1920 x 1080 desktop.
  ASSERT_GT(during.rows.size(), static_cast<size_t>(kRow));
  EXPECT_EQ(during.rows[kRow], "1 1280x720");
  // The row's index, or the list's length when the row is absent, which is how the two exclusions
  // below are expressed.
  const auto at = [&](const std::string& row) {
    return std::find(during.rows.begin(), during.rows.end(), row) - during.rows.begin();
  };
  EXPECT_LT(at("1 1024x576"), at("1 1280x720"));
  EXPECT_LT(at("1 1920x1080"), at("0 1024x576"));
  EXPECT_LT(at("0 1024x576"), at("0 1280x720"));
  EXPECT_EQ(at("0 1920x1080"), static_cast<long>(during.rows.size())) << "not a window size on this desktop";
  EXPECT_EQ(at("1 800x600"), static_cast<long>(during.rows.size()));
  EXPECT_TRUE(after_cancel.editor);
  EXPECT_TRUE(after_cancel.help);
  EXPECT_TRUE(after_cancel.touch) << "the touch bit is restored";
  EXPECT_TRUE(touch_after);
  EXPECT_EQ(result, kSettingsModeApplied);
  EXPECT_EQ(modes_.applied, (std::vector<std::string>{"1280x720 1"}));
  EXPECT_EQ(Setting("WindowSizeX"), 1280);
}

}  // namespace
}  // namespace orvex::test
