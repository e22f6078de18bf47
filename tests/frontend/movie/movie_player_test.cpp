// The movie player and its callbacks over FakeMediaWindow on the UI
// harness's fake clock: the frame pump ticks the registered callback.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/resources/game_config.h"
#include "foundation/err_log.h"
#include "foundation/user_paths.h"
#include "frontend/movie/movie_player.h"
#include "platform/frame_window.h"
#include "platform/media/testing/fake_media_window.h"
#include "platform/native_path.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui/callback_doubles.h"
#include "tests/support/ui/movie_fixture.h"
#include "tests/support/ui_harness.h"
#include "tools/gamedata/record_builders.h"

namespace {

using orvex::test::StorePlan;
using platform::FakeMediaWindow;

// Shared base for the suites here. Start() leaves Play()'s result in started_, log_ gathers the
// error log, and Run() moves movie time on by pumping frames.
class MovieFixture : public orvex::test::MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be looked
    // for here before h_ is used.
    if (HasFatalFailure()) return;
    // Both settings get the same value, so a difference in volume between two movies comes from
    // the movies and not from the settings.
    SetBgmVolumeSetting(80);
    SetSeVolumeSetting(80);
    // The tap captures this fixture, so it must not outlive it; TearDown takes it off again.
    SetErrLogTapForTesting([this](const char* text) { log_.emplace_back(text); });
    // The duel's two officers, of voice types 3 and 4.
    for (const int id : {1, 2}) ASSERT_TRUE(StoreOfficer(id));
    // The cursor over the middle of the client area.
    h_->script().MoveTo(640, 360);
  }
  void TearDown() override {
    SetErrLogTapForTesting({});
    MovieTest::TearDown();
  }

  // Returns the player after Play() has run, whatever the result, so a test can look at a failed
  // start too. The caller keeps the pointer for as long as the movie should go on: destroying the
  // player ends it.
  std::unique_ptr<CMoviePlayer> Start(int movie, int plan = -1, int variant = 0, int count = 1) {
    MoviePlayerParams params;
    params.movie = movie;
    params.file_count = count;
    params.plan = plan;
    params.variant = variant;
    params.officer0 = 1;
    params.officer1 = 2;
    auto player = std::make_unique<CMoviePlayer>();
    player->SetParams(params);
    started_ = player->Play();
    return player;
  }
  // Pumps frames until the fake clock reached `ms` of movie time from now.
  void Run(uint32_t ms) {
    // Only whole frames are pumped, so the clock may stop up to one frame past `end`. Checks made
    // after Run() leave room for that.
    const uint32_t end = h_->clock().NowMs() + ms;
    while (h_->clock().NowMs() < end) h_->PumpFrame();
  }
  // Gives the window opened last, which changes when a movie is started or resumed. It can be
  // null, so fetch it again after such a step and do not keep the pointer.
  FakeMediaWindow* Window() { return library_.last(); }
  // Looks for `part` in every line since SetUp; log_ is not emptied between two starts in one
  // test.
  bool Logged(const std::string& part) const {
    for (const auto& line : log_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> log_;
  // -1 means that Start() has not run yet, which is neither of the results 0 and 1 that the tests
  // expect from Play().
  int started_ = -1;
};

class MoviePlayer : public MovieFixture {};

TEST_F(MoviePlayer, StartsTheCallbackThatSuitsTheMovie) {
  const struct {
    int movie;
    const char* file;
    bool hisaku;
    bool duel;
  } cases[] = {{0, "LOGO_company_High.wmv", false, false},
               {1, "LOGO_series_High.wmv", false, false},
               {4, "MVS_01_High.wmv", true, false},
               {6, "MVS_02_High.wmv", true, false},
               {7, "MVJ_00_High.wmv", false, false},
               {9, "MVI_MM.wmv", false, true},
               {12, "MVI_FF.wmv", false, true}};
  for (const auto& c : cases) {
    // The player lives for one pass of the loop, so each movie has ended before the next one
    // starts.
    auto player = Start(c.movie, 12);
    EXPECT_EQ(1, started_) << c.movie;
    ASSERT_NE(nullptr, player->callback()) << c.movie;
    // The cast gives null for any other callback class, so this checks both directions: movie 4
    // must have this class and movie 0 must not.
    EXPECT_EQ(c.hisaku, dynamic_cast<CHisakuMovieCallback*>(player->callback()) != nullptr) << c.movie;
    EXPECT_EQ(c.duel, dynamic_cast<CSingleCombatMovieCallback*>(player->callback()) != nullptr) << c.movie;
    ASSERT_NE(nullptr, Window());
    EXPECT_NE(std::string::npos, Window()->path().find(c.file)) << Window()->path();
    EXPECT_EQ(1, IsMovieActive());
  }
  // The last player went with the loop's body, so no movie is left active.
  EXPECT_EQ(0, IsMovieActive());
}

TEST_F(MoviePlayer, FileChecksAndIndexes) {
  // A missing file is logged and starts nothing (the ending's file, which
  // no other test opens, is moved away for a moment).
  char native[1024];
  ASSERT_TRUE(platform::ToNativePath(GetInstallPath(GetMoviePath(3)), native, sizeof(native)));
  const std::string file = native;
  const std::string moved = file + ".away";
  ASSERT_EQ(0, std::rename(file.c_str(), moved.c_str())) << file;
  auto missing = Start(3);
  // Copied because the next Start() overwrites started_. As a bool, 1 and -1 both become true, so
  // only a real 0 passes the check below.
  const bool missing_started = started_;
  // Put back before the first expectation, so that the tree is whole again whatever the checks
  // say.
  std::rename(moved.c_str(), file.c_str());
  EXPECT_EQ(0, missing_started);
  EXPECT_EQ(nullptr, missing->callback());
  EXPECT_TRUE(Logged("failed(err [")) << (log_.empty() ? "" : log_.back());
  EXPECT_TRUE(Logged("movie/Common/ed_High.wmv to read"));
  // A player without a callback counts as finished, so code that waits for the end does not wait
  // forever.
  EXPECT_TRUE(IsMovieFinished(missing.get()));
  // Index 13 is no movie: started, but no callback.
  auto none = Start(13);
  EXPECT_EQ(1, started_);
  EXPECT_EQ(nullptr, none->callback());
  EXPECT_TRUE(IsMovieFinished(none.get()));
  // Count 0 starts without checks; count 9 reads no more than the five
  // values from the index on (the plan index 99 and officer indexes are
  // skipped as no movies).
  auto unchecked = Start(2, -1, 0, 0);
  EXPECT_EQ(1, started_);
  EXPECT_NE(nullptr, unchecked->callback());
  unchecked.reset();
  auto clamped = Start(2, 99, 0, 9);
  EXPECT_EQ(1, started_);
  EXPECT_NE(nullptr, clamped->callback());
}

TEST_F(MoviePlayer, VolumeFollowsSettingsAndTheSoundSwitch) {
  auto music = Start(1);
  // Both settings are 80: this movie comes out at 80 x 10 = 800, movie 7 below at 80 x 8 = 640.
  EXPECT_EQ(800, Window()->volume());
  music.reset();
  auto effect = Start(7);
  EXPECT_EQ(640, Window()->volume());
  GetSoundManager()->SetOutputEnabled(false);
  // The running movie picks up the switch while frames are pumped; it is not started again.
  Run(50);
  EXPECT_EQ(0, Window()->volume());
  EXPECT_EQ(1, effect->callback()->m_muted);
  // A setting changed during the movie waits for the next movie.
  SetSeVolumeSetting(20);
  GetSoundManager()->SetOutputEnabled(true);
  Run(20);
  // Worked out anew from the setting of 20, the volume would be 20 x 8 = 160. 640 shows that the
  // value from the movie's start came back.
  EXPECT_EQ(640, Window()->volume());
  effect.reset();
  orvex::test::Doubles().sound_manager = false;
  auto silent = Start(7);
  EXPECT_EQ(0, Window()->volume());
  EXPECT_EQ(1, silent->callback()->m_muted);
}

TEST_F(MoviePlayer, CropsTallPicturesAndHidesBeforeTheEnd) {
  FakeMediaWindow::Options tall;
  tall.width = 320;
  tall.height = 240;
  tall.length_ms = 2000;
  library_.AddAny(tall);
  auto player = Start(0);
  ASSERT_NE(nullptr, Window());
  // 320 wide at 16:9 gives 320 x 9 / 16 = 180 rows, so the lower 60 of the 240 rows are left out.
  EXPECT_EQ((platform::Rect{0, 0, 320, 180}), Window()->source());
  EXPECT_TRUE(Window()->shown());
  Run(1850);
  EXPECT_TRUE(Window()->shown());
  // This brings the movie to about 1970 of its 2000 ms: the window is hidden already, though the
  // movie has not played out.
  Run(120);
  EXPECT_FALSE(Window()->shown());
  Run(200);
  EXPECT_TRUE(IsMovieFinished(player.get()));
}

TEST_F(MoviePlayer, ClickSkipsOnlyInsideTheClientArea) {
  auto player = Start(2);
  // x 2000 lies to the right of the client area, whose middle is at 640, 360. Press and release
  // get frames of their own, so that each is seen.
  h_->script().MoveTo(2000, 360).LeftDown();
  Run(40);
  h_->script().LeftUp();
  Run(40);
  EXPECT_FALSE(IsSkipRequested(player.get()));
  // The same click on the same player, now inside, so the place alone makes the difference.
  h_->script().MoveTo(640, 360).LeftDown();
  Run(40);
  h_->script().LeftUp();
  Run(40);
  EXPECT_TRUE(IsSkipRequested(player.get()));
}

TEST_F(MoviePlayer, MinimisedOrBrokenWindowsFinishAtOnce) {
  platform::ShowWindow(platform::GetFrameWindow(), platform::SW_MINIMIZE);
  auto minimised = Start(2);
  // Play() still reports a start; only the finished state tells the caller that nothing is
  // playing.
  EXPECT_EQ(1, started_);
  EXPECT_TRUE(IsMovieFinished(minimised.get()));
  EXPECT_EQ(0, IsMovieActive());
  // Without the restore, the next movie would finish because of the minimised frame and the
  // failing window would not be tested.
  platform::ShowWindow(platform::GetFrameWindow(), platform::SW_RESTORE);
  minimised.reset();  // OnUnregister a second time finds no window

  FakeMediaWindow::Options failing;
  failing.play_result = 1;
  library_.AddAny(failing);
  auto broken = Start(2);
  EXPECT_TRUE(IsMovieFinished(broken.get()));
  // Either outcome will do: no window left, or one that has been closed.
  EXPECT_TRUE(Window() == nullptr || Window()->closed());
}

// The quit question suspends the callbacks; declining it resumes the movie
// from where it was, 100 ms later.
TEST_F(MoviePlayer, SuspendAndResumeContinueFromTheSavedPosition) {
  auto player = Start(2);
  Run(1500);
  const int64_t at = GetPlayerPosition(player.get());
  EXPECT_GE(at, 1500);
  SuspendCallbacks();
  // Suspending lets go of the movie window, so resuming has to open one and seek in it.
  EXPECT_EQ(nullptr, player->callback()->m_hwnd);
  // Time passes while suspended; the position checked below must not include these 3000 ms.
  Run(3000);
  ResumeCallbacks();
  ASSERT_NE(nullptr, Window());
  const auto& calls = Window()->calls();
  EXPECT_EQ("PlayFrom " + std::to_string(at), calls.back());
  EXPECT_NEAR(static_cast<double>(at), static_cast<double>(GetPlayerPosition(player.get())), 20);
}

TEST_F(MoviePlayer, PlayFromClampsToTheMovie) {
  FakeMediaWindow::Options empty;
  empty.length_ms = 0;
  library_.AddAny(empty);
  auto player = Start(2);
  // Set on the callback directly, because the clamp goes by this field. With length 0 the start
  // becomes 0, not -1.
  player->callback()->m_length_ms = 0;
  player->callback()->PlayFromClamped(500);
  EXPECT_EQ("PlayFrom 0", Window()->calls().back());
  player->callback()->m_length_ms = 1000;
  player->callback()->PlayFromClamped(5000);
  // The last valid start is the length less one: 1000 - 1 = 999.
  EXPECT_EQ("PlayFrom 999", Window()->calls().back());
  player->callback()->PlayFromClamped(-20);
  EXPECT_EQ("PlayFrom 0", Window()->calls().back());
}

// --- Secret plans -------------------------------------------------------------

class HisakuMovie : public MovieFixture {
 protected:
  void SetUp() override {
    MovieFixture::SetUp();
    FakeMediaWindow::Options plans;
    // Longer than the segments tested, so a movie that finishes early was closed by its segment's
    // end and not by the file's.
    plans.length_ms = 90000;
    library_.AddAny(plans);
  }
};

TEST_F(HisakuMovie, PlanFlagMovieJumpsFromTheIntroAndClosesAtTheSegmentEnd) {
  ASSERT_TRUE(StorePlan(3, true, 3));
  auto player = Start(4, 3);
  auto* callback = static_cast<CHisakuMovieCallback*>(player->callback());
  EXPECT_EQ(0, callback->m_uses_variant_rows);
  // Playback may have moved on during Start(), so the position is taken off. From position 0 this
  // runs 16935 ms, just short of the jump at 16951, and the next 32 ms cross it.
  Run(16951 - static_cast<uint32_t>(GetPlayerPosition(player.get())) - 16);
  EXPECT_EQ(0, callback->m_phase);
  Run(32);
  EXPECT_EQ(1, callback->m_phase);
  EXPECT_EQ("PlayFrom 38550", Window()->calls().back());
  // The segment lasts 45350 - 38550 = 6800 ms. This stops about 100 ms before its end, and the 200
  // ms after it go past.
  Run(45350 - 38550 - 100);
  EXPECT_FALSE(IsMovieFinished(player.get()));
  Run(200);
  EXPECT_TRUE(IsMovieFinished(player.get()));
  StorePlan(3, false, 3);
}

TEST_F(HisakuMovie, VariantRowsAndSkips) {
  ASSERT_TRUE(StorePlan(12, false, 12));
  {
    // The inner block ends this player before the one for variant 1 starts.
    auto player = Start(5, 12, 0);
    auto* callback = static_cast<CHisakuMovieCallback*>(player->callback());
    int32_t start = 0, end = 0, intro = 0;
    ASSERT_TRUE(callback->Segment(&start, &end, &intro));
    EXPECT_EQ(28150, start);
    EXPECT_EQ(34850, end);
    EXPECT_EQ(14650, intro);
    EXPECT_EQ(0, callback->m_phase);
    // A skip in the intro jumps to the segment; one in the segment is kept.
    callback->OnSkip();
    EXPECT_EQ("PlayFrom 28150", Window()->calls().back());
    EXPECT_EQ(1, callback->m_phase);
    // The first skip was used up by the jump, so the player does not report it.
    EXPECT_FALSE(IsSkipRequested(player.get()));
    callback->OnSkip();
    EXPECT_TRUE(IsSkipRequested(player.get()));
  }
  auto player = Start(6, 12, 1);
  auto* callback = static_cast<CHisakuMovieCallback*>(player->callback());
  // Variant 1 has no intro: the callback is in the segment from the start, before any frame is
  // pumped.
  EXPECT_EQ(1, callback->m_phase);
  EXPECT_EQ("PlayFrom 21150", Window()->calls().back());
}

// A plan whose index does not fit the table its record selects plays no
// segment: the movie closes at once, logged.
TEST_F(HisakuMovie, PlanOutsideItsTableFinishesAtOnce) {
  // Plan 3 plays when flagged and plan 12 when not, as the tests above show; here each kind gets
  // an index that its own table does not hold.
  ASSERT_TRUE(StorePlan(3, false, 3));
  auto player = Start(5, 3);
  EXPECT_TRUE(IsMovieFinished(player.get()));
  EXPECT_TRUE(Logged("plan 3 has no segment"));
  ASSERT_TRUE(StorePlan(15, true, 15));
  auto flagged = Start(4, 15);
  EXPECT_TRUE(IsMovieFinished(flagged.get()));
  StorePlan(15, false, 15);
}

// --- Single combat --------------------------------------------------------------

class SingleCombatMovie : public MovieFixture {
 protected:
  void SetUp() override {
    MovieFixture::SetUp();
    FakeMediaWindow::Options duel;
    // PlayFromClamped() limits a start to the length less one, so the length must lie beyond each
    // position these tests seek to.
    duel.length_ms = 109000;
    library_.AddAny(duel);
  }
  // Start() has no place for the side, which is set here between SetParams() and Play().
  std::unique_ptr<CMoviePlayer> StartDuel(int side) {
    MoviePlayerParams params;
    params.movie = 9;
    params.file_count = 1;
    params.officer0 = 1;
    params.officer1 = 2;
    auto player = std::make_unique<CMoviePlayer>();
    player->SetParams(params);
    player->SetPlayerSide(side);
    player->Play();
    return player;
  }
  static CSingleCombatMovieCallback* Duel(const CMoviePlayer& player) {
    // The cast is unchecked and holds only for a movie with a duel callback, such as 9.
    return static_cast<CSingleCombatMovieCallback*>(player.callback());
  }
  std::vector<std::string> Voices() {
    // Gives the voice calls recorded since the list was last cleared, so a test clears
    // DoubleCalls() before it counts.
    return orvex::test::DoubleCallsStartingWith({"PlayOfficerSingleCombatVoice", "PlaySingleCombatVoiceByType"});
  }
};

TEST_F(SingleCombatMovie, CuesPlayOnceInTheirWindowAndAgainAfterReturning) {
  auto player = StartDuel(0);
  auto* duel = Duel(*player);
  // The cue at 30090 (the first officer's own line 0).
  duel->PlayFromClamped(29900);
  orvex::test::DoubleCalls().clear();
  // From 29900 this reaches 30100, past the cue at 30090; the next 200 ms must add nothing.
  Run(200);
  EXPECT_EQ(std::vector<std::string>{"PlayOfficerSingleCombatVoice 0"}, Voices());
  Run(200);
  EXPECT_EQ(1u, Voices().size());
  // Seeking back before the cue arms it again. The list is not cleared, so the count goes from 1
  // to 2.
  duel->PlayFromClamped(29900);
  Run(200);
  EXPECT_EQ(2u, Voices().size());
  // A cue of the voice type (11280, line 0 of kind 1).
  orvex::test::DoubleCalls().clear();
  duel->PlayFromClamped(11200);
  Run(100);
  ASSERT_EQ(1u, Voices().size());
  // 3 is the first officer's voice type and 0 the line.
  EXPECT_EQ("PlaySingleCombatVoiceByType 3 0", Voices()[0]);
}

TEST_F(SingleCombatMovie, PlayerSideSwapsTheOfficersAndAMissingOneIsSilent) {
  const struct {
    int side;
    int officer0;
    int officer1;
    size_t voices;
  } cases[] = {{0, 1, 2, 1}, {1, 1, 2, 1}, {0, -1, 2, 0}, {1, -1, 2, 1}, {1, 1, -1, 0}};
  for (const auto& c : cases) {
    MoviePlayerParams params;
    params.movie = 9;
    params.officer0 = c.officer0;
    params.officer1 = c.officer1;
    CSingleCombatMovieCallback duel(params, c.side);
    RegisterCallback(GetCallbackRegistry(), &duel);
    duel.PlayFromClamped(30000);  // cue 4: slot 0's own line
    orvex::test::DoubleCalls().clear();
    Run(100);
    EXPECT_EQ(c.voices, Voices().size()) << c.side << " " << c.officer0 << " " << c.officer1;
    // The registry was given a pointer to this local object, so it has to come out before the pass
    // ends.
    UnregisterCallback(&duel, GetCallbackRegistry());
  }
}

TEST_F(SingleCombatMovie, SegmentsAndTheFightingLoop) {
  auto player = StartDuel(0);
  auto* duel = Duel(*player);
  // Segment n runs from s[n] to s[n + 1], so 24 segments need 25 boundaries. The number 24 itself
  // stands for no segment.
  const auto& s = CSingleCombatMovieCallback::kBoundaries;
  // The last 300 ms of every segment count as none.
  for (int n = 0; n < 24; ++n) {
    duel->PlayFromClamped(s[n]);
    EXPECT_EQ(n, GetSingleCombatSegment(duel)) << n;
    duel->PlayFromClamped(s[n + 1] - 300);
    EXPECT_EQ(24, GetSingleCombatSegment(duel)) << n;
    EXPECT_FALSE(IsBeforeSingleCombatSegmentEnd(duel, n));
    // One millisecond earlier is the last position that still belongs to segment n.
    duel->PlayFromClamped(s[n + 1] - 301);
    EXPECT_TRUE(IsBeforeSingleCombatSegmentEnd(duel, n));
  }
  // Over once the position left the segment (not only at one exact time).
  PlaySingleCombatSegment(duel, 7);
  duel->PlayFromClamped(33231);
  EXPECT_FALSE(IsSingleCombatSegmentOver(duel, 7));
  for (const int at : {33232, 33300, 34000}) {
    duel->PlayFromClamped(at);
    EXPECT_TRUE(IsSingleCombatSegmentOver(duel, 7)) << at;
  }
  duel->PlayFromClamped(33000);
  // 33000 lies inside segment 7, so here it is the stopped window that makes the segment over.
  duel->m_hwnd->Stop();
  EXPECT_TRUE(IsSingleCombatSegmentOver(duel, 7));
  // The loop: each run-out goes to one of the other two loop segments.
  PlaySingleCombatSegment(duel, 3);
  std::set<int> seen;
  for (int run = 0; run < 200; ++run) {
    const int before = duel->m_current_segment;
    // Fatal, because `before` picks the boundary for the next seek.
    ASSERT_GE(before, 3);
    ASSERT_LE(before, 5);
    // The first position that counts as no segment, so the next pumped frame has to choose a new
    // one.
    duel->PlayFromClamped(s[before + 1] - 300);
    // Moves the clock on by 0 to 6 ms, so the run-outs do not all come at the same distance from a
    // frame.
    h_->clock().Advance(static_cast<uint32_t>(run % 7));
    h_->PumpFrame();
    EXPECT_NE(before, duel->m_current_segment) << run;
    seen.insert(duel->m_current_segment);
  }
  // Over 200 run-outs each of the three turns up, and nothing outside the loop does.
  EXPECT_EQ((std::set<int>{3, 4, 5}), seen);
}

}  // namespace
