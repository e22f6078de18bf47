// The duel screen: its tables, the player's choice through real clicks,
// the time limit, the movie's segments and waits, the advice, the final,
// and the scene's duel slot around the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/hooks.h"
#include "battle/presentation/duel/duel_layout.h"
#include "battle/presentation/duel/duel_screen.h"
#include "battle/presentation/duel/duel_tables.h"
#include "battle/presentation/duel/scene_duel_council.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/ui_slot.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/state.h"
#include "battle/world.h"
#include "data/gamedata/seeded_random.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "platform/sj.h"
#include "tests/battle/support/duel_fixture.h"
#include "tests/battle/support/recording_ui.h"
#include "tests/battle/support/unit_data.h"
#include "tests/battle/presentation/support/battle_frames.h"
#include "tests/battle/presentation/support/scoped_effects.h"
#include "graphics/images/scratch_surfaces.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/golden_frame.h"
#include "ui/sprites/effect_anime.h"
#include "ui/widgets/message_window.h"
#include "tests/support/ui_harness.h"

namespace battle::test {
namespace {

TEST(BattlePresentationDuelTables, OutcomeCodesAndSegments) {
  struct Row {
    const char* name;
    int32_t dl, d_o;
    DuelPlay local, other;
    int code, segment, follow_up;
  };
  const std::vector<Row> rows = {
      {"local wins with a special", 20, -20, Play(0, {3}, 0), Play(1, {9}), 0, 10, 15},
      {"local wins, sum 10", 20, -20, Play(0, {4, 6}), Play(1, {9}), 1, 8, 15},
      {"local wins, sum 9", 20, -20, Play(0, {9}), Play(1, {9}), 2, 6, 15},
      {"other wins with a special", -20, 20, Play(0, {9}), Play(1, {3}, 1), 3, 11, 14},
      {"other wins, sum 12", -20, 20, Play(0, {9}), Play(1, {5, 7}), 4, 9, 14},
      {"other wins, sum 5", -20, 20, Play(0, {9}), Play(1, {5}), 5, 7, 14},
      {"even, local special", 0, 0, Play(0, {9}, 1), Play(1, {9}, 0), 6, 10, 13},
      {"even, other special", 0, 0, Play(0, {9}), Play(1, {9}, 0), 7, 11, 12},
      {"even, local sum higher", 0, 0, Play(0, {5, 7}), Play(1, {5, 6}), 8, 8, 13},
      {"even, local higher, other below 10", 0, 0, Play(0, {5, 7}), Play(1, {9}), 9, 6, 12},
      {"even, local sum lower", 0, 0, Play(0, {9}), Play(1, {5, 6}), 10, 9, 13},
      {"even, local lower, other below 10", 0, 0, Play(0, {5}), Play(1, {8}), 11, 7, 12},
  };
  for (const Row& r : rows) {
    const int code = DuelOutcomeCode(r.dl, r.d_o, r.local, r.other);
    EXPECT_EQ(r.code, code) << r.name;
    EXPECT_EQ(r.segment, DuelOutcomeSegment(code)) << r.name;
    EXPECT_EQ(r.follow_up, DuelFollowUpSegment(code)) << r.name;
  }
  // Equal sums draw 12 or 14 from the two changes, one more below 10.
  const int twelve = SeededRandom(1, 5, 5, 0, 0) == 1 ? 12 : 14;
  EXPECT_EQ(twelve, DuelOutcomeCode(5, 5, Play(0, {4, 6}), Play(1, {3, 7})));
  EXPECT_EQ(twelve + 1, DuelOutcomeCode(5, 5, Play(0, {6}), Play(1, {6})));
  bool both = false;
  for (int32_t d = -50; d <= 50 && !both; ++d)
    both = DuelOutcomeCode(d, d, Play(0, {6}), Play(1, {6})) != DuelOutcomeCode(0, 0, Play(0, {6}), Play(1, {6}));
  EXPECT_TRUE(both) << "the draw between 12 and 14 depends on the changes";
  for (int code : {-1, 16}) {
    EXPECT_EQ(-1, DuelOutcomeSegment(code));
    EXPECT_EQ(-1, DuelFollowUpSegment(code));
  }
}

TEST(BattlePresentationDuelTables, MovieNumberAndResultPictures) {
  EXPECT_EQ(9, DuelMovieNumber(0, 0));
  EXPECT_EQ(10, DuelMovieNumber(0, 1));
  EXPECT_EQ(11, DuelMovieNumber(1, 0));
  EXPECT_EQ(12, DuelMovieNumber(1, 1));
  EXPECT_EQ(12, DuelMovieNumber(2, 3)) << "kind bits other than 0 count as not 0";
  struct Row {
    int32_t local, other;
    int32_t other_wins, local_wins, draw;
  };
  const Row rows[] = {{1, 1, 453, 454, 455}, {1, 0, 457, 458, 459}, {0, 1, 461, 462, 463}, {0, 0, 465, 466, 467}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.other_wins, DuelResultPicture(r.local, r.other, DuelEnd::kOtherWins)) << r.local << r.other;
    EXPECT_EQ(r.local_wins, DuelResultPicture(r.local, r.other, DuelEnd::kLocalWins)) << r.local << r.other;
    EXPECT_EQ(r.draw, DuelResultPicture(r.local, r.other, DuelEnd::kDraw)) << r.local << r.other;
  }
  EXPECT_EQ(-1, DuelResultPicture(2, 0, DuelEnd::kLocalWins));
  EXPECT_EQ(-1, DuelResultPicture(0, 3, DuelEnd::kDraw));
}

// The matchup icons over the sample cards: kind 0 beats 1, 1 beats 2, 2
// beats 0.
TEST(BattlePresentationDuelTables, MatchupIcons) {
  LoadDuelCards();
  struct Row {
    const char* name;
    int32_t ours, theirs;
    uint8_t special;
    bool selection_kind;
    int32_t count;
    int32_t icon;
  };
  const std::vector<Row> rows = {
      {"ours beats theirs", 0, 1, 255, false, 0, 1209},
      {"even kinds", 1, 1, 255, false, 0, 1208},
      {"theirs beats ours", 0, 2, 255, false, 0, 1210},
      {"special 1, theirs beats ours", 0, 2, 1, false, 1, 1208},
      {"special 1, ours beats theirs", 0, 1, 1, false, 1, 1207},
      {"special 0, one card of another kind", 0, 2, 0, false, 1, 1207},
      {"special 0, the selection's kind", 0, 2, 0, true, 1, 1210},
      {"special 0, two cards", 0, 2, 0, false, 2, 1210},
      {"an empty slot", 0, -1, 255, false, 0, -1},
      {"nothing to compare", -1, 1, 255, false, 0, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.icon, DuelMatchupIcon(r.ours, r.theirs, r.special, r.selection_kind, r.count)) << r.name;
}

// ---------------------------------------------------------------------------
// The screen on the UI harness, over a state made by hand.

// A movie that opens playing segments 0, 1 and 2 one after the other, then
// plays the segments asked for; each lasts `segment_ms` on the clock, or
// never ends (segment_ms 0).
class FakeDuelMovie final : public DuelMoviePlayer {
 public:
  FakeDuelMovie(uint32_t segment_ms, std::vector<std::string>* log)
      : segment_ms_(segment_ms), log_(log), started_(platform::Clock::NowMs()) {}
  ~FakeDuelMovie() override { log_->push_back("closed"); }
  int GetSingleCombatSegment() override {
    if (asked_ || segment_ms_ == 0) return segment_;
    return static_cast<int>(std::min<uint32_t>(2, Elapsed() / segment_ms_));
  }
  void PlaySingleCombatSegment(int n) override {
    asked_ = true;
    segment_ = n;
    started_ = platform::Clock::NowMs();
  }
  bool IsSingleCombatSegmentOver(int n) override { return n != segment_ || Over(); }
  bool IsBeforeSingleCombatSegmentEnd() override { return !Over(); }
  void PauseMovieWindow() override { log_->push_back("pause"); }
  void ResumeMovieWindow() override { log_->push_back("resume"); }
  bool IsMovieFinished() override { return false; }
  int64_t GetPlayerPosition() override { return Elapsed(); }

 private:
  uint32_t Elapsed() const { return platform::Clock::NowMs() - started_; }
  bool Over() const { return segment_ms_ != 0 && Elapsed() >= segment_ms_; }
  uint32_t segment_ms_;
  std::vector<std::string>* log_;
  uint32_t started_;
  bool asked_ = false;
  int segment_ = 0;
};

class FakeDuelMovies final : public BattleMovies {
 public:
  int RunPlanMovie(int32_t, const char*, int32_t, int32_t, int32_t, const MovieBattle&) override { return 0; }
  int RunGateMovie(int32_t, int32_t, const MovieBattle&) override { return 0; }
  DuelMoviePlayer* OpenDuelMovie(const DuelMovieRequest& request) override {
    requests.push_back(request);
    if (absent) return nullptr;
    return new FakeDuelMovie(segment_ms, &log);
  }
  bool absent = false;
  uint32_t segment_ms = 200;
  std::vector<DuelMovieRequest> requests;
  std::vector<std::string> log;
};

class AnsweringAdvice final : public AdviceOff {
 public:
  int TakeAdviceMessage(int n) override {
    asked.push_back(n);
    return answer;
  }
  int answer = -1;
  std::vector<int> asked;
};

class BattlePresentationDuel : public ::testing::Test {
 protected:
  static constexpr int kW = BattleFrames::kW, kH = BattleFrames::kH;
  static constexpr uint32_t kFrameMs = 100;
  void SetUp() override {
    ASSERT_TRUE(bed_.StartHarness(kFrameMs));
    LoadDuelCards();
    SetDuelTuning();
    SetDefaultBattleUi(&ui_);
  }
  void TearDown() override {
    screen_.reset();
    SetDefaultBattleUi(nullptr);
  }
  // A duel of hands made by hand: the local side 0 holds 0:9 0:7 1:8 2:5
  // 2:3 and both specials, the other side 0:6 1:9 1:4 2:7.
  DuelState State(int online, int automatic) {
    DuelState s;
    s.m_online = online;
    s.m_automatic = automatic;
    s.m_local_side = 0;
    s.m_other_side = 1;
    s.m_hp[0] = s.m_hp[1] = 100;
    const DuelCard local[] = {{0, 9}, {0, 7}, {1, 8}, {2, 5}, {2, 3}};
    const DuelCard other[] = {{0, 6}, {1, 9}, {1, 4}, {2, 7}};
    s.m_hand_count[0] = 5;
    s.m_hand_count[1] = 4;
    for (int i = 0; i < 5; ++i) s.m_hand[0][i] = local[i];
    for (int i = 0; i < 4; ++i) s.m_hand[1][i] = other[i];
    s.m_special[0][0] = s.m_special[0][1] = 1;
    return s;
  }
  CBtlSingleCombatUI& OpenScreen(const DuelState& s, bool movies_on = false) {
    DuelScreenSetup setup;
    setup.allocator = harness_.allocator();
    setup.screen = {kW, kH};
    setup.movies = &movies_;
    setup.advice = &advice_;
    setup.movies_on = movies_on;
    setup.messages_close_alone = true;
    screen_ = std::make_unique<CBtlSingleCombatUI>(setup);
    local_.m_officer_id = 0;
    other_.m_officer_id = 1;
    screen_->Open(s, &local_, &other_, 70, 65);
    return *screen_;
  }
  // Clicks the middle of a layout rectangle of the window.
  void Click(const IntRect& r) {
    const IntRect w = DuelWindowRect({kW, kH});
    harness_.script().Click(w.x + r.x + r.w / 2, w.y + r.y + r.h / 2);
    harness_.PumpFrame();
  }
  void ClickCard(int i) { Click(GetDuelLayout().card[0][i]); }
  void ClickSpecial(int j) { Click(GetDuelLayout().special[0][j]); }
  std::vector<int> Selected() const {
    std::vector<int> v;
    const DuelPlay& p = screen_->selection();
    for (int i = 0; i < CountDuelPlayValues(p); ++i) v.push_back(p.values[i]);
    return v;
  }

  BattleFrames bed_;
  orvex::test::UiHarness& harness_ = bed_.harness;
  RecordingBattleUi ui_;
  FakeDuelMovies movies_;
  AnsweringAdvice advice_;
  BtlSetupOfficer local_, other_;
  std::unique_ptr<CBtlSingleCombatUI> screen_;
};

TEST_F(BattlePresentationDuel, ChoiceByClicks) {
  const DuelState s = State(0, 0);
  CBtlSingleCombatUI& ui = OpenScreen(s);
  ASSERT_TRUE(ui.shown());
  ui.ShowHands(s);
  EXPECT_EQ(kDuelBoutPicture, ui.bout_picture());
  EXPECT_FALSE(ui.confirm_button().m_flags & kViewEnabled);
  // The confirm with nothing selected is refused.
  Click(GetDuelLayout().confirm);
  EXPECT_FALSE(ui.confirmed());
  // Two cards of kind 0.
  ClickCard(0);
  ClickCard(1);
  EXPECT_EQ(0, ui.selection().kind);
  EXPECT_EQ((std::vector<int>{9, 7}), Selected());
  EXPECT_EQ(16, ui.preview_total());
  EXPECT_TRUE(ui.confirm_button().m_flags & kViewEnabled);
  // Kind 1: the others put back.
  ClickCard(2);
  EXPECT_EQ(1, ui.selection().kind);
  EXPECT_EQ((std::vector<int>{8}), Selected());
  EXPECT_FALSE(ui.card_button(0, 0).IsDown());
  EXPECT_TRUE(ui.card_button(0, 2).IsDown());
  // Special 0 doubles the captions and the total, special 1 zeroes them,
  // the second click on special 1 takes it back.
  struct Step {
    int special;
    uint8_t chosen;
    const char* caption;
    int32_t total;
  };
  for (const Step& st : {Step{0, 0, "16", 16}, Step{1, 1, "0", 0}, Step{1, 255, "8", 8}}) {
    ClickSpecial(st.special);
    EXPECT_EQ(st.chosen, ui.selection().special) << st.special;
    EXPECT_STREQ(st.caption, ui.card_button(0, 2).m_caption) << st.special;
    EXPECT_EQ(st.total, ui.preview_total()) << st.special;
    EXPECT_EQ(st.chosen == 0, ui.special_button(0, 0).IsDown());
    EXPECT_EQ(st.chosen == 1, ui.special_button(0, 1).IsDown());
  }
  // The special is kept across a switch of kind.
  ClickSpecial(0);
  ClickCard(3);
  EXPECT_EQ(2, ui.selection().kind);
  EXPECT_EQ(0, ui.selection().special);
  // A second click takes the card back out.
  ClickCard(3);
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(-1, ui.preview_total());
  EXPECT_FALSE(ui.confirm_button().m_flags & kViewEnabled);
  ClickCard(4);
  DuelPlay play;
  EXPECT_FALSE(ui.PollPlay(&play));
  Click(GetDuelLayout().confirm);
  ASSERT_TRUE(ui.PollPlay(&play));
  EXPECT_EQ(2, play.kind);
  EXPECT_EQ(3, play.values[0]);
  EXPECT_EQ(0, play.special);
  EXPECT_FALSE(ui.card_button(0, 0).m_flags & kViewEnabled);
  EXPECT_FALSE(ui.special_button(0, 1).m_flags & kViewEnabled);
  // The other side's buttons never take a click.
  EXPECT_FALSE(ui.card_button(1, 0).m_flags & kViewEnabled);
  ui.ClearSelection();
  EXPECT_FALSE(ui.confirmed());
  EXPECT_EQ(1, ui.shown_bouts());
  ui.ShowHands(s);
  EXPECT_EQ(kDuelBoutPicture + 1, ui.bout_picture());
}

TEST_F(BattlePresentationDuel, MatchupIconsFollowThePointedCard) {
  const DuelState s = State(0, 0);
  CBtlSingleCombatUI& ui = OpenScreen(s);
  ui.ShowHands(s);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(-1, ui.matchup_icon(i)) << "nothing pointed, nothing selected";
  const auto icons = [&ui] {
    return std::vector<int32_t>{ui.matchup_icon(0), ui.matchup_icon(1), ui.matchup_icon(2), ui.matchup_icon(3),
                                ui.matchup_icon(4)};
  };
  // The pointer over the first card (0:9 against 0:6 1:9 1:4 2:7), then
  // over the third (1:8), then away from the cards.
  const IntRect w = DuelWindowRect({kW, kH});
  const auto point_at = [&](int x, int y) {
    harness_.script().MoveTo(x, y);
    harness_.PumpFrame();
  };
  const IntRect& first = GetDuelLayout().card[0][0];
  point_at(w.x + first.x + first.w / 2, w.y + first.y + first.h / 2);
  EXPECT_EQ((std::vector<int32_t>{1208, 1209, 1209, 1210, -1}), icons());
  const IntRect& third = GetDuelLayout().card[0][2];
  point_at(w.x + third.x + third.w / 2, w.y + third.y + third.h / 2);
  EXPECT_EQ((std::vector<int32_t>{1210, 1208, 1208, 1209, -1}), icons());
  point_at(w.x + first.x + first.w / 2, w.y + first.y - 40);
  EXPECT_EQ((std::vector<int32_t>{-1, -1, -1, -1, -1}), icons());
  ClickCard(2);  // the selection's kind 1
  point_at(w.x + first.x + first.w / 2, w.y + first.y - 40);
  EXPECT_EQ(1210, ui.matchup_icon(0));
  EXPECT_EQ(1208, ui.matchup_icon(1));
  EXPECT_EQ(1209, ui.matchup_icon(3));
}

// A special coming into the hand flashes at its button's centre; a bout
// with a winner sends the mark from the bout's picture to the winner's
// panel, fading out; a tie shows none.
TEST_F(BattlePresentationDuel, SpecialFlashAndWinnerMark) {
  ScopedEffects scoped;
  ASSERT_TRUE(scoped.created);
  EffectManagerState& effects = scoped.state;
  const auto active = [&](bool looped) {
    std::vector<IntPoint> at;
    for (int p = 0; p < kEffectPoolCount; ++p)
      for (int i = 0; i < kEffectPoolSizes[p]; ++i) {
        const CEffectAnime& e = effects.m_pools[p][i];
        if (e.m_active != 0 && e.m_kind == 29 && (e.m_loop != 0) == looped) at.push_back({e.m_x, e.m_y});
      }
    return at;
  };
  DuelState s = State(0, 1);
  CBtlSingleCombatUI& ui = OpenScreen(s);
  ui.ShowHands(s);
  const IntRect w = DuelWindowRect({kW, kH});
  std::vector<IntPoint> expected;
  for (int j = 0; j < 2; ++j) {
    const IntRect& r = GetDuelLayout().special[0][j];
    expected.push_back({w.x + r.x + r.w / 2, w.y + r.y + r.h / 2});
  }
  std::vector<IntPoint> flashes = active(false);
  const auto by_x = [](IntPoint a, IntPoint b) { return a.x < b.x; };
  std::sort(flashes.begin(), flashes.end(), by_x);
  std::sort(expected.begin(), expected.end(), by_x);
  ASSERT_EQ(expected.size(), flashes.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].x, flashes[i].x);
    EXPECT_EQ(expected[i].y, flashes[i].y);
  }
  EXPECT_EQ(2, ui.effects_played());
  // Specials still held do not flash again.
  ui.ClearSelection();
  ui.ShowHands(s);
  EXPECT_EQ(2, ui.effects_played());
  // The other side wins the bout, then a tie.
  struct Case {
    int32_t local_change;
    int32_t other_change;
    int panel;  // -1 no mark
  };
  for (const Case c : {Case{-40, 40, 1}, Case{60, -60, 0}, Case{0, 0, -1}}) {
    const int before = ui.effects_played();
    s.m_plays[0][0] = DuelPlay{0, {9, 255, 255, 255, 255}, 255};
    s.m_plays[0][1] = DuelPlay{1, {9, 255, 255, 255, 255}, 255};
    ui.ShowOutcome(s, c.local_change, c.other_change, 100 + c.local_change);
    EXPECT_TRUE(active(true).empty()) << c.panel;
    if (c.panel < 0) {
      EXPECT_EQ(before, ui.effects_played());
      continue;
    }
    EXPECT_EQ(before + 1, ui.effects_played());
    const IntRect& p = GetDuelLayout().panel[c.panel];
    EXPECT_EQ(p.x + p.w / 2, ui.winner_mark_at().x) << c.panel;
    EXPECT_EQ(p.y + p.h / 2, ui.winner_mark_at().y) << c.panel;
  }
}

