// The officer's panel of the cut-ins (capture, retreat, opening, victory):
// a large portrait and, under it, the nameplate with the army's and the
// officer's names. Drawn only when both pictures exist.
#pragma once

#include <cstdint>
#include <string>

#include "battle/presentation/steps/direction_base.h"

class CPerson;

namespace battle {

class OfficerPanel {
 public:
  static constexpr int32_t kZ = 0x58000;
  static constexpr IntSize kPortraitSize{360, 512};
  static constexpr int32_t kNameplateGroup = 134;
  static constexpr int32_t kPlayerNameplate = 2286;
  static constexpr int32_t kOpponentNameplate = 2287;
  static constexpr IntRect kArmyRect{63, 0, 168, 24};
  static constexpr IntRect kOfficerRect{51, 26, 240, 48};

  // The panel of a unit's officer with the name of the unit's commander
  // slot; nothing without the unit, its officer or the officer's record.
  void BuildForUnit(const CUnitFormation* unit, DirectionScene* scene);
  // The panel of an officer id with the name of the side's first slot.
  void BuildForOfficer(int32_t side, DirectionScene* scene, int32_t officer_id, int32_t portrait);
  // The portrait (kind 0 of the portrait cache) and the side's nameplate,
  // both hidden; a failed picture leaves the rest unbuilt.
  void Build(int32_t portrait, bool player_side);
  // "%s軍" of the player's name (shortened) and the officer's full name.
  void DrawNames(const std::string& player, const CPerson* officer);
  // Centred horizontally, 64 pixels above `reference_y`; the nameplate 35
  // to the left of the portrait and 385 below its top.
  void Place(int32_t reference_y);
  void SetOpacity(int32_t opacity);
  void SetVisible(bool visible);
  // Nameplate first, then the portrait.
  void Release();

  bool built() const { return portrait_ >= 0 && nameplate_ >= 0; }
  int32_t portrait() const { return portrait_; }
  int32_t nameplate() const { return nameplate_; }
  const std::string& army_name() const { return army_; }

 private:
  DirectionScene* scene_ = nullptr;
  int32_t portrait_ = -1;
  int32_t nameplate_ = -1;
  std::string army_;
};

// Whether a side is the one this machine plays (the viewing default).
bool IsPlayerSide(int32_t side);

}  // namespace battle
