// The fame change on the fake clock over the manager's frame: the title
// bounds, gauge and counting speed; the count's timeline for a rise, a
// fall, no change, the top title and a fall below zero (state, shown
// value and title, the sounds, the darkening and effect 52 at their
// moments); the notices shown once; the music given back; and no glow
// picture as an emblem.
#include "online/scenes/change_brave_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/messages/message_request.h"
#include "graphics/sprites/sprite.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_records.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui/surface_pixels.h"
#include "ui/sprites/effect_anime.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"

namespace orvex::test {
namespace {

using online::COnlineChangeBrave;
using online::FameBoundsOfRank;
using online::FameCountSpeed;
using online::FameGaugeWidth;

constexpr uint32_t kStart = 10000;

TEST(FameGauge, BoundsSpanAndSpeed) {
  const struct {
    int rank;
    int32_t lower, upper, speed;
  } rows[] = {
      {0, 0, 1000, 500},       {3, 3000, 4000, 500}, {28, 28000, 29000, 500},
      {29, 29000, 29999, 499}, {30, -1, -1, 0},      {-1, -1, 0, 0},
  };
  for (const auto& r : rows) {
    const online::FameRankBounds b = FameBoundsOfRank(r.rank);
    EXPECT_EQ(b.lower, r.lower) << r.rank;
    EXPECT_EQ(b.upper, r.upper) << r.rank;
    EXPECT_EQ(FameCountSpeed(b), r.speed) << r.rank;
  }
  const struct {
    int32_t value;
    int rank;
    int width;
  } widths[] = {
      {3000, 3, 0},     {3500, 3, 200},   {3999, 3, 399}, {2999, 3, 0},  // below the title: empty
      {29999, 29, 400}, {30500, 29, 400},                                // past the top bound: full
      {-400, 0, 0},     {5, 30, 400},                                    // an empty span divides by one
  };
  for (const auto& w : widths) EXPECT_EQ(FameGaugeWidth(w.value, FameBoundsOfRank(w.rank)), w.width) << w.value;
}

class ChangeBrave : public OnlineSceneTest {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    if (UiHarness::Shared(&error) == nullptr) return;
    EffectManagerState::Init(&effects_);
    effects_created_ = CreateEffectManager();
  }
  static void TearDownTestSuite() { DestroyEffectManager(); }

  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(effects_created_, 1);
    StopAllEffects();
    Doubles().sound_manager = true;
    Doubles().results["GetBgmVolume"] = 80;
    m_ = std::make_unique<online::COnlineMainManager>();
    m_->Create(online::OnlineManagerCreateParams(h_->allocator()));
    m_->Open();
  }
  void TearDown() override {
    if (m_ == nullptr) return;
    if (open_) view_.Close();
    m_->m_p_current_view = nullptr;
    m_->Close();
    m_.reset();
    StopAllEffects();
    OnlineSceneTest::TearDown();
  }

  void Open(int32_t old_value, int32_t new_value, std::initializer_list<int32_t> flags = {0, 0, 0, 0}) {
    online::BraveChangeInfo info{};
    info.value_a = old_value;
    info.value_b = new_value;
    const std::vector<int32_t> f(flags);
    info.has_place = f[0];
    for (int i = 0; i < 3; ++i) info.flags[i] = f[static_cast<size_t>(i) + 1];
    h_->clock().Set(kStart);
    view_.Bind(h_->allocator(), m_.get(), m_->ring().Top());
    view_.SetValues(info);
    m_->m_p_current_view = &view_;
    view_.Open();
    open_ = true;
  }
  void TickAt(uint32_t elapsed) {
    h_->clock().Set(kStart + elapsed);
    view_.Tick(0.0f);
  }
  // Ticks every 10 ms up to `until`; records every state, title and value
  // change and the sounds in between.
  struct Step {
    uint32_t at;
    int32_t state, rank, value;
  };
  std::vector<Step> RunTo(uint32_t from, uint32_t until) {
    std::vector<Step> steps;
    for (uint32_t t = from; t <= until; t += 10) {
      TickAt(t);
      if (steps.empty() || steps.back().state != view_.m_state || steps.back().rank != view_.m_rank ||
          steps.back().value != view_.m_value) {
        steps.push_back({t, view_.m_state, view_.m_rank, view_.m_value});
      }
      EXPECT_GE(view_.m_rank, 0);
      EXPECT_LE(view_.m_rank, online::kFameTopRank);
    }
    return steps;
  }
  static std::vector<std::string> Sounds() { return DoubleCallsStartingWith({"PlaySoundEffect"}); }
  static std::vector<std::string> Notices() {
    std::vector<std::string> out;
    for (const std::string& c : DoubleCallsStartingWith({"PlaySoundEffect 14", "ShowMessageAndWait"})) {
      out.push_back(c.rfind("ShowMessageAndWait", 0) == 0 ? c.substr(19, c.find(' ', 19) - 19) : c);
    }
    return out;
  }
  static std::string Text(int id) {
    const std::string t = GetMessageTextOfId(id);
    return t.substr(0, t.find(' '));
  }
  int GaugeWidth() const { return view_.m_p_sprites[4]->m_w; }
  bool OkClickable() const { return m_->m_p_ok != nullptr && (m_->m_p_ok->m_flags & kButtonClickable) != 0; }
  static int ActiveEffects(int kind) {
    int n = 0;
    EffectManagerState* s = CurrentEffectManager();
    for (int p = 0; p < kEffectPoolCount; ++p) {
      for (int i = 0; i < kEffectPoolSizes[p]; ++i) {
        const CEffectAnime& e = s->m_pools[p][i];
        n += e.m_active != 0 && e.m_kind == kind ? 1 : 0;
      }
    }
    return n;
  }