TEST_F(BattlePresentationDuel, TimeLimit) {
  {
    // Online: the gauge counts down and at P247 the first card is put in.
    const DuelState s = State(1, 0);
    CBtlSingleCombatUI& ui = OpenScreen(s);
    ui.ShowHands(s);
    ASSERT_EQ(1, ui.time_gauge().m_created);
    ui.TickTimer(5000);
    EXPECT_EQ(10000, ui.time_gauge().m_target);
    EXPECT_FALSE(ui.confirmed());
    ui.TickTimer(15000);
    EXPECT_EQ(0, ui.time_gauge().m_target);
    DuelPlay play;
    ASSERT_TRUE(ui.PollPlay(&play));
    EXPECT_EQ(0, play.kind);
    EXPECT_EQ(9, play.values[0]);
    EXPECT_EQ(1, CountDuelPlayValues(play));
    EXPECT_FALSE(ui.card_button(0, 1).m_flags & kViewEnabled);
    ui.Close();
  }
  {
    // A selection made keeps its cards at the limit.
    const DuelState s = State(1, 0);
    CBtlSingleCombatUI& ui = OpenScreen(s);
    ui.ShowHands(s);
    ClickCard(3);
    ui.TickTimer(20000);
    DuelPlay play;
    ASSERT_TRUE(ui.PollPlay(&play));
    EXPECT_EQ(2, play.kind);
    EXPECT_EQ(5, play.values[0]);
    ui.Close();
  }
  {
    // No time limit: no gauge, nothing confirms by itself.
    SetTuningValue(247, 0);
    const DuelState s = State(1, 0);
    CBtlSingleCombatUI& ui = OpenScreen(s);
    ui.ShowHands(s);
    EXPECT_EQ(0, ui.time_gauge().m_created);
    ui.TickTimer(1000000);
    EXPECT_FALSE(ui.confirmed());
  }
}

