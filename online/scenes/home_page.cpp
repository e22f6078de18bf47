/*
 * Runs the player's home page and the same page for another user. Run opens the page, shows guides
 * and notices, waits in the modal loop and closes; menus, OK and cancel change the manager's scene
 * stack and then set a modal flag to end that loop. The user in m_record decides which profile is
 * read, which parts are shown and which menus are offered, and the methods ask IsOwnPage for it
 * instead of storing the answer. Page parts are made hidden or empty in Open and filled from the
 * profile bytes afterwards, so the profile must be fetched first.
 */
#include "online/scenes/home_page.h"

#include <cstdio>
#include <cstring>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/message_service.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "foundation/byte_order.h"
#include "foundation/file_wait.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "platform/sj.h"
#include "graphics/skin/labels.h"
#include "graphics/view/view_event.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/widgets/param_view.h"
#include "online/scenes/guides.h"
#include "online/scenes/match_menu_values.h"
#include "online/scenes/page_sprites.h"
#include "ui/sprites/sprite_kinds.h"
#include "online/scenes/ranking_state.h"
#include "platform/frame_window.h"
#include "platform/message_queue.h"
#include "platform/win_constants.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/pull_down.h"
#include "ui/widgets/view_parts.h"
#include "platform/clock.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/progress_notices.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace online {
namespace {

constexpr IntSize kPageSize{1024, 428};
constexpr int32_t kOwnHelp = 86;
constexpr int32_t kOtherHelp = 157;
constexpr int32_t kOwnTitle = 0;
constexpr int32_t kOtherTitle = 1;
constexpr int32_t kOwnOkType = 6;
constexpr int32_t kCancelType = 0;
constexpr int kTutorialQuestion = 6302;
constexpr int kWinNotice = 6261;
constexpr int kAnnouncementFirst = 6313;
constexpr int kAnnouncementSecond = 6314;
constexpr int kCostTooHigh = 6255;
constexpr int kDeckEmpty = 6257;
constexpr int kTutorialGuide = 1;
constexpr uint32_t kFadeMs = 500;
constexpr uint32_t kFadeZ = 0xFFFFFFFF;
constexpr int32_t kDark = 255;

// CNetUser bytes.
constexpr int kUserId = 160;
// Start of the deck's card ids, four little-endian bytes each, with -1 for an empty slot. Slot 2
// is read at 176 + 4 * 2 = 184.
constexpr int kDeckSlots = 176;
constexpr int kRewardPending = 256;
constexpr int kAnnouncement = 258;
// The card master record's cost byte.
constexpr int kCardCost = 63;

// Page parts: positions in the container unless marked "page".
constexpr IntRect kContainerRect{246, 46, 778, 324};
constexpr uint32_t kPartZ = 1;
constexpr uint32_t kTextZ = 2;
constexpr int32_t kTitlePanelId = 0x1000;
// Rectangles, texts and the two show tables below are matched by index, so a new panel needs an
// entry in each. Panels 2 and 5 share one place, which works because neither page shows both: the
// own page shows 0, 1 and 5, another user's page 0, 6 and 7.
constexpr IntRect kTitlePanelRects[kHomeTitlePanels] = {{0, 0, 120, 36},   {0, 64, 120, 36},  {0, 118, 120, 36},
                                                        {0, 215, 120, 36}, {0, 104, 120, 36}, {0, 118, 120, 36},
                                                        {0, 69, 120, 36},  {0, 129, 120, 36}};
const char* const kTitlePanelTexts[kHomeTitlePanels] = {"勢力名"_sj,   "行動力"_sj, "お知らせ"_sj, "掲示板"_sj,
                                                        "自己紹介"_sj, "編制"_sj,   "勇名"_sj,     "編制"_sj};
constexpr ParamViewLayout kTitlePanelLayout{10, 100, 2, 0, 0, 2, 0};
constexpr IntRect kCardPanelRect{3, 353, 250, 36};
constexpr ParamViewLayout kCardPanelLayout{10, 100, 2, 110, 130, 1, 0};
// Entries 5 and 6, the back and the fill of the gauge, have the same rectangle. DrawPageTexts
// narrows the fill to the current points and leaves the back at its full 276 pixels.
constexpr IntRect kFrameRects[kHomeFrameSprites] = {{116, 0, 660, 64},    {116, 69, 660, 36},   {116, 118, 660, 112},
                                                    {116, 215, 660, 108}, {116, 104, 660, 132}, {123, 75, 276, 24},
                                                    {123, 75, 276, 24},   {116, 69, 660, 36}};
constexpr int kGaugeBackSprite = 5;
constexpr int kGaugeFillSprite = 6;
constexpr IntRect kRecordRect{11, 38, kRecordPanelW, kRecordPanelH};  // page
constexpr IntRect kTextRects[kHomeTextSprites] = {
    {116, 0, 660, 64}, {116, 69, 660, 36}, {116, 118, 660, 112}, {404, 69, 90, 36}};
constexpr IntRect kNameArea{10, 8, 640, 44};
constexpr IntRect kFameArea{10, 8, 640, 20};
constexpr IntRect kPointsArea{0, 8, 90, 20};
constexpr int kNameText = 0;
constexpr int kFameText = 1;
constexpr int kPointsText = 3;
// Deck cards stand 98 pixels apart and are 90 wide, which leaves gaps of 8. Slot 3 starts at 124 +
// 3 * 98 = 418.
constexpr int kDeckX = 124;
constexpr int kDeckStep = 98;
constexpr int kOwnDeckY = 121;
constexpr int kOtherDeckY = 132;
constexpr IntSize kDeckSize{90, 128};
// Which boxes and titles each page shows.
constexpr bool kOwnFrames[kHomeFrameSprites] = {true, true, false, false, false, true, true, false};
constexpr bool kOtherFrames[kHomeFrameSprites] = {true, false, false, false, false, false, false, true};
constexpr bool kOwnTitles[kHomeTitlePanels] = {true, true, false, false, false, true, false, false};
constexpr bool kOtherTitles[kHomeTitlePanels] = {true, false, false, false, false, false, true, true};

// Deck view parts.
constexpr IntRect kPlateRect{0, 104, 90, 24};
constexpr IntRect kNameSpriteRect{1, 101, 88, 28};
constexpr IntRect kCardNameArea{4, 4, 80, 20};
constexpr int kCardFaceClass = 0;

// CNetUser bytes the page draws; CNetUser2 has the same at these places.
constexpr int kFame = 140;
constexpr int kCardsHeld = 164;
constexpr int kCardCapacity = 166;
constexpr int kPointsNow = 248;
constexpr int kPointsMax = 250;
constexpr int kNameBytes = 134;

const uint8_t* Profile() { return g_game_data.m_net_user.data(); }

// Waits, pumping frames, until the first effect shows `amount`; a fade
// takes 500 ms, so the wait gives up after twice that (an effect another
// window holds does not fade).
void WaitForAmount(COrvexScreenEffect* e, int32_t amount) {
  const uint32_t start = platform::Clock::NowMs();
  while (e->m_amount != amount && platform::Clock::NowMs() - start <= 2 * kFadeMs) {
    // A nonzero answer from the frame pump ends the wait early, before the effect has reached its
    // amount.
    if (CallFramePumpHook() != 0) break;
  }
}

// The dark screen the manager left fades back to clear.
void FadeIn() {
  COrvexScreenEffect* e = OnlineScreenEffect();
  if (e == nullptr) return;
  e->SetVisible(true);
  e->Stop(kFadeMs, false);
  WaitForAmount(e, 0);
}

// The screen darkens fully.
void FadeOut() {
  COrvexScreenEffect* e = OnlineScreenEffect();
  if (e == nullptr) return;
  e->Start(kFadeMs, kFadeZ, kDark, 0);
  WaitForAmount(e, kDark);
}

void WaitMessage(int id) { ShowMessageAndWait(GetMessageTextOfId(id), nullptr, 1, 0); }

// The narration tells why OK is off, so its message is looked up only in that case. Callers that
// switch OK on can pass 0.
void SetOkClickable(COnlineMainManager* manager, bool clickable, int narration) {
  if (manager == nullptr || manager->m_p_ok == nullptr) return;
  manager->m_p_ok->SetNarration(clickable ? "" : GetMessageTextOfId(narration));
  manager->m_p_ok->SetClickable(clickable);
}

constexpr int kMenuImageBase = 362;
constexpr uint32_t kMenuZ = 4;
constexpr IntRect kFirstMenu{240, 5, 130, 36};
constexpr int kMenuStep = 130;
constexpr int kHistoryNarration = 6253;
constexpr int kRankingNarration = 6263;
constexpr int kHistoryAvailable = 232;
constexpr int kRankingAvailable = 252;
constexpr int kCardMenu = 1;
constexpr int kInfoMenu = 2;
const char* const kMenuNames[kHomeMenuCount] = {"編制"_sj, "カード"_sj, "情報"_sj, "ランキング"_sj, "機能"_sj};

// Places count from the left, 130 pixels each: place 2 starts at x 240 + 260 = 500.
IntRect MenuPlace(int place) { return {kFirstMenu.x + kMenuStep * place, kFirstMenu.y, kFirstMenu.w, kFirstMenu.h}; }

// Visible and enabled are switched together, so a hidden menu does not stay enabled.
void ShowMenu(CPullDownButton* menu, bool show) {
  if (menu == nullptr) return;
  menu->SetVisible(show);
  menu->SetEnabled(show);
}

// The narration is filled in only for a disabled entry, which is why callers with an entry that is
// always enabled pass 0. The copy is bounded to one byte less than the field.
PullDownEntry Entry(const char* text, bool enabled, int narration) {
  PullDownEntry e;
  e.text = text;
  e.enabled = enabled ? 1 : 0;
  if (!enabled) CopyTextBounded(e.narration_disabled, GetMessageTextOfId(narration), sizeof(e.narration_disabled) - 1);
  return e;
}

}  // namespace

