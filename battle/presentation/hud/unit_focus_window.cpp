/*
 * Builds a view and its child sprites once, hidden, and afterwards refills them for whichever unit
 * is focused. ShowForUnit is the way in: it writes icons and numbers on every call, redraws the
 * costlier pieces when the unit or its target differs from the remembered one, lays the pieces out
 * for the chosen frame and then turns everything visible. The remembered unit also tells
 * UpdateNumbers whether the tactic cost must be written, so it may change only after that call. A
 * panel or icon without an image source stays hidden, which is how the helpers switch a piece off.
 * What Open takes, ReleaseSprite gives back.
 */
#include "battle/presentation/hud/unit_focus_window.h"

#include <algorithm>
#include <string>

#include "battle/presentation/figures/action_icon.h"
#include "battle/presentation/hud/hud_parts.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "battle/units/tactic_fields.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/item_rules.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/image_group_table.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "platform/sj.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

constexpr int kOpOpaque = 0, kOpBlend = 2, kOpMax = 3, kOpText = 7;
constexpr uint32_t kTextTint = 0xFF404040u;
constexpr int kAlignLeft = 0;
constexpr int32_t kCostMask = 0x1FF;
constexpr uint32_t kStatusConcealed = 0x4, kStatusConfused = 0x800, kStatusHarmed = 0x40, kStatusHelped = 0x20;
constexpr uint32_t kStatusRanged = 0x100000;

// The six value displays have three digits, so a larger number shows as 999; there is no lower
// limit here.
int32_t Capped(int32_t v) { return std::min(v, kFocusValueMax); }

// The groups the frames' pieces come from, held while the frames are drawn.
constexpr int kFrameGroups[3] = {ImageGroupOfPart(kFocusFrameFirst), ImageGroupOfPart(kFocusDividerFirst),
                                 ImageGroupOfPart(kFocusLabelBoxFirst)};

// Null for a unit without an officer, or when GetPerson finds none; ShowForUnit then leaves the
// window untouched.
const CPerson* PersonOf(const CUnitFormation& unit) {
  return unit.m_officer != nullptr ? GetPerson(unit.m_officer->m_officer_id) : nullptr;
}

}  // namespace

CBtlUnitFocusWindow::~CBtlUnitFocusWindow() {
  if (opened_) ReleaseSprite();
}