TEST_F(BattlePresentationDuel, MovieSegmentsAndTheirWaits) {
  DuelState s = State(0, 1);
  CBtlSingleCombatUI& ui = OpenScreen(s, /*movies_on=*/true);
  ui.Opening(s);
  ASSERT_EQ(1u, movies_.requests.size());
  const DuelMovieRequest& r = movies_.requests[0];
  EXPECT_EQ(DuelMovieNumber(DuelOfficerKind(0), DuelOfficerKind(1)), r.movie);
  EXPECT_EQ(0, r.officer[0]);
  EXPECT_EQ(1, r.officer[1]);
  EXPECT_EQ((IntRect{0, 0, 1280, 720}), (IntRect{r.x, r.y, r.width, r.height}));
  ASSERT_TRUE(ui.movie_playing());
  ui.ShowHands(s);
  ui.ClearSelection();
  ui.ShowHands(s);  // the second bout plays the idle loop
  s.m_plays[0][0] = Play(0, {9});
  s.m_plays[0][1] = Play(1, {9});
  ui.ShowOutcome(s, 20, -20, 120);
  EXPECT_EQ(120, ui.hp_front().m_target);
  // Segment 3, then 23, the outcome's segment 6 and its follow-up 15.
  EXPECT_EQ((std::vector<int>{3, 23, 6, 15}), ui.segments_played());
  // Exactly 0: no knock-down; the local side ahead wins.
  s.m_hp[0] = 200;
  s.m_hp[1] = 0;
  ui.Final(s);
  EXPECT_EQ(18, ui.segments_played().back());
  EXPECT_EQ(466, ui.result_picture());
  EXPECT_FALSE(ui.gave_up_a_wait());
}

