/*
 * Animates and draws the figures of one soldier, with their ground markers, banner and dust. Setup
 * binds the sprites to an image of the bank and joins them hidden; Draw then runs per frame,
 * setting opacities, calling Animate and copying the results to the sprites. Animate advances the
 * shared clock, launches hit events, lets ChooseSoldierAnimation pick the next kind and has
 * PlaceFigureOnScreen work out frames, rectangles and depths. The clock belongs to the soldier,
 * while a phase per figure keeps the figures from moving in lockstep.
 */
#include "battle/presentation/figures/soldier_figures.h"

#include <algorithm>

#include "battle/field/terrain_grid.h"
#include "battle/presentation/figures/unit_banners.h"
#include "battle/units/unit_formation.h"
#include "ui/sprites/anime.h"
#include "ui/sprites/effect_anime.h"
#include "battle/presentation/figures/screen_sprites.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

// The sequence of each animation kind 0..8 per set 0..5.
constexpr int32_t kSequences[6][9] = {
    {0, 1, 2, 3, 4, 1, 6, 7, 3}, {0, 1, 2, 3, 4, 1, 3, 7, 2}, {0, 1, 2, 6, 4, 1, 6, 7, 6},
    {0, 0, 0, 3, 4, 0, 3, 7, 3}, {0, 0, 0, 6, 4, 0, 6, 7, 6}, {0, 1, 2, 3, 4, 1, 3, 7, 2},
};

// Columns of kSequences. Kind 5 has a column too, but ChooseSoldierAnimation does not pick it.
constexpr int32_t kStand = 0, kWalk = 1, kRun = 2, kStrike = 3, kGuard = 4, kShoot = 6, kFall = 7, kSpecial = 8;

// The kind a fight asks for: guard without an opponent, else shoot (ranged
// mode and engaged at range) or strike.
int32_t FightKind(const CUnitSoldier& s, const AnimationChoice& c) {
  if (!c.has_opponent) return kGuard;
  return c.ranged_mode && (s.m_flags & kSoldierRangedEngaged) != 0 ? kShoot : kStrike;
}

int32_t CountBits(uint32_t v) {
  int32_t n = 0;
  // Each turn clears the lowest set bit: 1100 becomes 1000, then 0, which counts two.
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

}  // namespace

int32_t SoldierAnimeIndex(int32_t set, int32_t zoom, int32_t colour) {
  // Each set takes eight places, four colours for each of two zooms: set 2, zoom 1, colour 3 is 16
  // + 4 + 3 = 23.
  return set * 8 + (zoom & 1) * 4 + std::clamp(colour, 0, 3);
}

int32_t SoldierSequence(int32_t set, int32_t kind) {
  if (set < 0 || set >= 6 || kind < 0 || kind >= 9) return 0;
  return kSequences[set][kind];
}

uint32_t FigureDepth(int32_t height, bool focused, bool ranged_soldier, bool unit_hides) {
  const int32_t bias = focused || ranged_soldier ? 2048 : (unit_hides ? 128 : 1024);
  // A height of 3000 gives 952 for a focused unit, 2872 for a concealed one and 1976 otherwise.
  // The comparison comes first because a height below the bias would wrap to a huge unsigned
  // depth.
  return height > bias ? static_cast<uint32_t>(height - bias) : 0u;
}