COnlineSceneUserDeckView::COnlineSceneUserDeckView() { m_flags = kViewVisible | kViewEnabled | kViewBubble; }

// The class is named because a virtual call in a destructor does not reach a derived class.
// DestroyPageParts has already called ReleaseGraphics by then, so that method has to bear a second
// run.
COnlineSceneUserDeckView::~COnlineSceneUserDeckView() { COnlineSceneUserDeckView::ReleaseGraphics(); }

// Makes the card as three layers: the picture on the view itself, the name plate at z + 1 and the
// name text at z + 2. It stays hidden until SetCard brings a card that can be drawn.
void COnlineSceneUserDeckView::Setup(hvgl::IMemoryAllocator* allocator, uint32_t z, const IntRect& rect,
                                     CView* parent) {
  CView::Setup(allocator, kDeckViewId, rect, z, parent);
  m_p_picture = NewOwnedSurface(rect.w, rect.h, allocator);
  if (m_p_picture != nullptr) CView::SetSpriteSource(m_p_picture, {0, 0, rect.w, rect.h});
  m_p_plate = NewBoxSprite(allocator, kPlateRect, z + 1, this);
  DrawBoxFrame(m_p_plate, kPlateFrame);
  m_p_name = NewTextSprite(allocator, kNameSpriteRect, z + 2, this);
  SetVisible(false);
}

