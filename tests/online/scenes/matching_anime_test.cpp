// The match-up presentation stepped on the UI harness's fake clock: the
// texts it writes, its layouts, the rank tests, what it hides, its sounds,
// fades and end, and that Close gives everything back.
#include "online/scenes/matching_anime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "foundation/byte_order.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/online_frame_buffer.h"
#include "graphics/sprites/sprite.h"
#include "platform/sj.h"
#include "online/client/online_client.h"
#include "tests/data/resources/resource_test_support.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui/surface_pixels.h"
#include "tools/gamedata/sample_content.h"
#include "ui/sprites/sprite_kinds.h"

namespace orvex::test {
namespace {

using online::COnlineMatchingAnime;
using online::MatchingAnimeParams;

// The clock's reading when the presentation opens. It is not zero, so a step that took the clock's
// absolute value for the elapsed time would show up.
constexpr uint32_t kStart = 7000;

TEST(MatchingAnimeTexts, ChangesStreaksAndLayouts) {
  // Changes are held within four digits: 12345 reads +9999 and -20000 reads -9999. INT32_MIN has
  // no positive counterpart in 32 bits, so turning it positive before limiting it would overflow.
  const struct {
    int32_t change;
    std::string text;
  } changes[] = {{0, std::string("±"_sj) + "0"},
                 {12345, "+9999"},
                 {-20000, "-9999"},
                 {7, "+7"},
                 {-12, "-12"},
                 {INT32_MIN, "-9999"}};
  for (const auto& c : changes) EXPECT_EQ(online::FameChangeText(c.change), c.text) << c.change;
  EXPECT_EQ(online::WinStreakText(1000), std::string("999連勝中"_sj));
  EXPECT_EQ(online::WinStreakText(3), std::string("3連勝中"_sj));
  // The large layout needs both 1280 in width and 720 in height; one pixel less in either gives
  // the small one.
  const struct {
    IntSize screen;
    bool large;
  } layouts[] = {{{1280, 720}, true}, {{1279, 720}, false}, {{1280, 719}, false}, {{1920, 1080}, true}};
  for (const auto& l : layouts) EXPECT_EQ(online::MatchingAnimeLargeLayout(l.screen), l.large) << l.screen.w;
}

// Prepares two players whose ranks can both move, and drives the presentation by elapsed time.
// Tests change params_ or the records before Open, which hands the parameters over.
class MatchingAnime : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    ResetDoubles();
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    const std::string cards = gamedata_tools::SampleServiceBlob("CNetCardElement.bin");
    // The blob is a plain row of 79-byte card records, so its size divided by 79 is the count.
    ImportNetCards(&g_game_data.m_net_card, cards.data(), cards.size(), static_cast<int32_t>(cards.size() / 79));
    // The zeros also end the names, since the copies below write no terminator.
    std::fill(std::begin(own_), std::end(own_), 0);
    std::fill(std::begin(opponent_), std::end(opponent_), 0);
    std::copy_n("Own", 3, own_);
    std::copy_n("Opponent", 8, opponent_);
    SetFame(own_, 4950);
    SetFame(opponent_, 12000);
    params_.allocator = h_->allocator();
    params_.own_record = own_;
    params_.opponent_record = opponent_;
    for (int i = 0; i < 6; ++i) {
      params_.own_cards[i] = i;
      params_.opponent_cards[i] = 6 + i;
    }
    params_.own_streak = 3;
    params_.opponent_streak = 1;
    params_.own_win_change = 80;  // 4950 → 5030: rank 4 → 5
    params_.own_loss_change = -40;
    params_.opponent_win_change = 30;
    params_.opponent_loss_change = -30;  // 12000 → 11970: rank 12 → 11
    ASSERT_NE(CreateOnlineFrameBuffer(h_->allocator()), nullptr);
  }
  void TearDown() override {
    // A test that stops at a failed assertion leaves the presentation open. It is closed here
    // before the frame buffer goes away.
    if (open_) anime_.Close();
    DestroyOnlineFrameBuffer();
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    EndScreenEffect(h_, kEveryScreenEffect);
  }
  // Fame is a little-endian 32-bit value at offset 140 in both records, although their sizes
  // differ. The parameters point at these buffers, so a change after SetUp still counts.
  static void SetFame(uint8_t* record, int32_t fame) { byte_order::StoreLe32(record + 140, fame); }
  void Open() {
    // The clock is set before Open so that StepAt can count its elapsed time from kStart.
    h_->clock().Set(kStart);
    anime_.SetParams(params_);
    anime_.Open();
    open_ = true;
  }
  // Jumps straight to a moment, without the frames between. Step's answer is 1 while the
  // presentation runs and 0 once it has ended.
  int StepAt(uint32_t elapsed) {
    h_->clock().Set(kStart + elapsed);
    return anime_.Step();
  }
  static std::vector<std::string> Sounds() { return DoubleCallsStartingWith({"PlaySoundEffect", "PlayBgm"}); }
  COrvexScreenEffect& Darkening() { return h_->display()->TopmostScreen()->m_effects[0]; }
  static bool Shown(const COrvexSprite* s) { return s != nullptr && (s->m_flags & kSpriteVisible) != 0; }

