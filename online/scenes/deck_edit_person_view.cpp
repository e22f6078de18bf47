/*
 * Builds one deck slot's view out of a card button, a remove button, three stat panels and a
 * tactic line, and draws them from the card pointer in the bound slot. Create makes the parts in
 * their empty look; Refresh then reads the slot and passes the card to the drawing methods. The
 * code here only reads the slot: clicks go to the DeckSlotHost, which changes the deck. Mouse
 * moves lead to the shared balloon once the cursor position and the modal root have been checked.
 * An unbound slot counts as empty, so BindSlot has to precede a Refresh that should show a card.
 */
#include "online/scenes/deck_edit_person_view.h"

#include "data/messages/message_request.h"
#include "data/gamedata/online_tables.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "online/scenes/deck_edit_rules.h"
#include "platform/sj.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

// ---- layout ----
constexpr int kViewGroup = 97;
constexpr int kFrameGroup = 111;
constexpr int kCardGroup = 112;
constexpr int kTacticFrameGroup = 69;
constexpr IntRect kCardButton{0, 0, kPersonCardWidth, kPersonCardHeight};
// Lies inside the card button's area, reaching 139 + 28 = 167 of its 168 pixels, which is why the
// remove button gets m_z + 2 and the card m_z + 1.
constexpr IntRect kRemoveButton{139, 2, 28, 28};
constexpr int32_t kRemoveParts[6] = {996, 997, 998, 998, 999, 999};
constexpr IntRect kInfoPanel{9, 320, 150, 36};
constexpr int kTacticLineHeight = 20;
// The panels are 36 high but only 30 apart, so neighbours overlap by 6 pixels. One more step, 290
// + 30 = 320, is where kInfoPanel starts, and 320 + 36 = 356 is kPersonViewHeight, so these
// numbers have to move together.
constexpr IntRect kStatPanels[kPersonStatCount] = {{9, 230, 150, 36}, {9, 260, 150, 36}, {9, 290, 150, 36}};
const char* const kStatTitles[kPersonStatCount] = {"統率"_sj, "武力"_sj, "知力"_sj};
constexpr ParamViewLayout kStatLayout{10, 40, 0, 90, 30, 1, 0};
constexpr int kCardNarration = 6262;
// The card face inside the button, and the empty slot's picture.
constexpr IntPoint kFaceAt{12, 10};
constexpr IntRect kEmptyPicture{12, 10, 144, 220};
constexpr int kEmptyFacePart = 1610;
constexpr int kEmptyLockedPart = 1611;
constexpr int kNormalFrameFirst = 1784;
constexpr int kNormalFrameLast = 1792;
constexpr int kHoverFrameFirst = 1793;
constexpr int kHoverFrameLast = 1801;
constexpr int kTacticFrameFirst = 726;
constexpr int kTacticFrameLast = 734;
constexpr uint32_t kHoverTint = 0x40606060;
constexpr uint32_t kLockedTint = 0x40202020;
constexpr int kOpCopy = 0;
constexpr int kOpBlend = 2;
constexpr int kOpBlendMax = 3;
constexpr uint8_t kOpaque = 255;
// The balloons beside the card or the tactic line, left of them when the
// cursor is right of the screen's middle.
constexpr IntPoint kSkillsLeft{-508, 20};
constexpr IntPoint kSkillsRight{170, 20};
constexpr IntPoint kTacticLeft{-208, -80};
constexpr IntPoint kTacticRight{140, -80};

// The child is detached before it is deleted, so the parent keeps no link to freed memory. A null
// pointer is accepted, which lets teardown run over parts that were not made.
template <class T>
void DeleteChild(CView* parent, T** view, hvgl::IMemoryAllocator* allocator) {
  if (*view == nullptr) return;
  (*view)->ReleaseGraphics();
  DetachChildView(parent, *view);
  view_parts::Delete(view, allocator);
}

// The walk starts at the view itself, so a view counts as its own ancestor. A null ancestor or a
// null view gives false.
bool IsAncestorOf(const CView* ancestor, const CView* view) {
  for (const CView* v = view; v != nullptr; v = v->m_p_parent) {
    if (v == ancestor) return true;
  }
  return false;
}

void HideBalloon() { ShowBalloon(false); }

}  // namespace

CDeckEditPersonView::CDeckEditPersonView() = default;

// Runs while the CView base is still whole, so the children can still be detached from it.
CDeckEditPersonView::~CDeckEditPersonView() { CDeckEditPersonView::ReleaseGraphics(); }