void COnlineSceneUserDeckView::SetCard(int32_t card) {
  m_card = card;
  Redraw();
}

void COnlineSceneUserDeckView::Redraw() {
  // Hidden first, so that an empty slot or a card without a master leaves by the early returns
  // with nothing on the screen.
  SetVisible(false);
  if (m_card == -1) return;
  const CNetCard* card = GetNetCard(m_card);
  if (card == nullptr) return;
  if (m_p_picture != nullptr) {
    // The surfaces are kept from card to card, so the previous picture, and below it the previous
    // name, must be cleared before the new one is drawn.
    m_p_picture->Clear();
    DrawNetCard(m_p_allocator, m_card, 0, kCardFaceClass, m_p_picture, 0);
  }
  if (m_p_name != nullptr && m_p_name->m_p_own_surface != nullptr) {
    m_p_name->m_p_own_surface->Clear();
    CTextArea area(m_p_name->m_p_own_surface);
    area.SetFontSize(0);
    area.SetStyle(0);
    area.SetClipRect(kCardNameArea);
    area.DrawStringCentred(GetNetCardName(card));
  }
  SetVisible(true);
}

void COnlineSceneUserDeckView::SetVisible(bool visible) {
  // An empty slot stays hidden even when it is asked to show. The plate and the name follow the
  // same answer, so they do not appear without a card.
  const bool shown = visible && m_card != -1;
  CView::SetVisible(shown);
  if (m_p_plate != nullptr) m_p_plate->SetVisible(shown);
  if (m_p_name != nullptr) m_p_name->SetVisible(shown);
}

int COnlineSceneUserDeckView::AttachSprites() {
  AttachPageSprite(m_p_plate);
  AttachPageSprite(m_p_name);
  return CView::AttachSprites();
}

int COnlineSceneUserDeckView::DetachSprites() {
  DetachPageSprite(m_p_name);
  DetachPageSprite(m_p_plate);
  return CView::DetachSprites();
}

void COnlineSceneUserDeckView::ReleaseGraphics() {
  DeleteTextSprite(&m_p_name, m_p_allocator);
  DeleteBoxSprite(&m_p_plate, m_p_allocator);
  // The sprite takes its image from m_p_picture, so it goes before the surface. The pointer is
  // cleared after the delete because this method can run again from the destructor.
  DestroySprite();
  if (m_p_picture != nullptr) DeleteSurface(m_p_picture);
  m_p_picture = nullptr;
  CView::ReleaseGraphics();
}

