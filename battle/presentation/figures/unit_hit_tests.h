// Which unit is under the pointer or in the selection frame: its overhead
// panel (when asked) before its soldiers' figures. A hit sets the unit's
// ui flag 0x2 and gives a key; the unit manager focuses the largest key, so
// a panel (its key carries 0x10000000) wins over any figure.
#pragma once

#include <cstdint>
#include <functional>

#include "battle/field/battle_map_tables.h"
#include "graphics/blit_interface/geometry.h"

namespace battle {

class CUnitFormation;
class CUnitSoldier;
class UnitOverheadPanel;

inline constexpr uint32_t kPanelHitKey = 0x10000000u;
inline constexpr uint32_t kUnitHitFlag = 0x2u;

// A soldier's first figure on screen: its rectangle and its screen y;
// false when it shows none.
struct FigureOnScreen {
  IntRect rect = {};
  int32_t y = 0;
};
using FigureScreenOf = std::function<bool(const CUnitSoldier&, FigureOnScreen*)>;

// Whether the point lies in (or the rectangle meets) the figure's
// rectangle, edges included; never for a soldier that is down or a unit out
// of the battle.
bool SoldierContainsPoint(const CUnitSoldier& soldier, const CUnitFormation& unit, const FigureOnScreen& figure,
                          MeshPoint p);
bool SoldierIntersectsRect(const CUnitSoldier& soldier, const CUnitFormation& unit, const FigureOnScreen& figure,
                           const IntRect& r);

// The unit's hit key for a point (0: missed): the panel's screen y | the
// panel key when the panel is asked and holds the point, else the screen y
// of the first soldier whose figure holds it. Nothing is hit for a side not
// shown or a unit withdrawing (top order 6 or 14).
uint32_t HitTestPoint(CUnitFormation* unit, MeshPoint p, bool with_panel, bool side_shown,
                      const UnitOverheadPanel* panel, int32_t view_width, const FigureScreenOf& figure_of);
// Sets or clears the hit flag by whether the panel or a soldier's figure
// meets the rectangle; true when hit.
bool HitTestRect(CUnitFormation* unit, const IntRect& r, bool side_shown, const UnitOverheadPanel* panel,
                 int32_t view_width, const FigureScreenOf& figure_of);

}  // namespace battle
