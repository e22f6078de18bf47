// The online mode's loop over recording steps: each exit code's action and
// the start mode the online mode is built again with, the matched battle's
// failures, and the bounded wait for the peer-to-peer device.
#include "app/top_level_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "battle/result_record.h"
#include "battle/setup.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/sprites/sprite_composer.h"
#include "platform/present/presenter.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui/golden_frame.h"
#include "tests/frontend/support/general_pool_test.h"
#include "tests/support/ui/harness_test.h"

namespace orvex::test {
namespace {

// What the steps answer, and what they were asked.
struct Script {
  std::deque<int32_t> exit_codes;
  int start_manager = 1;
  int device_state = 1;
  int matching = 1;
  int confirm = 1;
  int battle = 1;
  std::vector<std::string> calls;
  int32_t battle_result_marker = 0;
};
Script* g_script = nullptr;

void Call(const std::string& c) { g_script->calls.push_back(c); }

constexpr int32_t kMarker = 0x5A5A;

const OnlineSessionSteps kRecordingSteps{
    [](int32_t mode, const battle::BtlResult* result) {
      std::string c = "online " + std::to_string(mode);
      if (mode == 1 && result != nullptr && result->m_winner_user_id == kMarker) c += " with the result";
      Call(c);
      if (g_script->exit_codes.empty()) return int32_t{0};
      const int32_t code = g_script->exit_codes.front();
      g_script->exit_codes.pop_front();
      return code;
    },
    [] {
      Call("start manager");
      return g_script->start_manager;
    },
    [] {
      Call("start device");
      return 1;
    },
    [] { return g_script->device_state; },
    [](battle::BtlSetup* setup, int* own_side, battle::BtlResult*) {
      Call(setup->m_commander_officer[0] == -1 ? "matching on a fresh setup" : "matching on an old setup");
      *own_side = 1;
      return g_script->matching;
    },
    [] {
      Call("confirm");
      return g_script->confirm;
    },
    [] { Call("anime"); },
    [](int own_side, battle::BtlResult* result, const battle::BtlSetup&) {
      Call("battle side " + std::to_string(own_side));
      result->m_winner_user_id = kMarker;
      return g_script->battle;
    },
    [] { Call("practice"); },
    [] { Call("tutorial"); },
    [] { Call("stop online"); },
    [] { Call("logout"); },
};

class TopLevelFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script_;
    SetOnlineSessionStepsForTesting(&kRecordingSteps);
    SetErrLogTapForTesting([this](const char* text) { log_.push_back(text); });
  }
  void TearDown() override {
    SetOnlineSessionStepsForTesting(nullptr);
    SetErrLogTapForTesting({});
    g_script = nullptr;
  }
  FakeClock clock_;
  Script script_;
  std::vector<std::string> log_;
};

