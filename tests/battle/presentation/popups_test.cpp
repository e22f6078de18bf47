// The battle's pop-ups: the definition sets, damage numbers laid out from
// their anchor digit, stat-change icons, and the per-unit queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/presentation/popups/battle_popups.h"

namespace battle {
namespace {

// A pop-up of the double: what it shows and where, relative to its anchor.
struct FakePopup {
  int definition = -1;
  MeshPoint at{};
  FakePopup* anchor = nullptr;
  MeshPoint offset{};
  bool visible = true;
  bool stopped = false;
  bool detached = false;
  int32_t age = 0;
  int32_t tint = -1;
};

class FakePlayer final : public PopupPlayer {
 public:
  // Definitions are told apart by their u coordinate x 1000.
  void* Play(const PopupDefinition& def, uint32_t, MeshPoint at) override {
    if (full) return nullptr;
    auto p = std::make_unique<FakePopup>();
    p->definition = static_cast<int>(def.u * 1000 + 0.5f);
    p->at = at;
    popups.push_back(std::move(p));
    return popups.back().get();
  }
  void Follow(void* f, void* a, MeshPoint offset) override {
    As(f)->anchor = As(a);
    As(f)->offset = offset;
  }
  void Stop(void* p) override { As(p)->stopped = true; }
  bool Finished(void* p) override { return As(p)->age >= 1000; }
  void Detach(void* p) override { As(p)->detached = true; }
  void SetVisible(void* p, bool v) override { As(p)->visible = v; }
  void Place(void* p, MeshPoint at) override { As(p)->at = at; }
  void Advance(void* p, int32_t ms) override { As(p)->age += ms; }
  void Tint(void* p, int32_t c) override { As(p)->tint = c; }
  static FakePopup* As(void* p) { return static_cast<FakePopup*>(p); }
  // The screen x of a pop-up (its anchor's place plus its offset).
  static int32_t X(const FakePopup& p) { return p.anchor != nullptr ? p.anchor->at.x + p.offset.x : p.at.x; }
  std::vector<std::unique_ptr<FakePopup>> popups;
  bool full = false;
};

// Image parts on a 1000 x 100 sheet: part p at (p - 2000, 0), 10 x 16.
PopupPart Part(int32_t part, void* context) {
  static int sheet;
  if (context != nullptr && part == *static_cast<int32_t*>(context)) return {};
  return {&sheet, part - 2000, 0, 10, 16, 1000, 100};
}

// The sets' timings and drifts, the digits cut from one part, and a missing
// part leaving its definition unusable.
TEST(BattlePresentationPopups, DefinitionSets) {
  BattlePopupSets sets;
  int32_t missing = 2108;
  BuildBattlePopupSets(Part, &missing, &sets);
  EXPECT_FLOAT_EQ(sets.fort_captured.rate, 0.5f);
  EXPECT_EQ(sets.fort_captured.drift_y, -28);
  EXPECT_EQ(sets.fort_lost.drift_y, 28);
  EXPECT_EQ(sets.fort_lost.fade_out_ms, 1750);
  EXPECT_NE(sets.unit_effect_a.sheet, nullptr);
  EXPECT_EQ(sets.unit_effect_b.sheet, nullptr);
  EXPECT_EQ(sets.stat_icons[4].drift_y, -16);
  EXPECT_EQ(sets.stat_icons[5].drift_y, 16);
  EXPECT_FLOAT_EQ(sets.stat_icons[5].u, 0.092f);
  EXPECT_FLOAT_EQ(sets.digits[0][3].u, 0.156f);
  EXPECT_FLOAT_EQ(sets.digits[1][0].u, 0.125f);
  EXPECT_FLOAT_EQ(sets.digits[0][3].centre_x, 5.0f);
  EXPECT_FLOAT_EQ(sets.digits[0][3].centre_y, 8.0f);
  EXPECT_EQ(sets.digits[0][9].fade_out_ms, 900);
  FakePlayer player;
  EXPECT_EQ(PlayPopup(&player, sets.unit_effect_b, 0, {0, 0}), nullptr);
}

// 1234: the anchor is the 2, the 3 and 4 stand 8 and 16 pixels to its right
// and the 1 8 pixels to its left; 0 shows a single 0.
TEST(BattlePresentationPopups, NumberLayout) {
  PopupDefinition digits[10];
  BuildDigitSet(2126, Part, nullptr, digits);
  FakePlayer player;
  void* anchor = PlayNumberPopup(&player, 1234, digits, {300, 200}, 0);
  ASSERT_NE(anchor, nullptr);
  ASSERT_EQ(player.popups.size(), 4u);
  std::string shown;
  for (const auto& p : player.popups) {
    const int digit = (p->definition - 126) / 10;
    shown += std::to_string(digit) + "@" + std::to_string(FakePlayer::X(*p)) + " ";
  }
  EXPECT_EQ(shown, "4@316 3@308 2@300 1@292 ");
  EXPECT_EQ(FakePlayer::As(anchor)->definition, 126 + 20);

  FakePlayer zero;
  ASSERT_NE(PlayNumberPopup(&zero, 0, digits, {300, 200}, 0), nullptr);
  ASSERT_EQ(zero.popups.size(), 1u);
  EXPECT_EQ(zero.popups[0]->definition, 126);
  // The largest number: ten digits.
  FakePlayer big;
  PlayNumberPopup(&big, 4294967295u, digits, {0, 0}, 0);
  EXPECT_EQ(big.popups.size(), 10u);
}

// A tactic raising A and lowering S shows two icons 16 pixels apart; P
// turns A, D and G to rises; with a queue they are tinted and queued.
TEST(BattlePresentationPopups, StatIcons) {
  PopupDefinition icons[20];
  BuildStatIconSet(Part, nullptr, icons);
  FakePlayer player;
  TacticStats t;
  t.value[0] = 3;
  t.value[4] = -2;
  t.value[3] = t.value[6] = t.value[8] = 10;  // F, W and R at their neutral 10
  EXPECT_EQ(2, PlayStatChangePopups(&player, {50, 400}, 0, icons, t, nullptr, 0));
  ASSERT_EQ(player.popups.size(), 2u);
  EXPECT_EQ(player.popups[0]->definition, 87);
  EXPECT_EQ(player.popups[0]->at.y, 400);
  EXPECT_EQ(player.popups[1]->definition, 87 + 9);
  EXPECT_EQ(player.popups[1]->at.y, 384);

  FakePlayer queued;
  PopupQueue q;
  InitPopupQueue(&q);
  TacticStats p;
  p.p = 1;
  p.value[3] = 9;  // F below 10: a fall
  p.value[6] = p.value[8] = 10;
  EXPECT_EQ(4, PlayStatChangePopups(&queued, {0, 0}, 0, icons, p, &q, 2));
  EXPECT_EQ(queued.popups[3]->definition, 87 + 7);
  EXPECT_EQ(queued.popups[3]->tint, 2);
  EXPECT_TRUE(queued.popups[3]->detached);
  EXPECT_FALSE(queued.popups[3]->visible);
  EXPECT_EQ(q.write, 4);
}

// A queue shows its pop-ups strictly one after another, each for its whole
// duration; with 128 waiting a newcomer is stopped, dropped and counted.
TEST(BattlePresentationPopups, QueueOneAfterAnother) {
  PopupDefinition digits[10];
  BuildDigitSet(2126, Part, nullptr, digits);
  FakePlayer player;
  PopupQueue q;
  InitPopupQueue(&q);
  for (int i = 0; i < 129; ++i) QueuePopup(&player, PlayPopup(&player, digits[i % 10], 0, {0, 0}), &q);
  EXPECT_EQ(q.dropped, 1);
  EXPECT_TRUE(player.popups[128]->stopped);
  EXPECT_FALSE(player.popups[127]->stopped);
  for (int frame = 0; frame < 4; ++frame) UpdatePopupQueue(&player, &q, {10, 20}, 300, true);
  // The first ran its 1000 ms and is gone; the second starts in the next
  // frame.
  EXPECT_TRUE(player.popups[0]->stopped);
  EXPECT_EQ(q.current, nullptr);
  EXPECT_EQ(player.popups[1]->age, 0);
  UpdatePopupQueue(&player, &q, {10, 20}, 300, false);
  EXPECT_EQ(q.current, player.popups[1].get());
  EXPECT_EQ(player.popups[1]->age, 300);
  EXPECT_FALSE(player.popups[1]->visible);
  EXPECT_EQ(player.popups[2]->age, 0);
  // Room again: the next one is queued.
  QueuePopup(&player, PlayPopup(&player, digits[0], 0, {0, 0}), &q);
  EXPECT_EQ(q.dropped, 1);
  ReleasePopupQueue(&player, &q);
  EXPECT_TRUE(player.popups.back()->stopped);
  EXPECT_TRUE(player.popups[1]->stopped);
  EXPECT_EQ(q.current, nullptr);
}

}  // namespace
}  // namespace battle
