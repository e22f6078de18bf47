// Allowed sizes, the mode choice, the fit checks and their messages, the
// monitor choice and the mode-change retries, over scripted mode lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/display_settings.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "foundation/err_log.h"
#include "platform/message_pump.h"
#include "platform/sj.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/fake_clock.h"

namespace orvex::test {
namespace {

using platform::DisplayMode;

const std::string kResolutionText =
    U8(u8"現在の画面の解像度では『ヴェンダリコスQX "
       u8"対戦版』を起動できません。\n起動環境設定で、現在の画面解像度以下になるよう\n画面モードを変更してください。");
const std::string kChoiceText =
    U8(u8"現在の画面の解像度では、選択した画面モードは選べません。別の画面モードを選択してください。");
const std::string kFullScreenQuestion =
    U8(u8"ヴェンダリコスQX 対戦版を起動するには、フルスクリーンになりますが\nよろしいですか？");
const std::string kTitle = U8(u8"ヴェンダリコスQX 対戦版");
const std::string kErrorCaption = U8(u8"ヴェンダリコスQX 実行エラー");

// A mixed list: allowed and refused sizes, no allowed mode 1600..1919 wide,
// no 1920x1200.
const std::vector<DisplayMode> kMixedModes = {
    {2048, 1152, 32, 60}, {1920, 1080, 32, 60}, {1280, 1080, 32, 60}, {1366, 768, 32, 60},
    {1280, 1024, 32, 60}, {1280, 720, 32, 60},  {1024, 768, 32, 60},  {800, 600, 32, 60},
};

// For a given height the width may run from 5/4 to 16/9 of it: 1200 allows 1500 but not 1499, and
// 576 allows 1024 but not 1025. For 768 the upper bound is 1365.33, and 1366 still passes. Shape
// alone does not decide, since 2048x1152 is exactly 16:9 and is refused.
TEST(AllowedResolutionTest, SizesBetweenFiveByFourAndSixteenByNine) {
  struct Case {
    // Height comes first here, as in IsAllowedResolution; the other tables in this file put the
    // width first.
    int height, width;
    bool allowed;
  } cases[] = {
      {768, 1366, true},  {1024, 1280, true}, {576, 1024, true},   {720, 1280, true},   {1080, 1920, true},
      {1200, 1920, true}, {1200, 1500, true}, {1080, 1280, false}, {1152, 2048, false}, {576, 1025, false},
      {575, 1024, false}, {720, 1281, false}, {1200, 1499, false}, {1024, 1279, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAllowedResolution(c.height, c.width), c.allowed) << c.width << "x" << c.height;
  }
}

class DisplaySettingsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Tests that need another list assign `modes_.modes` again later, without a second
    // UseScriptedModes.
    modes_.modes = kMixedModes;
    UseScriptedModes();
  }
  // Gives the texts in the order shown, so one comparison also catches an extra, missing or
  // misplaced box.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes_) texts.push_back(b.text);
    return texts;
  }
};

