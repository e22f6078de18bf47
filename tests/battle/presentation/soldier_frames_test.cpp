// A soldier's frame work: the fade in step frames and its concealment cap,
// the opacities, the tint toward the unit's grey, the hit moment and the
// projectiles a hit launches.
#include "battle/presentation/figures/soldier_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/units/soldier.h"

namespace battle {
namespace {

// A falling soldier fades by 8 a step, a down one by 4, others rise by 16
// (240 and above straight to 255); between steps the opacity follows the
// fraction. A hidden unit's cap falls by 32 to 96, and comes back at most
// 32 a step.
TEST(BattlePresentationSoldierFrames, FadeAndConcealmentCap) {
  CUnitSoldier s;
  s.m_opacity_target = s.m_opacity_before = s.m_opacity_now = 200;
  s.m_opacity_cap = 255;
  StepSoldierFade(&s, true, false, 0);
  EXPECT_EQ(s.m_opacity_target, 216);
  EXPECT_EQ(s.m_opacity_now, 200);
  StepSoldierFade(&s, false, false, 128);
  EXPECT_EQ(s.m_opacity_now, 208);
  s.m_opacity_target = 240;
  StepSoldierFade(&s, true, false, 256);
  EXPECT_EQ(s.m_opacity_target, 255);
  EXPECT_EQ(s.m_opacity_now, 255);
  s.m_flags = kSoldierFalling;
  StepSoldierFade(&s, true, false, 256);
  EXPECT_EQ(s.m_opacity_target, 247);
  s.m_flags = kSoldierDown;
  s.m_opacity_target = 2;
  StepSoldierFade(&s, true, false, 256);
  EXPECT_EQ(s.m_opacity_target, 0);
  // The cap while hidden: 255 -> 223 -> ... -> 127 -> 96, and back.
  s.m_flags = 0;
  s.m_opacity_target = 255;
  s.m_opacity_cap = 255;
  std::vector<int> caps;
  for (int i = 0; i < 6; ++i) {
    StepSoldierFade(&s, true, true, 256);
    caps.push_back(s.m_opacity_cap);
  }
  EXPECT_EQ(caps, (std::vector<int>{223, 191, 159, 127, 96, 96}));
  EXPECT_EQ(SoldierBodyOpacity(s, 255), 96);
  EXPECT_EQ(SoldierMarkerOpacity(s, 255, true), 79);
  EXPECT_EQ(SoldierMarkerOpacity(s, 255, false), 127);
  EXPECT_EQ(SoldierBodyOpacity(s, 40), 40);
  StepSoldierFade(&s, true, false, 256);
  EXPECT_EQ(s.m_opacity_cap, 128);
  StepSoldierFade(&s, false, false, 256);
  EXPECT_EQ(s.m_opacity_cap, 128) << "the cap moves only in step frames";
}

// The grey by the unit's state; a channel moves an eighth of the way, at
// least 1, and stops on the grey.
TEST(BattlePresentationSoldierFrames, TintTowardTheGrey) {
  const struct {
    FigureGreyView view;
    int32_t grey;
  } greys[] = {
      {{true, 0x10, 5, 0, 100}, 0x20},  {{false, 0x10, 0x33, 50, 100}, 0x43}, {{false, 0x8, 0, 0, 100}, 0x80},
      {{false, 0x4, 0, 0, 100}, 0x60},  {{false, 0, 0, 0, 100}, 0x40},        {{false, 0, 0, 50, 100}, 0x40 + 63},
      {{false, 0x8, 0, 100, 100}, 255},
  };
  for (const auto& c : greys) EXPECT_EQ(FigureGrey(c.view), c.grey) << c.view.ui_flags << " " << c.view.show_value;
  const struct {
    int32_t channel, grey, next;
  } steps[] = {{0x40, 0x80, 0x48}, {0x80, 0x40, 0x78}, {0x7E, 0x80, 0x7F}, {0x81, 0x80, 0x80}, {0x60, 0x60, 0x60}};
  for (const auto& c : steps) EXPECT_EQ(TintChannelToward(c.channel, c.grey), c.next) << c.channel;
  EXPECT_EQ(TintToward(0x40404040u, 0x80), 0x40484848u);
}

// The hit moment per set, and the effect kinds of a hit.
TEST(BattlePresentationSoldierFrames, HitMomentsAndEvents) {
  EXPECT_EQ(HitMoment(0, 900), 300u);
  EXPECT_EQ(HitMoment(1, 900), 300u);
  EXPECT_EQ(HitMoment(4, 900), 360u);
  EXPECT_EQ(HitMoment(2, 900), 600u);
  EXPECT_EQ(HitMoment(5, 901), 600u);
  const struct {
    HitEventView view;
    int32_t effect;
  } cases[] = {
      {{2, 6, true}, 0},
      {{4, 6, true}, 6},
      {{0, 6, true}, 7},
      {{2, 8, true}, 1},
      {{1, 6, true}, -1},
      {{3, 3, false, true}, 8},
      {{3, 3, false, false}, -1},
      {{0, 3, false, false, 0, true}, 2},
      {{1, 3, false, false, 0, false, true}, 2},
      {{1, 3, false, false, 0, false, false, true}, 2},
      {{0, 3, false, false, 3, true}, -1},
      {{0, 3, false, false, 0, false}, -1},
      {{0, 8, false}, 3},
      {{2, 8, false}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(HitEffectKind(c.view), c.effect) << c.view.set << " " << c.view.kind;
}

class RecordingLauncher final : public HitLauncher {
 public:
  int LaunchProjectileKind(int kind, FieldPos from, FieldPos to, int32_t colour, bool plain) override {
    launches.push_back(std::to_string(kind) + " " + std::to_string(from.x >> 10) + "," + std::to_string(from.y >> 10) +
                       "->" + std::to_string(to.x >> 10) + "," + std::to_string(to.y >> 10) + " c" +
                       std::to_string(colour) + (plain ? " plain" : ""));
    return 1;
  }
  void PlaySoundAtLeader(int32_t id) override { sounds.push_back(id); }
  std::vector<std::string> launches;
  std::vector<int32_t> sounds;
};

FieldPos Map(int32_t x, int32_t y) { return {x << 10, y << 10}; }

// Kinds 0 and 1 fly from the first two figures to the target; 2, 3 and 5
// from every figure along the vector to the target, at most 70 map units,
// all but the first plain; 6 from the soldier, with sound 140; 7 only for
// the bearer or a lucky draw, on the spot; 8 nothing.
TEST(BattlePresentationSoldierFrames, HitEventsLaunchTheirProjectiles) {
  const FieldPos figures[3] = {Map(100, 100), Map(110, 100), Map(120, 100)};
  HitSource src{figures, 3, Map(105, 100), Map(100, 100), 2, false};
  RecordingLauncher l;
  EXPECT_EQ(2, LaunchHitEvent(&l, 0, src, Map(300, 100)));
  EXPECT_EQ(l.launches, (std::vector<std::string>{"0 100,100->300,100 c2", "0 110,100->300,100 c2"}));
  l.launches.clear();
  EXPECT_EQ(3, LaunchHitEvent(&l, 2, src, Map(300, 100)));
  EXPECT_EQ(l.launches, (std::vector<std::string>{"2 100,100->170,100 c2", "2 110,100->180,100 c2 plain",
                                                  "2 120,100->190,100 c2 plain"}));
  l.launches.clear();
  EXPECT_EQ(3, LaunchHitEvent(&l, 3, src, Map(100, 130)));
  EXPECT_EQ(l.launches[0], "3 100,100->100,130 c2");
  l.launches.clear();
  EXPECT_EQ(0, LaunchHitEvent(&l, 5, src, Map(100, 100)));
  EXPECT_EQ(1, LaunchHitEvent(&l, 6, src, Map(300, 100)));
  EXPECT_EQ(l.launches, (std::vector<std::string>{"6 105,100->300,100 c2"}));
  EXPECT_EQ(l.sounds, (std::vector<int32_t>{140}));
  l.launches.clear();
  EXPECT_EQ(0, LaunchHitEvent(&l, 7, src, Map(300, 100)));
  src.bearer_or_lucky = true;
  EXPECT_EQ(1, LaunchHitEvent(&l, 7, src, Map(300, 100)));
  EXPECT_EQ(l.launches, (std::vector<std::string>{"7 105,100->105,100 c2"}));
  EXPECT_EQ(0, LaunchHitEvent(&l, 8, src, Map(300, 100)));
  src.figure_count = 1;
  l.launches.clear();
  EXPECT_EQ(1, LaunchHitEvent(&l, 1, src, Map(300, 100)));
}

}  // namespace
}  // namespace battle
