// Monitors, device names and the emulated display modes over scripted
// displays.
#include "platform/display_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frame_window.h"
#include "platform/monitors.h"
#include "platform/screen.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "tests/platform/window_test_util.h"

namespace {

using namespace platform;

// Reduces modes to text such as "800x600", so one comparison checks both content and order; depth
// and refresh rate are checked apart.
std::vector<std::string> Sizes(const std::vector<DisplayMode>& modes) {
  std::vector<std::string> out;
  for (const DisplayMode& m : modes) out.push_back(std::to_string(m.width) + "x" + std::to_string(m.height));
  return out;
}

// Counts the index up from 0 until EnumDisplaySettings returns false, so the result keeps the
// order of the enumeration.
std::vector<DisplayMode> Walk(const char* device) {
  std::vector<DisplayMode> modes;
  DisplayMode m;
  for (uint32_t i = 0; EnumDisplaySettings(device, i, &m); ++i) modes.push_back(m);
  return modes;
}

TEST(DisplayModesTest, ListIsTheUnionUpToTheDesktopAtItsDepthLargestFirst) {
  FakeDisplay display;
  // The monitor's own list holds a size too tall for the desktop (1280x1024 against 900 lines),
  // the desktop size twice and an 800x600 entry at another depth and rate.
  display.SetMonitors(
      {{Rect{0, 0, 1600, 900},
        DisplayMode{1600, 900, 24, 75},
        {{800, 600, 16, 60}, {1600, 900, 32, 60}, {1440, 900, 32, 60}, {1280, 1024, 32, 60}, {1600, 900, 24, 75}}}});
  std::vector<DisplayMode> modes = Walk(nullptr);
  // 1280x1024 is gone although its width would fit, and 1600x900 appears once. Sizes such as
  // 1366x768 were not reported by the monitor: they come from the built-in list that is merged in.
  EXPECT_EQ(Sizes(modes), (std::vector<std::string>{"1600x900", "1440x900", "1366x768", "1280x800", "1280x720",
                                                    "1024x768", "1024x576", "800x600"}));
  // Entries take the desktop's depth and rate whatever the monitor reported: 800x600 was given as
  // 16 bits at 60 Hz and comes out as 24 bits at 75 Hz.
  for (const DisplayMode& m : modes) {
    EXPECT_EQ(m.bits_per_pixel, 24);
    EXPECT_EQ(m.refresh_hz, 75);
  }
}

TEST(DisplayModesTest, LargeDesktopOffersEveryGameSize) {
  FakeDisplay display;
  display.SetMonitors({{Rect{0, 0, 2560, 1440}, DisplayMode{2560, 1440, 32, 144}, {{2560, 1440, 32, 144}}}});
  // The monitor reports only its own mode, so the other twelve sizes are built in. The order goes
  // by width, then height, not by area: 1680x1050 (1,764,000 pixels) stands before 1600x1200
  // (1,920,000). An empty device name is accepted here like the null one above.
  EXPECT_EQ(Sizes(Walk("")), (std::vector<std::string>{"2560x1440", "1920x1200", "1920x1080", "1680x1050", "1600x1200",
                                                       "1600x900", "1440x900", "1366x768", "1280x1024", "1280x800",
                                                       "1280x720", "1024x768", "1024x576"}));
}

TEST(DisplayModesTest, RegistryAndCurrentSettingsFollowTheEmulatedMode) {
  FakeDisplay display;
  DisplayMode m;
  // Before any change both queries give the same answer, the fake's default desktop mode.
  ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_REGISTRY_SETTINGS, &m));
  EXPECT_EQ(m, (DisplayMode{1920, 1080, 32, 60}));
  ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &m));
  EXPECT_EQ(m, (DisplayMode{1920, 1080, 32, 60}));

  // Zero for depth and rate leaves them to the desktop, which is why the current mode later reads
  // back as 32 bits at 60 Hz.
  DisplayMode want{1366, 768, 0, 0};
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &want, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(display.CountCalls("change"), 0) << "a test changes nothing";
  // The device name selects the display by its index: DISPLAY1 reaches the fake as display 0.
  EXPECT_EQ(ChangeDisplaySettingsEx("\\\\.\\DISPLAY1", &want, CDS_FULLSCREEN | CDS_RESET), DISP_CHANGE_SUCCESSFUL);
  EXPECT_TRUE(display.Called("change 0 1366x768"));
  ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &m));
  EXPECT_EQ(m, (DisplayMode{1366, 768, 32, 60}));
  ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_REGISTRY_SETTINGS, &m));
  EXPECT_EQ(m.width, 1920) << "the desktop mode stays what it is";
  // The screen size and the monitor rectangle follow the emulated mode, unlike the registry
  // settings just read.
  EXPECT_EQ(GetScreenSize().width, 1366);
  MonitorInfo info;
  ASSERT_TRUE(GetMonitorInfo(static_cast<MonitorHandle>(1), &info));
  EXPECT_EQ(info.rect, (Rect{0, 0, 1366, 768}));

  // A null mode ends the emulated mode and brings the desktop's own back, for the monitor
  // rectangle too.
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &m));
  EXPECT_EQ(m.width, 1920);
  ASSERT_TRUE(GetMonitorInfo(static_cast<MonitorHandle>(1), &info));
  EXPECT_EQ(info.rect, (Rect{0, 0, 1920, 1080}));
}

