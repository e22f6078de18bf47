// The chooser's mode lists over a scripted monitor and a fake of the
// shell's display-mode rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "frontend/config/screen_chooser.h"
#include "frontend/config/screen_modes.h"
#include "platform/testing/fake_display.h"
#include "tests/frontend/support/shell_rule_screen_modes.h"

namespace orvex::test {
namespace {

using platform::DisplayMode;

// Holds width and height alone, so modes that differ in depth or refresh rate compare equal and
// can be counted as duplicates.
struct Size {
  int w, h;
  friend bool operator==(const Size&, const Size&) = default;
};

std::vector<Size> Sizes(const DisplayModeEntry* list, int count) {
  std::vector<Size> out;
  for (int i = 0; i < count; ++i) out.push_back({list[i].width, list[i].height});
  return out;
}

bool Has(const std::vector<Size>& sizes, Size s) { return std::find(sizes.begin(), sizes.end(), s) != sizes.end(); }

// The rules are installed through a pointer to a member, so TearDown must clear it before modes_
// is destroyed.
class ScreenChooser : public ::testing::Test {
 protected:
  void SetUp() override { SetScreenModes(&modes_); }
  void TearDown() override { SetScreenModes(nullptr); }
  void Monitor(std::vector<DisplayMode> modes) {
    display_.SetMonitors({{{0, 0, 1920, 1080}, {1920, 1080, 32, 60}, std::move(modes)}});
  }
  // Follows two steps: count the allowed modes and allocate room for two more than that, then fill
  // the list using the maximum found by the count. Each entry must carry the requested full_screen
  // flag.
  std::vector<Size> Build(int full_screen, int* capacity_out = nullptr) {
    IntSize maximum{0, 0};
    const int n = CountAllowedModes(&maximum);
    const int capacity = n + 2;
    if (capacity_out != nullptr) *capacity_out = capacity;
    auto list = std::make_unique<DisplayModeEntry[]>(static_cast<size_t>(capacity));
    int count = -1;
    BuildModeList(list.get(), capacity, maximum, &count, full_screen);
    for (int i = 0; i < count; ++i) EXPECT_EQ(list[i].full_screen, full_screen);
    return Sizes(list.get(), count);
  }

  platform::FakeDisplay display_;
  ShellRuleScreenModes modes_;
};

// 1920x1080 appears four times, at two depths and two refresh rates, so repeats have to become one
// entry. The modes are not in size order, so a sorted result comes from the builder.
const std::vector<DisplayMode> kMonitorModes = {
    {1920, 1080, 32, 60}, {1920, 1080, 16, 60}, {1920, 1080, 32, 75}, {1920, 1080, 16, 75},
    {1280, 1024, 32, 60}, {1366, 768, 32, 60},  {1024, 768, 32, 60},  {800, 600, 32, 60},
    {1024, 1024, 32, 60}, {1920, 1000, 32, 60}, {2560, 1440, 32, 60},
};

TEST_F(ScreenChooser, FullScreenListHoldsEachAllowedSizeOnceInOrder) {
  Monitor(kMonitorModes);
  const std::vector<Size> full = Build(1);
  for (Size s : {Size{1920, 1080}, Size{1280, 1024}, Size{1366, 768}, Size{1024, 768}}) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    EXPECT_EQ(std::count(full.begin(), full.end(), s), 1);
  }
  for (Size s : {Size{800, 600}, Size{1024, 1024}, Size{1920, 1000}, Size{2560, 1440}}) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    EXPECT_FALSE(Has(full, s));
  }
  // is_sorted accepts equal neighbours, so the counts above are what rule out repeats.
  EXPECT_TRUE(
      std::is_sorted(full.begin(), full.end(), [](Size a, Size b) { return a.w != b.w ? a.w < b.w : a.h < b.h; }));
}

TEST_F(ScreenChooser, WindowListHoldsTheSizesWhoseFrameFitsTheDesktop) {
  Monitor(kMonitorModes);
  const std::vector<Size> windows = Build(0);
  // The monitor lists neither 1024x576 nor 1280x720, so a window size need not be one of its
  // modes.
  EXPECT_TRUE(Has(windows, {1024, 576}));
  EXPECT_TRUE(Has(windows, {1280, 720}));
  EXPECT_TRUE(Has(windows, {1366, 768}));
  EXPECT_FALSE(Has(windows, {1920, 1080})) << "its framed window is larger than the screen";
  for (Size s : windows) EXPECT_TRUE(modes_.WindowSizeFitsDisplay(s.w, s.h)) << s.w << "x" << s.h;
  EXPECT_EQ(std::count(windows.begin(), windows.end(), Size{1024, 576}), 1);
  EXPECT_TRUE(std::is_sorted(windows.begin(), windows.end(),
                             [](Size a, Size b) { return a.w != b.w ? a.w < b.w : a.h < b.h; }));
}

TEST_F(ScreenChooser, WithoutInstalledModesNothingIsOfferedAndItIsLoggedOnce) {
  SetScreenModes(nullptr);
  Monitor(kMonitorModes);
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.push_back(text); });
  EXPECT_TRUE(Build(1).empty());
  EXPECT_TRUE(Build(0).empty());
  SetErrLogTapForTesting({});
  // Two builds make four calls without installed modes, and together they may log one line at
  // most; none is accepted too.
  EXPECT_LE(std::count(log.begin(), log.end(), std::string("screen modes not installed\n")), 1);
}

// Counting and filling enumerate the modes apart: a mode that appears in
// between must not write past the room the count made.
TEST_F(ScreenChooser, ModeListGrowingBetweenTheEnumerationsStaysInItsRoom) {
  Monitor({{1024, 768, 32, 60}});
  IntSize maximum{0, 0};
  const int n = CountAllowedModes(&maximum);
  const int capacity = n + 2;
  std::vector<DisplayMode> grown;
  // Widths from 1024 to 1920 in steps of 8 give 113 modes, where the count saw a monitor with one.
  for (int w = 1024; w <= 1920; w += 8) grown.push_back({w, 768, 32, 60});
  Monitor(grown);
  auto list = std::make_unique<DisplayModeEntry[]>(static_cast<size_t>(capacity));
  int count = -1;
  // A wide maximum is passed in place of the counted one, so it doesn't rule out the wider new
  // modes and capacity does the limiting.
  const IntSize wide{1920, 1200};
  BuildModeList(list.get(), capacity, wide, &count, 1);
  EXPECT_EQ(count, capacity);
  BuildModeList(list.get(), capacity, wide, &count, 0);
  // Window sizes must also fit the desktop with their frame, so this list may end short of
  // capacity.
  EXPECT_LE(count, capacity);
}

}  // namespace
}  // namespace orvex::test
