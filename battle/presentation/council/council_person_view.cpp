/*
 * Builds an officer card from layered sprites and a portrait button, and fills it from one battle
 * unit. Create must come first: it makes the parts and leaves the card unbound. Bind then looks up
 * the person and redraws everything, so troops and leadership are those of the moment of binding
 * and don't follow the unit until the next Bind. Pointer input reaches the card directly or as
 * events from the portrait, and both paths lead to the same shared balloon. The unit and the
 * person are borrowed pointers, dropped by ReleaseGraphics.
 */
#include "battle/presentation/council/council_person_view.h"

#include <cstdio>

#include "battle/presentation/scene/display_helpers.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/lists/image_list_kinds.h"
#include "ui/sprites/sprite_support.h"
#include "graphics/view/view_event.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/image_button.h"

namespace battle {

namespace {

// Places inside the card.
constexpr IntRect kPortrait{0, 0, 90, 128};
constexpr IntSize kPortraitPicture{96, 118};
constexpr IntPoint kKindIcon{2, 2};
constexpr IntRect kName{0, 96, 90, 20};
constexpr IntRect kTroops{0, 116, 90, 20};
constexpr IntPoint kLeadership{54, 4};
constexpr int32_t kLeadershipSpacing = -4;
constexpr int32_t kLeadershipDigits = 3;
constexpr int32_t kBalloonRise = 40;  // the balloon's distance above the card

// Clears the sprite's surface before drawing, or the old text would show through the new. The clip
// starts at 0, 0 because the surface belongs to the sprite; only the size of r matters here.
void DrawCentred(CFontSprite* sprite, const IntRect& r, const char* text) {
  if (sprite->m_p_own_surface == nullptr) return;
  sprite->m_p_own_surface->Clear();
  CTextArea area(sprite->m_p_own_surface);
  SetTextAreaStyle(7, &area);
  area.SetFontSize(0);
  area.SetClipRect({0, 0, r.w, r.h});
  area.DrawStringAligned(nullptr, 2, text);
}

}  // namespace

CCouncilPersonView::CCouncilPersonView() = default;

// The qualified call names this class's version, the one a virtual call would reach here anyway,
// since derived parts are already gone in a destructor.
CCouncilPersonView::~CCouncilPersonView() { CCouncilPersonView::ReleaseGraphics(); }

void CCouncilPersonView::Create(int32_t id, uint32_t z, const IntRect& rect, hvgl::IMemoryAllocator* allocator,
                                CView* parent) {
  m_allocator = allocator;
  for (int g : kCouncilCardGroups) LoadImageGroup(g);
  m_groups_loaded = true;
  SetupWidget(allocator, id, rect, this, z, parent);
  if (parent != nullptr) AttachChildView(this, parent);
  // The frame: a framed box of the card's size.
  m_frame.Create(allocator, {0, 0}, z, {rect.w, rect.h}, this, 0);
  // The frame is drawn once into the sprite's own surface, so its image group is needed only
  // during the drawing. The groups in kCouncilCardGroups stay loaded until ReleaseGraphics.
  if (m_frame.m_p_own_surface != nullptr) {
    LoadImageGroup(kCouncilCardFrameGroup);
    COrvexSurface* frame = m_frame.m_p_own_surface;
    DrawFramedBox(kCouncilCardFrameFirst, kCouncilCardFrameLast, &frame, {0, 0, rect.w, rect.h}, allocator, 0);
    ReleaseImageGroup(kCouncilCardFrameGroup);
  }
  // The layers rise from the frame at z through backdrop, portrait and texts to the digits at z +
  // 4. The name covers rows 96..115 of a portrait reaching down to row 127, so it must lie above
  // it.
  m_backdrop.CreateFromPart({kPortrait.x, kPortrait.y}, z + 1, kCouncilCardBackdropPart, this, allocator);
  m_portrait = std::make_unique<CImageListPersonBtn>(allocator, 0, IntSize{kPortrait.w, kPortrait.h}, kPortraitPicture,
                                                     kPortraitPicture);
  m_portrait->Open(id + 0x100000, z + 2, kPortrait, this);
  AttachChildView(m_portrait.get(), this);
  m_kind_icon.Create(allocator, kKindIcon, z + 3, {32, 32}, this, 0);
  m_name.Create(allocator, {kName.x, kName.y}, z + 3, {kName.w, kName.h}, this);
  m_troops.Create(allocator, {kTroops.x, kTroops.y}, z + 3, {kTroops.w, kTroops.h}, this);
  DigitSpritesParams digits;
  digits.m_font = kCouncilLeadershipFont;
  digits.m_spacing = kLeadershipSpacing;
  digits.m_digit_count = kLeadershipDigits;
  digits.m_z = static_cast<int32_t>(z + 4);
  digits.m_p_owner = this;
  digits.m_x = kLeadership.x;
  digits.m_y = kLeadership.y;
  m_leadership.Create(digits, 1, allocator);
  // The flags are set directly because SetVisible and SetEnabled return at once while no unit is
  // bound.
  m_flags |= kViewVisible | kViewEnabled;
  Bind(nullptr, false);
}

void CCouncilPersonView::Bind(CUnitFormation* unit, bool local) {
  m_unit = unit;
  m_local = local;
  // Cleared first, so a unit without an officer doesn't keep the person of the previous one.
  m_person = nullptr;
  if (unit != nullptr && unit->m_officer != nullptr) m_person = GetPerson(unit->m_officer->m_officer_id);
  Redraw();
}

void CCouncilPersonView::Redraw() {
  m_name_text[0] = '\0';
  m_troops_shown = -1;
  m_leadership_shown = 0;
  // Without a unit the contents are hidden but the frame stays as it was, which gives the empty
  // card.
  if (m_unit == nullptr) {
    m_leadership.SetValue(0);
    ShowContents(false);
    return;
  }
  const BattleWorld* world = CurrentWorldOrNull();
  // Every eight slots share an army: slot 13 gives 13 >> 3 = 1, the second colour. Without a world
  // the colour falls back to 0.
  const int32_t colour = world != nullptr ? world->state().m_army_colour[(m_unit->m_slot >> 3) & 3] : 0;
  const int32_t icon = GetUnitKindIconPart(m_unit->m_unit_type, colour, 0);
  if (m_kind_icon.m_p_own_surface != nullptr) {
    m_kind_icon.m_p_own_surface->Clear();
    // A negative part leaves the icon blank, as the surface has just been cleared.
    if (icon >= 0) BlitImagePart(icon, {0, 0, 32, 32}, m_kind_icon.m_p_own_surface, 3, 0);
  }
  // The person's full name comes first, then the name from the officer's setup entry, then an
  // empty text. The copy below is cut to 63 characters.
  const char* name = m_person != nullptr            ? PersonFullNameText(m_person)
                     : m_unit->m_officer != nullptr ? GetSetupOfficerName(*m_unit->m_officer)
                                                    : "";
  std::snprintf(m_name_text, sizeof(m_name_text), "%s", name);
  DrawCentred(&m_name, kName, m_name_text);
  m_troops_shown = m_unit->GetTroops();
  char troops[16];
  std::snprintf(troops, sizeof(troops), "%d", static_cast<int>(m_troops_shown));
  DrawCentred(&m_troops, kTroops, troops);
  m_leadership_shown = m_unit->GetLeadership();
  m_leadership.SetValue(m_leadership_shown);
  // The entry is a member, so the address handed to the portrait stays valid after this method
  // returns.
  m_entry = ListEntry{const_cast<CObject*>(static_cast<const CObject*>(m_person)), 1, 0};
  if (m_portrait != nullptr) {
    m_portrait->Invalidate();
    m_portrait->BindEntry(m_person != nullptr ? &m_entry : nullptr);
  }
  // Follows the card's own flag, so binding a unit to a hidden card doesn't make its contents
  // appear.
  ShowContents((m_flags & kViewVisible) != 0);
}

void CCouncilPersonView::ShowContents(bool shown) {
  m_kind_icon.SetVisible(shown);
  m_name.SetVisible(shown);
  m_troops.SetVisible(shown);
  m_backdrop.SetVisible(shown);
  // The digits are hidden through their opacity, unlike the other parts.
  m_leadership.SetOpacity(shown ? 255 : 0);
  if (m_portrait != nullptr) m_portrait->SetVisible(shown);
}

void CCouncilPersonView::SetVisible(bool visible) {
  if (m_unit == nullptr) return;
  CView::SetVisible(visible);
  m_frame.SetVisible(visible);
  ShowContents(visible);
}

void CCouncilPersonView::SetEnabled(bool enabled) {
  if (m_unit == nullptr) return;
  CView::SetEnabled(enabled);
  if (m_portrait != nullptr) m_portrait->SetEnabled(enabled);
}

void CCouncilPersonView::OnMouseEnter() {
  CView::OnMouseEnter();
  if (m_unit == nullptr || m_portrait == nullptr) return;
  // Records that the portrait was told of the pointer, so that OnMouseLeave passes on the matching
  // leave even if the unit has been unbound in between.
  m_highlighted = true;
  m_portrait->ShowPressed(false);
  m_portrait->OnMouseEnter();
}

void CCouncilPersonView::OnMouseLeave() {
  HideBalloonOfUnit();
  CView::OnMouseLeave();
  if (!m_highlighted || m_portrait == nullptr) return;
  m_highlighted = false;
  m_portrait->OnMouseLeave();
}

void CCouncilPersonView::OnMouseMove(const RoutedInput& input) {
  ShowBalloonOfUnit();
  CView::OnMouseMove(input);
}

int CCouncilPersonView::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventMouseMove) {
    // Leaving the portrait isn't always leaving the card: in a card 136 high, rows 128..135 lie
    // below the portrait, and the balloon stays up there.
    ShowBalloonOfUnit();
  } else if (event.m_type == kViewEventMouseLeave && !IsPointInViewRect(this, {event.m_x, event.m_y})) {
    HideBalloonOfUnit();
  }
  return CView::OnEvent(event);
}