// The window sprite is the one piece that must succeed. Until it exists opened_ stays false, so
// the failure path has to undo the parent and the image group itself; from then on ReleaseSprite
// does it.
int CBtlUnitFocusWindow::Open(hvgl::IMemoryAllocator* allocator, CView* parent) {
  if (opened_) ReleaseSprite();
  if (allocator == nullptr) return 0;
  LoadImageGroup(kFocusGroup);
  allocator_ = allocator;
  unit_ = nullptr;
  target_obj_ = nullptr;
  m_p_allocator = allocator;
  m_id = kFocusWindowId;
  m_z = kFocusWindowZ;
  SetParent(parent);
  SetRect({0, 0, kFocusFullSize.w, kFocusFullSize.h});
  if (CreateSprite({0, 0, kFocusFullSize.w, kFocusFullSize.h}) == nullptr) {
    SetParent(nullptr);
    ReleaseImageGroup(kFocusGroup);
    return 0;
  }
  opened_ = true;
  AttachToTopmostScreen(m_p_sprite);
  // The frames are composed into surfaces of their own, so the groups of their pieces are needed
  // for these two calls alone, while kFocusGroup stays held until ReleaseSprite.
  for (int g : kFrameGroups) LoadImageGroup(g);
  DrawFrame(&full_frame_, kFocusFullSize, 0);
  DrawFrame(&compact_frame_, kFocusCompactSize, kFocusCompactRise);
  for (int g : kFrameGroups) ReleaseImageGroup(g);
  const uint32_t above = kFocusWindowZ + 1;
  for (int k = 0; k < 7; ++k) {
    DigitSpritesParams d;
    d.m_font = kFocusDigitFont;
    d.m_digit_count = kFocusDigitCounts[k];
    d.m_x = kFocusDigitsAt[k].x;
    d.m_y = kFocusDigitsAt[k].y;
    d.m_z = static_cast<int32_t>(above);
    d.m_p_owner = this;
    // A digit display that fails is released and skipped, and the other displays are still built.
    if (digits_[k].Create(d, kAlignLeft, allocator) == 0) {
      digits_[k].Release();
      continue;
    }
    digits_[k].SetTint(kFocusTintNeutral);
  }
  for (CImageSprite& p : panels_) {
    // Label part 0 is just a starting image: ShowTacticAndSkills replaces it or takes it away
    // before the first showing.
    p.CreateFromPart({0, 0}, above, kFocusLabelParts[0], this, allocator);
    p.m_blit.m_operator = kOpMax;
    p.SetVisible(false);
    AttachToTopmostScreen(&p);
  }
  panels_[0].SetRect(kFocusTacticNameRect);
  panels_[1].SetRect(kFocusTacticPictureRect);
  // Text is drawn here first and then blitted into the sprite. The name's scratch matches its
  // rectangle, 80 x 20, so it keeps its size, while the target text shrinks from 100 x 20 to 80 x
  // 16.
  name_scratch_ = NewOwnSurface(allocator, {kFocusNameRect.w, kFocusNameRect.h});
  target_scratch_ = NewOwnSurface(allocator, kFocusTargetTextSize);
  if (name_.Create(allocator, {kFocusNameRect.x, kFocusNameRect.y}, above, {kFocusNameRect.w, kFocusNameRect.h},
                   this) != 0) {
    name_.m_blit.m_operator = kOpText;
    AttachToTopmostScreen(&name_);
  }
  if (target_.Create(allocator, {kFocusTargetRect.x, kFocusTargetRect.y}, above,
                     {kFocusTargetRect.w, kFocusTargetRect.h}, this) != 0)
    AttachToTopmostScreen(&target_);
  for (int k = 0; k < 5; ++k) {
    CImageSprite& icon = icons_[k];
    icon.CreateFromPart({0, 0}, above, kFocusStatusParts[0], this, allocator);
    // Icons run from right to left, at x 166, 144, 122, 100 and 78.
    icon.SetRect({kFocusIconRightX - kFocusIconStep * k, kFocusIconY, kFocusIconSize.w, kFocusIconSize.h});
    icon.m_blit.m_geometry = kGeomBilinear;
    icon.SetVisible(false);
    AttachToTopmostScreen(&icon);
    icon_active_[k] = false;
  }
  SetVisible(false);
  return 1;
}

// The first boxed draw supplies the surface in *frame and the later ones paint onto it; if it
// yields none, the frame stays null and nothing else is drawn.
void CBtlUnitFocusWindow::DrawFrame(COrvexSurface** frame, IntSize size, int32_t rise) {
  if (DrawFramedBox(kFocusFrameFirst, kFocusFrameLast, frame, {0, 0, size.w, size.h}, allocator_, kOpOpaque) == 0 ||
      *frame == nullptr)
    return;
  for (int i = 0; i < 8; ++i) {
    IntRect box = kFocusLabelBoxes[i];
    // Only the last box lies below the tactic picture, so only it moves: from y 160 to 124 in the
    // compact frame, ending at 140 of 150.
    if (i == 7) box.y -= rise;
    DrawFramedBox(kFocusLabelBoxFirst, kFocusLabelBoxLast, frame, box, allocator_, kOpMax);
    IntRect part{};
    if (COrvexSurface* sheet = GetImagePart(kFocusLabelParts[i], &part); sheet != nullptr)
      HudBlit(*frame, sheet, part, {box.x, box.y, kFocusLabelSizes[i].w, kFocusLabelSizes[i].h}, kOpBlend, 255,
              kTintNeutral, kGeomBilinear);
  }
  for (const IntRect& d : kFocusDividers)
    DrawFramedBox(kFocusDividerFirst, kFocusDividerLast, frame, d, allocator_, kOpMax);
}