COnlineSceneUserView::COnlineSceneUserView() = default;

COnlineSceneUserView::~COnlineSceneUserView() {
  DestroyMenus();
  DestroyPageParts();
}

// The own profile and the other user's sit in separate game data buffers. The byte offsets above
// fit both, so drawing code can read either through this pointer.
const uint8_t* COnlineSceneUserView::PageProfile() const {
  return IsOwnPage() ? Profile() : g_game_data.m_net_user2.data();
}

void COnlineSceneUserView::CreatePageParts() {
  hvgl::IMemoryAllocator* a = m_p_allocator;
  m_p_container = NewContainerView(a, kContainerRect, m_z, this);
  // Without the container nothing is made and the part pointers stay as they are; the drawing and
  // update methods test them before use.
  if (m_p_container == nullptr) return;
  for (int i = 0; i < kHomeFrameSprites; ++i) {
    m_p_frame_sprites[i] = NewBoxSprite(a, kFrameRects[i], m_z + kPartZ, m_p_container);
    // The fill has no fixed width, so DrawPageTexts draws it once the points are known.
    if (i == kGaugeFillSprite) continue;
    DrawBoxFrame(m_p_frame_sprites[i], i == kGaugeBackSprite ? kGaugeBack : kPlainFrame);
  }
  m_p_record_sprite = NewBoxSprite(a, kRecordRect, m_z + kPartZ, this);
  for (int i = 0; i < kHomeTextSprites; ++i) {
    m_p_text_sprites[i] = NewTextSprite(a, kTextRects[i], m_z + kTextZ, m_p_container);
  }
  for (int i = 0; i < kHomeTitlePanels; ++i) {
    // Title panel ids start at 0x1000, well away from the small ids from 1 upwards that OnEvent
    // takes for menu buttons.
    m_p_title_panels[i] = NewTitlePanel(a, kTitlePanelRects[i], kTitlePanelId + i, m_z + kPartZ, kTitlePanelLayout,
                                        m_p_container, kTitlePanelTexts[i]);
  }
  m_p_card_panel = NewTitlePanel(a, kCardPanelRect, m_id, m_z + kPartZ, kCardPanelLayout, m_p_container, "カード"_sj);
  const int deck_y = IsOwnPage() ? kOwnDeckY : kOtherDeckY;
  for (int slot = 0; slot < kHomeDeckSlots; ++slot) {
    COnlineSceneUserDeckView* deck = view_parts::New<COnlineSceneUserDeckView>(a);
    m_p_deck_views[slot] = deck;
    if (deck == nullptr) continue;
    deck->Setup(a, m_z + kPartZ, {kDeckX + kDeckStep * slot, deck_y, kDeckSize.w, kDeckSize.h}, m_p_container);
    AttachChildView(deck, m_p_container);
    // The slot is enabled in UpdateDeck once the profile is found to have a card there.
    deck->SetEnabled(false);
  }
}

// Takes the parts down before the container that holds them. A deck view is detached, stripped of
// its graphics and dropped by the display manager before its memory is freed. The destructor calls
// this after Close may already have done so, hence the null test.
void COnlineSceneUserView::DestroyPageParts() {
  hvgl::IMemoryAllocator* a = m_p_allocator;
  for (COnlineSceneUserDeckView*& deck : m_p_deck_views) {
    if (deck == nullptr) continue;
    DetachChildView(m_p_container, deck);
    deck->ReleaseGraphics();
    if (g_p_display_manager != nullptr) g_p_display_manager->ForgetView(deck);
    view_parts::Delete(&deck, a);
  }
  for (CParamView2*& panel : m_p_title_panels) DeleteParamPanel(&panel, m_p_container, a);
  DeleteParamPanel(&m_p_card_panel, m_p_container, a);
  for (CImageSprite*& sprite : m_p_frame_sprites) DeleteBoxSprite(&sprite, a);
  DeleteBoxSprite(&m_p_record_sprite, a);
  for (CFontSprite*& sprite : m_p_text_sprites) DeleteTextSprite(&sprite, a);
  DeleteContainerView(&m_p_container, a);
}

int COnlineSceneUserView::AttachSprites() {
  for (CImageSprite* sprite : m_p_frame_sprites) AttachPageSprite(sprite);
  AttachPageSprite(m_p_record_sprite);
  for (CFontSprite* sprite : m_p_text_sprites) AttachPageSprite(sprite);
  return COnlineBaseView::AttachSprites();
}

