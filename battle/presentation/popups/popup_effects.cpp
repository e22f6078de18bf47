#include "battle/presentation/popups/popup_effects.h"

namespace battle {

void MakePopupEffect(const PopupDefinition& def, PopupEffect* out) {
  *out = PopupEffect{};
  if (def.sheet == nullptr) return;
  out->sheet = const_cast<COrvexSurface*>(static_cast<const COrvexSurface*>(def.sheet));
  const float w = static_cast<float>(out->sheet->m_width);
  const float h = static_cast<float>(out->sheet->m_height);
  if (w <= 0 || h <= 0) {
    out->sheet = nullptr;
    return;
  }
  // The pivot is the centre's offset from the frame's corner, as a
  // fraction of the sheet.
  out->frame = {def.u, def.v, def.width, def.height, def.centre_x / w, def.centre_y / h};
  // One frame: the whole pop-up.
  out->kind.m_header.m_frame_count = 1;
  out->kind.m_header.m_fps = def.rate;
  out->kind.m_header.m_view1_scale = 1.0f;
  out->kind.m_header.m_flags = static_cast<uint32_t>(def.flags);
  out->kind.m_p_frames = &out->frame;
  out->fade = {def.drift_x, def.drift_y, def.drift_ms, def.fade_in_ms, def.fade_out_ms};
}

CEffectAnime* PlayPopupEffect(PopupEffect* effect, MeshPoint at, uint32_t depth) {
  if (effect == nullptr || effect->sheet == nullptr) return nullptr;
  return PlayCustomEffect(effect->sheet, &effect->kind, &effect->fade, IntPoint{at.x, at.y}, depth);
}

}  // namespace battle
