#include "online/scenes/scene_table.h"

#include <array>

#include "online/scenes/scene_ring.h"

namespace online {
namespace {

struct SceneRow {
  int32_t id;
  int32_t bgm;
};

// Every id a scene pushes. The secret-plan list and the help browser keep
// the music that plays; the fame change starts its own.
constexpr std::array<SceneRow, 17> kScenes{{
    {ONLINE_SCENE_HOME, 1},
    {ONLINE_SCENE_DETAIL_RECORD, 1},
    {ONLINE_SCENE_CUSTOMIZE, 1},
    {ONLINE_SCENE_HISTORY_LIST, 1},
    {ONLINE_SCENE_DECK_EDIT, 1},
    {ONLINE_SCENE_CARD_LIST, 1},
    {ONLINE_SCENE_SECRET_PLAN_LIST, kNoSceneMusic},
    {ONLINE_SCENE_COMPOSE, 1},
    {ONLINE_SCENE_COLLECTION, 1},
    {ONLINE_SCENE_HELP, kNoSceneMusic},
    {ONLINE_SCENE_RANKING, 1},
    {ONLINE_SCENE_HISTORY_RESULT, 1},
    {ONLINE_SCENE_MATCH_MENU, 1},
    {ONLINE_SCENE_BATTLE_RESULT, 23},
    {ONLINE_SCENE_GET_CARD, 23},
    {ONLINE_SCENE_CARD_BOX_FULL, 23},
    {ONLINE_SCENE_CHANGE_BRAVE, kNoSceneMusic},
}};

}  // namespace

OnlineSceneInfo LookUpOnlineScene(int32_t id) {
  if (id == ONLINE_SCENE_EXIT) return {OnlineSceneKind::kExit, kNoSceneMusic};
  for (const SceneRow& row : kScenes) {
    if (row.id == id) return {OnlineSceneKind::kScene, row.bgm};
  }
  // Ids no scene pushes (2, 32, 35, past 39, negative) end the mode as the
  // unused ids between the scenes do, rather than spinning on a record no
  // scene will ever pop.
  return {OnlineSceneKind::kNoScene, kNoSceneMusic};
}

}  // namespace online