  static EffectManagerState effects_;
  static int effects_created_;
  std::unique_ptr<online::COnlineMainManager> m_;
  COnlineChangeBrave view_;
  bool open_ = false;
};
EffectManagerState ChangeBrave::effects_;
int ChangeBrave::effects_created_ = 0;

// Equal values: straight to the OK button, nothing counted.
TEST_F(ChangeBrave, NoChangeFinishesAtOnce) {
  Open(1000, 1000);
  EXPECT_FALSE(OkClickable()) << "no button while the view opens";
  TickAt(16);
  EXPECT_EQ(view_.m_state, COnlineChangeBrave::kFinished);
  EXPECT_TRUE(OkClickable());
  EXPECT_TRUE(Sounds().empty());
}

// 2500 -> 3200: 500 points a second to the title's bound, the rank-up
// sequence on its moments, then on to 3200 on the next title's gauge.
TEST_F(ChangeBrave, RiseOverATitle) {
  Open(2500, 3200);
  TickAt(10);  // state 0 -> 1
  TickAt(20);  // state 1 seen: its time starts here
  EXPECT_EQ(view_.m_value, 2500);
  TickAt(30);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySoundEffect 127"})) << "one tick after the count starts";
  TickAt(520);
  EXPECT_EQ(view_.m_value, 2750);
  EXPECT_EQ(GaugeWidth(), 300);
  TickAt(1019);
  EXPECT_EQ(view_.m_state, COnlineChangeBrave::kCounting);
  TickAt(1020);  // 1000 ms into the count
  EXPECT_EQ(view_.m_value, 3000);
  EXPECT_EQ(view_.m_state, COnlineChangeBrave::kRankChange);

  COrvexScreenEffect* dark = online::OnlineScreenEffect();
  ASSERT_NE(dark, nullptr);
  const uint32_t nesting = dark->m_nesting;
  TickAt(1030);  // the rank change seen: its time starts at 1030
  EXPECT_EQ(dark->m_nesting, nesting);
  TickAt(1040);
  EXPECT_EQ(dark->m_nesting, nesting + 1) << "the darkening starts one tick after the state";
  EXPECT_EQ(dark->m_to, 127);

  TickAt(2029);
  EXPECT_EQ(ActiveEffects(52), 0);
  TickAt(2031);  // 1000 ms into the rank change
  EXPECT_EQ(ActiveEffects(52), 1);
  EXPECT_EQ(DoubleCallsStartingWith({"SetBgmVolume"}), (std::vector<std::string>{"SetBgmVolume 0"}));
  EXPECT_EQ(Sounds().back(), "PlaySoundEffect 110");
  EXPECT_TRUE(view_.m_p_sprites[2]->m_flags & kSpriteVisible) << "the next emblem shows";

  TickAt(1030 + 3333);  // frame 99
  EXPECT_EQ(view_.m_rank, 2);
  TickAt(1030 + 3334);  // frame 100
  EXPECT_EQ(view_.m_rank, 3);
  EXPECT_EQ(view_.m_state, COnlineChangeBrave::kCounting);
  EXPECT_EQ(dark->m_to, 0) << "the darkening ends";
  EXPECT_EQ(DoubleCallsStartingWith({"SetBgmVolume"}).back(), "SetBgmVolume 80");
  EXPECT_EQ(GaugeWidth(), 0);
  EXPECT_EQ(view_.m_p_sprites[2]->m_blit.m_opacity, 0) << "the next emblem fades out";

  const uint32_t count = 1030 + 3344;  // the second count's time
  TickAt(count);
  TickAt(count + 200);
  EXPECT_EQ(view_.m_value, 3100);
  TickAt(count + 399);
  EXPECT_EQ(view_.m_state, COnlineChangeBrave::kCounting);
  TickAt(count + 400);
  EXPECT_EQ(view_.m_value, 3200);
  EXPECT_EQ(view_.m_state, COnlineChangeBrave::kFinished);
  EXPECT_EQ(GaugeWidth(), 80);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySoundEffect 127", "PlaySoundEffect 110"}))
      << "the count's sound only in the first count";
}