  uint8_t own_[268];
  uint8_t opponent_[160];
  // The plate pictures' store lives in pool 14, as in the program.
  ScopedPool pool14_{g_memory_pool14, static_cast<size_t>(kMemoryPoolSizes[13])};
  MatchingAnimeParams params_;
  COnlineMatchingAnime anime_;
  bool open_ = false;
};

TEST_F(MatchingAnime, RankTestsPerSide) {
  // A side can rise if its fame plus the win change reaches a higher rank, and fall if the loss
  // change leads to a lower one. 4950 + 80 = 5030 passes 5000, while 4950 - 40 = 4910 stays in its
  // rank. In the last row fame plus win does not fit in 32 bits, and still no rise may be
  // reported.
  const struct {
    int32_t fame, win, loss;
    bool rise, fall;
  } rows[] = {
      {4950, 80, -40, true, false},       // a win crosses 5000
      {12000, 30, -30, false, true},      // a loss drops below 12000
      {5000, 10, -10, false, true},       // exactly on a boundary
      {5500, 100, -100, false, false},    // inside a rank
      {29500, 9999, -9999, false, true},  // the top rank cannot rise
      {INT32_MAX, INT32_MAX, INT32_MIN, false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.fame);
    SetFame(own_, r.fame);
    params_.own_win_change = r.win;
    params_.own_loss_change = r.loss;
    COnlineMatchingAnime anime;
    anime.SetParams(params_);
    EXPECT_EQ(anime.CanRankRise(0), r.rise);
    EXPECT_EQ(anime.CanRankFall(0), r.fall);
  }
}

// The sounds and fades at their moments, each once, and the end after
// 11999 ms.
TEST_F(MatchingAnime, TimedEventsAndItsOwnEnd) {
  Open();
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlayBgm 22"}));
  EXPECT_EQ(Darkening().m_to, 255) << "black at once";
  // This depth is 0 for the immediate black and 1000 for both timed fades, which tells the two
  // apart.
  EXPECT_EQ(Darkening().m_blit.m_const_depth, 0u);
  EXPECT_EQ(StepAt(20), 1);
  EXPECT_EQ(Sounds().back(), "PlaySoundEffect 10");
  EXPECT_EQ(Darkening().m_to, 255) << "the fade-in starts at 33 ms";
  EXPECT_EQ(StepAt(40), 1);
  EXPECT_EQ(Darkening().m_to, 0);
  EXPECT_EQ(Darkening().m_blit.m_const_depth, 1000u);
  // Each pair steps just before a sound's moment and then on it: 333, 2166 and 5500 ms. The last
  // step, 10999, comes just before the fade-out, so the darkening must still aim at 0 afterwards.
  for (uint32_t t : {332u, 333u, 2165u, 2166u, 5499u, 5500u, 10999u}) EXPECT_EQ(StepAt(t), 1) << t;
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlayBgm 22", "PlaySoundEffect 10", "PlaySoundEffect 10",
                                                "PlaySoundEffect 11", "PlaySoundEffect 22"}));
  EXPECT_EQ(Darkening().m_to, 0);
  EXPECT_EQ(StepAt(11001), 1);
  EXPECT_EQ(Darkening().m_to, 255) << "fading to black before the end";
  EXPECT_EQ(Darkening().m_blit.m_const_depth, 1000u);
  EXPECT_EQ(StepAt(11999), 1);
  EXPECT_EQ(StepAt(12000), 0);
  EXPECT_EQ(Sounds().size(), 5u) << "no event fires twice";
}