void CDeckEditPersonView::Create(hvgl::IMemoryAllocator* allocator, DeckSlotHost* host, int32_t id, uint32_t z,
                                 CView* parent, int32_t x, int32_t y) {
  m_rect = {x, y, kPersonViewWidth, kPersonViewHeight};
  m_z = z;
  m_p_scene = host;
  SetupWidget(allocator, id, m_rect, this, z, parent);
  if (parent != nullptr) AttachChildView(this, parent);
  // The flag records a successful load, so a repeated Create does not load the group twice and
  // ReleaseGraphics gives back only what was taken.
  if (!m_group_loaded) m_group_loaded = LoadImageGroup(kViewGroup) != 0;
  CreateButtons();
  CreateInfoPanel();
  CreateStatPanels();
}

// The state surfaces have to exist before RenderCardButton, which skips null ones. That call also
// runs before the remove button is made and so cannot set its visibility; the button is hidden
// explicitly at the end.
void CDeckEditPersonView::CreateButtons() {
  for (COrvexSurface*& s : m_state_surfaces) {
    if (s == nullptr) s = NewOwnedSurface(kPersonCardWidth, kPersonCardHeight, m_p_allocator);
  }
  m_p_card_button = view_parts::New<COrvexNarButton>(m_p_allocator);
  if (m_p_card_button != nullptr) {
    SetupWidget(m_p_allocator, CardButtonId(), kCardButton, m_p_card_button, m_z + 1, this);
    m_p_card_button->SetNarrations(GetMessageTextOfId(kCardNarration), "");
    AttachChildView(m_p_card_button, this);
    RenderCardButton(-1);
  }
  m_p_remove_button = view_parts::New<COrvexNarButton>(m_p_allocator);
  if (m_p_remove_button != nullptr) {
    SetupWidget(m_p_allocator, RemoveButtonId(), kRemoveButton, m_p_remove_button, m_z + 2, this);
    SetButtonStateParts(m_p_remove_button, kRemoveParts);
    AttachChildView(m_p_remove_button, this);
    m_p_remove_button->SetClickable(true);
    m_p_remove_button->Refresh();
    m_p_remove_button->SetVisible(false);
  }
}

// Two layers share one rectangle: the panel at m_z + 1 shows the frame from m_p_info_surface, and
// the sprite at m_z + 2 carries the text on its own surface. The sprite is attached to the top
// screen, not as a child view, so SetVisible and ReleaseGraphics handle it by name.
void CDeckEditPersonView::CreateInfoPanel() {
  SetupWidget(m_p_allocator, InfoPanelId(), kInfoPanel, &m_info_panel, m_z + 1, this);
  AttachChildView(&m_info_panel, this);
  if (m_p_info_surface == nullptr) m_p_info_surface = NewOwnedSurface(kInfoPanel.w, kInfoPanel.h, m_p_allocator);
  if (m_p_info_surface != nullptr) m_info_panel.SetSpriteSource(m_p_info_surface, {0, 0, kInfoPanel.w, kInfoPanel.h});
  if (m_tactic_sprite.m_p_own_surface == nullptr) {
    m_tactic_sprite.Create(m_p_allocator, {kInfoPanel.x, kInfoPanel.y}, m_z + 2, {kInfoPanel.w, kInfoPanel.h}, this);
    view_parts::AttachToTopScreen(&m_tactic_sprite);
  }
  DrawTacticLine(nullptr);
}

void CDeckEditPersonView::CreateStatPanels() {
  for (int i = 0; i < kPersonStatCount; ++i) {
    if (m_p_stat_panels[i] != nullptr) continue;
    CParamView2* panel = view_parts::New<CParamView2>(m_p_allocator);
    if (panel == nullptr) continue;
    panel->Create(kStatPanels[i], m_p_allocator, 0, m_z + 1, kStatLayout, this);
    AttachChildView(panel, this);
    panel->SetTitle(kStatTitles[i]);
    panel->SetVisible(true);
    m_p_stat_panels[i] = panel;
  }
}

