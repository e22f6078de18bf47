/*
 * Builds and moves an officer's portrait together with a nameplate that carries the army's and the
 * officer's names. One of the two BuildFor methods comes first, as it stores the scene the others
 * draw through; Place, SetOpacity and SetVisible then act on both pictures or on neither. Building
 * overwrites the picture ids, so Release has to come before a panel is built again.
 */
#include "battle/presentation/steps/officer_panel.h"

#include "battle/presentation/scene/display_helpers.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/person_rules.h"
#include "platform/sj.h"

namespace battle {

bool IsPlayerSide(int32_t side) {
  const BattleWorld* world = CurrentWorld();
  return world != nullptr && side == GetPlayerSide(world->state());
}

namespace {

std::string PlayerNameOfSlot(int32_t slot) {
  const BattleWorld* world = CurrentWorld();
  if (world == nullptr || world->setup == nullptr || slot < 0 || slot >= kCommanderCodes) return {};
  return GetSetupPlayerName(*world->setup, slot);
}

}  // namespace

void OfficerPanel::BuildForUnit(const CUnitFormation* unit, DirectionScene* scene) {
  scene_ = scene;
  // These exits come before Build, so a new panel stays unbuilt and the later calls on it do
  // nothing.
  if (unit == nullptr || unit->m_officer == nullptr) return;
  const CPerson* officer = GetPerson(unit->m_officer->m_officer_id);
  if (officer == nullptr || officer->record() == nullptr) return;
  Build(unit->m_officer->m_face_id, IsPlayerSide(unit->GetSide()));
  DrawNames(PlayerNameOfSlot(unit->m_commander), officer);
}

void OfficerPanel::BuildForOfficer(int32_t side, DirectionScene* scene, int32_t officer_id, int32_t portrait) {
  scene_ = scene;
  Build(portrait, IsPlayerSide(side));
  // Unlike BuildForUnit, an unknown officer does not stop the panel here. The portrait and
  // nameplate are made, but DrawNames gets null and writes neither name.
  const CPerson* officer = officer_id >= 0 ? GetPerson(officer_id) : nullptr;
  DrawNames(PlayerNameOfSlot(side * 10), officer != nullptr && officer->record() != nullptr ? officer : nullptr);
}

void OfficerPanel::Build(int32_t portrait, bool player_side) {
  if (scene_ == nullptr) return;
  PictureSpec face;
  face.kind = PictureKind::kPortrait;
  face.id = portrait;
  face.size = kPortraitSize;
  face.z = kZ;
  portrait_ = scene_->CreatePicture(face);
  // The nameplate is made only after the portrait. If the nameplate then fails, the portrait's id
  // is kept so that Release can free it, although built() is false.
  if (portrait_ < 0) return;
  PictureSpec plate;
  plate.kind = PictureKind::kPart;
  plate.group = kNameplateGroup;
  plate.id = player_side ? kPlayerNameplate : kOpponentNameplate;
  plate.z = kZ;
  nameplate_ = scene_->CreatePicture(plate);
}

void OfficerPanel::DrawNames(const std::string& player, const CPerson* officer) {
  if (scene_ == nullptr || nameplate_ < 0 || officer == nullptr) return;
  char army[64];
  FormatShortenedName(player.c_str(), army, sizeof(army), "%s軍"_sj);
  army_ = army;
  scene_->DrawPictureText(nameplate_, kArmyRect, 1, army_);
  scene_->DrawPictureText(nameplate_, kOfficerRect, 2, GetPersonName(officer));
}

void OfficerPanel::Place(int32_t reference_y) {
  if (!built()) return;
  // On a screen 1024 wide with reference_y 200 the portrait goes to ((1024 - 360) / 2, 136) =
  // (332, 136) and the nameplate to (297, 521).
  const IntPoint at{(scene_->ScreenSize().w - kPortraitSize.w) / 2, reference_y - 64};
  scene_->PlacePicture(portrait_, at);
  scene_->PlacePicture(nameplate_, {at.x - 35, at.y + 385});
}

void OfficerPanel::SetOpacity(int32_t opacity) {
  if (!built()) return;
  scene_->SetPictureOpacity(portrait_, opacity);
  scene_->SetPictureOpacity(nameplate_, opacity);
}

void OfficerPanel::SetVisible(bool visible) {
  // A half-built panel is ignored, so a portrait without its nameplate is not shown.
  if (!built()) return;
  scene_->SetPictureVisible(portrait_, visible);
  scene_->SetPictureVisible(nameplate_, visible);
}

void OfficerPanel::Release() {
  if (scene_ == nullptr) return;
  // Each id is tested by itself rather than through built(), so a portrait left alone by a failed
  // nameplate is released too. Setting both to -1 makes a second call harmless.
  if (nameplate_ >= 0) scene_->ReleasePicture(nameplate_);
  if (portrait_ >= 0) scene_->ReleasePicture(portrait_);
  nameplate_ = -1;
  portrait_ = -1;
  army_.clear();
}

}  // namespace battle