void CBtlUnitFocusWindow::ShowForUnit(CUnitFormation* unit, IntPoint at, bool compact) {
  if (!opened_ || unit == nullptr || PersonOf(*unit) == nullptr) return;
  compact_ = compact;
  const IntSize size = compact ? kFocusCompactSize : kFocusFullSize;
  SetSpriteSource(compact ? compact_frame_ : full_frame_, {0, 0, size.w, size.h});
  SetSize(size);
  UpdateIcons(*unit);
  // Must run before unit_ takes the new unit: the difference between the two is what makes
  // UpdateNumbers write the cost.
  UpdateNumbers(unit);
  if (unit != unit_) {
    ShowTacticAndSkills(*unit);
    ShowName(*unit);
    unit_ = unit;
  }
  const IBtlFocusableObj* target = unit->m_orders.Top().target;
  // Targets are compared by address, so an order that changes but keeps its target does not redraw
  // the text.
  if (target != target_obj_) {
    ShowOrderTarget(target);
    target_obj_ = target;
  }
  // Comes after the images are chosen, and SetVisible after both, because it decides each panel's
  // showing from its image source. MoveTo keeps the width and height set above.
  ApplyLayout(!compact);
  SetVisible(true);
  MoveTo(at);
}

int CBtlUnitFocusWindow::GetSpriteSize(int32_t* w, int32_t* h) const {
  const bool have = m_p_sprite != nullptr;
  if (w != nullptr) *w = have ? m_p_sprite->m_w : -1;
  if (h != nullptr) *h = have ? m_p_sprite->m_h : -1;
  return have ? 1 : 0;
}

// Collects the icons to show in list, in order of rank, then gives them to the sprites from the
// right. An entry of -1 marks the action icon, whose image is already set. The list cannot
// overflow: one action, concealed, linked, confused or harmed, and helped make five.
void CBtlUnitFocusWindow::UpdateIcons(const CUnitFormation& unit) {
  int32_t list[5];
  int n = 0;
  // Icon 0 keeps the unit's current action when it has one.
  int32_t action = -1;
  if (const BattleWorld* world = CurrentWorldOrNull(); world != nullptr) {
    const BattleState& s = world->state();
    action = UnitActionIconPart(ActionViewOf(s, unit, IsSideViewed(s, unit.GetSide())));
  }
  if (action >= 0 && icons_[0].SetPart(action) != nullptr) {
    icons_[0].SetSize(kFocusIconSize);
    list[n++] = -1;
  }
  const uint32_t f = unit.m_flags;
  if ((f & kStatusConcealed) != 0) list[n++] = 0;
  if (unit.m_link_mask != 0) list[n++] = 1;
  // Confusion hides the harmed icon, so the two share one place.
  if ((f & kStatusConfused) != 0)
    list[n++] = 2;
  else if ((f & kStatusHarmed) != 0)
    list[n++] = 3;
  if ((f & kStatusHelped) != 0 && n < 5) list[n++] = 4;
  // While the window is hidden the icons stay hidden too; icon_active_ remembers the choice for
  // SetVisible.
  const bool shown = (m_flags & kViewVisible) != 0;
  for (int k = 0; k < 5; ++k) {
    CImageSprite& icon = icons_[k];
    icon_active_[k] = k < n;
    if (k < n && list[k] >= 0) {
      icon.SetPart(kFocusStatusParts[list[k]]);
      icon.SetSize(kFocusIconSize);
    }
    icon.SetVisible(shown && icon_active_[k] && icon.m_blit.m_p_source != nullptr);
  }
}