// The branches are in order of priority: falling, moving, special attack, fight stance, then what
// an idle soldier does. Where a branch waits for cycle_passed, the current kind stays until its
// cycle ends. Returns true only when the kind really changed, which tells Animate to restart the
// clock.
bool ChooseSoldierAnimation(CUnitSoldier* s, const AnimationChoice& c) {
  const int32_t current = s->m_anim_current;
  int32_t kind = current;
  int32_t loop = 1;
  if ((s->m_flags & kSoldierDown) != 0 && !c.order_in_camp) {
    kind = kFall;
    loop = 0;
  } else if (current == kFall) {
    // A fallen soldier stays in its fall even after the down flag is gone; something else must
    // change m_anim_current to get it up.
    return false;
  } else if (!(s->m_next == s->m_current)) {
    kind = (s->m_flags & kSoldierRunning) != 0 ? kRun : kWalk;
  } else if (c.special_attack) {
    kind = kSpecial;
  } else if ((s->m_flags & kSoldierFightStance) != 0) {
    if (c.cycle_passed) kind = FightKind(*s, c);
  } else if (current == kGuard) {
    if (c.cycle_passed) kind = kStand;
  } else if ((s->m_flags & kSoldierRanged) != 0 && s->m_engagement != nullptr) {
    // Unlike the fight stance, a ranged soldier with an engagement switches at once, without
    // waiting for the cycle to end.
    kind = FightKind(*s, c);
  } else if (!c.has_opponent) {
    kind = kStand;
  } else if (c.set == 3) {
    kind = kStrike;
  } else if (c.cycle_passed) {
    // A strike is followed by a stand; otherwise the random number decides between standing and
    // attacking. With random2 = 1, a standing soldier attacks and a striking one rests.
    kind = c.random2 == 0 || current == kStrike ? kStand : (c.ranged_mode ? kShoot : kStrike);
  }
  // The wish is stored even if the change is held back below, so m_anim_next can differ from
  // m_anim_current.
  s->m_anim_next = kind;
  s->m_loop_next = loop;
  if (kind == current) return false;
  // Into or out of walking only in a frame with a step.
  if ((kind == kWalk) != (current == kWalk) && !c.step_due) return false;
  s->m_anim_current = kind;
  s->m_loop_current = loop;
  return true;
}

void SoldierSprites::SetAnimationSet(const COrvexAnimeManager* bank, int32_t set, int32_t colour, int32_t zoom,
                                     bool skip) {
  // Skipping leaves the previous set, image and sources untouched.
  if (skip) return;
  anime_index_ = SoldierAnimeIndex(set, zoom, colour);
  anime_ = nullptr;
  image_ = nullptr;
  // Animation and image are taken together or not at all, so callers may rely on both being
  // present or both null.
  if (bank != nullptr && bank->m_p_animes != nullptr && bank->m_p_images != nullptr && anime_index_ >= 0 &&
      anime_index_ < kUnitSlotCount && bank->m_p_images[anime_index_] != nullptr &&
      bank->m_p_animes[anime_index_].m_p_cells != nullptr) {
    anime_ = &bank->m_p_animes[anime_index_];
    image_ = bank->m_p_images[anime_index_];
  }
  // The bodies in use must follow the new image at once, or they would go on drawing from the old
  // one.
  for (int i = 0; i < figures_; ++i) body_[i].m_blit.m_p_source = image_;
}

int SoldierSprites::Setup(const CUnitSoldier& soldier, const COrvexAnimeManager* bank, int32_t colour, int32_t zoom,
                          bool skip, COrvexSurface* marker) {
  // Releasing first lets Setup be called again on a soldier in use. The figure count must be set
  // before SetAnimationSet, which loops over it.
  Release();
  figures_ = std::clamp(soldier.m_figure_count, 1, kMaxFigures);
  SetAnimationSet(bank, soldier.m_animation_set, colour, zoom, skip);
  marker_image_ = marker;
  // Missing art is not a failure: the soldier simply has no sprites on the screen. A zero result
  // means that a sprite could not join; those that did stay until Release.
  if (anime_ == nullptr || image_ == nullptr) return 1;
  AnimeFrame first;
  LookupAnimeFrame(0, *anime_, &first, 0, 0, true);
  for (int i = 0; i < figures_; ++i) {
    COrvexSprite& s = body_[i];
    SetupSprite(image_, &s, kFigureBodyKey, nullptr, kAlphaBlend);
    frame_[i] = first;
    s.SetRectNonVirtual({0, 0, first.rect.w, first.rect.h});
    SetSpriteSource(&s, first.rect);
    s.m_blit.m_depth_test = 1;
    // Hidden until the first Draw places it: a frame drawn before (the
    // still frame, a cut-in's frozen background) shows no figure at the
    // screen's corner.
    s.SetVisible(false);
    if (!JoinBattleScreen(&s)) return 0;
  }
  if (marker_image_ == nullptr) return 1;
  for (int i = 0; i < figures_; ++i) {
    COrvexSprite& s = marker_[i];
    SetupSprite(marker_image_, &s, kFigureMarkerKey, nullptr, kAlphaBlend);
    s.m_blit.m_depth_test = 1;
    s.SetVisible(false);
    if (!JoinBattleScreen(&s)) return 0;
  }
  return 1;
}