// The timelines of the table: the titles shown in order, values that must
// be shown, the sounds, and where the count ends.
TEST_F(ChangeBrave, Timelines) {
  const struct {
    int32_t old_value, new_value;
    std::vector<int> ranks;
    std::vector<int32_t> shown;
    std::vector<std::string> sounds;
  } rows[] = {
      // Down over a title: 2999 (one under the bound) on the old gauge.
      {3100, 2900, {3, 2}, {3050, 2999, 2900}, {"PlaySoundEffect 128", "PlaySoundEffect 17"}},
      // Two titles up.
      {1500,
       3500,
       {1, 2, 3},
       {2000, 3000, 3500},
       {"PlaySoundEffect 127", "PlaySoundEffect 110", "PlaySoundEffect 110"}},
      // The top title: on past its bound with the gauge full, no rank change.
      {29500, 30500, {29}, {29999, 30500}, {"PlaySoundEffect 127"}},
      // Below zero: no title under the lowest, the count goes on to -400.
      {500, -400, {0}, {0, -400}, {"PlaySoundEffect 128"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.old_value) + " -> " + std::to_string(r.new_value));
    ResetDoubles();
    Doubles().sound_manager = true;
    Open(r.old_value, r.new_value);
    const std::vector<Step> steps = RunTo(10, 20000);
    std::vector<int> ranks;
    for (const Step& s : steps) {
      if (ranks.empty() || ranks.back() != s.rank) ranks.push_back(s.rank);
    }
    EXPECT_EQ(ranks, r.ranks);
    for (int32_t v : r.shown) {
      bool seen = false;
      for (const Step& s : steps) seen = seen || s.value == v;
      EXPECT_TRUE(seen) << v;
    }
    EXPECT_EQ(view_.m_state, COnlineChangeBrave::kFinished);
    EXPECT_EQ(view_.m_value, r.new_value);
    EXPECT_EQ(Sounds(), r.sounds);
    view_.Close();
    open_ = false;
  }
}

// At the top title the next emblem would be the glow picture (2543): it is
// never drawn, and the gauge stays full while the count goes on.
TEST_F(ChangeBrave, TopTitleShowsNoGlowAsAnEmblem) {
  Open(29500, 30500);
  const COrvexSurface* next = view_.m_p_sprites[2]->m_p_own_surface;
  ASSERT_NE(next, nullptr);
  for (uint32_t p : SurfacePixels(*next)) ASSERT_EQ(p, 0u);
  RunTo(10, 3000);
  EXPECT_EQ(view_.m_value, 30500);
  EXPECT_EQ(GaugeWidth(), 400);
  for (uint32_t p : SurfacePixels(*next)) ASSERT_EQ(p, 0u);
}

// The notices: after the first rank change, each set flag once with sound
// 14; OK shows nothing more. Without a rank change they wait for OK.
TEST_F(ChangeBrave, NoticesOnce) {
  const std::vector<std::string> both = {"PlaySoundEffect 14", Text(6274), "PlaySoundEffect 14", Text(6276)};
  ASSERT_NE(Text(6274), Text(6276));
  Open(2500, 3200, {1, 0, 1, 0});
  RunTo(10, 4300);
  EXPECT_TRUE(Notices().empty());
  RunTo(4310, 4400);
  EXPECT_EQ(Notices(), both) << "at the end of the first rank change";
  RunTo(4410, 6000);
  ASSERT_TRUE(OkClickable());
  m_->OnOk();
  EXPECT_EQ(Notices(), both) << "never twice";
  view_.Close();
  open_ = false;

  ResetDoubles();
  Doubles().sound_manager = true;
  Open(1200, 1500, {1, 0, 1, 0});
  RunTo(10, 2000);
  EXPECT_TRUE(Notices().empty());
  m_->OnOk();
  EXPECT_EQ(Notices(), both) << "on OK when there was no rank change";
}

// The music's volume at opening comes back on closing, also when the view
// closes inside the rank-up sequence.
TEST_F(ChangeBrave, MusicVolumeBackOnClose) {
  Open(2500, 3200);
  RunTo(10, 2100);
  EXPECT_EQ(DoubleCallsStartingWith({"SetBgmVolume"}), (std::vector<std::string>{"SetBgmVolume 0"}));
  view_.Close();
  open_ = false;
  EXPECT_EQ(DoubleCallsStartingWith({"SetBgmVolume"}).back(), "SetBgmVolume 80");
}

}  // namespace
}  // namespace orvex::test
