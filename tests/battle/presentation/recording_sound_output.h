// The sound service as the battle's sound pool sees it, recording what
// started where, which channels still play (the test ends them) and what
// was stopped.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "battle/presentation/sounds/battle_sounds.h"

namespace battle {

class RecordingOutput final : public BattleSoundOutput {
 public:
  bool PlayAt(int channel, int id, float x, float, float z) override {
    started.push_back(std::to_string(channel) + ":" + std::to_string(id) + "@" + std::to_string(static_cast<int>(x)) +
                      "," + std::to_string(static_cast<int>(z)));
    playing.insert(channel);
    return true;
  }
  bool IsPlaying(int channel) override { return playing.count(channel) != 0; }
  void Stop(int channel, int fade_ms) override {
    stopped.push_back(std::to_string(channel) + "/" + std::to_string(fade_ms));
    playing.erase(channel);
  }
  void MoveTo(int, float, float, float) override {}
  void ListenerPosition(float* x, float* y, float* z) override { *x = *y = *z = 0; }
  std::vector<std::string> started;
  std::vector<std::string> stopped;
  std::set<int> playing;
};

}  // namespace battle
