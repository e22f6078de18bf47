// An overhead panel on the battle screen: its frame, kind icon and marks
// as sprites of their image parts, following the panel's drawables each
// frame. (Its portrait, digits and line dots are not drawn here.)
#pragma once

#include <cstdint>

#include "graphics/sprites/sprite.h"

namespace battle {

class UnitOverheadPanel;

// Over the field's figures, markers and effects, under the battle's windows.
inline constexpr uint32_t kPanelKey = 0x8000;
inline constexpr int kPanelPartSprites = 5;

class PanelSprites {
 public:
  PanelSprites() = default;
  ~PanelSprites() { Release(); }
  PanelSprites(const PanelSprites&) = delete;
  PanelSprites& operator=(const PanelSprites&) = delete;

  // The frame, the kind icon, the target, alert and broken marks take the
  // panel's place, part, visibility, opacity and tint; a part not loaded
  // (or no screen to join) leaves its sprite off the screen.
  void Sync(const UnitOverheadPanel& panel);
  void Release();
  const COrvexSprite& sprite(int i) const { return sprites_[i]; }

 private:
  COrvexSprite sprites_[kPanelPartSprites];
  int32_t parts_[kPanelPartSprites] = {-1, -1, -1, -1, -1};
};

}  // namespace battle