TEST_F(BattlePresentationDuel, KnockDownBelowZero) {
  DuelState s = State(0, 1);
  CBtlSingleCombatUI& ui = OpenScreen(s, true);
  ui.Opening(s);
  s.m_hp[0] = -10;
  s.m_hp[1] = 210;
  ui.Final(s);
  EXPECT_EQ((std::vector<int>{16, 19}), ui.segments_played());
  EXPECT_EQ(465, ui.result_picture());
}

TEST_F(BattlePresentationDuel, SegmentWaitsGiveUp) {
  movies_.segment_ms = 0;  // never ends
  DuelState s = State(0, 1);
  CBtlSingleCombatUI& ui = OpenScreen(s, true);
  const uint32_t before = platform::Clock::NowMs();
  ui.Opening(s);
  const uint32_t waited = platform::Clock::NowMs() - before;
  EXPECT_TRUE(ui.gave_up_a_wait());
  EXPECT_FALSE(ui.movie_playing());
  EXPECT_EQ("closed", movies_.log.back());
  EXPECT_GE(waited, kDuelSegmentWaitMs);
  EXPECT_LT(waited, kDuelSegmentWaitMs + 2 * kDuelAutoMessageMs + 3000);
}

TEST_F(BattlePresentationDuel, WithoutMovieTheFinalWaitsFiveSeconds) {
  for (const bool absent : {false, true}) {
    movies_.absent = absent;
    movies_.requests.clear();
    DuelState s = State(0, 1);
    // Movies off, or on with the slot answering none.
    CBtlSingleCombatUI& ui = OpenScreen(s, absent);
    ui.Opening(s);
    EXPECT_FALSE(ui.movie_playing());
    EXPECT_EQ(absent ? 1u : 0u, movies_.requests.size());
    s.m_hp[0] = 80;
    s.m_hp[1] = 120;
    const uint32_t before = platform::Clock::NowMs();
    ui.Final(s);
    const uint32_t waited = platform::Clock::NowMs() - before;
    EXPECT_GE(waited, kDuelFinalWaitMs);
    EXPECT_LE(waited, kDuelFinalWaitMs + kFrameMs);
    EXPECT_TRUE(ui.segments_played().empty());
    ui.Close();
  }
}