// Runs AttachSprites backwards for the page's own sprites, texts before record panel before
// frames, and leaves the base to the end.
int COnlineSceneUserView::DetachSprites() {
  for (CFontSprite* sprite : m_p_text_sprites) DetachPageSprite(sprite);
  DetachPageSprite(m_p_record_sprite);
  for (CImageSprite* sprite : m_p_frame_sprites) DetachPageSprite(sprite);
  return COnlineBaseView::DetachSprites();
}

// Fills the parts from the profile that PageProfile picks. The own page shows the points as a
// gauge and as text, another user's page shows the fame; the text that does not belong to the page
// is drawn empty.
void COnlineSceneUserView::DrawPageTexts() {
  const bool own = IsOwnPage();
  const uint8_t* profile = PageProfile();
  if (m_p_record_sprite != nullptr && m_p_record_sprite->m_p_own_surface != nullptr) {
    m_p_record_sprite->m_p_own_surface->Clear();
    DrawNetUserRecordPanel(m_p_record_sprite->m_p_own_surface, profile);
    m_p_record_sprite->SetVisible(true);
  }
  // The buffer starts as zeros and is one byte longer than the 134 that are copied, so a name that
  // fills its field still ends in a zero.
  char name[kNameBytes + 1] = {};
  CopyTextBounded(name, reinterpret_cast<const char*>(profile), kNameBytes);
  DrawTextBlock(m_p_text_sprites[kNameText], kNameArea, kLabelLeft, name);
  char line[32];
  if (own) {
    const int now = byte_order::LoadLe16(profile + kPointsNow);
    const int max = byte_order::LoadLe16(profile + kPointsMax);
    CImageSprite* fill = m_p_frame_sprites[kGaugeFillSprite];
    if (fill != nullptr) {
      DrawBoxFrame(fill, kGaugeFill);
      const int width = HomeGaugeWidth(now, max);
      const IntRect r = kFrameRects[kGaugeFillSprite];
      // Rectangle and source get the same width, so the gauge is cut off at the current value and
      // not squeezed.
      fill->SetRect({r.x, r.y, width, r.h});
      ::SetSpriteSource(fill, {0, 0, width, r.h});
    }
    std::snprintf(line, sizeof line, "%d/%d", now, max);
    DrawTextBlock(m_p_text_sprites[kPointsText], kPointsArea, kLabelLeft, line);
    DrawTextBlock(m_p_text_sprites[kFameText], kFameArea, kLabelLeft, "");
  } else {
    std::snprintf(line, sizeof line, "%d", static_cast<int>(byte_order::LoadLeI32(profile + kFame)));
    DrawTextBlock(m_p_text_sprites[kFameText], kFameArea, kLabelLeft, line);
    DrawTextBlock(m_p_text_sprites[kPointsText], kPointsArea, kLabelLeft, "");
  }
  const bool* frames = own ? kOwnFrames : kOtherFrames;
  for (int i = 0; i < kHomeFrameSprites; ++i) {
    if (m_p_frame_sprites[i] != nullptr) m_p_frame_sprites[i]->SetVisible(frames[i]);
  }
  for (CFontSprite* sprite : m_p_text_sprites) {
    if (sprite != nullptr) sprite->SetVisible(true);
  }
}

void COnlineSceneUserView::UpdateParamPanels() {
  const uint8_t* profile = PageProfile();
  if (m_p_card_panel != nullptr) {
    char value[32];
    std::snprintf(value, sizeof value, "%d/%d", byte_order::LoadLe16(profile + kCardsHeld),
                  byte_order::LoadLe16(profile + kCardCapacity));
    // The bound is the room left after the text and the terminator: with "12/300" in the buffer it
    // is 32 - 6 - 1 = 25 bytes.
    std::strncat(value, "枚"_sj, sizeof value - std::strlen(value) - 1);
    m_p_card_panel->SetValueText(value);
    m_p_card_panel->SetVisible(true);
    m_p_card_panel->SetEnabled(true);
  }
  const bool* titles = IsOwnPage() ? kOwnTitles : kOtherTitles;
  for (int i = 0; i < kHomeTitlePanels; ++i) {
    if (m_p_title_panels[i] == nullptr) continue;
    m_p_title_panels[i]->SetVisible(titles[i]);
    m_p_title_panels[i]->SetEnabled(titles[i]);
  }
}

// A record with user 0 means the player's own page, so the id then comes from the own profile.
// Scenes opened from the menus get a real user id this way.
int32_t COnlineSceneUserView::PageUser() const {
  return m_record.user() != 0 ? m_record.user() : byte_order::LoadLeI32(Profile() + kUserId);
}

