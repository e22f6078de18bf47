// The delegation menu: its ids, the rows a click writes into the group it
// edits, buttons that do not react while unclickable, a group's modes
// shown, the close button, and a golden frame of the open menu.
#include <gtest/gtest.h>

#include <utility>

#include "battle/presentation/hud/delegation_menu.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "tests/battle/presentation/hud/hud_fixture.h"
#include "tests/support/ui/golden_frame.h"

namespace battle::test {
namespace {

TEST(BattlePresentationHudDelegationIds, ModeIdsAndTheirRowsAndModes) {
  for (int r = 0; r < kDelegationRows; ++r)
    for (int m = 0; m < kDelegationModes; ++m) {
      const int32_t id = GetModeButtonId(r, m);
      EXPECT_EQ(0x5000 + r + 4 * m, id);
      EXPECT_EQ(r, GetRowOfId(id));
      EXPECT_EQ(m, GetModeOfId(id));
      EXPECT_TRUE(IsModeButtonId(id));
    }
  EXPECT_FALSE(IsModeButtonId(0x5008));
  EXPECT_FALSE(IsModeButtonId(kDelegationCloseId));
  EXPECT_FALSE(IsModeButtonId(0x4FFF));
}

class BattlePresentationHudDelegation : public HudWindowTest {
 protected:
  void SetUp() override {
    HudWindowTest::SetUp();
    for (auto& row : table_)
      for (int32_t& v : row) v = 1;
    // The HUD opens over the battle's open screen.
    root_.Open();
    // The table as the battle gives it to the menu: a choice reads back
    // at once.
    DelegationTableRef table;
    table.groups = 20;
    table.mode = [this](int32_t group, int duty) { return table_[group][duty]; };
    table.choose = [this](int32_t group, int duty, int32_t mode) { table_[group][duty] = mode; };
    ASSERT_EQ(1, menu_.Open({100, 50}, allocator(), &stack_, std::move(table)));
    menu_.SetZ(1280);
    menu_.SetOnClose([this] { ++closed_; });
    for (int i = 0; i < 3; ++i) harness_.PumpFrame();
  }
  void TearDown() override {
    menu_.ReleaseSprite();
    HudWindowTest::TearDown();
  }
  // A click in the middle of a mode button.
  void ClickMode(int row, int mode) {
    const IntRect r = kModeButtonRects[mode];
    const int x = 100 + kDelegationRowRect.x + r.x + r.w / 2;
    const int y = 50 + kDelegationRowRect.y + kDelegationRowStep * row + r.h / 2;
    ClickAt(x, y);
  }
  // The pointer moves there, then clicks; the click is routed on release.
  // Clicks are kept apart so that no two make a double click.
  void ClickAt(int x, int y) {
    for (int i = 0; i < 40; ++i) harness_.PumpFrame();
    harness_.script().MoveTo(x, y);
    harness_.PumpFrame();
    harness_.script().Click(x, y);
    for (int i = 0; i < 3; ++i) harness_.PumpFrame();
  }

  int32_t table_[20][4];
  CBtlIninMenu menu_;
  int closed_ = 0;
};

TEST_F(BattlePresentationHudDelegation, ClicksWriteTheEditedGroupsRow) {
  EXPECT_TRUE(menu_.opened());
  EXPECT_EQ(0u, menu_.m_flags & kViewVisible) << "opened hidden";
  menu_.SetVisible(true);
  menu_.SetGroupIndex(3);
  menu_.ShowGroupModes(3);
  ClickMode(0, 0);
  EXPECT_EQ(0, table_[3][0]) << "movement of group 3 set to automatic";
  EXPECT_EQ(1, table_[3][1]);
  EXPECT_EQ(1, table_[0][0]) << "other groups untouched";
  EXPECT_NE(0u, menu_.mode_button(0, 0).m_flags & kViewCheckedOrCatchAll);
  EXPECT_EQ(0u, menu_.mode_button(0, 1).m_flags & kViewCheckedOrCatchAll);
  // Another group's page: its own modes show; unclickable, nothing changes.
  table_[4][2] = 0;
  menu_.SetGroupIndex(4);
  menu_.ShowGroupModes(4);
  EXPECT_NE(0u, menu_.mode_button(2, 0).m_flags & kViewCheckedOrCatchAll);
  EXPECT_NE(0u, menu_.mode_button(0, 1).m_flags & kViewCheckedOrCatchAll);
  menu_.SetModeButtonsClickable(false);
  ClickMode(1, 0);
  EXPECT_EQ(1, table_[4][1]);
  menu_.SetModeButtonsClickable(true);
  ClickMode(1, 0);
  EXPECT_EQ(0, table_[4][1]);
  // The close button hides the menu and lets the toggle go.
  ViewEvent close;
  close.m_type = kViewEventClick;
  close.m_id = kDelegationCloseId;
  EXPECT_EQ(1, menu_.OnEvent(close));
  EXPECT_EQ(1, closed_);
  EXPECT_EQ(0u, menu_.m_flags & kViewVisible);
  EXPECT_EQ(0u, menu_.close_button().m_flags & kViewVisible);
}

// A real click on the close button reaches it: the menu hides and the
// toggle is let go.
TEST_F(BattlePresentationHudDelegation, ClickOnTheCloseButtonClosesTheMenu) {
  menu_.SetVisible(true);
  harness_.PumpFrame();
  ClickAt(100 + kDelegationCloseRect.x + kDelegationCloseRect.w / 2,
          50 + kDelegationCloseRect.y + kDelegationCloseRect.h / 2);
  EXPECT_EQ(1, closed_);
  EXPECT_EQ(0u, menu_.m_flags & kViewVisible);
}

constexpr const char* kDelegationGolden = "0a65c433558f1012a60f09913c8b8420ae07b46b4ff902b5fb7578bfc0ae6c04";

TEST_F(BattlePresentationHudDelegation, GoldenMenu) {
  ScopedSse2Flag portable(0);
  table_[0][0] = 0;
  table_[0][3] = 0;
  menu_.SetVisible(true);
  menu_.ShowGroupModes(0);
  const orvex::test::GoldenFrame g =
      orvex::test::CheckGoldenFrame("hud_delegation_menu", harness_.display(), 460, 300, kDelegationGolden);
  // Each row lights the mode group 0 holds: automatic in rows 0 and 3,
  // manual in rows 1 and 2. A mode's button looks the same in two rows
  // exactly when both rows light it (or neither does).
  const auto place = [](int row, int mode) {
    const IntRect r = kModeButtonRects[mode];
    return IntRect{100 + kDelegationRowRect.x + r.x, 50 + kDelegationRowRect.y + kDelegationRowStep * row, r.w, r.h};
  };
  const auto unlike = [&](int mode, int a, int b) {
    const IntRect ra = place(a, mode), rb = place(b, mode);
    int n = 0;
    for (int y = 0; y < ra.h; ++y)
      for (int x = 0; x < ra.w; ++x) n += g.At(ra.x + x, ra.y + y) != g.At(rb.x + x, rb.y + y);
    return n;
  };
  for (int mode = 0; mode < kDelegationModes; ++mode) {
    for (int a = 0; a < kDelegationRows; ++a) {
      for (int b = a + 1; b < kDelegationRows; ++b) {
        const int n = unlike(mode, a, b);
        if (table_[0][a] == table_[0][b]) {
          EXPECT_EQ(n, 0) << "mode " << mode << ", rows " << a << " and " << b;
        } else {
          EXPECT_GT(n, place(a, mode).w * place(a, mode).h / 3) << "mode " << mode << ", rows " << a << " and " << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace battle::test