// Writes the six values on every call, but the cost only when the unit is not the remembered one.
// The tint shows how a value differs from its base, and confusion forces the loss tint on the last
// three.
void CBtlUnitFocusWindow::UpdateNumbers(const CUnitFormation* unit) {
  if (unit == nullptr) return;
  UnitModifiers m;
  unit->CollectModifiers(&m);
  const bool confused = (unit->m_flags & kStatusConfused) != 0;
  const uint32_t tints[6] = {FocusDigitTint(m.m_lead_sum),
                             FocusDigitTint(m.m_str_sum),
                             FocusDigitTint(m.m_int_sum),
                             confused ? kFocusTintDown : FocusDigitTint(unit->m_attack - unit->m_base_attack),
                             confused ? kFocusTintDown : FocusDigitTint(unit->m_defence - unit->m_base_defence),
                             confused ? kFocusTintDown : FocusDigitTint(unit->m_siege - unit->m_base_siege)};
  // A ranged unit shows its ranged attack in the attack place.
  const int32_t attack = (unit->m_flags & kStatusRanged) != 0 ? unit->m_ranged_attack : unit->m_attack;
  const int32_t values[6] = {unit->GetLeadership(), unit->GetStrength(), unit->GetIntelligence(), attack,
                             unit->m_defence,       unit->m_siege};
  for (int k = 0; k < 6; ++k) {
    digits_[k].SetTint(tints[k]);
    values_[k] = Capped(values[k]);
    tints_[k] = tints[k];
    digits_[k].SetValue(values_[k]);
  }
  if (unit == unit_) return;
  const CTactics* t = GetTactics(unit->GetTacticId());
  // The cost sits in the low 9 bits, in tenths: a field of 0x21E masks to 30 and shows 3. The
  // largest, 511, gives 51, which fits the two digits.
  values_[6] = t != nullptr ? (TacticCost(t) & kCostMask) / 10 : 0;
  digits_[6].SetValue(values_[6]);
}

// Picks images only; places and sizes are left to ApplyLayout and showing to SetVisible.
void CBtlUnitFocusWindow::ShowTacticAndSkills(const CUnitFormation& unit) {
  if (unit.m_officer == nullptr) return;
  // A unit without a tactic, or one outside the pictures, shows none: its
  // name and picture are hidden, its cost cleared.
  const int32_t id = unit.GetTacticId();
  const bool tactic = id >= 0 && id <= kFocusTacticLast;
  panels_[0].m_blit.m_p_source = nullptr;
  panels_[1].m_blit.m_p_source = nullptr;
  if (tactic) {
    panels_[0].SetPart(kFocusTacticNameFirst + id);
    panels_[1].SetPart(kFocusTacticPictureFirst + id);
  }
  has_cost_ = tactic && GetTactics(id) != nullptr;
  int next = 2;
  // Each battle skill owns two consecutive parts, had and not had. The first uses 2306 or 2307,
  // the second 2308 or 2309, so b moves on by 2 for battle skills alone.
  int32_t b = kFocusSkillFirst + 1;
  for (int s = 0; s < 20 && next < 12; ++s) {
    const CSkill* skill = GetSkill(s);
    if (skill == nullptr || !IsBattleSkill(skill)) continue;
    panels_[next++].SetPart(unit.HasSkill(s) ? b - 1 : b);
    b += 2;
  }
  // Panels left over when fewer than ten battle skills are found lose their image and so stay
  // hidden.
  for (; next < 12; ++next) panels_[next].m_blit.m_p_source = nullptr;
}

void CBtlUnitFocusWindow::ShowName(const CUnitFormation& unit) {
  if (name_.m_p_own_surface == nullptr || unit.m_officer == nullptr) return;
  ++name_draws_;
  DrawTextPanel(&name_, name_scratch_, GetSetupOfficerName(*unit.m_officer),
                {0, 0, kFocusNameRect.w, kFocusNameRect.h});
}

void CBtlUnitFocusWindow::ShowOrderTarget(const IBtlFocusableObj* target) {
  COrvexSurface* s = target_.m_p_own_surface;
  if (s == nullptr) return;
  // Cleared before the checks, so a missing target or a kind without text leaves an empty line
  // instead of the former one.
  s->Clear();
  if (target == nullptr) return;
  std::string text;
  switch (target->GetKind()) {
    case kKindGate:
      text = "城門"_sj;
      break;
    case kKindHeadQuarters:
      text = "本陣"_sj;
      break;
    case kKindUnit:
      if (const auto* u = static_cast<const CUnitFormation*>(target); u->m_officer != nullptr)
        text = std::string(GetSetupOfficerName(*u->m_officer)) + "隊"_sj;
      break;
    default:
      break;
  }
  if (!text.empty()) DrawTextPanel(&target_, target_scratch_, text.c_str(), {0, 0, s->m_width, s->m_height});
}

