// The online mode's navigation: a ring of 1000 scene records. Scenes push,
// replace and pop records; the scene id of the top record is the next scene
// to run. A 1001st push overwrites the oldest record: the ring never fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace online {

// One scene record: 42 ints, copied whole. Int 0 is the scene id, int 4
// the user whose data the scene shows (0: the player); the others belong
// to the scenes that give them a use.
struct OnlineSceneRecord {
  int32_t v[42] = {};
  int32_t scene() const { return v[0]; }
  int32_t user() const { return v[4]; }
  friend bool operator==(const OnlineSceneRecord&, const OnlineSceneRecord&) = default;
};
static_assert(sizeof(OnlineSceneRecord) == 168);

enum OnlineSceneId : int32_t {
  ONLINE_SCENE_EXIT = 0,
  ONLINE_SCENE_HOME = 1,
  ONLINE_SCENE_DETAIL_RECORD = 3,
  ONLINE_SCENE_CUSTOMIZE = 4,
  ONLINE_SCENE_HISTORY_LIST = 6,
  ONLINE_SCENE_DECK_EDIT = 7,
  ONLINE_SCENE_CARD_LIST = 8,
  ONLINE_SCENE_SECRET_PLAN_LIST = 9,
  ONLINE_SCENE_COMPOSE = 13,
  ONLINE_SCENE_COLLECTION = 18,
  ONLINE_SCENE_HELP = 19,
  ONLINE_SCENE_RANKING = 25,
  ONLINE_SCENE_HISTORY_RESULT = 31,
  ONLINE_SCENE_MATCH_MENU = 34,
  ONLINE_SCENE_BATTLE_RESULT = 36,
  ONLINE_SCENE_GET_CARD = 37,
  ONLINE_SCENE_CARD_BOX_FULL = 38,
  ONLINE_SCENE_CHANGE_BRAVE = 39,
};

// What the online mode's caller does after the manager's run.
enum OnlineExitCode : int32_t {
  ONLINE_EXIT_LEAVE = 0,
  ONLINE_EXIT_P2P_BATTLE = 1,
  ONLINE_EXIT_CPU_BATTLE = 2,
  ONLINE_EXIT_TUTORIAL = 3,
};

// How the manager starts.
enum OnlineStartMode : int32_t {
  ONLINE_START_FIRST = 0,
  ONLINE_START_AFTER_P2P_BATTLE = 1,
  ONLINE_START_AFTER_OTHER_BATTLE = 2,
  ONLINE_START_AFTER_TUTORIAL = 3,
};

inline constexpr int kSceneRingSize = 1000;

// A record with only its scene id set.
OnlineSceneRecord SceneRecord(int32_t scene, int32_t user = 0);

class SceneRing {
 public:
  // The top moves on (modulo 1000) and the record is copied there.
  void Push(const OnlineSceneRecord& record);
  // The record is copied over the top record.
  void Replace(const OnlineSceneRecord& record);
  // The top record is zeroed, then the top moves back (modulo 1000).
  void Pop();
  // The top becomes a home record and the record is pushed on it.
  void ReplaceWithHomeAndPush(const OnlineSceneRecord& record);
  // The record below the top has a scene id other than 0.
  bool HasSceneBelow() const;

  OnlineSceneRecord& Top() { return m_records[static_cast<std::size_t>(m_top)]; }
  const OnlineSceneRecord& Top() const { return m_records[static_cast<std::size_t>(m_top)]; }
  const OnlineSceneRecord& Below() const;
  const OnlineSceneRecord& At(int index) const { return m_records[static_cast<std::size_t>(index)]; }
  int top() const { return m_top; }

 private:
  std::array<OnlineSceneRecord, kSceneRingSize> m_records{};
  int m_top = 0;
};

}  // namespace online
