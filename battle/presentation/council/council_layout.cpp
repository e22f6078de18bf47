#include "battle/presentation/council/council_layout.h"

namespace battle {

namespace {

constexpr CouncilLayout MakeLayout() {
  CouncilLayout l{};
  l.size = {1184, 540};
  // The local army above, the other below; the officers' row heads its
  // cards. Row 8 labels the advice toggle.
  l.rows[0] = {24, 8, 560, 36};
  l.rows[1] = {24, 48, 560, 36};
  l.rows[3] = {24, 88, 560, 36};
  l.rows[4] = {24, 272, 560, 36};
  l.rows[5] = {24, 312, 560, 36};
  l.rows[7] = {24, 352, 560, 36};
  l.rows[8] = {880, 480, 280, 36};
  l.cards[0] = {24, 128};
  l.cards[1] = {24, 392};
  l.card_step = 96;
  l.card = {90, 136};
  l.minimap_box = {612, 8, 240, 268};
  l.minimap = {636, 32};
  l.terrain = {636, 232, 192, 28};
  l.plan_box = {868, 8, 292, 268};
  l.badge = {880, 20};
  l.plan_name = {880, 176, 268, 36};
  l.buttons[0] = {636, 300, 76, 56};
  l.buttons[1] = {752, 300, 76, 56};
  l.buttons[2] = {976, 92, 76, 56};
  l.buttons[3] = {836, 476, 36, 36};
  l.clock = {980, 300};
  l.countdown = {980, 372, 64, 36};
  return l;
}

constexpr CouncilLayout kLayout = MakeLayout();

}  // namespace

const CouncilLayout& GetCouncilLayout() { return kLayout; }

}  // namespace battle
