// The after-battle result over the manager's frame at 1920 x 1080: the
// banners for who won, the values of both columns with the plan names and
// the single time value, the record panels of a past battle swapped when
// the player was its second side, the frame's buttons of the two uses, the
// parts given back on closing.
#include "online/scenes/after_battle_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "foundation/byte_order.h"
#include "graphics/display/display_manager.h"
#include "graphics/text/text_area.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "online/scenes/online_main_manager.h"
#include "platform/message_queue.h"
#include "platform/sj.h"
#include "platform/window_layer_internal.h"
#include "tests/online/scenes/support/after_battle_sample.h"
#include "tests/online/scenes/support/scene_test.h"
#include "ui/widgets/caption_button.h"

namespace orvex::test {
namespace {

using online::AfterBattleSummary;
using online::COnlineAfterBattleView;

TEST(AfterBattleBanners, WhoWon) {
  const struct {
    int32_t own, other;
    int left, right;
  } rows[] = {{0, 0, 1598, 1598}, {1, 0, 1599, 1597}, {0, 1, 1597, 1599}};
  for (const auto& r : rows) {
    AfterBattleSummary s{};
    s.own_won = r.own;
    s.other_won = r.other;
    EXPECT_EQ(COnlineAfterBattleView::BannerPart(s, 0), r.left) << r.own << r.other;
    EXPECT_EQ(COnlineAfterBattleView::BannerPart(s, 1), r.right) << r.own << r.other;
  }
}

struct DrawnText {
  std::string text;
  COrvexSurface* target;
  IntRect clip;
};
std::vector<DrawnText>* g_drawn = nullptr;
void RecordText(const CTextArea& area, const char* text) {
  if (g_drawn != nullptr) g_drawn->push_back({text, area.m_p_target, area.m_clip});
}

class AfterBattleView : public OnlineSceneTest {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    // Plan 7 of the secret-plan table is named; the player's profile stays.
    std::vector<uint8_t> profile(g_game_data.m_net_user.data(), g_game_data.m_net_user.data() + CNetUser::kRecordBytes);
    ResetGameData();
    std::memcpy(g_game_data.m_net_user.data(), profile.data(), profile.size());
    NameSamplePlan();
    previous_ = online::GetOrvexNet().m_user;
    std::memset(&record_, 0, sizeof(record_));
    online::GetOrvexNet().m_user = &record_;
    m_ = std::make_unique<online::COnlineMainManager>();
    m_->Create(online::OnlineManagerCreateParams(h_->allocator()));
    m_->Open();
    platform::PlatformMessage drained;
    while (platform::layer::TakePostedMessage(&drained)) {}
    g_drawn = &drawn_;
    SetTextDrawObserver(&RecordText);
  }
  void TearDown() override {
    SetTextDrawObserver(nullptr);
    g_drawn = nullptr;
    if (m_ != nullptr) m_->Close();
    m_.reset();
    online::GetOrvexNet().m_user = previous_;
    OnlineSceneTest::TearDown();
    ResetGameData();
  }
  static void ResetGameData() {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }

  void WriteRecords(int32_t history_first_user) { WriteAfterBattleRecords(record_, history_first_user); }

  void Open(COnlineAfterBattleView& view, const AfterBattleSummary& summary, bool history) {
    view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
    view.m_summary = summary;
    view.m_is_history = history ? 1 : 0;
    m_->m_p_current_view = &view;
    view.Open();
  }
  void Close(COnlineAfterBattleView& view) {
    view.Close();
    m_->m_p_current_view = nullptr;
  }
  // The texts drawn on a surface, in drawing order.
  std::vector<std::string> TextsOn(const COrvexSurface* surface) const {
    std::vector<std::string> out;
    for (const DrawnText& d : drawn_) {
      if (d.target == surface) out.push_back(d.text);
    }
    return out;
  }

  online::OnlineUserRecord record_{};
  online::OnlineUserRecord* previous_ = nullptr;
  std::unique_ptr<online::COnlineMainManager> m_;
  std::vector<DrawnText> drawn_;
};

TEST_F(AfterBattleView, ValuesOfBothColumns) {
  WriteRecords(kScenePlayer);
  const int baseline = h_->allocator()->GetUsedSize();
  COnlineAfterBattleView view;
  Open(view, FoughtSummary(), false);
  // Rows 0..3 on text surfaces 5..8 (left value, right value, label), the
  // time row on surface 4 (its value once, then its label).
  const std::vector<std::vector<std::string>> want = {
      {"7450/12000", "0/11800", "残り兵力"_sj},
      {"900", "0", "予備兵"_sj},
      {"4/6", "0/6", "残り武将"_sj},
      {"Plan7", "－"_sj, "使用秘策"_sj},
  };
  for (int row = 0; row < 4; ++row) EXPECT_EQ(TextsOn(view.m_p_row_surfaces[row + 5]), want[row]) << row;
  EXPECT_EQ(TextsOn(view.m_p_row_surfaces[4]), (std::vector<std::string>{"95", "残り時間"_sj}))
      << "the time is drawn once, in the left column";

  // The battle just fought: OK, no Cancel.
  ASSERT_NE(m_->m_p_ok, nullptr);
  ASSERT_NE(m_->m_p_cancel, nullptr);
  EXPECT_NE(m_->m_p_ok->m_flags & kButtonClickable, 0u);
  EXPECT_EQ(m_->m_p_cancel->m_flags & kButtonClickable, 0u);
  Close(view);
  EXPECT_EQ(h_->allocator()->GetUsedSize(), baseline) << "closing gives back every surface and view";
}

// A secret plan outside 0..19, including none (-1), shows "－".
TEST_F(AfterBattleView, PlanOutsideTheTableShowsADash) {
  for (int32_t plan : {-1, 20, 0x7FFFFFFF}) {
    drawn_.clear();
    AfterBattleSummary s = FoughtSummary();
    s.own_plan_used = plan;
    COnlineAfterBattleView view;
    Open(view, s, false);
    EXPECT_EQ(TextsOn(view.m_p_row_surfaces[8]).at(0), "－"_sj) << plan;
    Close(view);
  }
}

// The record panels: the battle just fought reads the end-match sides as
// they stand; a past battle whose first side is the opponent swaps them,
// so the player's panel stays on the left as the figures do.
TEST_F(AfterBattleView, RecordPanelsOfEachUse) {
  const struct {
    bool history;
    int32_t first_user;
    const char* left;
    const char* right;
  } rows[] = {
      {false, kScenePlayer, "Fought0", "Fought1"},
      {true, kScenePlayer, "History0", "History1"},
      {true, 4242, "History1", "History0"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.left) + (r.history ? " history" : ""));
    WriteRecords(r.first_user);
    COnlineAfterBattleView view;
    view.m_is_history = r.history ? 1 : 0;
    EXPECT_STREQ(reinterpret_cast<const char*>(view.ColumnRecord(record_, 0)), r.left);
    EXPECT_STREQ(reinterpret_cast<const char*>(view.ColumnRecord(record_, 1)), r.right);
  }
  // A past battle: Cancel leaves it, there is no OK.
  WriteRecords(4242);
  COnlineAfterBattleView view;
  Open(view, FoughtSummary(), true);
  EXPECT_EQ(m_->m_p_ok->m_flags & kButtonClickable, 0u);
  EXPECT_NE(m_->m_p_cancel->m_flags & kButtonClickable, 0u);
  Close(view);
}

}  // namespace
}  // namespace orvex::test
