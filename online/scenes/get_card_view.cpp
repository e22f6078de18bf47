/*
 * Runs the card draw page from the offers of a reward kind to the reveal of the drawn card. Open
 * turns the mode into offers and builds a panel for each used one; a click goes through OnEvent to
 * DrawOffer, which asks, spends and plays the reveal, and its result decides whether the modal
 * loop ends. m_offers is the shared state: it decides which panels exist, which buttons work and
 * whether the page is skipped. The mode must be set before Open, and RunGetCardView reads the
 * offers again after the page has closed.
 */
#include "online/scenes/get_card_view.h"

#include <algorithm>
#include <cstdio>

#include "data/gamedata/online_tables.h"
#include "data/messages/message_request.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/image_banks.h"
#include "graphics/images/online_frame_buffer.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "graphics/widgets/small_helpers.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "online/scenes/get_card_anime.h"
#include "online/scenes/guides.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/page_sprites.h"
#include "online/scenes/scene_views.h"
#include "platform/sj.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

// ---- layout ----
constexpr IntSize kViewSize{1024, 424};
// The container reaches 80 pixels past the view on both sides: 1024 + 160 = 1184. kContainerShift
// makes up for it, so an offer placed at x 162 sits at 242 in the container and still at 162 in
// the view.
constexpr IntRect kContainerRect{-80, 0, 1184, 424};
constexpr int32_t kContainerShift = 80;
constexpr IntPoint kPictureAt{80, 53};
constexpr int kPictureMax = 144;
// Parts are placed inside the 304 pixel wide panel. Name and price fill 12 to 292 side by side,
// and the draw button's 250 pixels leave 27 free on either side.
constexpr IntRect kNamePanel{12, 12, 160, 36};
constexpr IntRect kPricePanel{172, 12, 120, 36};
constexpr ParamViewLayout kPanelLayout{10, 140, 0, 0, 0, 2, 2};
constexpr ParamViewLayout kPriceLayout{10, 50, 0, 60, 50, 1, 0};
constexpr IntRect kTextBox{22, 198, 260, 108};
constexpr IntRect kTextClip{10, 8, 240, 92};
constexpr IntRect kDrawButton{27, 312, 250, 36};
constexpr uint32_t kDrawButtonZ = 0xFFFFF00;
constexpr int kDrawButtonImageBase = 362;
constexpr int kPanelGroup = 70;
constexpr int kPanelFirst = 735;
constexpr int kPanelLast = 743;
constexpr int kPictureKind = 5;
constexpr int kOpBlend = 2;
constexpr int kOpBlendMax = 3;
constexpr int kAlignLeft = 0;
constexpr int kAlignCentre = 2;
constexpr int32_t kTitle = 17;
constexpr int kDrawGuide = 8;

// The offer's picture (online images of kind 5), unscaled and cut to
// 144 x 144; the kind's bank is given back right after.
void BlitOfferPicture(COrvexSurface* target, int picture) {
  COnlineFrameBuffer* fb = GetOnlineFrameBuffer();
  if (fb == nullptr || picture < 0) return;
  COrvexSurface* sheets = nullptr;
  int sheet = 0;
  CornerRect c;
  if (LoadOnlineImageByKind(fb, picture, kPictureKind, &sheets, &sheet, &c) == kSOk && sheets != nullptr) {
    // A larger picture loses its right and bottom parts instead of shrinking: 200 x 120 is copied
    // as 144 x 120.
    const int w = std::min(c.right - c.left, kPictureMax);
    const int h = std::min(c.bottom - c.top, kPictureMax);
    if (w > 0 && h > 0) {
      BlitSurfaceOp({kPictureAt.x, kPictureAt.y, w, h}, {c.left, c.top, w, h}, target, &sheets[sheet], 0, kOpBlend);
    }
  }
  fb->ReleaseImageByKind(0, kPictureKind);
}

}  // namespace

COnlineGetCardView::COnlineGetCardView() { COnlineBaseView::SetHelpTopic(kGetCardHelpTopic); }

