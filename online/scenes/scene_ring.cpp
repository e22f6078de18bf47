/*
 * Moves through the ring by changing m_top modulo its size. The zeroed record doubles as the exit
 * scene, so an unused or popped slot reads as the end of the navigation.
 */
#include "online/scenes/scene_ring.h"

namespace online {

OnlineSceneRecord SceneRecord(int32_t scene, int32_t user) {
  OnlineSceneRecord r;
  r.v[0] = scene;
  r.v[4] = user;
  return r;
}

void SceneRing::Push(const OnlineSceneRecord& record) {
  m_top = (m_top + 1) % kSceneRingSize;
  Top() = record;
}

void SceneRing::Replace(const OnlineSceneRecord& record) { Top() = record; }

void SceneRing::Pop() {
  // Cleared so that no stale scene is left in the slot.
  Top() = OnlineSceneRecord{};
  // Adding the size first keeps the index from going negative: 0 becomes 999.
  m_top = (m_top + kSceneRingSize - 1) % kSceneRingSize;
}

void SceneRing::ReplaceWithHomeAndPush(const OnlineSceneRecord& record) {
  Replace(SceneRecord(ONLINE_SCENE_HOME));
  Push(record);
}

const OnlineSceneRecord& SceneRing::Below() const {
  return m_records[static_cast<std::size_t>((m_top + kSceneRingSize - 1) % kSceneRingSize)];
}

bool SceneRing::HasSceneBelow() const { return Below().scene() != ONLINE_SCENE_EXIT; }

}  // namespace online
