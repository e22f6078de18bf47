#include "battle/presentation/steps/scene_directions.h"

#include "battle/presentation/scene/battle_scene.h"
#include "foundation/file_wait.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"

namespace battle {

CBtlCamera& SceneDirectionScene::Camera() { return scene_->camera(); }

MeshPoint SceneDirectionScene::FieldToView(FieldPos at) {
  const BattleWorld* world = CurrentWorld();
  if (world == nullptr) return {};
  const MeshPoint screen = FieldToScreen(world->map(), scene_->map_view(), at);
  const MeshPoint scroll = scene_->map_view().scroll();
  return {screen.x - scroll.x, screen.y - scroll.y};
}

MeshPoint SceneDirectionScene::FieldToScreenWithHeight(FieldPos at, int32_t* height) {
  const BattleWorld* world = CurrentWorld();
  *height = 0;
  if (world == nullptr) return {};
  return battle::FieldToScreenWithHeight(world->map(), scene_->map_view(), 3, at, height);
}

int32_t SceneDirectionScene::Zoom() { return scene_->map_view().zoom(); }

// The zoom is switched by the battle HUD's zoom button, which comes with the
// HUD; no event of the battle requests a zoom direction.
void SceneDirectionScene::ToggleZoom() {}

void SceneDirectionScene::PlayBattleSe(int32_t id) {
  if (CBtlSoundManager* sounds = scene_->sounds(); sounds != nullptr) sounds->PlaySe(id);
}

DirectionSound SceneDirectionScene::PlaySe(int32_t id) {
  CBtlSoundManager* sounds = scene_->sounds();
  if (sounds == nullptr) return {};
  const CBtlSEObject* o = sounds->PlaySe(id);
  if (o == nullptr) return {};
  return {static_cast<int32_t>(o - &sounds->object(0)), id};
}

bool SceneDirectionScene::SoundPlaying(DirectionSound sound) {
  CBtlSoundManager* sounds = scene_->sounds();
  if (sounds == nullptr || sound.handle < 0 || sound.handle >= CBtlSoundManager::kObjects) return false;
  // An object freed and taken by another sound since reads "ended".
  const CBtlSEObject& o = sounds->object(sound.handle);
  return o.busy() && o.id == sound.id;
}

int32_t SceneDirectionScene::ShowCentredPart(int32_t group, int32_t part, int32_t z) {
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    if (!pictures_[i].shown) {
      pictures_[i] = {group, part, z, 0, true};
      return static_cast<int32_t>(i);
    }
  }
  pictures_.push_back({group, part, z, 0, true});
  return static_cast<int32_t>(pictures_.size() - 1);
}

void SceneDirectionScene::SetPictureOpacity(int32_t picture, int32_t opacity) {
  if (picture >= 0 && static_cast<std::size_t>(picture) < pictures_.size()) pictures_[picture].opacity = opacity;
}

void SceneDirectionScene::ReleasePicture(int32_t picture) {
  if (picture >= 0 && static_cast<std::size_t>(picture) < pictures_.size()) pictures_[picture] = {};
}

void SceneDirectionScene::StopScreenEffects() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  if (screen == nullptr) return;
  for (COrvexScreenEffect& e : screen->m_effects) e.Stop(0, false);
}

void SceneDirectionScene::PumpFrame() { CallFramePumpHook(); }

void SceneDirectionScene::SetBgmSection(int32_t section) { scene_->SetBgmSection(section); }

}  // namespace battle
