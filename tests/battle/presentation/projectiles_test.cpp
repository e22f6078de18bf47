// The projectiles: the dot image, launches (silent, full pool, a target
// nearer than one millisecond), the flight's end, impact and streak, the
// pause, and the zoom change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battle/presentation/projectiles/missile_manager.h"

namespace battle {
namespace {

// The battle around the projectiles: a screen of 1280 x 720 over a picture
// scrolled by `scroll`; field positions project to picture points by
// `project` (map units by default), effects and sounds are recorded.
class RecordingSurroundings final : public MissileSurroundings {
 public:
  bool Silent() override { return silent; }
  bool Paused() override { return paused; }
  int32_t SpeedLevel() override { return speed; }
  int32_t Zoom() override { return zoom; }
  MeshPoint Scroll() override { return scroll; }
  MeshPoint ScreenSize() override { return {1280, 720}; }
  MeshPoint Project(FieldPos at) override { return {(at.x >> 10) / x_divisor, (at.y >> 10) / y_divisor}; }
  FieldPos FieldUnder(MeshPoint screen) override { return {(screen.x - scroll.x) << 10, (screen.y - scroll.y) << 10}; }
  void* StartEffect(int32_t kind, MeshPoint at, bool loop) override {
    events.push_back("effect " + std::to_string(kind) + " @" + std::to_string(at.x) + "," + std::to_string(at.y) +
                     (loop ? " loop" : ""));
    return &events;
  }
  void MoveEffect(void*, MeshPoint) override { ++moves; }
  void StopEffect(void*) override { events.push_back("stop"); }
  void PlaySoundAt(int32_t id, FieldPos at) override {
    events.push_back("sound " + std::to_string(id) + " @" + std::to_string(at.x >> 10) + "," +
                     std::to_string(at.y >> 10));
  }
  bool silent = false;
  bool paused = false;
  int32_t speed = 0;
  int32_t zoom = 0;
  int32_t x_divisor = 1;
  int32_t y_divisor = 1;
  MeshPoint scroll = {0, 0};
  std::vector<std::string> events;
  int moves = 0;
};

FieldPos Map(int32_t x, int32_t y) { return {x << 10, y << 10}; }

int VisibleDots(const CBtlProjectile& p) {
  int n = 0;
  for (const MissileDot& d : p.dots) n += d.visible ? 1 : 0;
  return n;
}

class BattlePresentationProjectiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, missiles_.Open(0)); }
  const CBtlProjectile& First() { return missiles_.projectile(0, 0); }
  RecordingSurroundings around_;
  CBtlMissileManager missiles_{&around_};
};

// Blocks of the dot image, and the block each dot shows: column i, row
// 4 x style + army colour.
TEST_F(BattlePresentationProjectiles, DotImageBlocks) {
  const PartImage& image = missiles_.dot_image();
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 48);
  auto at = [&](int column, int row) { return image.pixels[static_cast<size_t>(row * 4 + 3) * 64 + column * 4 + 1]; };
  EXPECT_EQ(at(4, 0), 0xA04060E0u);
  EXPECT_EQ(at(3, 5), 0xB0F0F0F0u);
  EXPECT_EQ(at(4, 2), 0xA0E06040u);
  EXPECT_EQ(at(15, 7), 0xA0D06060u);
  EXPECT_EQ(at(0, 9), 0xA080A0E0u);
  EXPECT_EQ(at(9, 11), 0xA0E0A080u);

  ASSERT_EQ(1, missiles_.Launch(Map(0, 0), Map(1000, 0), 0, 512, 0, 3, 1, 1, 0));
  EXPECT_EQ(First().dots[5].block_column, 5);
  EXPECT_EQ(First().dots[5].block_row, 7);
  // Sizes: styles 0 and 1 start 1, 1, 2, 2; style 2 and zoom 1 all 1.
  EXPECT_EQ(First().dots[2].size, 2);
  EXPECT_EQ(First().dots[4].size, 1);
  EXPECT_EQ(DotSize(2, 0, 2), 1);
  EXPECT_EQ(DotSize(0, 1, 2), 1);
}

