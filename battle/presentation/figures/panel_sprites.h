// An overhead panel on the battle screen: its frame, kind icon and marks
// as sprites of their image parts; the portrait from three prepared 32 x 32
// surfaces (normal, highlighted, dimmed); the troops and the vitality as
// digit displays; the 96 line dots as 2 x 2 sprites. All follow the
// panel's drawables each frame.
#pragma once

#include <climits>
#include <cstdint>

#include "battle/presentation/figures/overhead_panel.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"
#include "ui/sprites/digit_sprites.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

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
  // The portrait, digits and dots are built on the first call with an
  // allocator (surfaces and digit sprites come from it; a numeral font not
  // loaded leaves the digits out).
  void Sync(const UnitOverheadPanel& panel, hvgl::IMemoryAllocator* allocator);
  void Release();
  const COrvexSprite& sprite(int i) const { return sprites_[i]; }
  const COrvexSprite& portrait() const { return portrait_; }
  const COrvexSurface& portrait_surface(int i) const { return faces_[i]; }
  const DigitSprites& troops() const { return troops_; }
  const DigitSprites& vitality() const { return vitality_; }
  const COrvexSprite& dot(int i) const { return dots_[i]; }

 private:
  void Build(const UnitOverheadPanel& panel, hvgl::IMemoryAllocator* allocator);

  COrvexSprite sprites_[kPanelPartSprites];
  int32_t parts_[kPanelPartSprites] = {-1, -1, -1, -1, -1};
  bool built_ = false;
  COrvexSurface faces_[3];
  COrvexSprite portrait_;
  int32_t face_shown_ = -1;
  DigitSprites troops_;
  DigitSprites vitality_;
  // The number each display last showed (hidden and never shown differ).
  static constexpr int64_t kNothingShown = INT64_MIN;
  int64_t troops_shown_ = kNothingShown;
  int64_t vitality_shown_ = kNothingShown;
  COrvexSurface dot_surface_;
  COrvexSprite dots_[kPanelDots];
};

}  // namespace battle
