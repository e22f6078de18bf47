// The unit's action icon: the order's target first, then what the unit
// does without one, hidden for a side not shown.
#include "battle/presentation/figures/action_icon.h"

#include <gtest/gtest.h>

#include "battle/field/field_objects.h"

namespace battle {
namespace {

// The third and sixth rows differ just in target kind: the gate gives 2075 and no target (-1)
// gives 2082, which shows that a target outranks the order and the remaining flags.
TEST(BattlePresentationActionIcon, TargetFirstThenWhatTheUnitDoes) {
  const struct {
    UnitActionView view;
    int32_t part;
  } cases[] = {
      {{true, kKindHeadQuarters, true, false, 1, false, false}, 2074},
      {{true, kKindHeadQuarters, false, false, 1, false, false}, 2078},
      {{true, kKindGate, true, true, 6, true, true}, 2075},
      {{true, kKindGate, false, false, 1, false, false}, 2079},
      {{true, kKindUnit, true, false, 1, false, false}, 2085},
      {{true, -1, true, true, 6, true, true}, 2082},
      {{true, -1, true, false, 6, true, false}, 2076},
      {{true, -1, true, false, 1, true, true}, 2080},
      {{true, -1, true, false, 1, false, true}, 2077},
      {{true, -1, true, false, 2, false, true}, -1},
      {{true, -1, true, false, 1, false, false}, -1},
      {{false, kKindHeadQuarters, true, false, 1, false, false}, -1},
  };
  for (const auto& c : cases) {
    PanelSprite sprite;
    // Starting visible means that the rows expecting -1 pass only if the call itself hides the
    // sprite. A new sprite for each row keeps an earlier result from leaking in.
    sprite.visible = true;
    SetUnitActionIcon(&sprite, c.view);
    EXPECT_EQ(sprite.value, c.part) << c.view.target_kind << " order " << c.view.top_order;
    // Visibility follows the sign of the part: 2074 must be shown, -1 hidden.
    EXPECT_EQ(sprite.visible, c.part >= 0) << c.part;
  }
}

}  // namespace
}  // namespace battle