// An empty slot becomes card index -1, blank stat texts and a tactic line built from a null card,
// so nothing of the previous card stays on screen.
void CDeckEditPersonView::Refresh(bool clickable) {
  const CNetUserCard* card = SlotCard();
  RenderCardButton(card != nullptr ? UserCardIndexOf(card) : -1);
  using Stat = int (*)(const CNetUserCard*);
  // Same order as kStatTitles, since one index picks the title, the panel and the value.
  constexpr Stat kStats[kPersonStatCount] = {GetUserCardLeadership, GetUserCardWar, GetUserCardIntelligence};
  for (int i = 0; i < kPersonStatCount; ++i) {
    if (m_p_stat_panels[i] == nullptr) continue;
    if (card != nullptr) {
      m_p_stat_panels[i]->SetValueNumber(kStats[i](card));
    } else {
      m_p_stat_panels[i]->SetValueText("");
    }
  }
  DrawTacticLine(card);
  if (m_p_card_button != nullptr) m_p_card_button->SetClickable(clickable);
}

// The frame and the text are drawn independently: without the panel surface the text still
// appears, and an empty line leaves a bare frame. Both surfaces are cleared first, because the new
// drawing would otherwise land on the old.
void CDeckEditPersonView::DrawTacticLine(const CNetUserCard* card) {
  if (m_p_info_surface != nullptr) {
    m_p_info_surface->Clear();
    LoadImageGroup(kTacticFrameGroup);
    COrvexSurface* holder = m_p_info_surface;
    DrawFramedBox(kTacticFrameFirst, kTacticFrameLast, &holder, {0, 0, kInfoPanel.w, kInfoPanel.h}, m_p_allocator,
                  kOpBlendMax);
    ReleaseImageGroup(kTacticFrameGroup);
  }
  COrvexSurface* text = m_tactic_sprite.m_p_own_surface;
  if (text == nullptr) return;
  text->Clear();
  const std::string line = FormatTacticLine(card);
  if (line.empty()) return;
  CTextArea area(text);
  // The 20 pixel line is centred in the 36 pixel panel: (36 - 20) / 2 = 8, so the clip covers rows
  // 8 to 27. The x anchor below is 150 / 2 = 75, the panel's middle.
  area.SetClipRect({0, (kInfoPanel.h - kTacticLineHeight) / 2, kInfoPanel.w, kTacticLineHeight});
  area.m_wrap = 0;
  area.DrawStringAt(kInfoPanel.w / 2, (kInfoPanel.h - kTacticLineHeight) / 2, 2, line.c_str());
}

// Draws the face once on a temporary surface and composes all six state images from it. Both image
// groups stay loaded until the loop ends, because the frames and the locked picture are drawn
// inside it. If the temporary surface cannot be made, states 1, 3, 4 and 5 still get their frames.
void CDeckEditPersonView::RenderCardButton(int owned_card) {
  if (m_p_card_button == nullptr) return;
  // A negative index and an index without a card are treated alike, as the empty slot.
  const bool empty = owned_card < 0 || GetNetUserCard(owned_card) == nullptr;
  const IntSize face_size = empty ? IntSize{kPersonCardWidth, kPersonCardHeight} : GetNetCardPanelSize(2);
  COrvexSurface* face = NewOwnedSurface(face_size.w, face_size.h, m_p_allocator);
  LoadImageGroup(kFrameGroup);
  LoadImageGroup(kCardGroup);
  if (face != nullptr) {
    if (empty) {
      COrvexSurface* holder = face;
      DrawFramedBox(kNormalFrameFirst, kNormalFrameLast, &holder, {0, 0, face_size.w, face_size.h}, m_p_allocator,
                    kOpBlendMax);
      BlitImagePart(kEmptyFacePart, kEmptyPicture, face, kOpBlend, 1);
    } else {
      DrawUserCardSize2(face, owned_card, m_p_allocator);
    }
  }
  // The empty face already contains its frame at full button size, so it goes to the corner. A
  // real card's face is placed at (12, 10), inside the frame.
  const IntPoint at = empty ? IntPoint{0, 0} : kFaceAt;
  const IntRect src{0, 0, face_size.w, face_size.h};
  const IntRect dst{at.x, at.y, face_size.w, face_size.h};
  const IntRect whole{0, 0, kPersonCardWidth, kPersonCardHeight};
  // The states fall into three looks: 0 and 2 are the plain face, 1 and 3 the hover frame with a
  // tinted face, 4 and 5 the normal frame with the locked look.
  for (int state = 0; state < 6; ++state) {
    COrvexSurface* image = m_state_surfaces[state];
    if (image == nullptr) continue;
    image->Clear();
    if (state == 0 || state == 2) {
      if (face != nullptr) BlitSurfaceOp(dst, src, image, face, 0, kOpCopy);
    } else if (state == 1 || state == 3) {
      COrvexSurface* holder = image;
      DrawFramedBox(kHoverFrameFirst, kHoverFrameLast, &holder, whole, m_p_allocator, kOpBlendMax);
      if (face != nullptr) BlitSurfaceTinted(dst, src, image, face, kHoverTint, kOpaque, 0, kOpBlend);
    } else {
      COrvexSurface* holder = image;
      DrawFramedBox(kNormalFrameFirst, kNormalFrameLast, &holder, whole, m_p_allocator, kOpBlendMax);
      if (empty) {
        IntRect part{0, 0, 0, 0};
        // GetImagePart supplies the picture's size, so the locked picture is drawn unscaled; if
        // the part is not found, the frame stays empty.
        if (GetImagePart(kEmptyLockedPart, &part) != nullptr) {
          BlitImagePart(kEmptyLockedPart, {kFaceAt.x, kFaceAt.y, part.w, part.h}, image, kOpBlend, 0);
        }
      } else if (face != nullptr) {
        BlitSurfaceTinted(dst, src, image, face, kLockedTint, kOpaque, 0, kOpBlend);
      }
    }
  }
  ReleaseImageGroup(kCardGroup);
  ReleaseImageGroup(kFrameGroup);
  if (face != nullptr) DeleteSurface(face);
  SetButtonStateSurfaces(m_p_card_button, m_state_surfaces, nullptr);
  m_p_card_button->Refresh();
  // A refresh can happen while the view is hidden, so the view's own flag is tested too; otherwise
  // the remove button would appear alone. SetVisible applies the same rule from the other side.
  if (m_p_remove_button != nullptr) m_p_remove_button->SetVisible(!empty && (m_flags & kViewVisible) != 0);
}