TEST_F(BattlePresentationDuel, AdviceWithTheMoviePaused) {
  DuelState s = State(0, 1);
  {
    // Advice off: nothing shown.
    CBtlSingleCombatUI& ui = OpenScreen(s, true);
    ui.Opening(s);
    ui.ShowHands(s);
    EXPECT_EQ((std::vector<int>{45, 46}), advice_.asked);
    EXPECT_TRUE(ui_.events.empty());
    ui.Close();
  }
  advice_.asked.clear();
  advice_.answer = 7001;
  movies_.log.clear();
  CBtlSingleCombatUI& ui = OpenScreen(s, true);
  ui.Opening(s);
  ui.ShowHands(s);
  EXPECT_EQ((std::vector<std::string>{"msg 7001 1", "msg 7001 1"}), ui_.events);
  EXPECT_EQ((std::vector<std::string>{"pause", "resume", "pause", "resume"}), movies_.log);
  // Without a special only advice 45 is asked for.
  advice_.asked.clear();
  s.m_special[0][0] = s.m_special[0][1] = 0;
  ui.ShowHands(s);
  EXPECT_EQ((std::vector<int>{45}), advice_.asked);
}

// ---------------------------------------------------------------------------
// Golden frames of the screen at the portable kernels: after the first
// ShowHands (five cards a side, a special each flashing as it comes in,
// the gauges, the time gauge a third down) and at the final of a local win after one bout.