// 1600x900 goes to 1920x1080 because 2048x1152 is not an allowed size. 1280x800 skips 1280x1080,
// too narrow for its height, and takes 1280x1024. Nothing holds 1920x1200: the 2048 wide mode is
// only 1152 high.
TEST_F(DisplaySettingsTest, NearestModeIsTheSmallestAllowedModeThatHoldsTheSize) {
  struct Case {
    int width, height;
    int result, chosen_width, chosen_height;
  } cases[] = {
      {1280, 720, 1, 1280, 720},  {1366, 768, 1, 1366, 768}, {1600, 900, 1, 1920, 1080},
      {1280, 800, 1, 1280, 1024}, {1920, 1200, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The record of changes grows over the whole test, so it is emptied for the count of one below
    // to mean this case alone.
    modes_.changes.clear();
    EXPECT_EQ(SwitchToNearestDisplayMode(c.width, c.height), c.result) << c.width << "x" << c.height;
    if (c.result == 0) {
      EXPECT_TRUE(modes_.changes.empty()) << "no change may be attempted";
      continue;
    }
    ASSERT_EQ(modes_.changes.size(), 1u);
    EXPECT_EQ(modes_.changes[0].width, c.chosen_width);
    EXPECT_EQ(modes_.changes[0].height, c.chosen_height);
    // CDS_FULLSCREEN makes the change temporary, and CDS_RESET carries it out even when the wanted
    // mode is already the current one.
    EXPECT_EQ(modes_.changes[0].flags, platform::CDS_FULLSCREEN | platform::CDS_RESET);
  }
}

TEST_F(DisplaySettingsTest, DefaultFullScreenSize) {
  struct Case {
    const char* name;
    int screen_mode;    // -1: missing
    int width, height;  // 0: missing
    bool writes;
    int chosen_width, chosen_height;
  } cases[] = {
      {"windowed setting untouched", 0, 1280, 720, false, 0, 0},
      {"missing setting takes the screen size", -1, 0, 0, true, 1920, 1080},
      {"allowed stored size kept", 1, 1366, 768, true, 1366, 768},
      // 1920x576 is wider than 16:9: the walk keeps modes no larger in both.
      {"refused size walks the modes", 1, 1920, 576, true, 1280, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;  // a fresh settings store
    modes_.modes = {{1920, 1080, 32, 60}, {1366, 768, 32, 60}, {1280, 720, 32, 60}, {1024, 768, 32, 60}};
    // The table's -1 and 0 skip the write, so the key is really absent from the store rather than
    // stored with an odd value.
    if (c.screen_mode >= 0) SetSetting("ScreenMode", static_cast<uint32_t>(c.screen_mode));
    if (c.width) SetSetting("WindowSizeX", static_cast<uint32_t>(c.width));
    if (c.height) SetSetting("WindowSizeY", static_cast<uint32_t>(c.height));
    // In the last case no listed mode is as low as 576, so the stored size does not limit the
    // walk. It steps down from 1920x1080 to 1366x768 to 1280x720 and stays there, since 1024x768
    // is narrower but taller.
    ChooseDefaultFullScreenSize();
    int screen_mode = -1, width = 0, height = 0;
    ReadSettingDword("ScreenMode", &screen_mode);
    ReadSettingDword("WindowSizeX", &width);
    ReadSettingDword("WindowSizeY", &height);
    if (!c.writes) {
      EXPECT_EQ(screen_mode, c.screen_mode);
      EXPECT_EQ(width, c.width);
      continue;
    }
    EXPECT_EQ(screen_mode, 1);
    EXPECT_EQ(width, c.chosen_width);
    EXPECT_EQ(height, c.chosen_height);
  }
}

TEST_F(DisplaySettingsTest, FitChecksAndTheirMessages) {
  EXPECT_EQ(FitsScreenMode(0, 1280, 720), 1);   // frame 1296x758 inside 1920x1080
  EXPECT_EQ(FitsScreenMode(0, 1920, 1080), 0);  // the frame is larger than the desktop
  EXPECT_EQ(FitsScreenMode(1, 1366, 768), 1);
  EXPECT_EQ(FitsScreenMode(1, 1600, 900), 0);  // no mode of exactly that size
  // Here a larger mode is enough, so 1920x1080 serves for 1600x900, which the exact match above
  // refused. The last argument is 1 for a silent check and 0 for one that shows the box.
  EXPECT_EQ(HasAllowedModeAtLeast(1600, 900, 1), 1);
  EXPECT_EQ(HasAllowedModeAtLeast(1920, 1200, 1), 0);
  EXPECT_TRUE(boxes_.empty()) << "a silent check shows nothing";
  EXPECT_EQ(HasAllowedModeAtLeast(1920, 1200, 0), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, kResolutionText);
  EXPECT_EQ(boxes_[0].caption, kErrorCaption);

  // With this setting the three requests refused above all pass, the last one without its box even
  // though it is not asked to be silent.
  boxes_.clear();
  SetSetting("NoDispSizeCheck", 1);
  EXPECT_EQ(FitsScreenMode(0, 1920, 1080), 1);
  EXPECT_EQ(FitsScreenMode(1, 1600, 900), 1);
  EXPECT_EQ(HasAllowedModeAtLeast(1920, 1200, 0), 1);
  EXPECT_EQ(WindowSizeFitsDisplay(1920, 1080), 0) << "the plain window test knows no exception";
  EXPECT_TRUE(boxes_.empty());
}

// The answer is 1 when the stored mode can be used as it is, 2 when full screen is taken in place
// of the window, and 0 when neither is possible or the player declines. A 1920x1080 window does
// not fit with its frame, but a full-screen mode of that size exists.
TEST_F(DisplaySettingsTest, ValidateScreenModeAsksBeforeGoingFullScreen) {
  SetSetting("ScreenMode", 0);
  SetSetting("WindowSizeX", 1920);
  SetSetting("WindowSizeY", 1080);

  answer_ = platform::MessageBoxAnswer::Yes;
  EXPECT_EQ(ValidateScreenMode(1), 2);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].kind, platform::MessageBoxKind::YesNo);
  EXPECT_EQ(boxes_[0].text, kFullScreenQuestion);
  EXPECT_EQ(boxes_[0].caption, kTitle);

  boxes_.clear();
  answer_ = platform::MessageBoxAnswer::No;
  EXPECT_EQ(ValidateScreenMode(1), 0);
  // Declining leaves no usable mode, so the resolution message follows the question.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kFullScreenQuestion, kResolutionText}));

  boxes_.clear();
  // The scripted answer is still No, so a result of 2 shows that it was not consulted.
  EXPECT_EQ(ValidateScreenMode(0), 2) << "without asking the full-screen mode is taken";
  EXPECT_TRUE(boxes_.empty());

  SetSetting("WindowSizeX", 1280);
  SetSetting("WindowSizeY", 720);
  EXPECT_EQ(ValidateScreenMode(1), 1);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(DisplaySettingsTest, ValidateScreenModeInFullScreenNeedsALargeEnoughMode) {
  SetSetting("ScreenMode", 1);
  SetSetting("WindowSizeX", 1600);
  SetSetting("WindowSizeY", 900);
  // No mode is exactly 1600x900, but 1920x1080 is large enough to hold it, and that is all this
  // check needs.
  EXPECT_EQ(ValidateScreenMode(1), 1);
  SetSetting("WindowSizeX", 1920);
  SetSetting("WindowSizeY", 1200);
  EXPECT_EQ(ValidateScreenMode(0), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kResolutionText}) << "shown even when not asking";
}

