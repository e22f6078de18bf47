/*
 * Shows where a unit is heading, with sprite 0 at its goal and sprites 1 to 10 along its path.
 * Setup must have succeeded first, because Update only moves, shows and hides sprites that already
 * have a picture and a place on the screen. In Update the hiding flag wins over everything else,
 * and a unit that is not local keeps its sprites as they were.
 */
#include "battle/presentation/figures/unit_markers.h"

#include "battle/field/field_objects.h"
#include "battle/units/unit_formation.h"
#include "graphics/images/image_atlas.h"
#include "battle/presentation/figures/screen_sprites.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

constexpr uint32_t kHidesMarkers = 0x4000000u;
constexpr uint32_t kShowsGoal = 0x10000000u;
constexpr uint32_t kLocalRoute = 0x20000000u;
constexpr uint32_t kSelected = 0x10u;

}  // namespace

int UnitMarkers::Setup() {
  // Makes a repeated Setup start clean; after a failure, sprites already joined stay until the
  // next Release.
  Release();
  for (int i = 0; i < kUnitMarkerSprites; ++i) {
    IntRect part{};
    COrvexSurface* sheet = GetImagePart(i == 0 ? kGoalFlagPart : kRouteMarkerPart, &part);
    COrvexSprite& s = sprites_[i];
    if (sheet == nullptr || !SetupSprite(sheet, &s, kUnitMarkerKey, nullptr, kAlphaBlend)) return 0;
    // Show reads this width and height back, so the size is settled here.
    s.SetRectNonVirtual({0, 0, part.w, part.h});
    SetSpriteSource(&s, part);
    s.SetVisible(false);
    if (!JoinBattleScreen(&s)) return 0;
  }
  return 1;
}

void UnitMarkers::Release() {
  for (COrvexSprite& s : sprites_) TakeSpriteOff(&s);
}

void UnitMarkers::Show(int i, MeshPoint at) {
  COrvexSprite& s = sprites_[i];
  // A screen point of (400, 300) puts the sprite's corner at (373, 226).
  s.SetRectNonVirtual({at.x - kMarkerOffset.x, at.y - kMarkerOffset.y, s.m_w, s.m_h});
  s.SetVisible(true);
}

void UnitMarkers::Update(const CUnitFormation& u, bool local, const std::function<MeshPoint(FieldPos)>& to_screen) {
  // 1.
  if ((u.m_flags & kHidesMarkers) != 0) {
    for (int i = 0; i <= kRouteMarkers; ++i) sprites_[i].SetVisible(false);
    return;
  }
  if (!local) return;
  // 2. The goal flag: at a headquarters, a gate's attack point, a fort's
  // centre, or the goal point; a unit as the goal shows none.
  sprites_[0].SetVisible(false);
  const bool selected = (u.m_ui_flags & kSelected) != 0;
  if ((u.m_flags & kShowsGoal) != 0 && selected) {
    const IBtlFocusableObj* goal = u.m_goal_object;
    FieldPos at = u.m_goal_point;
    bool flag = true;
    if (goal != nullptr) {
      switch (goal->GetKind()) {
        case kKindGate:
          static_cast<const CBtlObjDoor*>(goal)->GetAttackPoint(&at);
          break;
        case kKindHeadQuarters:
        case kKindFort:
          goal->GetPosition(&at);
          break;
        default:
          flag = false;
          break;
      }
    }
    if (flag) Show(0, to_screen(at));
  }
  // 3. The route markers: the waypoints not yet ordered, else the route's
  // legs (each while it has a successor).
  const bool waypoints = (u.m_flags & kLocalRoute) != 0;
  const BtlPathNode* node = waypoints ? u.m_local_waypoints.First() : u.m_route.m_legs.First();
  int shown = 0;
  // Three waypoints give three markers, but three route legs give two, as the last has no
  // successor. Nodes past the tenth get none.
  for (; node != nullptr && shown < kRouteMarkers && (waypoints || node->m_next != nullptr); node = node->m_next) {
    if (selected) Show(1 + shown, to_screen(node->m_from));
    ++shown;
  }
  // With four shown, sprites 5 to 10 are hidden; an unselected unit starts at 0 and hides all ten.
  for (int i = selected ? shown : 0; i < kRouteMarkers; ++i) sprites_[1 + i].SetVisible(false);
}

}  // namespace battle