constexpr const char* kDuelHandsGolden = "a72678c5ffdfa81a1064b2120ee757a2a551bb426249cf8b783768781a56c67f";
constexpr const char* kDuelFinalGolden = "d717e9335dac79a6be312dd83f4338108e8d6993e0639148120fd103742f14c0";

TEST(BattlePresentationGoldens, DuelScreen) {
  ScopedSse2Flag portable(0);
  constexpr int kW = BattleFrames::kW, kH = BattleFrames::kH;
  BattleFrames bed;
  ASSERT_TRUE(bed.StartHarness(/*frame_ms=*/0));
  orvex::test::UiHarness& harness = bed.harness;
  ScopedEffects effects;
  ASSERT_TRUE(effects.created);
  LoadDuelCards();
  SetDuelTuning();
  // Every result picture the final may show is in the sample.
  for (const int32_t local : {0, 1}) {
    for (const int32_t other : {0, 1}) {
      for (const DuelEnd end : {DuelEnd::kOtherWins, DuelEnd::kLocalWins, DuelEnd::kDraw}) {
        const int32_t id = DuelResultPicture(local, other, end);
        const COrvexSurface* picture = LoadPackedImageToScratch({640, 360}, id);
        EXPECT_NE(picture, nullptr) << id;
      }
    }
  }
  DuelState s = headless::DuelStateAtShowHands();
  DuelScreenSetup setup;
  setup.allocator = harness.allocator();
  setup.screen = {kW, kH};
  CBtlSingleCombatUI ui(setup);
  BtlSetupOfficer a, b;
  a.m_officer_id = 0;
  b.m_officer_id = 1;
  std::snprintf(a.m_family_name, sizeof(a.m_family_name), "%s", "岩田"_sj);
  std::snprintf(a.m_given_name, sizeof(a.m_given_name), "%s", "一"_sj);
  std::snprintf(b.m_family_name, sizeof(b.m_family_name), "%s", "森"_sj);
  std::snprintf(b.m_given_name, sizeof(b.m_given_name), "%s", "二郎"_sj);
  const orvex::test::TextRecorder texts;
  ui.Open(s, &a, &b, 70, 65);
  ASSERT_TRUE(ui.shown());
  ui.ShowHands(s);
  ui.TickTimer(5000);
  const orvex::test::GoldenFrame hands =
      orvex::test::CheckGoldenFrame("duel_show_hands", harness.display(), kW, kH, kDuelHandsGolden);
  EXPECT_EQ(0, hands.differing);
  // Both panels name their officer and give the strength the screen was
  // opened with.
  for (const std::string text : {"岩田一"_sj, " 70", "森二郎"_sj, " 65"}) {
    const orvex::test::DrawnText* t = texts.Find(text);
    ASSERT_NE(t, nullptr) << text;
    EXPECT_GE(orvex::test::TextPixelsShown(hands, harness.display(), *t), 20) << text;
  }
  // The flashes run out (no frame pump ticks them here).
  TickEffects(0, 2000, 0);
  // The first bout: two cards of kind 0 against one of kind 1, turned
  // over; the bar moves to the local side's 160.
  ui.ClearSelection();
  s.m_plays[0][0] = DuelPlay{0, {9, 7, 255, 255, 255}, 255};
  s.m_plays[0][1] = DuelPlay{1, {9, 255, 255, 255, 255}, 255};
  s.m_hp[0] = 160;
  s.m_hp[1] = 40;
  ui.ShowOutcome(s, 60, -60, 160);
  EXPECT_EQ(160, ui.hp_front().m_target);
  ui.Final(s);
  const orvex::test::GoldenFrame final_frame =
      orvex::test::CheckGoldenFrame("duel_final_local_win", harness.display(), kW, kH, kDuelFinalGolden);
  EXPECT_EQ(0, final_frame.differing);
  {
    // The local win's picture for these two officers' kinds, read from the
    // packed images, stands whole at the result's place.
    const int32_t id = DuelResultPicture(DuelOfficerKind(0), DuelOfficerKind(1), DuelEnd::kLocalWins);
    const COrvexSurface* picture = LoadPackedImageToScratch({640, 360}, id);
    ASSERT_NE(picture, nullptr) << id;
    const IntRect window = DuelWindowRect({kW, kH});
    const IntPoint at{window.x + GetDuelLayout().result.x, window.y + GetDuelLayout().result.y};
    int opaque = 0, shown = 0;
    for (int y = 0; y < 360; ++y) {
      for (int x = 0; x < 640; ++x) {
        const uint32_t p = picture->m_pixels[static_cast<ptrdiff_t>(y) * picture->m_pitch + x];
        if ((p >> 24) != 0xFF) continue;
        ++opaque;
        shown += ((final_frame.At(at.x + x, at.y + y) ^ p) & 0xFFFFFFu) == 0;
      }
    }
    EXPECT_GT(opaque, 640 * 360 / 2) << id;
    EXPECT_EQ(shown, opaque) << "picture " << id;
  }
  ui.Close();
}

// ---------------------------------------------------------------------------
// The scene's duel slot around the rules.

class BattlePresentationDuelScene : public DuelWorldTest {};

class FlagWindow final : public ScriptedDuelWindow {
 public:
  explicit FlagWindow(const BattleScene* scene, std::vector<std::string>* log) : scene_(scene), log_(log) {}
  void Open(const DuelState& s, const BtlSetupOfficer* a, const BtlSetupOfficer* b, int32_t sa, int32_t sb) override {
    ScriptedDuelWindow::Open(s, a, b, sa, sb);
    log_->push_back(std::string("open, flag ") + (scene_->duel_in_progress() ? "on" : "off") + ", automatic " +
                    std::to_string(s.m_automatic));
  }
  void Close() override { log_->push_back("close"); }

