// What the directions play with in the program: the battle scene's camera,
// map view, battle sounds and music, the topmost sprite screen's effects
// and the frame pump.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/presentation/steps/direction_base.h"

namespace battle {

class BattleScene;

class SceneDirectionScene final : public DirectionScene {
 public:
  explicit SceneDirectionScene(BattleScene* scene) : scene_(scene) {}

  CBtlCamera& Camera() override;
  MeshPoint FieldToView(FieldPos at) override;
  MeshPoint FieldToScreenWithHeight(FieldPos at, int32_t* height) override;
  int32_t Zoom() override;
  void ToggleZoom() override;
  void PlayBattleSe(int32_t id) override;
  DirectionSound PlaySe(int32_t id) override;
  bool SoundPlaying(DirectionSound sound) override;
  int32_t ShowCentredPart(int32_t group, int32_t part, int32_t z) override;
  void SetPictureOpacity(int32_t picture, int32_t opacity) override;
  void ReleasePicture(int32_t picture) override;
  void StopScreenEffects() override;
  void PumpFrame() override;
  void SetBgmSection(int32_t section) override;

  // The pictures the directions show: image part, z key and opacity. They
  // are drawn with the battle's figures.
  struct Picture {
    int32_t group = -1;
    int32_t part = -1;
    int32_t z = 0;
    int32_t opacity = 0;
    bool shown = false;
  };
  const std::vector<Picture>& pictures() const { return pictures_; }

 private:
  BattleScene* scene_;
  std::vector<Picture> pictures_;
};

}  // namespace battle
