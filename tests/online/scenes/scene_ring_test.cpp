// The scene ring: wrapping at both ends, the silent overwrite of the oldest
// record, and the compound operations.
#include <gtest/gtest.h>

#include <memory>

#include "online/scenes/scene_ring.h"

namespace online {
namespace {

TEST(SceneRing, WrapsAtBothEnds) {
  auto ring = std::make_unique<SceneRing>();
  ring->Replace(SceneRecord(ONLINE_SCENE_HOME, 1001));
  // Pop at 0: the old top is zeroed and the top moves to 999.
  ring->Pop();
  EXPECT_EQ(ring->top(), 999);
  EXPECT_EQ(ring->At(0), OnlineSceneRecord{});
  EXPECT_EQ(ring->Top().scene(), ONLINE_SCENE_EXIT) << "backing out of the first record ends the loop";
  // Push at 999: the top moves to 0 and takes the record whole.
  OnlineSceneRecord r = SceneRecord(ONLINE_SCENE_CARD_LIST, 1002);
  r.v[41] = -7;
  ring->Push(r);
  EXPECT_EQ(ring->top(), 0);
  EXPECT_EQ(ring->Top(), r);
}

TEST(SceneRing, TheThousandAndFirstPushOverwritesTheOldest) {
  auto ring = std::make_unique<SceneRing>();
  ring->Replace(SceneRecord(ONLINE_SCENE_HOME));
  for (int i = 1; i <= kSceneRingSize; ++i) ring->Push(SceneRecord(100 + i));
  EXPECT_EQ(ring->top(), 0);
  EXPECT_EQ(ring->Top().scene(), 100 + kSceneRingSize) << "the home record at 0 is gone";
  EXPECT_EQ(ring->Below().scene(), 100 + kSceneRingSize - 1);
  EXPECT_EQ(ring->At(1).scene(), 101);
}

TEST(SceneRing, ReplaceWithHomeAndPushAndSceneBelow) {
  auto ring = std::make_unique<SceneRing>();
  ring->Replace(SceneRecord(ONLINE_SCENE_GET_CARD, 5));
  EXPECT_FALSE(ring->HasSceneBelow());
  ring->ReplaceWithHomeAndPush(SceneRecord(ONLINE_SCENE_MATCH_MENU));
  EXPECT_EQ(ring->top(), 1);
  EXPECT_EQ(ring->At(0), SceneRecord(ONLINE_SCENE_HOME)) << "the whole record is replaced, user included";
  EXPECT_EQ(ring->Top().scene(), ONLINE_SCENE_MATCH_MENU);
  EXPECT_TRUE(ring->HasSceneBelow());
  ring->Pop();
  EXPECT_EQ(ring->Top().scene(), ONLINE_SCENE_HOME);
  EXPECT_EQ(ring->At(1), OnlineSceneRecord{});
  EXPECT_FALSE(ring->HasSceneBelow()) << "999 is empty";
}

}  // namespace
}  // namespace online