void COnlineSceneUserView::DestroyMenus() {
  for (CPullDownButton*& menu : m_p_menus) {
    if (menu == nullptr) continue;
    menu->ReleaseGraphics();
    DetachChildView(this, menu);
    view_parts::Delete(&menu, m_p_allocator);
  }
}

void COnlineSceneUserView::Close() {
  COnlineBaseView::Close();
  DestroyMenus();
  DestroyPageParts();
}

int COnlineSceneUserView::OnEvent(const ViewEvent& event) {
  // Open numbers the menu buttons from 1, while OnMenuButton and m_p_menus count from 0.
  if (event.m_type == kViewEventClick && event.m_id >= 1 && event.m_id <= kHomeMenuCount) OnMenuButton(event.m_id - 1);
  return 0;
}

void COnlineSceneUserView::UpdateMenuButtons() {
  const bool own = IsOwnPage();
  for (int i = 0; i < kHomeMenuCount; ++i) {
    CPullDownButton* menu = m_p_menus[i];
    if (menu == nullptr) continue;
    const bool shown = own || i == kCardMenu || i == kInfoMenu;
    // Another user's page keeps just the card and info menus. They move to the first two places, x
    // 240 and 370, so that no gap is left where the deck menu would be.
    if (!own && shown) menu->SetRect(MenuPlace(i - kCardMenu));
    ShowMenu(menu, shown);
  }
  if (m_p_manager == nullptr) return;
  if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(true);
  if (m_p_manager->m_p_help != nullptr) m_p_manager->m_p_help->SetClickable(true);
}

// Turns a menu button into the next scene. The chooser runs first and returns the scene record;
// only a record with a scene to go to is pushed, and the loop is ended after the push so that the
// manager finds it.
void COnlineSceneUserView::OnMenuButton(int index) {
  OnlineSceneRecord record{};
  switch (index) {
    case 0:
      record.v[0] = ONLINE_SCENE_DECK_EDIT;
      break;
    case 1:
      record = ChooseCardMenu();
      break;
    case 2:
      record = ChooseInfoMenu();
      break;
    case 3:
      record = ChooseRankingMenu();
      break;
    case 4:
      record = ChooseFunctionMenu();
      break;
    default:
      return;
  }
  // A chooser hands back its zeroed record when nothing was picked or when it did the work itself.
  // That counts as ONLINE_SCENE_EXIT here, and nothing is pushed.
  if (record.scene() == ONLINE_SCENE_EXIT || m_p_manager == nullptr) return;
  m_p_manager->PushScene(record);
  g_modalResult = 1;
}

OnlineSceneRecord COnlineSceneUserView::ChooseCardMenu() {
  OnlineSceneRecord r{};
  CPullDownButton* menu = m_p_menus[kCardMenu];
  if (menu == nullptr) return r;
  if (!IsOwnPage()) {
    const char* const texts[] = {"一覧"_sj};
    if (menu->ChooseText(texts, 1) == 0) r = SceneRecord(ONLINE_SCENE_CARD_LIST, PageUser());
    return r;
  }
  // The case numbers below are positions in this list, so texts and cases must be reordered
  // together. The same holds for the lists of the other menus.
  const char* const texts[] = {"合成"_sj, "一覧"_sj, "名鑑"_sj, "勢力カード"_sj};
  switch (menu->ChooseText(texts, 4)) {
    case 0:
      return SceneRecord(ONLINE_SCENE_COMPOSE);
    case 1:
      return SceneRecord(ONLINE_SCENE_CARD_LIST, PageUser());
    case 2:
      return SceneRecord(ONLINE_SCENE_COLLECTION);
    case 3:
      return SceneRecord(ONLINE_SCENE_CUSTOMIZE);
    default:
      return r;
  }
}

OnlineSceneRecord COnlineSceneUserView::ChooseInfoMenu() {
  OnlineSceneRecord r{};
  CPullDownButton* menu = m_p_menus[kInfoMenu];
  if (menu == nullptr) return r;
  if (!IsOwnPage()) {
    const PullDownEntry entries[] = {Entry("戦績"_sj, true, 0)};
    if (menu->ChooseEntry(entries, 1) == 0) r = SceneRecord(ONLINE_SCENE_DETAIL_RECORD, PageUser());
    return r;
  }
  const PullDownEntry entries[] = {Entry("戦績"_sj, true, 0),
                                   Entry("対戦履歴"_sj, Profile()[kHistoryAvailable] != 0, kHistoryNarration),
                                   Entry("秘策"_sj, true, 0)};
  switch (menu->ChooseEntry(entries, 3)) {
    case 0:
      return SceneRecord(ONLINE_SCENE_DETAIL_RECORD, PageUser());
    case 1:
      return SceneRecord(ONLINE_SCENE_HISTORY_LIST);
    case 2:
      return SceneRecord(ONLINE_SCENE_SECRET_PLAN_LIST);
    default:
      return r;
  }
}