void CDeckEditPersonView::SetVisible(bool visible) {
  CView::SetVisible(visible);
  if (m_p_card_button != nullptr) m_p_card_button->SetVisible(visible);
  if (m_p_remove_button != nullptr) m_p_remove_button->SetVisible(visible && SlotCard() != nullptr);
  m_info_panel.SetVisible(visible);
  m_tactic_sprite.SetVisible(visible);
  if (!visible) HideBalloon();
}

void CDeckEditPersonView::OnMouseLeave() {
  HideBalloon();
  CView::OnMouseLeave();
}

// Clicks are reported as handled even when they start nothing, for instance on a button that is
// not clickable. Ids are offsets from m_id: with m_id 1000 the card is 1001, the remove button
// 1002 and the tactic panel 1256.
int CDeckEditPersonView::OnEvent(const ViewEvent& event) {
  switch (event.m_type) {
    case kViewEventClick:
      if (m_p_scene == nullptr) return 1;
      if (m_p_card_button != nullptr && event.m_id == CardButtonId() &&
          (m_p_card_button->m_flags & kButtonClickable) != 0) {
        m_p_scene->OpenPicker(this);
      } else if (m_p_remove_button != nullptr && event.m_id == RemoveButtonId() &&
                 (m_p_remove_button->m_flags & kButtonClickable) != 0) {
        m_p_scene->ClearSlot(this);
      }
      return 1;
    case kViewEventRightClick:
      return m_p_scene != nullptr ? m_p_scene->ForwardEvent(event) : 1;
    case kViewEventMouseMove:
      if (event.m_id == CardButtonId()) ShowSkillsBalloon();
      if (event.m_id == InfoPanelId()) ShowTacticBalloon();
      return 1;
    case kViewEventMouseLeave:
      HideBalloon();
      return 1;
    default:
      return CView::OnEvent(event);
  }
}

// Takes a part in view coordinates and tests the cursor against it on screen, with right and
// bottom edges excluded. With the view at (100, 50), kInfoPanel covers x 109 to 258 and y 370 to
// 405. False is also returned without a display manager, so callers may use g_p_display_manager
// after a true result.
bool CDeckEditPersonView::BalloonMayShow(const IntRect& part) const {
  if (g_p_display_manager == nullptr) return false;
  const IntPoint cursor = g_p_display_manager->GetCursorClientPos();
  const IntPoint origin = GetAbsolutePos();
  const IntRect screen{origin.x + part.x, origin.y + part.y, part.w, part.h};
  if (cursor.x < screen.x || cursor.y < screen.y || cursor.x >= screen.x + screen.w ||
      cursor.y >= screen.y + screen.h) {
    HideBalloon();
    return false;
  }
  // With a modal root set, the balloon may show only if this view is that root or lies below it.
  const CView* root = g_p_display_manager->m_p_modal_root;
  return root == nullptr || IsAncestorOf(root, this);
}