// Covers two kinds of failure. The requests in the table are turned down before the display is
// asked, so no call is recorded; after that a valid request reaches the display, which refuses it,
// and the current mode has to stay as it was.
TEST(DisplayModesTest, ChangesThatCannotBeMadeChangeNothing) {
  FakeDisplay display;
  DisplayMode m;
  struct Refusal {
    const char* device;
    DisplayMode mode;
    int result;
  } refusals[] = {
      {nullptr, {1300, 700, 0, 0}, DISP_CHANGE_BADMODE},   // not listed
      {nullptr, {2560, 1440, 0, 0}, DISP_CHANGE_BADMODE},  // larger than the desktop
      {nullptr, {1280, 720, 16, 0}, DISP_CHANGE_BADMODE},  // not at the desktop's depth
      {"\\\\.\\DISPLAY2", {1280, 720, 0, 0}, DISP_CHANGE_BADMODE}, {"HDMI-1", {1280, 720, 0, 0}, DISP_CHANGE_BADMODE},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(ChangeDisplaySettingsEx(r.device, &r.mode, 0), r.result) << r.mode.width << "x" << r.mode.height;
  }
  // Counted before FailModeChanges, since the refused attempt below is recorded as a call as well.
  EXPECT_EQ(display.CountCalls("change"), 0);

  display.FailModeChanges(1);
  DisplayMode want{1280, 720, 0, 0};
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &want, 0), DISP_CHANGE_FAILED);
  EXPECT_TRUE(display.Called("change 0 1280x720 refused"));
  ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &m));
  EXPECT_EQ(m.width, 1920);
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &want, 0), DISP_CHANGE_SUCCESSFUL) << "only one failure was asked for";
}

TEST(DisplayModesTest, ModeChangeSendsDisplayChangeToTheWindow) {
  FakeDisplay display;
  // The message log is shared between tests, so entries left by an earlier one would break the
  // exact comparison below.
  orvex::test::SeenMessages().clear();
  ASSERT_TRUE(RegisterWindowClass(orvex::test::kTestClass, orvex::test::RecordingProc, 0));
  WindowHandle w = CreateWindowEx(0, orvex::test::kTestClass, "x", orvex::test::kFullScreenStyle, 0, 0, 1920, 1080);
  ASSERT_NE(w, WindowHandle::kNone);
  DisplayMode want{1280, 720, 0, 0};
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &want, 0), DISP_CHANGE_SUCCESSFUL);
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &want, 0), DISP_CHANGE_SUCCESSFUL);  // no change: no message
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  using orvex::test::SeenMessage;
  // Three calls give two messages, each with the depth in the first parameter and the packed size
  // in the second. No message loop runs in this test, so both reached the procedure during the
  // mode changes themselves.
  EXPECT_EQ(orvex::test::SeenMessages(),
            (std::vector<SeenMessage>{{WM_DISPLAYCHANGE, 32, MakePointParam(1280, 720)},
                                      {WM_DISPLAYCHANGE, 32, MakePointParam(1920, 1080)}}));
  DestroyWindow(w);
}