 private:
  const BattleScene* scene_;
  std::vector<std::string>* log_;
};

TEST_F(BattlePresentationDuelScene, RunDuelAroundTheScreen) {
  BattleWorld* w = Open(5);
  RecordingBattleUi ui;
  w->links().ui = &ui;
  CUnitFormation* a = Make(0, 70);
  CUnitFormation* b = Make(16, 60);
  ReservedArena second(kSecondArenaSize), third(kThirdArenaSize);
  BattleScene scene(&second, &third, 1280, 720);
  SceneDuelCouncil council(&scene);
  std::vector<std::string> log;
  int windows = 0;
  council.SetWindowFactory([&](const DuelScreenSetup&) -> std::unique_ptr<DuelWindow> {
    ++windows;
    return std::make_unique<FlagWindow>(&scene, &log);
  });
  DuelResult result;
  // Either unit first: side 0's unit is the local one.
  EXPECT_EQ(DuelOutcome::Finished, council.RunDuel(b, a, &result));
  EXPECT_FALSE(scene.duel_in_progress());
  EXPECT_EQ(1, windows);
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ("open, flag on, automatic 1", log[0]) << "no player commander: automatic";
  EXPECT_EQ("close", log[1]);
  EXPECT_EQ((std::vector<std::string>{"battle cursor 0"}), ui.events);
  EXPECT_TRUE(result.winner == a->m_slot || result.winner == b->m_slot || result.winner == -1);
  // Skipping: no screen at all, the flag cleared after.
  w->state().m_skip = 1;
  log.clear();
  EXPECT_EQ(DuelOutcome::Finished, council.RunDuel(a, b, &result));
  EXPECT_EQ(1, windows);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(scene.duel_in_progress());
  // The acceptance is the rules'.
  w->state().m_skip = 0;
  Face(a, b);
  EXPECT_EQ(CheckDuelChallengeOf(a, b, 0), council.CheckDuelChallenge(a, b, 0));
}

// ---------------------------------------------------------------------------
// The duel screen over the shown battle: the sample siege on its first
// frame, the scene's duel slot with the screen as the program builds it,
// played by hand through the harness's pointer.

IntPoint CentreOf(const CView& v) {
  const IntRect r = v.GetAbsoluteRect();
  return {r.x + r.w / 2, r.y + r.h / 2};
}

// What a hand-played duel saw: bouts shown, bouts confirmed on the screen,
// bouts whose clicks never arrived, shows of hands with the HUD showing.
// With `quit_at_hands` (or `quit_at_outcome`) n, the frame pump reports a
// quit on a frame after the nth show of hands (or in the nth outcome's
// waits), and nobody clicks from then on.
struct HandPlayed {
  int quit_at_hands = 0;
  int quit_at_outcome = 0;
  int bouts = 0;
  int clicked = 0;
  int lost = 0;
  int hud_shown = 0;
  int outcomes = 0;
  bool quit = false;
};

// The screen, played by the pointer: at each poll an empty selection gets
// a click on the first card, a selection a click on confirm. A bout whose
// clicks never arrive ends after `kPatience` polls with the first card
// played for the player, counted as lost, so that the duel still ends.
class ClickedDuelScreen final : public DuelWindow {
 public:
  static constexpr int kPatience = 40;
  ClickedDuelScreen(const DuelScreenSetup& setup, orvex::test::UiHarness* harness, BattleHud* hud, HandPlayed* seen)
      : ui_(setup), harness_(harness), hud_(hud), seen_(seen) {}
  void Open(const DuelState& s, const BtlSetupOfficer* a, const BtlSetupOfficer* b, int32_t sa, int32_t sb) override {
    ui_.Open(s, a, b, sa, sb);
  }
  void Opening(const DuelState& s) override { ui_.Opening(s); }
  void ShowHands(const DuelState& s) override {
    ui_.ShowHands(s);
    shown_ = s;
    polls_ = 0;
    ++seen_->bouts;
    if ((hud_->command_window(0).m_flags & kViewVisible) != 0) ++seen_->hud_shown;
    if (seen_->bouts == seen_->quit_at_hands) Quit(2);
  }
  bool PollPlay(DuelPlay* play) override {
    if (ui_.PollPlay(play)) {
      ++seen_->clicked;
      return true;
    }
    if (++polls_ > kPatience) {
      DuelPlay p;
      AddCardToDuelPlay(&p, shown_.m_hand[shown_.m_local_side][0]);
      *play = p;
      ++seen_->lost;
      return true;
    }
    if (seen_->quit) return false;
    const CView& target = CountDuelPlayValues(ui_.selection()) == 0 ? static_cast<const CView&>(ui_.card_button(0, 0))
                                                                    : ui_.confirm_button();
    const IntPoint p = CentreOf(target);
    harness_->script().Click(p.x, p.y);
    return false;
  }
  void TickTimer(uint32_t elapsed_ms) override { ui_.TickTimer(elapsed_ms); }
  void ClearSelection() override { ui_.ClearSelection(); }
  void ShowOutcome(const DuelState& s, int32_t cl, int32_t co, int32_t hp) override {
    if (++seen_->outcomes == seen_->quit_at_outcome) Quit(1);
    ui_.ShowOutcome(s, cl, co, hp);
  }
  void Final(const DuelState& s) override { ui_.Final(s); }
  void Close() override { ui_.Close(); }
  void SuspendCallbacks() override { ui_.SuspendCallbacks(); }

 private:
  // The window closed: a quit `frames` frames on, and no clicks after it.
  void Quit(int frames) {
    harness_->QuitAt(harness_->frames() + frames);
    seen_->quit = true;
  }

