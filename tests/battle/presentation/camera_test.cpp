// The battle camera: glides, follows, key scrolling, the lock, the clamp
// and the listener above the field point under the centre.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "battle/presentation/camera/battle_camera.h"
#include "platform/win_constants.h"

namespace battle {
namespace {

using platform::VK_DOWN;
using platform::VK_LEFT;
using platform::VK_NUMPAD0;
using platform::VK_RIGHT;
using platform::VK_UP;

class FakeSurroundings final : public CameraSurroundings {
 public:
  bool KeyHeld(int vk) override { return held.count(vk) != 0; }
  bool InputBlocked() override { return blocked; }
  int32_t ScrollSpeed() override { return speed; }
  bool LeaderOf(int32_t unit, FieldPos* at) override {
    if (unit != leader_unit) return false;
    *at = leader;
    return true;
  }
  // The picture point of a field point: the field point itself (map units).
  MeshPoint Project(int32_t, FieldPos p) override { return {p.x, p.y}; }
  MeshPoint FieldUnder(int32_t, MeshPoint pixel) override {
    if (pixel.x == 0 && pixel.y == 0) return origin;
    return pixel.y == 0 ? along_x : along_y;
  }
  void SetListenerDistances(float mn, float mx, float scale, float factor) override {
    distances[0] = mn;
    distances[1] = mx;
    distances[2] = scale;
    distances[3] = factor;
  }
  void PlaceListener(const float p[3], const float f[3], const float t[3]) override {
    for (int i = 0; i < 3; ++i) {
      position[i] = p[i];
      front[i] = f[i];
      top[i] = t[i];
    }
  }
  std::set<int> held;
  bool blocked = false;
  int32_t speed = 0;
  int32_t leader_unit = 3;
  FieldPos leader = {1800 << 10, 1200 << 10};
  MeshPoint origin = {0, 0}, along_x = {3072, 0}, along_y = {0, 2688};
  float distances[4] = {};
  float position[3] = {}, front[3] = {}, top[3] = {};
};

class BattlePresentationCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_.Reset();
    camera_.SetScreenSize(1280, 720);
    camera_.CentreOn({1500, 1300});
  }
  CameraMove Glide(int32_t dx, int32_t dy) {
    CameraMove m;
    m.kind = 0;
    m.start_x = camera_.centre().x;
    m.start_y = camera_.centre().y;
    m.delta_x = dx;
    m.delta_y = dy;
    return m;
  }
  FakeSurroundings around_;
  CBtlCamera camera_{&around_};
};

// An eased glide of 1000 ms is a quarter of its way after 500 ms, and at
// its end after 1000 ms, when it stops.
TEST_F(BattlePresentationCamera, EasedGlideReachesAQuarterAtHalfTime) {
  ASSERT_EQ(1, camera_.StartMove(Glide(400, -200)));
  camera_.Update(500);
  EXPECT_EQ(camera_.centre().x, 1600);
  EXPECT_EQ(camera_.centre().y, 1250);
  EXPECT_EQ(camera_.last_delta().x, 100);
  camera_.Update(500);
  EXPECT_EQ(camera_.centre().x, 1900);
  EXPECT_EQ(camera_.centre().y, 1100);
  EXPECT_EQ(camera_.move().kind, -1);
}

// Key scrolling: numeric pad 7 scrolls up and left at once; Left with
// Right scrolls left; a frame of dt ms moves by step x dt / 100 with
// step = dt x 8 x (0.5 + 0.5 x scroll speed).
TEST_F(BattlePresentationCamera, ScrollKeys) {
  struct Case {
    std::set<int> keys;
    int32_t speed;
    MeshPoint moved;  // in a frame of 20 ms
  };
  const Case kCases[] = {
      {{VK_NUMPAD0 + 7}, 0, {-16, -16}},      // step 80
      {{VK_LEFT, VK_RIGHT}, 0, {-16, 0}},     // left wins
      {{VK_UP, VK_DOWN, 'D'}, 2, {48, -48}},  // up wins; step 240
      {{VK_NUMPAD0 + 3}, 1, {32, 32}},        // step 160
      {{}, 0, {0, 0}},
  };
  for (const Case& c : kCases) {
    SetUp();
    around_.held = c.keys;
    around_.speed = c.speed;
    camera_.Update(20);
    EXPECT_EQ(camera_.last_delta().x, c.moved.x) << c.speed;
    EXPECT_EQ(camera_.last_delta().y, c.moved.y) << c.speed;
  }
  // Blocked input scrolls nothing.
  SetUp();
  around_.held = {VK_LEFT};
  around_.blocked = true;
  camera_.Update(20);
  EXPECT_EQ(camera_.last_delta().x, 0);
}