void SoldierSprites::HideSprites() {
  for (int i = 0; i < figures_; ++i) {
    body_[i].SetVisible(false);
    marker_[i].SetVisible(false);
  }
}

void SoldierSprites::Release() {
  // Goes over the full arrays and not figures_, so no sprite is left behind whatever the count
  // was.
  for (int i = 0; i < kMaxFigures; ++i) {
    TakeSpriteOff(&body_[i]);
    TakeSpriteOff(&marker_[i]);
  }
  figures_ = 0;
  placed_ = false;
  anime_ = nullptr;
  image_ = marker_image_ = nullptr;
  anime_index_ = -1;
  clock_ = 0;
  cycle_passed_ = hit_fired_ = false;
  tint_ = kSpriteTintNeutral;
  dust_ = nullptr;
}

void SoldierSprites::PlaceFigureOnScreen(const CUnitSoldier& s, FigureSurroundings* around) {
  const CUnitFormation* u = s.m_unit;
  if (u == nullptr || around == nullptr) return;
  const int32_t sequence = SoldierSequence(s.m_animation_set, s.m_anim_current);
  const int32_t length = anime_ != nullptr ? AnimeLength(*anime_, 0, sequence) : 0;
  const bool loop = s.m_loop_current != 0;
  const int32_t level = s.m_cell_record != nullptr ? s.m_cell_record->m_draw_level : 3;
  for (int i = 0; i < figures_; ++i) {
    FieldPos at = s.m_figure_draw[i];
    // In a soldier of several figures, one whose own place is blocked is drawn at the soldier's
    // next position instead. A single figure is not tested.
    if (figures_ > 1 && around->StepBlocked(s.m_next, at, *u)) at = s.m_next;
    uint64_t t = uint64_t{clock_} + s.m_figure_phase[i];
    // With length 800, clock 700 and phase 300 the sum is 1000: a looping animation shows time
    // 200, one that does not loop holds at 800. The sum is 64 bits wide so that it cannot wrap.
    if (length > 0) t = loop ? t % static_cast<uint64_t>(length) : std::min<uint64_t>(t, static_cast<uint64_t>(length));
    if (anime_ != nullptr)
      LookupAnimeFrame(s.m_figure_facing[i], *anime_, &frame_[i], sequence, static_cast<int32_t>(t), loop);
    int32_t height = 0;
    anchor_[i] = around->ToScreen(at, level, &height);
    depth_[i] = FigureDepth(height, (u->m_ui_flags & 0x4u) != 0, (s.m_flags & kSoldierRanged) != 0,
                            (u->m_flags & kUnitConcealed) != 0);
    // Shifted by the frame's own anchor, so frames of different sizes keep the same point on the
    // ground. The marker is centred on that point.
    screen_[i] = {anchor_[i].x - frame_[i].anchor.x, anchor_[i].y - frame_[i].anchor.y, frame_[i].rect.w,
                  frame_[i].rect.h};
    const int32_t mw = marker_image_ != nullptr ? marker_image_->m_width : 0;
    const int32_t mh = marker_image_ != nullptr ? marker_image_->m_height : 0;
    marker_rect_[i] = {anchor_[i].x - mw / 2, anchor_[i].y - mh / 2, mw, mh};
  }
  // From now on Draw may show the sprites; Release clears this again.
  placed_ = true;
}