TEST_F(DisplaySettingsTest, CheckScreenSettingsAndApply) {
  struct Case {
    int width, height, full_screen;
    int result;
    std::vector<std::string> boxes;
  } cases[] = {
      {1280, 720, 1, 1, {}},
      {1280, 720, 0, 1, {}},
      {1920, 1080, 0, 2, {}},
      {1920, 1200, 0, 0, {kChoiceText}},
      {1920, 1200, 1, 0, {kResolutionText, kChoiceText}},
  };
  // A result of 2 means the windowed size only works as full screen. A refused window brings the
  // choice message alone; a refused full-screen size brings the resolution message first.
  for (const Case& c : cases) {
    boxes_.clear();
    EXPECT_EQ(CheckScreenSettings(c.width, c.height, c.full_screen), c.result) << c.width << "x" << c.height;
    EXPECT_EQ(BoxTexts(), c.boxes);
  }

  OpenFrameWindow(false);
  UseDisplayManager(1280, 720);
  // Emptied after the window and manager are set up, so only changes made by ApplyScreenSettings
  // are counted.
  modes_.changes.clear();
  // The height comes first here, unlike in CheckScreenSettings, so this asks for 1920x1200.
  ApplyScreenSettings(1200, 1920, 0);
  EXPECT_EQ(manager_->m_screen_w, 1280) << "a refused setting changes nothing";
  EXPECT_TRUE(modes_.changes.empty());
  EXPECT_EQ(g_fullscreen, 0);

  ApplyScreenSettings(1080, 1920, 0);  // only an exact full-screen mode: taken as full screen
  EXPECT_EQ(manager_->m_screen_w, 1920);
  EXPECT_EQ(g_fullscreen, 1);
  ASSERT_EQ(modes_.changes.size(), 1u);
  EXPECT_EQ(modes_.changes[0].width, 1920);
}

class MonitorChoiceTest : public DisplaySettingsTest {
 protected:
  void SetUp() override {
    DisplaySettingsTest::SetUp();
    // Two monitors side by side: the second starts where the first ends, at x 1920, and is 1280
    // wide.
    display_.SetMonitors(
        {{{0, 0, 1920, 1080}, {1920, 1080, 32, 60}, {}}, {{1920, 0, 3200, 1024}, {1280, 1024, 32, 60}, {}}});
  }
};