// Runs again on each pointer move, so the anchor follows the card's present place on the screen.
void CCouncilPersonView::ShowBalloonOfUnit() {
  CBalloonInfo* balloon = GetBalloonInfo();
  if (balloon == nullptr || m_unit == nullptr || m_unit->m_officer == nullptr) return;
  balloon->m_anchor = GetAbsoluteRect();
  balloon->m_offset_x = 0;
  balloon->m_offset_y = kBalloonRise;
  balloon->m_side = kBalloonAbove;
  balloon->ShowSetupOfficer(m_unit->m_officer);
  balloon->SetVisible(true);
  m_balloon_shown = true;
}

void CCouncilPersonView::HideBalloonOfUnit() {
  // The balloon is shared, so a card that hasn't shown it must not hide it for another.
  if (!m_balloon_shown) return;
  m_balloon_shown = false;
  ShowBalloon(false);
}

int CCouncilPersonView::AttachSprites() {
  for (COrvexSprite* s : {static_cast<COrvexSprite*>(&m_frame), static_cast<COrvexSprite*>(&m_backdrop),
                          static_cast<COrvexSprite*>(&m_kind_icon), static_cast<COrvexSprite*>(&m_name),
                          static_cast<COrvexSprite*>(&m_troops)})
    if (s->m_blit.m_p_source != nullptr && s->m_p_screen == nullptr) AttachToTopmostScreen(s);
  return CView::AttachSprites();
}

int CCouncilPersonView::DetachSprites() { return CView::DetachSprites(); }

// The destructor calls this too, perhaps after an earlier release; the portrait test and
// m_groups_loaded keep the portrait and the groups from being given back twice.
void CCouncilPersonView::ReleaseGraphics() {
  HideBalloonOfUnit();
  m_leadership.Release();
  if (m_portrait != nullptr) {
    m_portrait->ReleaseGraphics();
    // The portrait leaves the child list before it is destroyed, or the card would be left with a
    // dangling child.
    DetachChildView(this, m_portrait.get());
    m_portrait.reset();
  }
  m_frame.Release();
  m_kind_icon.Release();
  m_backdrop.Release();
  m_name.Release();
  m_troops.Release();
  if (m_groups_loaded) {
    for (int g : kCouncilCardGroups) ReleaseImageGroup(g);
    m_groups_loaded = false;
  }
  m_unit = nullptr;
  m_person = nullptr;
  CView::ReleaseGraphics();
}

}  // namespace battle
