// The card reveal stepped on the UI harness's fake clock: its one sound,
// the skip window, its own end, the banner at frame 20, a drawn card id
// past the masters, the darkening given back, and the message drain.
#include "online/scenes/get_card_anime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/file_wait.h"
#include "graphics/sprites/sprite.h"
#include "platform/display_backend.h"
#include "platform/window_state.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui/surface_pixels.h"
#include "ui/sprites/sprite_kinds.h"

namespace orvex::test {
namespace {

// An arbitrary start time for the fake clock. Tests pass times since opening, and StepAt adds this
// base.
constexpr uint32_t kStart = 5000;
constexpr IntPoint kOrigin{832, 360};

int g_drains = 0;
int CountDrain() {
  ++g_drains;
  return 0;
}

class GetCardAnime : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so this check keeps the
    // rest from running on a half-built harness.
    if (HasFatalFailure()) return;
    g_app_active = 1;
    g_drains = 0;
  }
  void TearDown() override {
    // A test that closes the reveal itself must clear open_, or it would be closed a second time
    // here.
    if (open_) anime_.Close();
    SetMessagePumpHook(nullptr);
    h_->fake_display().SetMouse(0, 0, 0);
    g_app_active = 1;
    EndScreenEffect(h_, kEveryScreenEffect);
  }
  void Open(int32_t card) {
    // The clock is set before Open, so elapsed times count from kStart.
    h_->clock().Set(kStart);
    anime_.SetParams(kOrigin, card, 0x10000000, h_->allocator(), 1);
    anime_.Open();
    open_ = true;
  }
  // Sets the clock absolutely rather than advancing it, so a test may also step to an earlier
  // time. A result of 1 means the reveal goes on, 0 that it has ended.
  int StepAt(uint32_t elapsed) {
    h_->clock().Set(kStart + elapsed);
    return anime_.Step();
  }
  static int Sound9() {
    int n = 0;
    // The filter matches by prefix, which would also take a call such as "PlaySoundEffect 90", so
    // the whole text is compared.
    for (const std::string& c : DoubleCallsStartingWith({"PlaySoundEffect"})) n += c == "PlaySoundEffect 9" ? 1 : 0;
    return n;
  }
  static uint32_t LeftHeld() { return platform::ButtonBit(platform::kButtonLeft); }

  online::COnlineGetCardAnime anime_;
  bool open_ = false;
};

TEST_F(GetCardAnime, SoundOnceThenItsOwnEnd) {
  Open(0);
  EXPECT_EQ(StepAt(0), 1);
  EXPECT_EQ(Sound9(), 0) << "no sound while no time has passed";
  EXPECT_EQ(StepAt(16), 1);
  EXPECT_EQ(Sound9(), 1);
  // Runs 32, 432 and so on up to 7632. The last running millisecond and the first ended one are
  // then checked on their own.
  for (uint32_t t = 32; t < 7833; t += 400) EXPECT_EQ(StepAt(t), 1) << t;
  EXPECT_EQ(StepAt(7832), 1);
  EXPECT_EQ(StepAt(7833), 0);
  EXPECT_EQ(Sound9(), 1) << "exactly once";
}

TEST_F(GetCardAnime, SkipOnlyFromItsTimeAndWhileActive) {
  Open(0);
  h_->fake_display().SetMouse(100, 100, LeftHeld());
  EXPECT_EQ(StepAt(1), 1);
  EXPECT_EQ(StepAt(2832), 1) << "a held button before 2833 ms is ignored";
  // The button is still held and the time is now reached, so only the inactive flag can stop the
  // skip here. One millisecond later the same button ends the reveal.
  g_app_active = 0;
  EXPECT_EQ(StepAt(2833), 1) << "an inactive application never skips";
  g_app_active = 1;
  EXPECT_EQ(StepAt(2834), 0);
}

TEST_F(GetCardAnime, BannerAtFrame20AndTheSparkles) {
  Open(0);
  // At 30 frames a second, 667 * 30 / 1000 gives 20 after rounding down.
  StepAt(667);  // frame 20
  COrvexSprite* banner = anime_.m_p_sprites[2];
  ASSERT_NE(banner, nullptr);
  // The banner is 240 x 120 at rest. At 150 % it is 360 x 180, and half of the extra 120 x 60 goes
  // to each side, hence the 60 and 30 taken from its corner.
  EXPECT_EQ((IntRect{banner->m_x, banner->m_y, banner->m_w, banner->m_h}),
            (IntRect{kOrigin.x + 8 - 60, kOrigin.y + 119 - 30, 360, 180}));
  EXPECT_EQ(banner->m_blit.m_opacity, 127);
  // The clock goes back from 667 to 400 ms, so this also needs places and opacity to follow from
  // the elapsed time alone, not from earlier steps.
  StepAt(400);  // frame 12: the sparkles at their b points
  COrvexSprite* sparkle = anime_.m_p_sprites[4];
  ASSERT_NE(sparkle, nullptr);
  EXPECT_EQ((IntPoint{sparkle->m_x, sparkle->m_y}), (IntPoint{kOrigin.x + 205, kOrigin.y - 41}));
  EXPECT_EQ(sparkle->m_blit.m_opacity, 255);
}

TEST_F(GetCardAnime, CardPastTheMastersLeavesTheCardEmpty) {
  Open(1200);
  ASSERT_NE(anime_.m_p_sprites[0], nullptr);
  const COrvexSurface* face = anime_.m_p_sprites[0]->m_p_own_surface;
  ASSERT_NE(face, nullptr);
  // The surface must exist and hold only zero pixels: an unknown card gives a blank face, not a
  // missing sprite.
  const std::vector<uint32_t> pixels = SurfacePixels(*face);
  for (uint32_t p : pixels) ASSERT_EQ(p, 0u) << "an empty card sprite";
  EXPECT_EQ(StepAt(100), 1);
  EXPECT_EQ(StepAt(7833), 0) << "the animation still runs its time";
}

TEST_F(GetCardAnime, CloseGivesTheDarkeningBack) {
  COrvexScreenEffect& effect = h_->display()->TopmostScreen()->m_effects[0];
  const uint32_t before = effect.m_nesting;
  // Taken before Open, so the last check covers everything that opening allocated.
  const int used = h_->allocator()->GetUsedSize();
  Open(0);
  EXPECT_GE(effect.m_nesting, before);
  EXPECT_EQ(effect.m_to, 178);
  anime_.Close();
  // Keeps TearDown from closing the reveal again.
  open_ = false;
  EXPECT_EQ(effect.m_nesting, before);
  EXPECT_EQ(effect.m_to, 0) << "fading back";
  EXPECT_EQ(h_->allocator()->GetUsedSize(), used);
}

TEST_F(GetCardAnime, EachStepDrainsTheMessagesOnce) {
  Open(0);
  SetMessagePumpHook(nullptr);
  EXPECT_EQ(StepAt(10), 1) << "no hook: nothing drained, the step still runs";
  SetMessagePumpHook(&CountDrain);
  StepAt(20);
  StepAt(30);
  EXPECT_EQ(g_drains, 2);
  // The harness's own pump, as the program's is installed at start-up.
  h_->InstallFramePump(true);
  // Counted as a difference, because the harness may have drained messages before this point.
  const int before = h_->message_drains();
  StepAt(40);
  StepAt(50);
  EXPECT_EQ(h_->message_drains(), before + 2);
}

}  // namespace
}  // namespace orvex::test