// Neither rank can move: no badge and no rank sound; a streak of 1 shows
// nothing, one of 1000 reads 999; cards past the masters stay empty.
TEST_F(MatchingAnime, WhatItHides) {
  // 5500 plus or minus 100 stays between 5400 and 5600, inside one rank for both sides.
  SetFame(own_, 5500);
  SetFame(opponent_, 5500);
  params_.own_win_change = params_.opponent_win_change = 100;
  params_.own_loss_change = params_.opponent_loss_change = -100;
  params_.own_streak = 1;
  params_.opponent_streak = 1000;
  // One number past the card masters and one negative; both must leave an empty picture instead of
  // reading outside the table.
  params_.own_cards[0] = 1000;
  params_.own_cards[1] = -1;
  Open();
  EXPECT_FALSE(Shown(anime_.m_p_sprites[19]));
  EXPECT_FALSE(Shown(anime_.m_p_sprites[20]));
  EXPECT_FALSE(Shown(anime_.m_p_sprites[17]));
  EXPECT_FALSE(Shown(anime_.m_p_texts[9]));
  EXPECT_TRUE(Shown(anime_.m_p_sprites[18]));
  EXPECT_TRUE(Shown(anime_.m_p_texts[10]));
  for (int card : {0, 1}) {
    const std::vector<uint32_t> pixels = SurfacePixels(*anime_.m_p_sprites[card]->m_p_own_surface);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; })) << card;
  }
  // Card 2 is a known one. Its drawn pixels show that the empty pictures above come from the card
  // numbers and not from a surface nobody fills.
  const std::vector<uint32_t> known = SurfacePixels(*anime_.m_p_sprites[2]->m_p_own_surface);
  EXPECT_TRUE(std::any_of(known.begin(), known.end(), [](uint32_t p) { return p != 0; }));
  // The steps run from 10 to 5510 ms and so pass 5500, where the rank sound plays when a rank can
  // move.
  for (uint32_t t = 10; t <= 6000; t += 500) StepAt(t);
  for (const std::string& s : Sounds()) EXPECT_NE(s, "PlaySoundEffect 22");
  EXPECT_FALSE(Shown(anime_.m_p_sprites[19])) << "the steps keep it hidden";
}

// The large layout centred on the 1920 x 1080 screen; the panels slide in
// and the badges shrink from 150 % onto their places.
TEST_F(MatchingAnime, PlacesOverTime) {
  Open();
  // The 1280 x 720 layout leaves 640 and 360 pixels over, so its corner lies at 320, 180.
  const IntPoint origin{(1920 - 1280) / 2, (1080 - 720) / 2};
  StepAt(1);  // frame 0
  // Both panels start 270 pixels outside their places: the own one at 320 + 380 - 270 = 430, the
  // opponent's at 320 + 676 + 270 = 1266.
  EXPECT_EQ(anime_.m_p_sprites[12]->m_x, origin.x + 380 - 270);
  EXPECT_EQ(anime_.m_p_sprites[13]->m_x, origin.x + 676 + 270);
  EXPECT_EQ(anime_.m_p_sprites[12]->m_blit.m_opacity, 0);
  StepAt(500);  // frame 15: the own panel has arrived
  EXPECT_EQ(anime_.m_p_sprites[12]->m_x, origin.x + 380);
  EXPECT_EQ(anime_.m_p_sprites[12]->m_blit.m_opacity, 255);
  // The opponent's panel arrives later; at this frame it still has 132 of its 270 pixels to go.
  EXPECT_EQ(anime_.m_p_sprites[13]->m_x, origin.x + 676 + 132);
  StepAt(5400);  // frame 162: the badge still at 150 %
  // 150 % of 228 is 342. The extra 114 pixels are split evenly, so the left edge lies 57 further
  // left and the badge shrinks around its centre.
  EXPECT_EQ(anime_.m_p_sprites[19]->m_w, 342);
  EXPECT_EQ(anime_.m_p_sprites[19]->m_x, origin.x + 378 - 57);
  StepAt(5800);  // frame 174: in place
  EXPECT_EQ((IntRect{anime_.m_p_sprites[19]->m_x, anime_.m_p_sprites[19]->m_y, anime_.m_p_sprites[19]->m_w,
                     anime_.m_p_sprites[19]->m_h}),
            (IntRect{origin.x + 378, origin.y + 80, 228, 80}));
  EXPECT_EQ(anime_.m_p_sprites[19]->m_blit.m_opacity, 255);
}

