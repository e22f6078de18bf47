// Which unit the pointer or the selection frame finds: the panel before the
// figures (its key wins over any soldier's y), the figure's edges included,
// nothing for a hidden side, a withdrawing unit or a soldier that is down.
#include "battle/presentation/figures/unit_hit_tests.h"

#include <gtest/gtest.h>

#include <memory>

#include "battle/presentation/figures/overhead_panel.h"
#include "battle/units/unit_formation.h"

namespace battle {
namespace {

class BattlePresentationUnitHits : public ::testing::Test {
 protected:
  void SetUp() override {
    unit_.m_troops_max = unit_.m_troops = 1000;
    unit_.m_soldiers = std::make_unique<CUnitSoldier[]>(2);
    unit_.m_soldier_count = 2;
    ASSERT_EQ(1, panel_.Setup(&unit_, 0));
    panel_.set_pos({500, 500});  // the box spans (470, 510) to (575, 549)
    // Soldier i's figure: 20 x 30 at (480 + 40 i, 520), screen y 550 + i.
    figure_of_ = [this](const CUnitSoldier& s, FigureOnScreen* f) {
      const int32_t i = static_cast<int32_t>(&s - unit_.m_soldiers.get());
      f->rect = {480 + 40 * i, 520, 20, 30};
      f->y = 550 + i;
      return true;
    };
  }
  CUnitFormation unit_;
  UnitOverheadPanel panel_;
  FigureScreenOf figure_of_;
};

TEST_F(BattlePresentationUnitHits, PanelBeforeFigures) {
  // In the panel and on soldier 0's figure: the panel's key when asked.
  EXPECT_EQ(HitTestPoint(&unit_, {490, 530}, true, true, &panel_, 1280, figure_of_), kPanelHitKey | 500u);
  EXPECT_EQ(unit_.m_ui_flags & kUnitHitFlag, kUnitHitFlag);
  EXPECT_GT(kPanelHitKey | 500u, 0xFFFFFFFu) << "a panel's key beats every screen y";
  // Without the panel, the first soldier whose figure holds the point.
  EXPECT_EQ(HitTestPoint(&unit_, {490, 530}, false, true, &panel_, 1280, figure_of_), 550u);
  EXPECT_EQ(HitTestPoint(&unit_, {520, 550}, false, true, &panel_, 1280, figure_of_), 551u) << "far edges included";
  EXPECT_EQ(HitTestPoint(&unit_, {541, 530}, false, true, &panel_, 1280, figure_of_), 0u);
  EXPECT_EQ(unit_.m_ui_flags & kUnitHitFlag, 0u);
  // A soldier that is down is passed over.
  unit_.m_soldiers[0].m_flags = kSoldierDown;
  EXPECT_EQ(HitTestPoint(&unit_, {490, 530}, false, true, &panel_, 1280, figure_of_), 0u);
  unit_.m_soldiers[0].m_flags = 0;
  // A side not shown, or a withdrawing unit, is never hit.
  EXPECT_EQ(HitTestPoint(&unit_, {490, 530}, true, false, &panel_, 1280, figure_of_), 0u);
  unit_.m_orders.Top().type = 6;
  EXPECT_EQ(HitTestPoint(&unit_, {490, 530}, true, true, &panel_, 1280, figure_of_), 0u);
  unit_.m_orders.Top().type = 14;
  EXPECT_FALSE(HitTestRect(&unit_, {400, 400, 300, 300}, true, &panel_, 1280, figure_of_));
}

TEST_F(BattlePresentationUnitHits, RectangleMeetsPanelOrFigure) {
  // Only soldier 1's figure (520..540, 520..550).
  EXPECT_TRUE(HitTestRect(&unit_, {540, 550, 5, 5}, true, nullptr, 1280, figure_of_));
  EXPECT_EQ(unit_.m_ui_flags & kUnitHitFlag, kUnitHitFlag);
  EXPECT_FALSE(HitTestRect(&unit_, {541, 520, 5, 5}, true, nullptr, 1280, figure_of_));
  EXPECT_EQ(unit_.m_ui_flags & kUnitHitFlag, 0u);
  // The panel alone.
  EXPECT_TRUE(HitTestRect(&unit_, {560, 505, 10, 10}, true, &panel_, 1280, figure_of_));
  // A unit out of the battle shows no figure.
  unit_.m_flags |= 0x2u;
  EXPECT_FALSE(HitTestRect(&unit_, {540, 550, 5, 5}, true, nullptr, 1280, figure_of_));
}

}  // namespace
}  // namespace battle