TEST(DisplayModesTest, DesktopDepthAndNoDisplay) {
  FakeDisplay display;
  // An empty mode list is enough here, because depth and size come from the desktop mode.
  display.SetMonitors({{Rect{0, 0, 1280, 1024}, DisplayMode{1280, 1024, 8, 60}, {}}});
  EXPECT_EQ(GetDesktopBitsPerPixel(), 8);
  EXPECT_EQ(GetScreenSize().width, 1280);
  // Once the display cannot be initialised, the queries must report nothing found rather than the
  // values read above: depth 0, no settings, no monitors.
  display.FailInit(true);
  EXPECT_EQ(GetDesktopBitsPerPixel(), 0);
  DisplayMode m;
  EXPECT_FALSE(EnumDisplaySettings(nullptr, ENUM_REGISTRY_SETTINGS, &m));
  EXPECT_TRUE(EnumDisplayMonitors().empty());
  EXPECT_EQ(GetScreenSize().width, 1024) << "the fallback size";
}

TEST(MonitorsTest, TwoMonitorsAreTwoDevicesAndModeQueriesNameTheirDevice) {
  FakeDisplay display;
  // The second monitor lies to the left of the primary one, so its x coordinates are negative and
  // run from -1280 to 0.
  display.SetMonitors({{Rect{0, 0, 1920, 1080}, DisplayMode{1920, 1080, 32, 60}, {}},
                       {Rect{-1280, 0, 0, 1024}, DisplayMode{1280, 1024, 32, 60}, {}}});
  std::vector<MonitorInfo> monitors = EnumDisplayMonitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0].device_name, "\\\\.\\DISPLAY1");
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_EQ(monitors[1].device_name, "\\\\.\\DISPLAY2");
  EXPECT_EQ(monitors[1].rect, (Rect{-1280, 0, 0, 1024}));
  EXPECT_FALSE(monitors[1].primary);
  EXPECT_EQ(MonitorFromPoint(Point{-10, 10}), monitors[1].handle);
  EXPECT_EQ(MonitorFromPoint(Point{5000, 10}), monitors[0].handle) << "off every monitor: the primary one";

  DisplayDeviceInfo dev;
  // Device indices count from 0 while the names count from 1, so index 1 is DISPLAY2 and index 2
  // is past the end.
  ASSERT_TRUE(EnumDisplayDevices(1, &dev));
  EXPECT_EQ(dev.device_name, "\\\\.\\DISPLAY2");
  EXPECT_TRUE(dev.attached_to_desktop);
  EXPECT_FALSE(EnumDisplayDevices(2, &dev));

  EXPECT_EQ(DisplayIndexOfDevice("\\\\.\\DISPLAY2"), 1);
  EXPECT_EQ(DisplayIndexOfDevice("\\\\.\\display2"), -1) << "names match exactly";
  EXPECT_EQ(DisplayIndexOfDevice("\\\\.\\DISPLAY3"), -1);

  // Cleared so that the exact comparison of calls() sees only the mode query, which must go to
  // display 1 and no other.
  display.ClearCalls();
  DisplayMode m;
  ASSERT_TRUE(EnumDisplaySettings("\\\\.\\DISPLAY2", 0, &m));
  // Index 0 is the largest mode, which is this monitor's own desktop size.
  EXPECT_EQ(m, (DisplayMode{1280, 1024, 32, 60}));
  EXPECT_EQ(display.calls(), (std::vector<std::string>{"modes 1"}));
  DisplayMode want{1024, 768, 0, 0};
  ASSERT_EQ(ChangeDisplaySettingsEx("\\\\.\\DISPLAY2", &want, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_TRUE(display.Called("change 1 1024x768"));
  ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &m));
  EXPECT_EQ(m.width, 1920) << "the primary display kept its mode";
}

TEST(MonitorsTest, AtMostFiftyMonitors) {
  FakeDisplay display;
  std::vector<FakeMonitor> many;
  // Sixty monitors side by side, each 1024 wide. The last name checked below shows that the first
  // fifty are kept in their order and the rest are cut off.
  for (int i = 0; i < 60; ++i)
    many.push_back({Rect{i * 1024, 0, i * 1024 + 1024, 768}, DisplayMode{1024, 768, 32, 60}, {}});
  display.SetMonitors(many);
  std::vector<MonitorInfo> monitors = EnumDisplayMonitors();
  ASSERT_EQ(monitors.size(), kMaxMonitors);
  EXPECT_EQ(monitors.back().device_name, "\\\\.\\DISPLAY50");
}

}  // namespace
