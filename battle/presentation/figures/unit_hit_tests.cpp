/*
 * Decides whether a pointer position or a selection frame touches a unit, trying its overhead
 * panel first and then its soldiers in array order. Both unit-level tests clear the unit's hit
 * flag before anything else, so an early miss also drops the hit of a previous test. Figure
 * rectangles come from the caller's figure_of callback; when it is empty, only the panel can be
 * hit.
 */
#include "battle/presentation/figures/unit_hit_tests.h"

#include "battle/presentation/figures/overhead_panel.h"
#include "battle/units/unit_formation.h"

namespace battle {

namespace {

bool Hittable(const CUnitFormation& u, bool side_shown) {
  const int32_t order = u.m_orders.Top().type;
  return side_shown && order != 6 && order != 14;
}

// This 0x2 is a bit of m_flags; the hit flag has the same value but lives in m_ui_flags.
bool SoldierShown(const CUnitSoldier& s, const CUnitFormation& u) {
  return (s.m_flags & kSoldierDown) == 0 && (u.m_flags & 0x2u) == 0;
}

}  // namespace

bool SoldierContainsPoint(const CUnitSoldier& s, const CUnitFormation& u, const FigureOnScreen& f, MeshPoint p) {
  if (!SoldierShown(s, u)) return false;
  // A rectangle at x 10 with w 20 holds 10 to 30, which is 21 columns.
  return p.x >= f.rect.x && p.x <= f.rect.x + f.rect.w && p.y >= f.rect.y && p.y <= f.rect.y + f.rect.h;
}

bool SoldierIntersectsRect(const CUnitSoldier& s, const CUnitFormation& u, const FigureOnScreen& f, const IntRect& r) {
  if (!SoldierShown(s, u)) return false;
  // Two spans meet when neither starts after the other ends, so w and h must not be negative.
  return r.x <= f.rect.x + f.rect.w && f.rect.x <= r.x + r.w && r.y <= f.rect.y + f.rect.h && f.rect.y <= r.y + r.h;
}

uint32_t HitTestPoint(CUnitFormation* u, MeshPoint p, bool with_panel, bool side_shown, const UnitOverheadPanel* panel,
                      int32_t view_width, const FigureScreenOf& figure_of) {
  if (u == nullptr) return 0;
  u->m_ui_flags &= ~kUnitHitFlag;
  if (!Hittable(*u, side_shown)) return 0;
  if (with_panel && panel != nullptr && panel->ContainsPoint(p, view_width)) {
    u->m_ui_flags |= kUnitHitFlag;
    // A panel at y 300 gives 0x1000012C.
    return static_cast<uint32_t>(panel->pos().y) | kPanelHitKey;
  }
  for (int32_t i = 0; u->m_soldiers != nullptr && i < u->m_soldier_count; ++i) {
    const CUnitSoldier& s = u->m_soldiers[static_cast<std::size_t>(i)];
    FigureOnScreen f;
    if (!figure_of || !figure_of(s, &f) || !SoldierContainsPoint(s, *u, f, p)) continue;
    u->m_ui_flags |= kUnitHitFlag;
    return static_cast<uint32_t>(f.y);
  }
  return 0;
}

bool HitTestRect(CUnitFormation* u, const IntRect& r, bool side_shown, const UnitOverheadPanel* panel,
                 int32_t view_width, const FigureScreenOf& figure_of) {
  if (u == nullptr) return false;
  u->m_ui_flags &= ~kUnitHitFlag;
  if (!Hittable(*u, side_shown)) return false;
  bool hit = panel != nullptr && panel->IntersectsRect(r.x, r.y, r.w, r.h, view_width);
  for (int32_t i = 0; !hit && u->m_soldiers != nullptr && i < u->m_soldier_count; ++i) {
    const CUnitSoldier& s = u->m_soldiers[static_cast<std::size_t>(i)];
    FigureOnScreen f;
    hit = figure_of && figure_of(s, &f) && SoldierIntersectsRect(s, *u, f, r);
  }
  if (hit) u->m_ui_flags |= kUnitHitFlag;
  return hit;
}

}  // namespace battle