TEST_F(MonitorChoiceTest, FullScreenCoversTheNamedMonitorAndModesNameIt) {
  // The name is stored before the window opens; the choice is already made when it is checked
  // right after.
  SetDisplayName("\\\\.\\DISPLAY2");
  modes_.modes = {{1280, 1024, 32, 60}, {1280, 720, 32, 60}};
  OpenFrameWindow(true);
  ASSERT_NE(GetSelectedMonitorName(), nullptr);
  EXPECT_STREQ(GetSelectedMonitorName(), "\\\\.\\DISPLAY2");
  EXPECT_EQ(GetMonitorLeft(), 1920);
  UseDisplayManager(1280, 720);
  SetScreenMode(1, 1);
  // Displays count from 0, so DISPLAY2 is index 1.
  EXPECT_EQ(display_.fullscreen_display(), 1);
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(modes_.queried_devices.empty());
  for (const std::string& device : modes_.queried_devices) EXPECT_EQ(device, "\\\\.\\DISPLAY2");
  ASSERT_EQ(modes_.changes.size(), 1u);
  EXPECT_EQ(modes_.changes[0].device, "\\\\.\\DISPLAY2");
}

// The comparison minds case, so the lower-case name fails as surely as a monitor that is not
// there. The primary is shown by a null name and a left edge of 0.
TEST_F(MonitorChoiceTest, NamesThatDoNotMatchExactlyMeanThePrimary) {
  for (const char* name : {"\\\\.\\display2", "HDMI-1", "\\\\.\\DISPLAY7"}) {
    SetDisplayName(name);
    SelectMonitorFromSettings();
    EXPECT_EQ(GetSelectedMonitorName(), nullptr) << name;
    EXPECT_EQ(GetMonitorLeft(), 0) << name;
  }
}

// The waits are 500, 1000 and 1500 ms, so attempts fall just after 0, 500 and 1500 ms and the end
// comes after 3000. The upper bounds leave 10 ms of overrun for each wait.
TEST_F(DisplaySettingsTest, ModeChangeRetriesWithGrowingPumpedWaits) {
  FakeClock clock(1000);
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.push_back(text); });
  const DisplayMode wanted{1280, 720, 0, 0};

  modes_.refuse_changes = 3;
  ChangeDisplayModeWithRetry(&wanted, 0);
  ASSERT_EQ(modes_.changes.size(), 3u);
  EXPECT_EQ(modes_.changes[0].at_ms - 1000, 0u);
  EXPECT_GT(modes_.changes[1].at_ms - 1000, 500u);
  EXPECT_LE(modes_.changes[1].at_ms - 1000, 510u);
  EXPECT_GT(modes_.changes[2].at_ms - 1000, 1500u);
  EXPECT_LE(modes_.changes[2].at_ms - 1000, 1520u);
  EXPECT_GT(clock.NowMs() - 1000, 3000u) << "gives up only after the third wait";
  // Three refusals give one line, written only when the last attempt has failed.
  EXPECT_EQ(log, std::vector<std::string>{"failed to change display mode to 1280 x 720\n"});

  log.clear();
  modes_.changes.clear();
  modes_.refuse_changes = 1;
  ChangeDisplayModeWithRetry(&wanted, 0);
  EXPECT_EQ(modes_.changes.size(), 2u) << "success on the second attempt stops";
  EXPECT_TRUE(log.empty());
  // The tap holds a reference to the local `log`, so it must be removed before the test returns.
  SetErrLogTapForTesting({});
}

TEST_F(DisplaySettingsTest, DisplayChangeIsIgnoredWhileTheModeIsBeingChanged) {
  SetSetting("ScreenMode", 0);
  SetSetting("WindowSizeX", 1280);
  SetSetting("WindowSizeY", 720);
  OpenFrameWindow(false);
  // The desktop shrank below the window, and no mode can take it.
  modes_.desktop = DisplayMode{1024, 768, 32, 60};
  // The mode list shrinks too; with the mixed list 1280x720 would still be there as a full-screen
  // mode.
  modes_.modes = {{1024, 768, 32, 60}};

  // The ignored message has to come first: once the window is minimized, the check that it is not
  // would fail. The same message is then sent with the flag cleared, so the flag alone makes the
  // difference.
  g_display_mode_changing = 1;
  platform::SendMessage(g_frame_window, platform::WM_DISPLAYCHANGE, 32, platform::MakePointParam(1024, 768));
  EXPECT_FALSE(display_.minimized());

  g_display_mode_changing = 0;
  platform::SendMessage(g_frame_window, platform::WM_DISPLAYCHANGE, 32, platform::MakePointParam(1024, 768));
  EXPECT_TRUE(display_.minimized());
}

}  // namespace
}  // namespace orvex::test
