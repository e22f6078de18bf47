#include "battle/presentation/figures/panel_sprites.h"

#include <algorithm>

#include "battle/presentation/figures/overhead_panel.h"
#include "graphics/images/image_atlas.h"
#include "battle/presentation/figures/screen_sprites.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

void PanelSprites::Sync(const UnitOverheadPanel& panel) {
  const PanelSprite* drawn[kPanelPartSprites] = {&panel.frame, &panel.icon, &panel.target_mark, &panel.alert_mark,
                                                 &panel.broken_mark};
  for (int i = 0; i < kPanelPartSprites; ++i) {
    const PanelSprite& p = *drawn[i];
    COrvexSprite& s = sprites_[i];
    if (p.value != parts_[i]) {
      TakeSpriteOff(&s);
      parts_[i] = p.value;
      IntRect part{};
      COrvexSurface* sheet = p.value >= 0 ? GetImagePart(p.value, &part) : nullptr;
      if (sheet == nullptr || !SetupSprite(sheet, &s, kPanelKey, nullptr, kAlphaBlend)) continue;
      s.SetRectNonVirtual({0, 0, part.w, part.h});
      SetSpriteSource(&s, part);
      if (!AttachToTopmostScreen(&s)) continue;
    }
    if (s.m_p_screen == nullptr) continue;
    s.SetRectNonVirtual({p.x, p.y, s.m_w, s.m_h});
    s.SetVisible(p.visible);
    s.SetOpacity(std::clamp(p.opacity, 0, 255));
    s.m_blit.m_tint = p.tint;
  }
}

void PanelSprites::Release() {
  for (int i = 0; i < kPanelPartSprites; ++i) {
    TakeSpriteOff(&sprites_[i]);
    parts_[i] = -1;
  }
}

}  // namespace battle
