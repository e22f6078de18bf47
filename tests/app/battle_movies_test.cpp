// The battle's movie slot as start-up fills it, over the UI harness and
// FakeMediaWindow: the duel's player and the secret-plan and gate windows
// with the values the battle's calls carry.
#include "app/battle_movies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "data/resources/game_config.h"
#include "platform/frame_window.h"
#include "platform/media/media_window.h"
#include "platform/sj.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/support/ui/movie_fixture.h"

namespace {

using platform::FakeMediaWindow;

class ProgramBattleMoviesTest : public orvex::test::MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    if (HasFatalFailure()) return;
    for (const int id : {1, 2}) ASSERT_TRUE(StoreOfficer(id));
    FakeMediaWindow::Options duel;
    duel.length_ms = 109000;
    library_.AddAny(duel);
    SaveMovieSetting(true);
  }
  void TearDown() override {
    SaveMovieSetting(true);
    MovieTest::TearDown();
  }

  static battle::DuelMovieRequest Request(int movie, int player_side) {
    battle::DuelMovieRequest request;
    request.movie = movie;
    request.officer[0] = 1;
    request.officer[1] = 2;
    request.player_side = player_side;
    request.x = 320;
    request.y = 100;
    request.width = 1280;
    request.height = 720;
    return request;
  }
  std::unique_ptr<ProgramDuelMoviePlayer> Open(const battle::DuelMovieRequest& request) {
    battle::DuelMoviePlayer* player = movies_.OpenDuelMovie(request);
    return std::unique_ptr<ProgramDuelMoviePlayer>(static_cast<ProgramDuelMoviePlayer*>(player));
  }
  void Run(uint32_t ms) {
    const uint32_t end = h_->clock().NowMs() + ms;
    while (h_->clock().NowMs() < end) h_->PumpFrame();
  }

  ProgramBattleMovies movies_;
};

// No player (the duel goes on as with movies off) when movies are off, the
// window is minimised or the request names no duel movie; otherwise the
// movie opens at the request's place with its file.
TEST_F(ProgramBattleMoviesTest, DuelMovieOpensOnlyWhenItCanPlay) {
  const struct {
    bool movies_on;
    bool minimised;
    int movie;
    const char* file;  // null: no player
  } cases[] = {{false, false, 9, nullptr},      {true, true, 9, nullptr},       {true, false, 8, nullptr},
               {true, false, 13, nullptr},      {true, false, -1, nullptr},     {true, false, 9, "MVI_MM.wmv"},
               {true, false, 10, "MVI_MF.wmv"}, {true, false, 12, "MVI_FF.wmv"}};
  for (const auto& c : cases) {
    SaveMovieSetting(c.movies_on);
    platform::ShowWindow(platform::GetFrameWindow(), c.minimised ? platform::SW_MINIMIZE : platform::SW_RESTORE);
    const size_t opened = library_.opened().size();
    auto player = Open(Request(c.movie, 0));
    platform::ShowWindow(platform::GetFrameWindow(), platform::SW_RESTORE);
    if (c.file == nullptr) {
      EXPECT_EQ(nullptr, player) << c.movie << " " << c.movies_on << c.minimised;
      EXPECT_EQ(opened, library_.opened().size()) << c.movie;
      continue;
    }
    ASSERT_NE(nullptr, player) << c.movie;
    ASSERT_NE(nullptr, library_.last());
    EXPECT_NE(std::string::npos, library_.last()->path().find(c.file)) << library_.last()->path();
    const auto& calls = library_.last()->calls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "Move 320,100,1280,720"));
    EXPECT_EQ(1, IsMovieActive());
    EXPECT_FALSE(player->IsMovieFinished());
    player.reset();
    EXPECT_EQ(0, IsMovieActive());
  }
}