OnlineSceneRecord COnlineSceneUserView::ChooseRankingMenu() {
  ResetRankingView();
  OnlineSceneRecord r{};
  CPullDownButton* menu = m_p_menus[3];
  if (menu == nullptr) return r;
  const PullDownEntry entries[] = {Entry("勢力"_sj, Profile()[kRankingAvailable] != 0, kRankingNarration)};
  if (menu->ChooseEntry(entries, 1) == 0) r = SceneRecord(ONLINE_SCENE_RANKING, m_record.user());
  return r;
}

OnlineSceneRecord COnlineSceneUserView::ChooseFunctionMenu() {
  OnlineSceneRecord r{};
  CPullDownButton* menu = m_p_menus[4];
  if (menu == nullptr) return r;
  const char* const texts[] = {"戦闘演習"_sj, "ヘルプ"_sj, "ゲーム終了"_sj};
  switch (menu->ChooseText(texts, 3)) {
    case 0:
      // The practice battle is no scene to push. The request is left in this member and the loop
      // is ended here, because OnMenuButton returns early on the empty record.
      m_tutorial_requested = 1;
      RunGuide(kTutorialGuide);
      g_modalResult = 1;
      break;
    case 1:
      r = SceneRecord(ONLINE_SCENE_HELP);
      break;
    case 2:
      // The frame window takes its close path (the quit question); the
      // page stays open.
      platform::PostMessage(platform::GetFrameWindow(), platform::WM_SYSCOMMAND, platform::SC_CLOSE, 0);
      break;
    default:
      break;
  }
  return r;
}

// User 0 and the player's own id both mean the own page. The id is compared with the own profile
// in memory, so that profile must already be loaded when another user's page is opened.
bool COnlineSceneUserView::IsOwnPage() const {
  const int32_t user = m_record.user();
  return user == 0 || user == byte_order::LoadLeI32(Profile() + kUserId);
}

void COnlineSceneUserView::Open() {
  OnlineSteps& steps = GetOnlineSteps();
  const bool own = IsOwnPage();
  // The profile is fetched before any part is built, because the parts and the deck read it. A
  // failure does not leave Open: the page is still built in full, and Run tests the abort flag
  // afterwards and closes it.
  if (!(own ? steps.RunGetUserData() : steps.RunGetUserData2(m_record.user()))) AbortOnline();
  Layout(kPageSize, true);
  CreatePageParts();
  // The menus' images come from the button groups, held while drawn.
  LoadImageGroups6To9(1);
  for (int i = 0; i < kHomeMenuCount; ++i) {
    CPullDownButton* menu = view_parts::New<CPullDownButton>(m_p_allocator);
    m_p_menus[i] = menu;
    if (menu == nullptr) continue;
    menu->Create(this, m_z + kMenuZ, MenuPlace(i), i + 1, m_p_allocator, 0);
    SetStrButtonImagesFromBase(kMenuImageBase, menu);
    menu->SetCaption(kMenuNames[i], nullptr, kLabelCentre);
    AttachChildView(menu, this);
    // Menus stay hidden until UpdateMenuButtons knows which ones this page offers.
    ShowMenu(menu, false);
  }
  LoadImageGroups6To9(0);
  if (!steps.RunGetUserDataStatus()) AbortOnline();
  COnlineBaseView::Open();
  SetOnlineTitle(m_p_manager, own ? kOwnTitle : kOtherTitle);
  SetHelpTopic(own ? kOwnHelp : kOtherHelp);
  // The manager gets a copy of the topic, so it has to be set on the page first.
  if (m_p_manager != nullptr) m_p_manager->m_help_topic = m_help_topic;
  SetOnlineHelpButton(m_p_manager, true);
  SetOnlineButtons(m_p_manager, own ? kOwnOkType : -1, kCancelType);
  // Comes after SetOnlineButtons so that the deck check has the last word on whether OK can be
  // clicked.
  UpdateDeck();
}

void COnlineSceneUserView::OnOpened() {
  DrawPageTexts();
  UpdateParamPanels();
  UpdateDeck();
  UpdateMenuButtons();
}