// Silent battles and full pools launch nothing; a pool is taken cyclically
// from its next free record.
TEST_F(BattlePresentationProjectiles, RefusedLaunches) {
  around_.silent = true;
  EXPECT_EQ(0, missiles_.LaunchProjectileKind(0, Map(0, 0), Map(500, 0), 0, false));
  EXPECT_EQ(missiles_.ActiveCount(0), 0);
  around_.silent = false;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(1, missiles_.Launch(Map(0, 0), Map(500, 0), 0, 128, 0, 0, 2, 7, 1)) << i;
  EXPECT_EQ(0, missiles_.Launch(Map(0, 0), Map(500, 0), 0, 128, 0, 0, 2, 7, 1));
  EXPECT_EQ(missiles_.ActiveCount(1), 64);
  // Speed 0 or a set beyond the table is refused.
  EXPECT_EQ(0, missiles_.Launch(Map(0, 0), Map(500, 0), 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(0, missiles_.Launch(Map(0, 0), Map(500, 0), 0, 512, 0, 0, 0, 15, 0));
}

// A target nearer than one millisecond of flight plays only the impact (at
// the end point), and only with the launch point on screen.
TEST_F(BattlePresentationProjectiles, NearTargetImpactsAtOnce) {
  around_.scroll = {-100, -50};
  // Kind 8 speaks through effect set 6: impact 10 and sound 139.
  EXPECT_EQ(0, missiles_.Launch(Map(300, 200), FieldPos{(300 << 10) + 300, 200 << 10}, 0, 512, 0, 0, 2, 6, 0));
  EXPECT_EQ(missiles_.ActiveCount(0), 0);
  EXPECT_EQ(around_.events, (std::vector<std::string>{"effect 10 @200,150", "sound 139 @300,200"}));
  around_.events.clear();
  EXPECT_EQ(0, missiles_.Launch(Map(3000, 200), FieldPos{(3000 << 10) + 300, 200 << 10}, 0, 512, 0, 0, 2, 6, 0));
  EXPECT_TRUE(around_.events.empty());
}

// Kind 8 flies for 1 ms; style 1 lasts to T + 500 and shrinks back, the
// other styles to T + 100.
TEST_F(BattlePresentationProjectiles, FlightEnds) {
  ASSERT_EQ(1, missiles_.LaunchProjectileKind(8, Map(100, 100), Map(900, 100), 0, false));
  EXPECT_EQ(First().flight_ms, 1);
  missiles_.Update(100, 16, {0, 0});
  EXPECT_EQ(around_.events, (std::vector<std::string>{"effect 10 @900,100", "sound 139 @900,100"}));
  missiles_.Update(1, 16, {0, 0});
  EXPECT_EQ(missiles_.ActiveCount(0), 1);
  missiles_.Update(1, 16, {0, 0});
  EXPECT_EQ(missiles_.ActiveCount(0), 0);

  // Kind 2: style 1, 512 per ms over 1000 map units: T = 2000 ms.
  ASSERT_EQ(1, missiles_.LaunchProjectileKind(2, Map(0, 100), Map(1000, 100), 1, false));
  const CBtlProjectile& p = missiles_.projectile(0, 1);
  ASSERT_EQ(p.flight_ms, 2000);
  for (int i = 0; i < 24; ++i) missiles_.Update(100, 16, {0, 0});
  // At T + 400: t = T + (T - elapsed + 300) / 3 = 1967.
  EXPECT_EQ(p.current.x, 1000 * 1967 / 2000);
  missiles_.Update(100, 16, {0, 0});
  EXPECT_TRUE(p.active);
  missiles_.Update(1, 16, {0, 0});
  EXPECT_FALSE(p.active);
  EXPECT_FALSE(p.dots[0].attached);
}

// A frame ending exactly on the flight time still leads to the impact in
// the next frame.
TEST_F(BattlePresentationProjectiles, ImpactAfterFrameOnFlightTime) {
  ASSERT_EQ(1, missiles_.LaunchProjectileKind(2, Map(0, 100), Map(1000, 100), 0, false));
  for (int i = 0; i < 20; ++i) missiles_.Update(100, 16, {0, 0});
  EXPECT_EQ(First().elapsed, First().flight_ms);
  EXPECT_TRUE(around_.events.empty());
  missiles_.Update(100, 16, {0, 0});
  EXPECT_EQ(around_.events, (std::vector<std::string>{"effect 8 @1000,100"}));
}

// Paused, the streak keeps its screen place except for camera scrolling, and
// a flight whose time runs out during the pause plays no impact.
TEST_F(BattlePresentationProjectiles, PauseHoldsTheStreak) {
  ASSERT_EQ(1, missiles_.LaunchProjectileKind(2, Map(0, 100), Map(1000, 100), 0, false));
  for (int i = 0; i < 10; ++i) missiles_.Update(100, 16, {0, 0});
  const MeshPoint head = First().head;
  const MissileDot dot = First().dots[3];
  around_.paused = true;
  around_.scroll = {-10, 0};
  missiles_.Update(0, 16, {10, 0});
  EXPECT_EQ(First().head.x, head.x - 10);
  EXPECT_EQ(First().dots[3].x, dot.x - 10);
  EXPECT_EQ(First().dots[3].y, dot.y);
  // The pool on frame time runs out while paused: no impact now or after.
  for (int i = 0; i < 12; ++i) missiles_.Update(100, 16, {0, 0});
  around_.paused = false;
  missiles_.Update(100, 16, {0, 0});
  EXPECT_TRUE(around_.events.empty());
}

// The streak: 16 dots in straight flight, 9 in the first 200 ms and after a
// sharp turn (the top of a steep arc).
TEST_F(BattlePresentationProjectiles, StreakHalvesOnSharpTurn) {
  around_.x_divisor = 1000000;
  around_.y_divisor = 16;
  // Kind 6: arc 64, 384 per ms, gravity 8, over 1000 map units.
  ASSERT_EQ(1, missiles_.LaunchProjectileKind(6, Map(100, 0), Map(100, 1000), 0, true));
  std::vector<int> shown;
  for (int t = 50; t <= 2000; t += 50) {
    missiles_.Update(50, 16, {0, 0});
    shown.push_back(VisibleDots(First()));
  }
  EXPECT_EQ(shown[2], 9);    // 150 ms
  EXPECT_EQ(shown[19], 16);  // 1000 ms, rising
  int turned = 0;
  for (size_t i = 20; i < 28; ++i) turned += shown[i] == 9 ? 1 : 0;
  EXPECT_GT(turned, 0);
  EXPECT_EQ(shown[35], 16);  // 1800 ms, falling
  // Falling, the streak trails above the head.
  EXPECT_LT(First().dots[15].y, First().head.y);
}

// A zoom change scales every point of a flight (multiply first) and keeps it
// going; the dots take the zoom's sizes.
TEST_F(BattlePresentationProjectiles, ZoomScalesFlights) {
  ASSERT_EQ(1, missiles_.LaunchProjectileKind(0, Map(1536, 1344), Map(2536, 1344), 0, false));
  around_.scroll = {-20, -30};
  missiles_.SetZoom(1);
  EXPECT_EQ(First().start.x, 960);
  EXPECT_EQ(First().start.y, 840);
  EXPECT_EQ(First().end.x, 2536 * 1920 / 3072);
  EXPECT_EQ(First().head.x, 940);
  EXPECT_EQ(First().dots[2].size, 1);
  EXPECT_TRUE(First().active);
}

}  // namespace
}  // namespace battle