  CBtlSingleCombatUI ui_;
  orvex::test::UiHarness* harness_;
  BattleHud* hud_;
  HandPlayed* seen_;
  DuelState shown_;
  int polls_ = 0;
};

class BattlePresentationDuelOverTheBattle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frames_.StartSiege("duel tests"));
    frames_.script.max_steps = 2;
    LoadDuelCards();
    SetDuelTuning();
    // The opening's two messages wait for a click each.
    frames_.harness.EveryFrame([this] {
      if (g_p_display_manager->m_p_modal_root != &g_mesWin || frames_.harness.frames() % 3 != 0) return;
      const IntPoint p = CentreOf(g_mesWin);
      frames_.harness.script().Click(p.x, p.y);
    });
  }

  // Runs the siege to its first frame and there, with the scene open,
  // `body`.
  void AtFirstFrame(const std::function<void(BattleScene&, BattleWorld&)>& body) {
    ReservedArena second(kSecondArenaSize), third(kThirdArenaSize);
    BattleScene scene(&second, &third, BattleFrames::kW, BattleFrames::kH);
    bool ran = false;
    headless::RunOptions run;
    run.presentation = &scene;
    run.watched = true;
    run.after_frame = [&](BattleWorld& world) {
      if (ran) return;
      ran = true;
      BattleLinks kept = world.links();
      world.links().ui = &ui_;
      body(scene, world);
      world.links() = kept;
    };
    ASSERT_TRUE(headless::RunSingle(frames_.script, frames_.setup, run).opened);
    EXPECT_TRUE(ran);
  }

  // The duel of the sides' first units, side 0's commander the player's
  // and playing duels by hand, on the clicked screen.
  DuelOutcome RunHandPlayedDuel(BattleScene& scene, BattleWorld& world, HandPlayed* seen, DuelResult* result) {
    BattleState& s = world.state();
    CUnitFormation* a = world.units().GetUnit(0);
    CUnitFormation* b = world.units().GetUnit(16);
    const bool officers = a != nullptr && b != nullptr && a->m_officer != nullptr && b->m_officer != nullptr;
    EXPECT_TRUE(officers) << "the siege's units 0 and 16 lead officers";
    if (!officers) return DuelOutcome::PeerInvalid;
    s.m_commander_code = a->m_commander;
    s.m_delegation[a->m_commander][3] = 1;
    SceneDuelCouncil duels(&scene);
    duels.SetScreenSize({BattleFrames::kW, BattleFrames::kH});
    duels.SetWindowFactory([&](const DuelScreenSetup& setup) -> std::unique_ptr<DuelWindow> {
      return std::make_unique<ClickedDuelScreen>(setup, &frames_.harness, &scene.hud(), seen);
    });
    return duels.RunDuel(a, b, result);
  }

  BattleFrames frames_;
  RecordingBattleUi ui_;
};

// The battle's window stands first on the display's window stack, so once
// the opening's messages close it is the active window again; the clicks
// meant for the screen's cards and confirm button must still reach them.
TEST_F(BattlePresentationDuelOverTheBattle, ClicksReachTheScreenAfterTheOpeningMessages) {
  ScopedEffects effects;
  HandPlayed seen;
  DuelResult result;
  DuelOutcome outcome = DuelOutcome::PeerInvalid;
  AtFirstFrame([&](BattleScene& scene, BattleWorld& world) {
    ASSERT_TRUE(scene.hud().is_open());
    EXPECT_EQ(&scene.hud().view(), g_p_display_manager->m_window_stack[0]);
    outcome = RunHandPlayedDuel(scene, world, &seen, &result);
    for (const CView* c = scene.hud().view().m_p_first_child; c != nullptr; c = c->m_p_next)
      EXPECT_NE(kDuelScreenViewId, c->m_id) << "the screen leaves the battle's window";
  });
  EXPECT_EQ(DuelOutcome::Finished, outcome);
  EXPECT_GE(seen.bouts, 1);
  EXPECT_EQ(seen.bouts, seen.clicked) << "every bout confirmed by the pointer";
  EXPECT_EQ(0, seen.lost) << "bouts whose clicks never reached the screen";
  EXPECT_EQ(0, seen.hud_shown) << "the HUD's windows hidden under the screen";
}

// A quit from the frame pump (the window closed) while the player chooses,
// or while the screen shows an outcome, ends the waits for clicks nobody
// will make: the computer plays the local side, and the duel comes to its
// end.
TEST_F(BattlePresentationDuelOverTheBattle, AQuitEndsTheWaitForThePlayer) {
  struct Row {
    const char* name;
    int quit_at_hands;
    int quit_at_outcome;
  };
  for (const Row& row : {Row{"while the player chooses", 1, 0}, Row{"in the first outcome's waits", 0, 1}}) {
    SCOPED_TRACE(row.name);
    ScopedEffects effects;
    HandPlayed seen;
    seen.quit_at_hands = row.quit_at_hands;
    seen.quit_at_outcome = row.quit_at_outcome;
    DuelResult result;
    DuelOutcome outcome = DuelOutcome::PeerInvalid;
    AtFirstFrame(
        [&](BattleScene& scene, BattleWorld& world) { outcome = RunHandPlayedDuel(scene, world, &seen, &result); });
    EXPECT_EQ(DuelOutcome::Finished, outcome);
    EXPECT_TRUE(seen.quit);
    EXPECT_GE(seen.bouts, 2);
    EXPECT_EQ(0, seen.lost) << "bouts that waited for clicks after the quit";
  }
}

}  // namespace
}  // namespace battle::test
