/*
 * Plays pop-up definitions as custom effects of the effect manager. Bind turns each definition of
 * the sets into a PopupEffect kept beside the definition's address, and Play finds the effect
 * again by that address. The handle given out is the running effect itself, recognised later by
 * its fade pointer, which leads back into this player's array. Calls on a number's anchor are
 * passed on to the digits that follow it, found by searching the manager's pools.
 */
#include "battle/presentation/popups/popup_effects.h"

namespace battle {

void MakePopupEffect(const PopupDefinition& def, PopupEffect* out) {
  *out = PopupEffect{};
  if (def.sheet == nullptr) return;
  out->sheet = const_cast<COrvexSurface*>(static_cast<const COrvexSurface*>(def.sheet));
  const float w = static_cast<float>(out->sheet->m_width);
  const float h = static_cast<float>(out->sheet->m_height);
  // Clearing the sheet makes PlayPopupEffect refuse this pop-up, and the pivot below is not
  // divided by zero.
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
  // The kind points into the same object, so a filled PopupEffect has to stay where it is: a copy
  // would still point at the first one's frame.
  out->kind.m_p_frames = &out->frame;
  out->fade = {def.drift_x, def.drift_y, def.drift_ms, def.fade_in_ms, def.fade_out_ms};
}

CEffectAnime* PlayPopupEffect(PopupEffect* effect, MeshPoint at, uint32_t depth) {
  if (effect == nullptr || effect->sheet == nullptr) return nullptr;
  return PlayCustomEffect(effect->sheet, &effect->kind, &effect->fade, IntPoint{at.x, at.y}, depth);
}

void EffectPopupPlayer::Bind(const BattlePopupSets& sets) {
  Unbind();
  int n = 0;
  // The address is stored, not a copy, and n ends at 44, which fills both arrays exactly: 4 single
  // definitions, 20 icons and 20 digits.
  auto add = [&](const PopupDefinition& def) {
    defs_[n] = &def;
    MakePopupEffect(def, &effects_[n]);
    ++n;
  };
  add(sets.fort_captured);
  add(sets.fort_lost);
  add(sets.unit_effect_a);
  add(sets.unit_effect_b);
  for (const PopupDefinition& def : sets.stat_icons) add(def);
  for (const auto& digits : sets.digits)
    for (const PopupDefinition& def : digits) add(def);
}

void EffectPopupPlayer::Unbind() {
  for (int i = 0; i < kEffects; ++i) {
    defs_[i] = nullptr;
    effects_[i] = PopupEffect{};
  }
}

// The match is by address, so an equal copy of a bound definition returns null.
void* EffectPopupPlayer::Play(const PopupDefinition& def, uint32_t depth, MeshPoint at) {
  for (int i = 0; i < kEffects; ++i)
    if (defs_[i] == &def) return PlayPopupEffect(&effects_[i], at, depth);
  return nullptr;
}

// No list of followers is kept: every slot of every existing pool is looked at, and an active
// effect whose follow pointer is the anchor counts. Without a manager nothing is called.
template <typename F>
void EffectPopupPlayer::ForEachFollower(const CEffectAnime* anchor, F f) {
  EffectManagerState* s = CurrentEffectManager();
  if (s == nullptr || anchor == nullptr) return;
  for (int p = 0; p < kEffectPoolCount; ++p) {
    if (s->m_pools[p] == nullptr) continue;
    for (int i = 0; i < kEffectPoolSizes[p]; ++i) {
      CEffectAnime& e = s->m_pools[p][i];
      if (e.m_active != 0 && e.m_p_follow == anchor && &e != anchor) f(e);
    }
  }
}

// The fade pointer tells this player's effects from other custom effects, since each of its
// effects plays with a fade stored in effects_.
bool EffectPopupPlayer::Owned(const void* popup) const {
  const auto* e = static_cast<const CEffectAnime*>(popup);
  if (e == nullptr || e->m_active == 0 || e->m_kind != kEffectCustom) return false;
  for (const PopupEffect& effect : effects_)
    if (e->m_p_fade == &effect.fade) return true;
  return false;
}

void EffectPopupPlayer::Follow(void* follower, void* anchor, MeshPoint offset) {
  if (!Owned(follower) || !Owned(anchor)) return;
  auto* e = static_cast<CEffectAnime*>(follower);
  e->SetFollowTarget(static_cast<CEffectAnime*>(anchor));
  // For a follower this position is the offset from its anchor, so the target is set first.
  e->SetPos({offset.x, offset.y});
}

void EffectPopupPlayer::Stop(void* popup) {
  if (!Owned(popup)) return;
  auto* e = static_cast<CEffectAnime*>(popup);
  ForEachFollower(e, [](CEffectAnime& f) { f.Stop(); });
  e->Stop();
}

// A null handle or one stopped elsewhere also counts as finished, so UpdatePopupQueue lets go of
// it; the Stop it then calls does nothing.
bool EffectPopupPlayer::Finished(void* popup) { return !Owned(popup); }

void EffectPopupPlayer::Detach(void* popup) {
  if (!Owned(popup)) return;
  auto* e = static_cast<CEffectAnime*>(popup);
  // Only m_alive is cleared. m_active stays set, so Owned still accepts the effect and Advance can
  // drive it.
  ForEachFollower(e, [](CEffectAnime& f) { f.m_alive = 0; });
  e->m_alive = 0;
}

void EffectPopupPlayer::SetVisible(void* popup, bool visible) {
  if (!Owned(popup)) return;
  auto* e = static_cast<CEffectAnime*>(popup);
  ForEachFollower(e, [visible](CEffectAnime& f) { f.SetVisible(visible); });
  e->SetVisible(visible);
}

void EffectPopupPlayer::Place(void* popup, MeshPoint at) {
  if (Owned(popup)) static_cast<CEffectAnime*>(popup)->SetPos({at.x, at.y});
}

void EffectPopupPlayer::Advance(void* popup, int32_t ms) {
  if (!Owned(popup)) return;
  auto* e = static_cast<CEffectAnime*>(popup);
  // The followers move with the anchor and end with it. A queued anchor is
  // out of the manager's ticking and may still be hidden, which a follower
  // takes for its anchor gone: it is shown while they move.
  const bool ends = e->m_elapsed_ms + ms >= e->m_duration_ms && e->m_loop == 0;
  // Whether this step ends the pop-up was settled before the tick, from the time already elapsed:
  // at 990 of 1000 ms, a step of 16 ends it unless it loops.
  e->Tick({0, 0}, ms);
  const bool shown = e->IsVisible();
  e->SetVisible(true);
  ForEachFollower(e, [ms](CEffectAnime& f) { f.Tick({0, 0}, ms); });
  e->SetVisible(shown);
  if (ends) {
    ForEachFollower(e, [](CEffectAnime& f) { f.Stop(); });
    e->Stop();
  }
}

void EffectPopupPlayer::Tint(void* popup, int32_t colour_index) {
  if (!Owned(popup)) return;
  auto* e = static_cast<CEffectAnime*>(popup);
  ForEachFollower(e, [colour_index](CEffectAnime& f) { f.SetTintPreset(colour_index); });
  e->SetTintPreset(colour_index);
}

}  // namespace battle
