// The unit cards' rules: the button ids of every page and slot, the tactic
// icon cells, the cost digits, the recovery rows and the pulse.
#include <gtest/gtest.h>

#include <vector>

#include "battle/presentation/hud/unit_card.h"

namespace battle::test {
namespace {

TEST(BattlePresentationHudCards, ButtonIdsOfEveryPageAndSlot) {
  std::vector<bool> seen(2048, false);
  for (int32_t page = 0; page < kCardPages; ++page)
    for (int32_t slot = 0; slot < kCardSlots; ++slot) {
      SCOPED_TRACE(std::to_string(page) + "/" + std::to_string(slot));
      const int32_t portrait = PortraitButtonId(page, slot);
      const int32_t tactic = TacticButtonId(page, slot);
      ASSERT_GE(portrait, 768);
      ASSERT_LT(portrait, 1024);
      ASSERT_GE(tactic, 1024);
      ASSERT_LT(tactic, 1280);
      EXPECT_FALSE(seen[portrait]) << "no two cards share an id";
      EXPECT_FALSE(seen[tactic]);
      seen[portrait] = seen[tactic] = true;
      EXPECT_EQ(page, PageOfCardButton(portrait));
      EXPECT_EQ(slot, SlotOfCardButton(portrait));
      EXPECT_EQ(page, PageOfCardButton(tactic));
      EXPECT_EQ(slot, SlotOfCardButton(tactic));
    }
  // Pages 6..9 keep their own numbers (no wrap onto 0..3).
  EXPECT_EQ(9, PageOfCardButton(PortraitButtonId(9, 5)));
  EXPECT_EQ(6, PageOfCardButton(TacticButtonId(6, 0)));
  for (int32_t id : {767, 768 + 6, 768 + 16 * 10, 1280, -1, 256}) EXPECT_EQ(-1, PageOfCardButton(id)) << id;
}

TEST(BattlePresentationHudCards, TacticIconCellsAndCostDigits) {
  struct Cell {
    int32_t id;
    IntPoint at;
  };
  for (const Cell& c : {Cell{0, {0, 0}}, Cell{31, {0, 992}}, Cell{32, {40, 0}}, Cell{68, {80, 128}}}) {
    EXPECT_EQ(c.at.x, TacticIconCell(c.id).x) << c.id;
    EXPECT_EQ(c.at.y, TacticIconCell(c.id).y) << c.id;
  }
  const CostDigits four = CostDigitsOf(40);
  EXPECT_EQ(1, four.count);
  EXPECT_EQ(4, four.digit[0]);
  EXPECT_EQ(48, four.x[0]);
  const CostDigits twelve = CostDigitsOf(120);
  EXPECT_EQ(2, twelve.count);
  EXPECT_EQ(1, twelve.digit[0]);
  EXPECT_EQ(2, twelve.digit[1]);
  EXPECT_EQ(44, twelve.x[0]);
  EXPECT_EQ(50, twelve.x[1]);
  // Only the low 9 bits are the cost.
  EXPECT_EQ(4, CostDigitsOf(0x200 | 40).digit[0]);
}

TEST(BattlePresentationHudCards, RecoveryRowsStayInsideThePortrait) {
  constexpr int32_t d = 10;
  struct Row {
    int32_t counter, rows;
  };
  for (const Row& r : {Row{-5, 60}, Row{0, 60}, Row{d / 2, 30}, Row{d, 0}, Row{2 * d, 0}})
    EXPECT_EQ(r.rows, RecoveryRows(r.counter, d)) << r.counter;
  EXPECT_EQ(0, RecoveryRows(5, 0)) << "no regrouping time: nothing filled";
}

TEST(BattlePresentationHudCards, TacticFlashRampsOnceEachTimeTheTacticIsReady) {
  struct Frame {
    bool usable;
    uint32_t elapsed;
    bool plain_before;
    int32_t opacity;
    bool plain_after;
    uint32_t counter;
  };
  const Frame frames[] = {
      {true, 300, true, 0, false, 300},     // 0 ms: the plain images, then the flash at 0
      {true, 299, false, 127, false, 599},  // 300 ms
      {true, 16, false, 254, true, 600},    // 599 ms: the last flash, then plain
      {true, 16, false, -1, false, 600},    // done: nothing drawn
      {false, 16, false, -1, false, 0},     // unusable: back to 0
      {true, 1000, true, 0, true, 600},     // ready again: it plays again
  };
  uint32_t counter = 0;
  int i = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(i++);
    const TacticFlashFrame got = StepTacticFlash(&counter, f.usable, f.elapsed);
    EXPECT_EQ(f.plain_before, got.plain_before);
    EXPECT_EQ(f.opacity, got.opacity);
    EXPECT_EQ(f.plain_after, got.plain_after);
    EXPECT_EQ(f.counter, counter);
  }
}

TEST(BattlePresentationHudCards, PulseThrobsOnA400MsCycle) {
  PulseRecord p;
  p.value = 100;
  p.rising = 1;
  EXPECT_EQ(128, GetPulseValue(p, 128)) << "the full amplitude rising";
  p.rising = 0;
  EXPECT_EQ(0, GetPulseValue(p, 128)) << "nothing falling";
  for (int16_t end : {int16_t{0}, int16_t{200}})
    for (int32_t rising : {0, 1}) {
      p.value = end;
      p.rising = rising;
      EXPECT_EQ(64, GetPulseValue(p, 128)) << end << " " << rising;
    }
  // Frames of 20 ms from the start: up in 200 ms, down in 200 ms, the
  // selection mark's opacity between 127 and 255.
  PulseRecord pulse;
  AdvancePulse(&pulse, 20);
  EXPECT_EQ(0, pulse.value);
  EXPECT_EQ(1, pulse.rising);
  int32_t lo = 255, hi = 0;
  int32_t top_at = -1, bottom_at = -1;
  for (int frame = 1; frame <= 20; ++frame) {
    AdvancePulse(&pulse, 20);
    if (pulse.value == 200 && top_at < 0) top_at = frame;
    if (top_at > 0 && pulse.value == 0 && bottom_at < 0) bottom_at = frame;
    const int32_t opacity = (GetPulseValue(pulse, 128) + 127) & 255;
    lo = std::min(lo, opacity);
    hi = std::max(hi, opacity);
  }
  EXPECT_EQ(10, top_at);
  EXPECT_EQ(20, bottom_at);
  EXPECT_EQ(127, lo);
  EXPECT_EQ(255, hi);
}

}  // namespace
}  // namespace battle::test