COnlineGetCardView::~COnlineGetCardView() {
  for (int s = 0; s < kGetCardSlotCount; ++s) DestroySlot(s);
  DeleteContainerView(&m_p_container, m_p_allocator);
}

// CreateSlot gives the button this id and OnEvent compares clicks against it, so both have to go
// through this method.
int32_t COnlineGetCardView::DrawButtonId(int slot) const { return static_cast<int32_t>(MakeZKey(slot, 15)); }

void COnlineGetCardView::Open() {
  Layout(kViewSize, true);
  // The offers must be known before the slots are built and before ShouldSkip is asked, since both
  // read m_offers.
  m_offers = GetCardOffersForMode(m_mode);
  m_p_container = NewContainerView(m_p_allocator, kContainerRect, m_z, this);
  for (int s = 0; s < kGetCardSlotCount && m_p_container != nullptr; ++s) {
    if (m_offers[s].used) CreateSlot(s);
  }
  COnlineBaseView::Open();
  SetOnlineTitle(m_p_manager, kTitle);
  SetOnlineHelpButton(m_p_manager, true);
  SetOnlineButtons(m_p_manager, -1, -1);
  if (m_p_manager != nullptr) {
    // The page is left through a draw, so the manager's cancel button is switched off here. The
    // button belongs to the manager; the home page makes it clickable again in UpdateMenuButtons.
    if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(false);
    if (m_p_manager->m_p_help != nullptr) m_p_manager->m_p_help->SetClickable(true);
  }
  if (!ShouldSkip()) RunGuide(kDrawGuide);
}