void SoldierSprites::Animate(CUnitSoldier* s, const FigureFrame& frame, FigureSurroundings* around) {
  CUnitFormation* u = s->m_unit;
  if (u == nullptr || anime_ == nullptr) return;
  // 1.
  int32_t sequence = SoldierSequence(s->m_animation_set, s->m_anim_current);
  uint32_t length = static_cast<uint32_t>(std::max(0, AnimeLength(*anime_, 0, sequence)));
  // The length is a divisor below, so an empty sequence must stop here; the figures then keep
  // their last place.
  if (length == 0) return;
  const uint32_t hit = HitMoment(s->m_animation_set, length);
  // 2.
  const bool loop = s->m_loop_current != 0;
  auto reduce = [&](uint64_t total) { return loop ? total % length : std::min<uint64_t>(total, length); };
  // Cycles and hits are timed by the phase of the first figure, for the whole soldier.
  const uint64_t before_total = uint64_t{clock_} + s->m_figure_phase[0];
  uint32_t times = 1;
  if ((s->m_flags & kSoldierCatchUp) != 0)
    times = 3;
  else if (s->m_anim_current == kSpecial)
    times = s->m_animation_set == 1 ? 3 : 5;
  // A soldier catching up plays at three times the speed, a special attack at three times in set 1
  // and five in the others. Negative frame times count as zero.
  clock_ += static_cast<uint32_t>(std::max(0, frame.battle_ms)) * times;
  const uint64_t after_total = uint64_t{clock_} + s->m_figure_phase[0];
  // Whole cycles before and after are compared: with length 800, going from 700 to 900 changes the
  // quotient from 0 to 1. This also opens the way for the next hit event.
  cycle_passed_ = before_total / length != after_total / length;
  if (cycle_passed_) hit_fired_ = false;
  const uint64_t before = reduce(before_total), after = reduce(after_total);
  // 3. The hit events, once per cycle.
  if (before < hit && hit <= after && (u->m_flags & 0x400000u) == 0 && !hit_fired_) {
    const IBtlFocusableObj* opponent = u->m_orders.Top().opponent;
    HitEventView view;
    view.set = s->m_animation_set;
    view.kind = s->m_anim_current;
    view.ranged_mode = (u->m_flags & kUnitRangedMode) != 0;
    view.opponent_not_unit = opponent != nullptr && opponent->GetKind() != kKindUnit;
    view.unit_type = u->m_unit_type;
    view.engaged = s->m_engagement != nullptr;
    view.focused = (u->m_ui_flags & 0x4u) != 0;
    view.highlighted = (u->m_flags & 0x10000u) != 0;
    const int32_t effect = HitEffectKind(view);
    const IBtlFocusableObj* target = s->m_engagement;
    // A soldier engaged at range, or with no engagement, aims at the opponent of the unit's top
    // order.
    if (target == nullptr || (s->m_flags & kSoldierRangedEngaged) != 0) target = opponent;
    if (effect >= 0 && target != nullptr && around != nullptr) {
      HitSource source;
      source.figures = s->m_figure_draw;
      source.figure_count = figures_;
      source.soldier = s->m_draw;
      // Against a single soldier the hit starts from this soldier's position, against anything
      // else from the unit's leader.
      source.origin = target->GetKind() == kKindSoldier ? s->m_next : u->LeaderPos();
      source.colour = frame.army_colour;
      // A banner bearer qualifies without drawing a random number. For others the range passed to
      // Random grows by one with each bit set in the mask.
      source.bearer_or_lucky =
          (s->m_flags & kSoldierBannerBearer) != 0 || around->Random(CountBits(u->m_nearby_allies_mask) + 1, 7) == 0;
      FieldPos to{};
      target->GetPosition(&to);
      LaunchHitEvent(around, effect, source, to);
    }
    // Set even when no effect came of it, so the moment is spent for this cycle.
    hit_fired_ = true;
  }
  // 4.
  AnimationChoice c;
  c.order_in_camp = u->TopOrder() == kOrderInCamp;
  c.special_attack = (u->m_flags & kUnitSpecialAttack) != 0;
  c.has_opponent = u->m_orders.Top().opponent != nullptr;
  c.ranged_mode = (u->m_flags & kUnitRangedMode) != 0;
  c.set = s->m_animation_set;
  c.cycle_passed = cycle_passed_;
  c.step_due = frame.step_due;
  c.random2 = around != nullptr ? around->Random(2, 5) : 0;
  if (ChooseSoldierAnimation(s, c)) {
    // The new kind starts from its first frame, and a cycle end of the old kind must not count for
    // it.
    clock_ = 0;
    cycle_passed_ = false;
  }
  // 5.
  PlaceFigureOnScreen(*s, around);
}