// A card whose first skill is -1 has nothing to list, so it hides the balloon just as an empty
// slot does.
void CDeckEditPersonView::ShowSkillsBalloon() {
  CBalloonInfo* balloon = GetBalloonInfo();
  if (balloon == nullptr || m_p_card_button == nullptr || !BalloonMayShow(kCardButton)) return;
  const CNetUserCard* card = SlotCard();
  if (card == nullptr || GetUserCardSkill(card, 0) == -1) {
    HideBalloon();
    return;
  }
  balloon->ShowCardSkills(UserCardIndexOf(card));
  const IntPoint at = GetAbsolutePos();
  // Exactly at the middle the balloon still goes right: on a 1024 wide screen x = 512 gives
  // kSkillsRight and 513 gives kSkillsLeft. For a view at x = 600 the left offset puts it at 600 -
  // 508 = 92.
  const bool left = g_p_display_manager->GetCursorClientPos().x > g_p_display_manager->m_screen_w / 2;
  const IntPoint offset = left ? kSkillsLeft : kSkillsRight;
  balloon->SetPos({at.x + kCardButton.x + offset.x, at.y + kCardButton.y + offset.y});
  ShowBalloon(true);
}

void CDeckEditPersonView::ShowTacticBalloon() {
  CBalloonInfo* balloon = GetBalloonInfo();
  if (balloon == nullptr || m_p_card_button == nullptr || !BalloonMayShow(kInfoPanel)) return;
  const CNetUserCard* card = SlotCard();
  if (card == nullptr) {
    HideBalloon();
    return;
  }
  balloon->ShowCardTactic(UserCardIndexOf(card));
  const IntPoint at = GetAbsolutePos();
  const bool left = g_p_display_manager->GetCursorClientPos().x > g_p_display_manager->m_screen_w / 2;
  const IntPoint offset = left ? kTacticLeft : kTacticRight;
  // The offsets count from the tactic panel, not from the view: for a view at (600, 100) the left
  // place is 600 + 9 - 208 = 401 and 100 + 320 - 80 = 340.
  balloon->SetPos({at.x + kInfoPanel.x + offset.x, at.y + kInfoPanel.y + offset.y});
  ShowBalloon(true);
}

void CDeckEditPersonView::ShowNarration(const char* text) {
  if (m_p_scene != nullptr) {
    m_p_scene->ForwardNarration(text);
    return;
  }
  CView::ShowNarration(text);
}

int CDeckEditPersonView::AttachSprites() {
  if (m_p_card_button != nullptr) AttachChildView(m_p_card_button, this);
  if (m_p_remove_button != nullptr) AttachChildView(m_p_remove_button, this);
  AttachChildView(&m_info_panel, this);
  return CView::AttachSprites();
}

// The buttons go before the state surfaces, because RenderCardButton gave those surfaces to the
// card button. Nulling each pointer keeps a second run from deleting it twice and lets
// CreateButtons make new ones.
void CDeckEditPersonView::DestroyButtons() {
  DeleteChild(this, &m_p_card_button, m_p_allocator);
  DeleteChild(this, &m_p_remove_button, m_p_allocator);
  for (COrvexSurface*& s : m_state_surfaces) {
    if (s != nullptr) DeleteSurface(s);
    s = nullptr;
  }
}

// Detaching also destroys the buttons and their images, while the stat panels, the tactic panel
// and the text sprite stay until ReleaseGraphics.
int CDeckEditPersonView::DetachSprites() {
  DestroyButtons();
  return CView::DetachSprites();
}

// Can run more than once, since the destructor calls it again, so the surface pointer and the
// group flag are reset after use.
void CDeckEditPersonView::ReleaseGraphics() {
  HideBalloon();
  for (CParamView2*& panel : m_p_stat_panels) DeleteChild(this, &panel, m_p_allocator);
  // The panel is a member, so it is detached and released but not deleted. Its surface is freed
  // only afterwards, as the panel uses it as sprite source.
  DetachChildView(this, &m_info_panel);
  m_info_panel.ReleaseGraphics();
  if (m_p_info_surface != nullptr) DeleteSurface(m_p_info_surface);
  m_p_info_surface = nullptr;
  m_tactic_sprite.Release();
  DestroyButtons();
  if (m_group_loaded) ReleaseImageGroup(kViewGroup);
  m_group_loaded = false;
  CView::ReleaseGraphics();
}

}  // namespace online