TEST_F(TopLevelFlow, OnlineSessionActsOnEachExitCodeAndReentersInItsMode) {
  struct Row {
    const char* name;
    std::deque<int32_t> exit_codes;
    int start_manager, device_state, matching, confirm, battle;
    std::vector<std::string> calls;
    const char* log_line;
  };
  const std::vector<std::string> matched = {
      "start manager", "start device", "matching on a fresh setup", "confirm", "anime", "battle side 1", "stop online"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Row> rows = {
      {"leave", {0}, 1, 1, 1, 1, 1, {"online 0", "logout"}, nullptr},
      {"practice", {2, 0}, 1, 1, 1, 1, 1, {"online 0", "practice", "online 2", "logout"}, nullptr},
      {"tutorial", {3, 0}, 1, 1, 1, 1, 1, {"online 0", "tutorial", "online 3", "logout"}, nullptr},
      {"unknown code", {9, 0}, 1, 1, 1, 1, 1, {"online 0", "online 0", "logout"}, nullptr},
      {"battle won",
       {1, 0},
       1,
       1,
       1,
       1,
       1,
       with(with({"online 0"}, matched), {"online 1 with the result", "logout"}),
       nullptr},
      {"battle failed", {1, 0}, 1, 1, 1, 1, 0, with(with({"online 0"}, matched), {"online 2", "logout"}), nullptr},
      {"matching failed",
       {1, 0},
       1,
       1,
       0,
       1,
       1,
       {"online 0", "start manager", "start device", "matching on a fresh setup", "stop online", "online 2", "logout"},
       nullptr},
      {"not confirmed",
       {1, 0},
       1,
       1,
       1,
       0,
       1,
       {"online 0", "start manager", "start device", "matching on a fresh setup", "confirm", "stop online", "online 2",
        "logout"},
       nullptr},
      {"manager start failed", {1, 0}, 0, 1, 1, 1, 1, {"online 0", "start manager"}, "Online_Init error\n"},
      // The device never reports its start: the wait gives up instead of
      // freezing the window, and the online mode comes back.
      {"device never starts",
       {1, 0},
       1,
       0,
       1,
       1,
       1,
       {"online 0", "start manager", "start device", "stop online", "online 2", "logout"},
       "online device start timed out\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    script_ = Script{};
    script_.exit_codes = row.exit_codes;
    script_.start_manager = row.start_manager;
    script_.device_state = row.device_state;
    script_.matching = row.matching;
    script_.confirm = row.confirm;
    script_.battle = row.battle;
    log_.clear();
    const uint32_t before = clock_.NowMs();
    RunOnlineSession();
    EXPECT_EQ(script_.calls, row.calls);
    if (row.log_line != nullptr) {
      EXPECT_EQ(log_, std::vector<std::string>{row.log_line});
    } else {
      EXPECT_TRUE(log_.empty()) << log_.front();
    }
    if (row.device_state != 1) {
      EXPECT_EQ(clock_.NowMs() - before, kDeviceStartTimeoutMs);
    }
  }
}

TEST_F(TopLevelFlow, ReentryModesMapToTheOnlineStartModes) {
  const int32_t expected[] = {0, 1, 2, 2, 3, 0};
  for (int reentry = 0; reentry < 6; ++reentry) EXPECT_EQ(OnlineStartModeFor(reentry), expected[reentry]) << reentry;
}

// The start-up logos at 1920 x 1080 over the sample tree: the first logo
// held (1500 ms in), then the second (4500 ms in), as presented; 16 ms a
// frame on the harness's clock.
class StartupLogos : public GeneralPoolTest {
 protected:
  // Three layers of the client size.
  StartupLogos() : GeneralPoolTest(40 << 20) {}
};

TEST_F(StartupLogos, BothLogosHeld) {
  auto* presenter = dynamic_cast<platform::HeadlessPresenter*>(platform::ActivePresenter());
  ASSERT_NE(presenter, nullptr);
  h_->display()->m_back_buffer.Clear();
  const uint32_t start = h_->clock().NowMs();
  const uint32_t at[] = {1500, 4500};
  platform::CapturedFrame shots[2];
  size_t taken = 0;
  presenter->SetPresentObserver([&] {
    const uint32_t elapsed = h_->clock().NowMs() - start;
    if (taken < std::size(at) && elapsed >= at[taken]) shots[taken++] = presenter->LastFrame();
    h_->clock().Advance(16);
  });
  ShowStartupLogos();
  presenter->SetPresentObserver(nullptr);
  EXPECT_GE(h_->clock().NowMs() - start, 6000u) << "six steps, 6000 ms";
  ASSERT_EQ(taken, std::size(at));
  CheckPresentedFrame("LogosFirst", shots[0], "7e7db87a029e1778c67d26c935656bbc6d7faabf6895179aa330bb22ca644cd6");
  CheckPresentedFrame("LogosSecond", shots[1], "c793f77420db6baed7cb93e863690a0ec1ea071193bf9d6c41f0a69c15a1bd54");
  // Each logo stands centred on a plain ground (its pixels unlike the
  // ground's, at (0, 0), span a box whose centre is the screen's), and the
  // two logos are different pictures.
  IntRect boxes[2]{};
  for (int k = 0; k < 2; ++k) {
    const platform::CapturedFrame& f = shots[k];
    ASSERT_EQ(f.pixels.size(), static_cast<size_t>(f.width) * f.height);
    const uint32_t ground = f.pixels[0] & 0xFFFFFFu;
    int x0 = f.width, y0 = f.height, x1 = -1, y1 = -1;
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        if ((f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFFu) == ground) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    ASSERT_GE(x1, x0) << "logo " << k << ": nothing but the ground";
    boxes[k] = {x0, y0, x1 + 1 - x0, y1 + 1 - y0};
    EXPECT_GE(boxes[k].w * boxes[k].h, 200 * 200) << "logo " << k;
    EXPECT_NEAR(x0 + x1 + 1, f.width, 1) << "logo " << k << " centred across";
    EXPECT_NEAR(y0 + y1 + 1, f.height, 1) << "logo " << k << " centred down";
  }
  int differing = 0;
  for (int y = boxes[0].y; y < boxes[0].y + boxes[0].h; ++y) {
    for (int x = boxes[0].x; x < boxes[0].x + boxes[0].w; ++x) {
      const size_t i = static_cast<size_t>(y) * shots[0].width + x;
      differing += shots[0].pixels[i] != shots[1].pixels[i];
    }
  }
  EXPECT_GT(differing, boxes[0].w * boxes[0].h / 2) << "the second logo is another picture";
}

// Every presented frame of the logos against the back buffer cleared to
// black with the screen's sprites drawn whole over it (what a clear before
// each frame makes); the middle of each 2 s hold draws no pixel at all, and
// no frame draws more than the whole buffer. 40 ms a frame: each frame's
// reference is a whole redraw on the portable kernels.
TEST_F(StartupLogos, EveryFrameEqualsAClearedWholeRedrawAndHoldsDrawNothing) {
  auto* presenter = dynamic_cast<platform::HeadlessPresenter*>(platform::ActivePresenter());
  ASSERT_NE(presenter, nullptr);
  constexpr uint32_t kLogoFrameMs = 40;
  COrvexDisplayManager* const display = h_->display();
  COrvexSurface& back = display->m_back_buffer;
  back.Clear();
  TestAllocator allocator;
  COrvexSurface reference;
  ASSERT_EQ(1, reference.Create(back.m_width, back.m_height, &allocator));
  ASSERT_EQ(reference.m_pitch, back.m_pitch);
  const size_t plane = static_cast<size_t>(back.m_pitch) * back.m_height;
  const int64_t whole_area = int64_t{back.m_pitch} * back.m_height;
  // The holds, steps 2 (500..2500 ms) and 5 (3500..5500 ms), well inside
  // them: each step starts a frame or two late.
  const auto held = [](uint32_t elapsed) {
    return (elapsed >= 900 && elapsed <= 2300) || (elapsed >= 4000 && elapsed <= 5300);
  };
  const uint32_t start = h_->clock().NowMs();
  int frames = 0, unequal = 0, held_frames = 0, held_drawing = 0;
  int64_t drawn = 0;
  presenter->SetPresentObserver([&] {
    const uint32_t elapsed = h_->clock().NowMs() - start;
    reference.FillRect({0, 0, reference.m_width, reference.m_height}, 0);
    g_sprite_target.back_buffer = &reference;
    DrawScreenSprites(display->TopmostScreen());
    g_sprite_target.back_buffer = &back;
    ++frames;
    if (std::memcmp(reference.m_pixels, back.m_pixels, plane * sizeof(uint32_t)) != 0) {
      if (unequal++ == 0) ADD_FAILURE() << "frame " << frames << " at " << elapsed << " ms differs from a whole redraw";
    }
    const ComposedFrame& f = display->m_composer.LastFrame();
    const int64_t pixels = f.whole ? whole_area : f.redrawn_pixels;
    EXPECT_LE(pixels, whole_area);
    drawn += pixels;
    if (held(elapsed)) {
      ++held_frames;
      if (pixels != 0 || !f.changed.empty()) {
        if (held_drawing++ == 0) ADD_FAILURE() << "held frame at " << elapsed << " ms drew " << pixels << " pixels";
      }
    }
    h_->clock().Advance(kLogoFrameMs);
  });
  ShowStartupLogos();
  presenter->SetPresentObserver(nullptr);
  EXPECT_GE(frames, 6000 / kLogoFrameMs);
  EXPECT_EQ(unequal, 0);
  EXPECT_GE(held_frames, 2500 / kLogoFrameMs);
  EXPECT_EQ(held_drawing, 0);
  // The fades (2 s of the 6) draw whole, the holds nothing.
  EXPECT_LE(drawn, whole_area * (2000 / kLogoFrameMs + 8));
}

}  // namespace
}  // namespace orvex::test