// Each of the duel screen's calls reaches the single-combat callback: the
// segments by number, pause and resume, the position, and the officers in
// the player's order.
TEST_F(ProgramBattleMoviesTest, DuelPlayerDrivesTheSingleCombatCallback) {
  auto player = Open(Request(11, 1));
  ASSERT_NE(nullptr, player);
  CSingleCombatMovieCallback* callback = player->callback();
  ASSERT_NE(nullptr, callback);
  EXPECT_EQ(1, callback->m_player_side);
  EXPECT_EQ(1, callback->m_officers[0]);
  EXPECT_EQ(2, callback->m_officers[1]);
  FakeMediaWindow* window = library_.last();
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(0, player->GetSingleCombatSegment());

  // Segment 7 is [31517, 33532); the last 300 ms count as none.
  player->PlaySingleCombatSegment(7);
  EXPECT_EQ("PlayFrom 31517", window->calls().back());
  EXPECT_EQ(7, callback->m_current_segment);
  EXPECT_EQ(7, player->GetSingleCombatSegment());
  EXPECT_FALSE(player->IsSingleCombatSegmentOver(7));
  EXPECT_TRUE(player->IsBeforeSingleCombatSegmentEnd());
  EXPECT_EQ(window->PositionMs(), player->GetPlayerPosition());

  player->PauseMovieWindow();
  EXPECT_EQ(platform::kMediaModePause, window->Mode());
  EXPECT_FALSE(window->shown());
  const int64_t paused_at = player->GetPlayerPosition();
  Run(500);
  EXPECT_EQ(paused_at, player->GetPlayerPosition());
  player->ResumeMovieWindow();
  EXPECT_EQ(platform::kMediaModePlay, window->Mode());
  EXPECT_TRUE(window->shown());

  Run(static_cast<uint32_t>(33232 - player->GetPlayerPosition()) + 20);
  EXPECT_TRUE(player->IsSingleCombatSegmentOver(7));
  EXPECT_FALSE(player->IsBeforeSingleCombatSegmentEnd());
  EXPECT_FALSE(player->IsMovieFinished());
  player.reset();
  EXPECT_TRUE(window == library_.last() ? window->closed() : true);
  EXPECT_EQ(0, IsMovieActive());
}

// With movies off the plan and gate calls run the window's stills and
// answer 1: in a battle mode other than 0 the long form, and the battle's
// wait-timer start cleared once when the window closes; in mode 0 the
// short form and nothing cleared.
TEST_F(ProgramBattleMoviesTest, PlanAndGateWindowsTakeTheBattlesValues) {
  SaveMovieSetting(false);
  ASSERT_TRUE(orvex::test::StorePlan(12, false, 12));
  const struct {
    bool gate;
    int32_t mode;
    uint32_t stills;  // ms, between the band and the undarkening
    int clears;
  } cases[] = {{false, 1, 6500, 1}, {false, 0, 3000, 0}, {true, 3, 3000, 1}};
  for (const auto& c : cases) {
    int clears = 0;
    battle::MovieBattle battle;
    battle.battle_mode = c.mode;
    battle.clear_wait_start = [&clears] { ++clears; };
    const uint32_t start = h_->clock().NowMs();
    const int answer = c.gate ? movies_.RunGateMovie(1, 1, battle) : movies_.RunPlanMovie(12, "北"_sj, 0, 1, 1, battle);
    const uint32_t took = h_->clock().NowMs() - start;
    h_->Reset();
    EXPECT_EQ(1, answer) << c.gate << c.mode;
    // The darkening (1000 ms), the band (500 ms), the stills and the
    // undarkening (1000 ms), each ending within a few frames.
    EXPECT_GE(took, c.stills + 2500) << c.gate << c.mode;
    EXPECT_LE(took, c.stills + 2500 + 150) << c.gate << c.mode;
    EXPECT_EQ(c.clears, clears) << c.gate << c.mode;
  }
  EXPECT_TRUE(library_.opened().empty());
}

}  // namespace