// Builds one panel from back to front: container, frame with picture, title panels, description,
// button. A part that could not be made stays null, and SetVisible and OnEvent test for that.
// Without the slot's view nothing else is made.
void COnlineGetCardView::CreateSlot(int s) {
  GetCardSlot& slot = m_slots[s];
  const GetCardOffer& offer = m_offers[s];
  const IntRect place{offer.place.x + kContainerShift, offer.place.y, kGetCardPanelWidth, kGetCardPanelHeight};
  slot.m_p_view = NewContainerView(m_p_allocator, place, m_p_container->m_z + 1, m_p_container);
  if (slot.m_p_view == nullptr) return;
  slot.m_p_view->m_id = m_id + 1 + s;
  slot.m_p_frame_surface = NewOwnedSurface(kGetCardPanelWidth, kGetCardPanelHeight, m_p_allocator);
  if (slot.m_p_frame_surface != nullptr) {
    // The image group is needed only while the frame is painted into the slot's own surface. After
    // that the surface holds the pixels and the group is given back.
    LoadImageGroup(kPanelGroup);
    COrvexSurface* holder = slot.m_p_frame_surface;
    DrawFramedBox(kPanelFirst, kPanelLast, &holder, {0, 0, kGetCardPanelWidth, kGetCardPanelHeight}, m_p_allocator,
                  kOpBlendMax);
    ReleaseImageGroup(kPanelGroup);
    BlitOfferPicture(slot.m_p_frame_surface, GetItemPicture(offer.item));
    slot.m_p_view->CreateSprite({0, 0, kGetCardPanelWidth, kGetCardPanelHeight});
    slot.m_p_view->SetSpriteSource(slot.m_p_frame_surface, {0, 0, kGetCardPanelWidth, kGetCardPanelHeight});
  }
  const uint32_t z = slot.m_p_view->m_z;
  slot.m_p_name_panel = NewTitlePanel(m_p_allocator, kNamePanel, static_cast<int32_t>(MakeZKey(s, 0)), z + 1,
                                      kPanelLayout, slot.m_p_view, GetItemName(offer.item));
  slot.m_p_price_panel = NewTitlePanel(m_p_allocator, kPricePanel, static_cast<int32_t>(MakeZKey(s, 1)), z + 1,
                                       kPriceLayout, slot.m_p_view, "価格"_sj);
  if (slot.m_p_name_panel != nullptr) slot.m_p_name_panel->SetVisible(true);
  if (slot.m_p_price_panel != nullptr) {
    slot.m_p_price_panel->SetValueNumber(GetItemPrice(offer.item));
    // The reward kinds draw for free.
    slot.m_p_price_panel->SetVisible(m_mode < 0 || m_mode > 2);
  }
  slot.m_p_box_sprite = NewBoxSprite(m_p_allocator, kTextBox, z + 1, slot.m_p_view);
  DrawBoxFrame(slot.m_p_box_sprite, kPlainFrame);
  slot.m_p_text_sprite = NewTextSprite(m_p_allocator, kTextBox, z + 2, slot.m_p_view);
  if (slot.m_p_text_sprite != nullptr && slot.m_p_text_sprite->m_p_own_surface != nullptr) {
    // The description is service data: drawn as it stands, never read as
    // a format.
    CTextArea area(slot.m_p_text_sprite->m_p_own_surface);
    area.SetClipRect(kTextClip);
    area.m_char_gap = 0;
    area.m_line_gap = 4;
    area.DrawStringAt(kTextClip.x, kTextClip.y, kAlignLeft, GetItemText(offer.item));
  }
  for (COrvexSprite* sprite :
       {static_cast<COrvexSprite*>(slot.m_p_box_sprite), static_cast<COrvexSprite*>(slot.m_p_text_sprite)}) {
    if (sprite != nullptr) sprite->SetVisible(true);
  }

  COrvexStrNarButton* button = view_parts::New<COrvexStrNarButton>(m_p_allocator);
  slot.m_p_draw_button = button;
  if (button == nullptr) return;
  SetupStrButton(slot.m_p_view, kDrawButtonZ, button, kDrawButton, DrawButtonId(s), m_p_allocator);
  LoadImageGroups6To9(1);
  SetStrButtonImagesFromBase(kDrawButtonImageBase, button);
  LoadImageGroups6To9(0);
  char caption[128];
  // The name goes in as an argument and not as the format. A long name is cut to fit the 128
  // bytes, terminator included.
  std::snprintf(caption, sizeof caption, "%sを引く"_sj, GetItemName(offer.item));
  button->SetCaption(caption, nullptr, kAlignCentre);
  button->SetNarrations(GetMessageTextOfId(kDrawButtonNarration), "");
  AttachChildView(button, slot.m_p_view);
  button->SetVisible(true);
  button->SetClickable(offer.drawable);
}

// Takes one slot apart, children before the view that holds them. Close and the destructor both
// call it, so pointers are cleared as the parts go and a second call finds nothing left to delete.
void COnlineGetCardView::DestroySlot(int s) {
  GetCardSlot& slot = m_slots[s];
  if (slot.m_p_draw_button != nullptr) {
    slot.m_p_draw_button->ReleaseGraphics();
    DetachChildView(slot.m_p_view, slot.m_p_draw_button);
    view_parts::Delete(&slot.m_p_draw_button, m_p_allocator);
  }
  DetachPageSprite(slot.m_p_text_sprite);
  DeleteTextSprite(&slot.m_p_text_sprite, m_p_allocator);
  DetachPageSprite(slot.m_p_box_sprite);
  DeleteBoxSprite(&slot.m_p_box_sprite, m_p_allocator);
  DeleteParamPanel(&slot.m_p_name_panel, slot.m_p_view, m_p_allocator);
  DeleteParamPanel(&slot.m_p_price_panel, slot.m_p_view, m_p_allocator);
  // The view's sprite reads from the frame surface, so its graphics are released before the
  // surface is deleted.
  if (slot.m_p_view != nullptr) slot.m_p_view->ReleaseGraphics();
  DeleteContainerView(&slot.m_p_view, m_p_allocator);
  if (slot.m_p_frame_surface != nullptr) DeleteSurface(slot.m_p_frame_surface);
  slot.m_p_frame_surface = nullptr;
}