// Shows the deck and, on the own page, adds up its cost to decide on OK. With a limit of 20, costs
// of 8, 7 and 5 pass, since a total equal to the limit is allowed; 8, 7 and 6 make 21 and switch
// OK off. A deck without cards also switches it off, with a different narration.
void COnlineSceneUserView::UpdateDeck() {
  const bool own = IsOwnPage();
  const uint8_t* profile = PageProfile();
  int total = 0;
  int cards = 0;
  for (int slot = 0; slot < kHomeDeckSlots; ++slot) {
    const int32_t id = byte_order::LoadLeI32(profile + kDeckSlots + 4 * slot);
    COnlineSceneUserDeckView* view = m_p_deck_views[slot];
    if (id == -1) {
      if (view != nullptr) {
        view->SetCard(-1);
        view->SetEnabled(false);
      }
      continue;
    }
    if (view != nullptr) {
      view->SetCard(id);
      view->SetEnabled(true);
    }
    // Another user's deck is only shown; its cost does not matter and OK is left alone.
    if (!own) continue;
    const CNetCard* card = GetNetCard(id);
    // A missing master record ends the update; OK keeps its state.
    if (card == nullptr) return;
    total += card->record()[kCardCost];
    ++cards;
  }
  if (!own) return;
  // The cost limit is the 32-bit number at the start of the net configuration.
  const int32_t limit = byte_order::LoadLeI32(g_game_data.m_net_config.data());
  if (total > limit) {
    SetOkClickable(m_p_manager, false, kCostTooHigh);
  } else if (cards == 0) {
    SetOkClickable(m_p_manager, false, kDeckEmpty);
  } else {
    SetOkClickable(m_p_manager, true, 0);
  }
}

void COnlineSceneUserView::Run() {
  Open();
  // Open may have failed in a service call. Leaving here keeps guides, notices and the modal loop
  // from running on a profile that was not fetched, and Close still frees the parts.
  if (m_p_manager != nullptr && m_p_manager->GetAbort()) {
    Close();
    return;
  }
  const int32_t mode = m_p_manager != nullptr ? m_p_manager->GetStartMode() : ONLINE_START_FIRST;
  // The fade has to finish before the guide is read, or its page would come up on the dark screen.
  if (mode == ONLINE_START_FIRST) FadeIn();
  if (mode == ONLINE_START_FIRST) RunGuide(0);
  if (mode == ONLINE_START_AFTER_TUTORIAL) RunGuide(2);
  if (Profile()[kRewardPending] != 0) {
    // Set before ShouldSkip is asked. The pending byte is in the profile, so the notice returns on
    // each visit until the reward has been drawn or given up.
    m_win_notice = 1;
    WaitMessage(kWinNotice);
  }
  if (!ShouldSkip()) {
    const bool own = IsOwnPage();
    ShowFrame(true);
    if (own) {
      ShowProgressNotices(0);
      if (Profile()[kAnnouncement] != 0) {
        WaitMessage(kAnnouncementFirst);
        WaitMessage(kAnnouncementSecond);
      }
    }
    const int result = RunModalLoop(1);
    // Only the own page darkens the screen, and only when the loop ends with -1; leaving for
    // another scene skips the fade.
    if (own && result == -1) FadeOut();
    ShowFrame(false);
    // Frames are pumped once after hiding the page and before Close takes its parts away.
    CallFramePumpHook();
  }
  Close();
}

void COnlineSceneUserView::OnOk() {
  // Until the tutorial guide is marked as shown, OK asks about the tutorial and does not start a
  // match. A yes requests it and ends the loop; a no sets the mark and stays on the page, so the
  // next OK goes on to the match menu.
  if (!IsGuideShown(kTutorialGuide)) {
    MessageRequest request;
    PrepareMessageRequest(&request, kTutorialQuestion);
    SetMessageStringArg(&request, 0, "");
    if (AskYesNo(GetMessageText(&request))) {
      m_tutorial_requested = 1;
      RunGuide(kTutorialGuide);
      g_modalResult = 1;
    } else {
      SetGuideShown(kTutorialGuide);
    }
    return;
  }
  if (!IsOwnPage() || m_p_manager == nullptr) return;
  // The scene is pushed before the modal result is set, as in OnMenuButton, so the next scene is
  // in place when the loop ends.
  m_p_manager->PushScene(SceneRecord(ONLINE_SCENE_MATCH_MENU));
  g_modalResult = 1;
  COnlineBaseView::OnOk();
}

void COnlineSceneUserView::OnCancel() {
  // The menus are disabled first, so that none can be opened while the page is on its way out.
  for (CPullDownButton* menu : m_p_menus) {
    if (menu != nullptr) menu->SetEnabled(false);
  }
  if (m_p_manager != nullptr) m_p_manager->PopScene();
  g_modalCancel = 1;
  COnlineBaseView::OnCancel();
}

}  // namespace online