// A follow keeps the unit's leader centred until a scroll key moves the
// camera; a glide to a point goes on whatever keys are held.
TEST_F(BattlePresentationCamera, KeysDropAFollowButNotAGlide) {
  CameraMove follow;
  follow.kind = 2;
  follow.unit = 3;
  ASSERT_EQ(1, camera_.StartMove(follow));
  camera_.Update(2000);  // past its duration: a follow does not end by time
  EXPECT_EQ(camera_.centre().x, 1800);
  EXPECT_EQ(camera_.centre().y, 1200);
  EXPECT_EQ(camera_.move().kind, 2);
  around_.held = {VK_LEFT};
  camera_.Update(100);
  EXPECT_EQ(camera_.move().kind, -1);
  EXPECT_EQ(camera_.centre().x, 1800 - 400);

  ASSERT_EQ(1, camera_.StartMove(Glide(200, 0)));
  camera_.Update(1000);
  EXPECT_EQ(camera_.centre().x, 1400 + 200);
  EXPECT_EQ(camera_.move().kind, -1);
}

// While a camera direction holds the lock no move starts and keys do not
// scroll; a glide to an empty unit slot keeps the centre and ends by time.
TEST_F(BattlePresentationCamera, LockRefusesMovesAndKeys) {
  camera_.SetLocked(true);
  const CameraMove before = camera_.move();
  EXPECT_EQ(0, camera_.StartMove(Glide(100, 100)));
  EXPECT_EQ(camera_.move().kind, before.kind);
  around_.held = {VK_LEFT};
  camera_.Update(100);
  EXPECT_EQ(camera_.centre().x, 1500);
  camera_.SetLocked(false);
  around_.held.clear();
  CameraMove glide;
  glide.kind = 1;
  glide.unit = 9;
  glide.instant = 1;
  ASSERT_EQ(1, camera_.StartMove(glide));
  camera_.Update(16);
  EXPECT_EQ(camera_.centre().x, 1500);
  EXPECT_EQ(camera_.move().kind, -1);
}

// The centre stays half a screen inside the picture (one pixel more on the
// far sides) at both zooms; a zoom change carries the centre.
TEST_F(BattlePresentationCamera, ClampAndZoom) {
  struct Case {
    int32_t zoom;
    MeshPoint asked;
    MeshPoint kept;
  };
  const Case kCases[] = {
      {0, {0, 0}, {640, 360}},         {0, {5000, 5000}, {2431, 2327}}, {0, {1000, 2327}, {1000, 2327}},
      {0, {2432, 2328}, {2431, 2327}}, {1, {5000, -5}, {1279, 360}},    {1, {639, 1319}, {640, 1319}},
  };
  for (const Case& c : kCases) {
    camera_.SetZoom(c.zoom);
    camera_.CentreOn(c.asked);
    EXPECT_EQ(camera_.centre().x, c.kept.x) << c.zoom << " " << c.asked.x;
    EXPECT_EQ(camera_.centre().y, c.kept.y) << c.zoom << " " << c.asked.y;
  }
  camera_.SetZoom(0);
  camera_.CentreOn({1536, 1344});
  camera_.SetZoom(1);
  EXPECT_EQ(camera_.centre().x, 960);
  EXPECT_EQ(camera_.centre().y, 840);
}

// The listener: distances at the reset, then above the field point under
// the centre, estimated from three picture corners in 64-bit products.
TEST_F(BattlePresentationCamera, ListenerAboveTheFieldPointUnderTheCentre) {
  EXPECT_EQ(around_.distances[0], 4000.0f);
  EXPECT_EQ(around_.distances[1], 8000.0f);
  EXPECT_EQ(around_.distances[2], 0.01f);
  EXPECT_EQ(around_.distances[3], 1.0f);
  // Corner points far enough apart that 32-bit products overflow.
  around_.origin = {-1000, 20};
  around_.along_x = {3000000, 40};
  around_.along_y = {-50, 2900000};
  camera_.CentreOn({2400, 2000});
  const int64_t lx = -1000 + (int64_t{3000000} + 1000) * 2400 / 3072 + (int64_t{-50} + 1000) * 2000 / 2688;
  const int64_t ly = 20 + (int64_t{40} - 20) * 2400 / 3072 + (int64_t{2900000} - 20) * 2000 / 2688;
  EXPECT_EQ(around_.position[0], static_cast<float>(lx));
  EXPECT_EQ(around_.position[1], 5000.0f);
  EXPECT_EQ(around_.position[2], static_cast<float>(ly));
  EXPECT_EQ(around_.front[1], -1.0f);
  EXPECT_EQ(around_.top[0], 0.7071f);
  EXPECT_EQ(around_.top[2], -0.7071f);
}

}  // namespace
}  // namespace battle