// Both surfaces are cleared first, since the maximum blit at the end would otherwise mix the new
// text with the old.
void CBtlUnitFocusWindow::DrawTextPanel(CFontSprite* sprite, COrvexSurface* scratch, const char* text, IntRect to) {
  COrvexSurface* s = sprite->m_p_own_surface;
  if (s == nullptr) return;
  s->Clear();
  if (scratch == nullptr) return;
  scratch->Clear();
  const IntRect area_rect{0, 0, scratch->m_width, scratch->m_height};
  CTextArea area(scratch);
  area.SetClipRect(area_rect);
  area.SetFontSize(0);
  area.DrawStringAligned(nullptr, 0, text);
  HudBlit(s, scratch, area_rect, to, kOpMax, 255, kTextTint, kGeomBilinear);
}

void CBtlUnitFocusWindow::ApplyLayout(bool full) {
  const int32_t rise = full ? 0 : kFocusCompactRise;
  // The compact frame has no room for the picture, so it shrinks to nothing.
  panels_[1].SetSize(full ? IntSize{kFocusTacticPictureRect.w, kFocusTacticPictureRect.h} : IntSize{0, 0});
  // Two rows of five. In the compact frame the rows move from y 123 and 141 to 87 and 105, into
  // the space the picture leaves.
  for (int k = 0; k < 10; ++k) panels_[2 + k].SetPos({kFocusSkillX[k % 5], kFocusSkillY[k / 5] - rise});
  target_.SetPos({kFocusTargetRect.x, kFocusTargetRect.y - rise});
}

// Passes the window's visibility on to its children, each limited by its own condition: an active
// icon, a panel with an image, a tactic with a cost.
void CBtlUnitFocusWindow::SetVisible(bool visible) {
  CView::SetVisible(visible);
  if (!opened_) return;
  for (int k = 0; k < 5; ++k)
    icons_[k].SetVisible(visible && icon_active_[k] && icons_[k].m_blit.m_p_source != nullptr);
  for (DigitSprites& d : digits_) d.m_shown = visible ? 1 : 0;
  digits_[6].m_shown = visible && has_cost_ ? 1 : 0;
  // A digit display applies its showing when given a value: all seven
  // again, the cost too.
  const CUnitFormation* shown = unit_;
  // With unit_ null, UpdateNumbers takes the unit for a new one and does not stop before the cost;
  // the pointer is put back right after.
  unit_ = nullptr;
  UpdateNumbers(shown);
  unit_ = shown;
  for (CImageSprite& p : panels_) p.SetVisible(visible && p.m_blit.m_p_source != nullptr);
  name_.SetVisible(visible);
  target_.SetVisible(visible);
}

// Children go before the window's own sprite, which leaves its screen before it is destroyed. The
// pointers are cleared, so a second call finds nothing to delete.
void CBtlUnitFocusWindow::ReleaseSprite() {
  for (CImageSprite& icon : icons_) icon.Release();
  for (CImageSprite& p : panels_) p.Release();
  name_.Release();
  target_.Release();
  for (DigitSprites& d : digits_) d.Release();
  for (COrvexSurface** s : {&full_frame_, &compact_frame_, &name_scratch_, &target_scratch_}) {
    if (*s != nullptr) DeleteSurface(*s);
    *s = nullptr;
  }
  if (m_p_sprite != nullptr) LeaveSpriteScreen(m_p_sprite);
  DestroySprite();
  SetParent(nullptr);
  unit_ = nullptr;
  target_obj_ = nullptr;
  has_cost_ = false;
  // Tested before the flag is cleared, so the group is released once for each successful Open.
  if (opened_) ReleaseImageGroup(kFocusGroup);
  opened_ = false;
}

}  // namespace battle