TEST_F(MatchingAnime, CloseGivesEverythingBack) {
  // The baselines are read before Open, when the fixture's frame buffer already exists, so that
  // buffer does not count as a leftover.
  const uint32_t nesting = Darkening().m_nesting;
  const int used = h_->allocator()->GetUsedSize();
  const int group = g_image_part_atlas->ref_count[150];
  Open();
  StepAt(100);
  anime_.Close();
  // Keeps TearDown from closing a second time.
  open_ = false;
  EXPECT_EQ(Darkening().m_nesting, nesting);
  EXPECT_EQ(h_->allocator()->GetUsedSize(), used);
  EXPECT_EQ(g_image_part_atlas->ref_count[150], group);
}

// The blocking run for the match just made: nothing without a player id
// or a user record; else the player's detail is asked for the streak and
// the whole presentation runs, over pools 8 and 14 as in the program.
TEST_F(MatchingAnime, RunForTheMatchJustMade) {
  // Pools are numbered from 1 and their sizes from 0, hence index 7 for pool 8. Pool 14 comes from
  // the fixture.
  ScopedPool pool8{g_memory_pool8, static_cast<size_t>(kMemoryPoolSizes[7])};
  ScriptedOnlineSteps steps;
  online::OnlineUserRecord record{};
  online::OnlineUserRecord* const previous = online::GetOrvexNet().m_user;
  // The fixture's buffer is removed first, so that the null check at the end speaks for the run
  // alone.
  DestroyOnlineFrameBuffer();
  // Every frame moves the fake clock on by 500 ms, which lets the blocking run reach its end.
  h_->SetFrameStep(500);

  online::GetOrvexNet().m_user = &record;
  // The player id is the 32-bit value at offset 160, and 0 means there is none. The record is
  // present here, so only the id can stop the run.
  byte_order::StoreLe32(g_game_data.m_net_user.data() + 160, 0);
  const int frames = h_->frames();
  online::RunMatchingAnime();
  EXPECT_EQ(h_->frames(), frames) << "no player id";
  // Now the other way round: a valid id, but no record.
  online::GetOrvexNet().m_user = nullptr;
  byte_order::StoreLe32(g_game_data.m_net_user.data() + 160, 1001);
  online::RunMatchingAnime();
  EXPECT_EQ(h_->frames(), frames) << "no user record";
  EXPECT_TRUE(steps.calls().empty());

  online::GetOrvexNet().m_user = &record;
  const int pool8_used = g_memory_pool8.GetUsedSize();
  online::RunMatchingAnime();
  // Put back before the checks, so that the global does not keep pointing at this test's local
  // record.
  online::GetOrvexNet().m_user = previous;
  EXPECT_EQ(steps.calls(), (std::vector<std::string>{"RunGetUserDetailData 1001"}));
  // 11500 / 500 + 1 = 24. The step at 12000 ms answers 0 and ends the run without a further frame.
  EXPECT_EQ(h_->frames() - frames, 24) << "steps at 0, 500, ... 11500 ms, one frame each";
  EXPECT_EQ(Sounds().front(), "PlayBgm 22");
  EXPECT_EQ(g_memory_pool8.GetUsedSize(), pool8_used);
  EXPECT_EQ(GetOnlineFrameBuffer(), nullptr);
  ASSERT_NE(CreateOnlineFrameBuffer(h_->allocator()), nullptr);  // as TearDown expects
}

}  // namespace
}  // namespace orvex::test