void SoldierSprites::Draw(CUnitSoldier* s, const FigureFrame& frame, const FigureGreyView& grey,
                          FigureSurroundings* around, UnitBannerBank* banners, int banner) {
  CUnitFormation* u = s->m_unit;
  if (u == nullptr) return;
  const bool hides = (u->m_flags & kUnitConcealed) != 0;
  // 1.-2. The fade and the opacities.
  StepSoldierFade(s, frame.step_due, hides && (u->m_ui_flags & 0x4u) == 0, frame.step_fraction);
  const int32_t body = SoldierBodyOpacity(*s, u->m_alpha);
  const int32_t marker = SoldierMarkerOpacity(*s, u->m_alpha, hides);
  // A soldier in use shows its figures (a revived one again after a rout
  // hid them) once they have a place on the screen.
  for (int i = 0; i < figures_; ++i) {
    body_[i].SetVisible(placed_);
    marker_[i].SetVisible(placed_);
    body_[i].SetOpacity(body);
    marker_[i].SetOpacity(marker);
  }
  // 3.
  const bool bearer = (s->m_flags & kSoldierBannerBearer) != 0 && banners != nullptr;
  if (bearer) banners->SetBannerOpacity(banner, body);
  // An invisible soldier is not animated: its clock stands still and it launches no hit events.
  // The banner's opacity is set above so that it vanishes too.
  if (body == 0) return;
  // 4.
  Animate(s, frame, around);
  // 5. The tint toward the unit's grey.
  FigureGreyView g = grey;
  g.pulse = frame.pulse;
  // Starts from the tint of the last drawn frame, which is why tint_ is kept between calls.
  tint_ = TintToward(tint_, FigureGrey(g));
  // 6.
  for (int i = 0; i < figures_; ++i) {
    COrvexSprite& b = body_[i];
    b.m_blit.m_tint = tint_;
    SetSpriteSource(&b, frame_[i].rect);
    b.SetRectNonVirtual(screen_[i]);
    // Banner, body and marker get depths 3, 2 and 0 below the figure's own: 952 gives 949, 950 and
    // 952. Small depths stop at 0 so as not to wrap.
    b.m_blit.m_const_depth = depth_[i] >= 2 ? depth_[i] - 2 : 0;
    marker_[i].SetRectNonVirtual(marker_rect_[i]);
    marker_[i].m_blit.m_const_depth = depth_[i];
    b.SetVisible(placed_);
    marker_[i].SetVisible(placed_);
  }
  // 7.
  if (bearer) {
    // The banner follows the first figure. It advances by frame_ms, whereas the figures advance by
    // battle_ms.
    banners->PlaceBanner(banner, anchor_[0].x, anchor_[0].y);
    banners->SetBannerDepth(banner, depth_[0] >= 3 ? static_cast<int32_t>(depth_[0] - 3) : 0);
    banners->TurnBanner(banner, s->m_figure_facing[0]);
    banners->AdvanceBanner(frame.frame_ms, banner);
  }
  // 8. Dust behind the running back rows.
  if (!frame.paused && cycle_passed_ && s->m_anim_current == kRun && s->m_row >= u->m_rows_used - 2 &&
      around != nullptr && around->Random(1, 11) == 0) {
    // Reached at the end of a run cycle by the last two rows in use, rows 3 and 4 of five. On this
    // terrain the dust uses another effect and a depth one larger.
    const bool soft = s->m_cell_record != nullptr && (s->m_cell_record->m_flags & CELLF_TERRAIN_A) != 0;
    dust_ = around->PlayDust(soft ? kDustEffectSoft : kDustEffect, anchor_[0], soft ? depth_[0] + 1 : depth_[0],
                             kDustDepthBias);
  }
}

}  // namespace battle