void COnlineGetCardView::Close() {
  COnlineBaseView::Close();
  for (int s = 0; s < kGetCardSlotCount; ++s) DestroySlot(s);
  DeleteContainerView(&m_p_container, m_p_allocator);
  ReleaseGraphics();
}

int COnlineGetCardView::DrawOffer(int slot) {
  if (!IsSlotUsed(slot)) return 0;
  const CNetItem* item = m_offers[slot].item;
  MessageRequest request;
  PrepareMessageRequest(&request, kDrawQuestionMessage);
  SetMessageStringArg(&request, 0, GetItemName(item));
  if (!AskYesNo(GetMessageText(&request))) return 0;
  // The offers take no clicks while the spend and the reveal run. The container is enabled again
  // after a failed spend too.
  if (m_p_container != nullptr) m_p_container->SetEnabled(false);
  if (GetOnlineSteps().RunSpendItem(GetItemId(item))) {
    const OnlineUserRecord* record = GetOrvexNet().m_user;
    // Without a user record the reveal gets -1, an id that IsRevealableCard refuses.
    PlayGetCardAnime(record != nullptr ? GetDrawnCardId(*record) : -1, m_p_allocator);
  } else {
    AbortOnline();
  }
  if (m_p_container != nullptr) m_p_container->SetEnabled(true);
  return 1;
}

int COnlineGetCardView::OnEvent(const ViewEvent& event) {
  if (event.m_type != kViewEventClick) return 1;
  for (int s = 0; s < kGetCardSlotCount; ++s) {
    COrvexStrNarButton* b = m_slots[s].m_p_draw_button;
    // The clickable flag is tested here as well, so a click event with the id of kind 0's second
    // offer, which is shown but not drawable, starts no draw.
    if (!IsSlotUsed(s) || b == nullptr || (b->m_flags & kButtonClickable) == 0 || event.m_id != DrawButtonId(s)) {
      continue;
    }
    // A declined question returns 0 and leaves the page running for another choice; 1 ends it,
    // after a failed spend as well.
    if (DrawOffer(s) == 1) g_modalResult = 1;
    break;
  }
  return 1;
}

void COnlineGetCardView::SetVisible(bool visible) {
  for (GetCardSlot& slot : m_slots) {
    if (slot.m_p_box_sprite != nullptr) slot.m_p_box_sprite->SetVisible(visible);
    if (slot.m_p_text_sprite != nullptr) slot.m_p_text_sprite->SetVisible(visible);
    if (slot.m_p_name_panel != nullptr) slot.m_p_name_panel->SetVisible(visible);
    if (slot.m_p_price_panel != nullptr) slot.m_p_price_panel->SetVisible(visible && (m_mode < 0 || m_mode > 2));
  }
  COnlineBaseView::SetVisible(visible);
}

int COnlineGetCardView::AttachSprites() {
  for (GetCardSlot& slot : m_slots) {
    AttachPageSprite(slot.m_p_box_sprite);
    AttachPageSprite(slot.m_p_text_sprite);
  }
  return COnlineBaseView::AttachSprites();
}

// Undoes AttachSprites in reverse: the base first, then the text before the box in each slot.
int COnlineGetCardView::DetachSprites() {
  const int r = COnlineBaseView::DetachSprites();
  for (GetCardSlot& slot : m_slots) {
    DetachPageSprite(slot.m_p_text_sprite);
    DetachPageSprite(slot.m_p_box_sprite);
  }
  return r;
}

void RunGetCardView(COnlineMainManager* manager, int32_t reward_kind) {
  if (manager == nullptr) return;
  COnlineGetCardView view;
  view.SetMode(reward_kind);
  manager->RunView(view);
  // With nothing to draw the reward is given up as a full card box gives
  // it up: left pending, the home page would announce it again and come
  // back here without end.
  if (CountUsedOffers(view.m_offers) == 0 && !manager->GetAbort() && !GetOnlineSteps().RunDeleteActMatchFlag()) {
    manager->SetAbort();
  }
}

}  // namespace online
