// What the scene manager's loop does with the scene id on top of the ring:
// end the loop, run a scene, or end the online mode because no scene has
// that id; and the music the loop starts before a scene.
#pragma once

#include <cstdint>

namespace online {

enum class OnlineSceneKind : int32_t {
  kExit,     // id 0: the loop ends, the exit code keeps its value
  kScene,    // a scene runs
  kNoScene,  // no scene has this id: exit code 0, the loop ends
};

inline constexpr int32_t kNoSceneMusic = -1;

struct OnlineSceneInfo {
  OnlineSceneKind kind;
  // The BGM the loop starts before the scene, or kNoSceneMusic (the scene
  // keeps what plays, or starts its own).
  int32_t bgm;
};

// Any id, negative or past the last scene included.
OnlineSceneInfo LookUpOnlineScene(int32_t id);

}  // namespace online
