// The scene manager's table: which ids run a scene and with what music,
// which end the loop, and that ids no scene pushes end the mode instead of
// being taken for a scene.
#include "online/scenes/scene_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace online {
namespace {

struct SceneCase {
  int32_t id;
  OnlineSceneKind kind;
  int32_t bgm;
};

TEST(OnlineSceneTable, IdsKindsAndMusic) {
  constexpr OnlineSceneKind kRun = OnlineSceneKind::kScene;
  constexpr SceneCase kCases[] = {
      {0, OnlineSceneKind::kExit, kNoSceneMusic},
      {1, kRun, 1},
      {3, kRun, 1},
      {4, kRun, 1},
      {6, kRun, 1},
      {7, kRun, 1},
      {8, kRun, 1},
      {9, kRun, kNoSceneMusic},
      {13, kRun, 1},
      {18, kRun, 1},
      {19, kRun, kNoSceneMusic},
      {25, kRun, 1},
      {31, kRun, 1},
      {34, kRun, 1},
      {36, kRun, 23},
      {37, kRun, 23},
      {38, kRun, 23},
      {39, kRun, kNoSceneMusic},
  };
  std::set<int32_t> listed;
  for (const SceneCase& c : kCases) {
    const OnlineSceneInfo info = LookUpOnlineScene(c.id);
    EXPECT_EQ(info.kind, c.kind) << c.id;
    EXPECT_EQ(info.bgm, c.bgm) << c.id;
    listed.insert(c.id);
  }
  // Every other id, the gaps between the scenes and ids no scene pushes
  // (2, 32, 35, past 39, negative) alike, ends the mode.
  for (int32_t id = -3; id <= 45; ++id) {
    if (listed.count(id) != 0) continue;
    const OnlineSceneInfo info = LookUpOnlineScene(id);
    EXPECT_EQ(info.kind, OnlineSceneKind::kNoScene) << id;
    EXPECT_EQ(info.bgm, kNoSceneMusic) << id;
  }
  EXPECT_EQ(LookUpOnlineScene(INT32_MIN).kind, OnlineSceneKind::kNoScene);
  EXPECT_EQ(LookUpOnlineScene(INT32_MAX).kind, OnlineSceneKind::kNoScene);
}

}  // namespace
}  // namespace online
