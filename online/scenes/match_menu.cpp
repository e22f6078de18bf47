/*
 * Shows the menu where the player picks a versus or a practice match, with a notice, the two costs
 * and a gauge of action points. Open builds the parts, and OnOpened sets the buttons' state and
 * draws the contents. A click passes through OnEvent to Choose, which stores m_choice and signals
 * the modal loop through g_modalResult. Leaving instead goes through OnCancel, which pops the
 * scene and sets g_modalCancel. The figures shown are read from the client's user record and the
 * game data at each use, not kept in the menu.
 */
#include "online/scenes/match_menu.h"

#include <cstdio>

#include "data/gamedata/game_data.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "online/scenes/match_menu_values.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/page_sprites.h"
#include "graphics/sprites/sprite.h"
#include "graphics/widgets/param_view.h"
#include "platform/sj.h"
#include "ui/sprites/sprite_kinds.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/view/view_event.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/view_parts.h"
#include "ui/widgets/modal_loop.h"

namespace online {
namespace {

constexpr IntSize kMenuSize{1024, 428};
constexpr int32_t kMenuHelp = 153;
constexpr int32_t kMenuTitle = 14;
constexpr int32_t kCancelType = 0;
constexpr int kBoxFullQuestion = 6178;
constexpr int kProfileCardCapacity = 166;
constexpr int kNoPointsNarration = 6250;
constexpr int kVersusCostOffset = 4;  // CNetConfig
constexpr int32_t kButtonIdBase = 100;
constexpr uint32_t kButtonZ = 1;

struct ButtonRow {
  IntRect rect;
  int32_t image;
};
// The index is shared by this table, m_p_buttons, OnEvent and Choose: 0 is versus, 1 is practice.
// Reordering the rows means changing Choose and the test in OnOpened too.
constexpr ButtonRow kButtons[2] = {{{283, 257, 184, 80}, 1602}, {{557, 257, 184, 80}, 1606}};

struct FrameRow {
  IntRect rect;
  FrameParts parts;
};
// The gauge sprites are 402 high; a 3-slice is drawn at its parts' height,
// so only their top band shows.
constexpr FrameRow kFrames[kMatchFrameSprites] = {
    {{202, 12, 620, 252}, kPlainFrame}, {{295, 322, 160, 36}, kPlainFrame}, {{569, 322, 160, 36}, kPlainFrame},
    {{260, 368, 504, 44}, kRowFrame},   {{387, 378, 276, 402}, kGaugeBack}, {{387, 378, 276, 402}, kGaugeFill}};
// An index into kFrames, as the four text constants below are into kTexts; they have to move with
// their rows.
constexpr int kGaugeFillSprite = 5;
constexpr IntRect kTexts[kMatchTextSprites] = {
    {212, 22, 600, 232}, {305, 330, 140, 20}, {579, 330, 140, 20}, {668, 380, 90, 20}};
constexpr int kNoticeText = 0;
constexpr int kVersusCostText = 1;
constexpr int kPracticeCostText = 2;
constexpr int kPointsText = 3;
constexpr int kNoticeLineGap = 2;
constexpr IntRect kApPanelRect{264, 372, 120, 36};
constexpr ParamViewLayout kApPanelLayout{10, 100, 2, 0, 0, 2, 0};
constexpr uint32_t kFrameZ = 1;
constexpr uint32_t kTextZ = 2;
constexpr uint32_t kPanelZ = 2;

// Text is placed relative to its own sprite, so the position is dropped and the size kept: {305,
// 330, 140, 20} becomes {0, 0, 140, 20}.
IntRect Whole(const IntRect& r) { return {0, 0, r.w, r.h}; }

// "消費行動力" and the cost in four places.
void DrawCost(CFontSprite* sprite, const IntRect& rect, int32_t cost) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%4d", "消費行動力"_sj, static_cast<int>(cost));
  DrawTextBlock(sprite, Whole(rect), kLabelCentre, text);
}

// With no user record the caller gets default values instead of a null to test for.
MatchMenuValues Values() {
  const OnlineUserRecord* record = GetOrvexNet().m_user;
  return record != nullptr ? ReadMatchMenuValues(record->match_menu) : MatchMenuValues{};
}

int32_t VersusCost() { return byte_order::LoadLeI32(g_game_data.m_net_config.data() + kVersusCostOffset); }

// The card box test: 0 (not full) with a log line when data are missing.
bool CardBoxFull() {
  const OnlineUserRecord* record = GetOrvexNet().m_user;
  if (record == nullptr) {
    g_err_log.Write("Bushou card full check failed. (Error No: 0)\n");
    return false;
  }
  // The capacity comes from the game data, the rest of the test from the player's record.
  const uint16_t capacity = byte_order::LoadLe16(g_game_data.m_net_user.data() + kProfileCardCapacity);
  return IsCardBoxFull(ReadMatchMenuValues(record->match_menu), capacity);
}

}  // namespace

COnlineMatchMenu::COnlineMatchMenu() { SetHelpTopic(kMenuHelp); }

COnlineMatchMenu::~COnlineMatchMenu() {
  DestroyButtons();
  DestroyParts();
}

void COnlineMatchMenu::Open() {
  Layout(kMenuSize, true);
  CView* content = m_p_manager != nullptr ? m_p_manager->m_p_content : nullptr;
  // Without a manager or its content view, the container takes the menu's own size, 1024 by 428.
  const IntSize area = content != nullptr ? IntSize{content->m_w, content->m_h} : kMenuSize;
  m_p_container = NewContainerView(m_p_allocator, {0, 0, area.w, area.h}, m_z, this);
  if (m_p_container == nullptr) return;
  for (int i = 0; i < kMatchFrameSprites; ++i) {
    m_p_frame_sprites[i] = NewBoxSprite(m_p_allocator, kFrames[i].rect, m_z + kFrameZ, m_p_container);
    if (m_p_frame_sprites[i] == nullptr) return;
  }
  for (int i = 0; i < kMatchTextSprites; ++i) {
    m_p_text_sprites[i] = NewTextSprite(m_p_allocator, kTexts[i], m_z + kTextZ, m_p_container);
    if (m_p_text_sprites[i] == nullptr) return;
  }
  m_p_ap_panel =
      NewTitlePanel(m_p_allocator, kApPanelRect, m_id, m_z + kPanelZ, kApPanelLayout, m_p_container, "行動力"_sj);
  if (m_p_ap_panel != nullptr) {
    m_p_ap_panel->SetVisible(true);
    m_p_ap_panel->SetEnabled(true);
  }
  // Comes before the buttons are given their images below; DestroyButtons makes the matching call
  // with 0.
  LoadImageGroups6To9(1);
  for (int i = 0; i < 2; ++i) {
    COrvexNarButton* button = view_parts::New<COrvexNarButton>(m_p_allocator);
    m_p_buttons[i] = button;
    if (button == nullptr) continue;
    // The buttons get ids m_id + 100 and m_id + 101, which OnEvent compares with the click's id.
    // Their parent is the menu itself, while the frames, texts and panel belong to the container.
    SetupWidget(m_p_allocator, m_id + kButtonIdBase + i, kButtons[i].rect, button, m_z + kButtonZ, this);
    SetButtonImagesFromBase(kButtons[i].image, button);
    AttachChildView(button, this);
    button->SetVisible(true);
  }
  COnlineBaseView::Open();
  SetOnlineTitle(m_p_manager, kMenuTitle);
  SetOnlineHelpButton(m_p_manager, true);
  ShowOnlineHelpButton(m_p_manager, true);
  SetOnlineButtons(m_p_manager, -1, kCancelType);
  if (m_p_manager != nullptr) {
    if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(true);
    if (m_p_manager->m_p_help != nullptr) m_p_manager->m_p_help->SetClickable(true);
  }
  // Cleared on opening, so that a choice from an earlier run is not taken for this one's.
  m_choice = kMatchChoiceNone;
}

void COnlineMatchMenu::OnOpened() {
  const bool enough = HasEnoughActionPoints(Values(), VersusCost());
  for (int i = 0; i < 2; ++i) {
    COrvexNarButton* button = m_p_buttons[i];
    if (button == nullptr) continue;
    button->SetVisible(true);
    button->SetEnabled(true);
    // Practice costs 0 points and can be clicked whatever the player has; versus needs enough
    // points for VersusCost. The narration explaining the lack of points is set only on a button
    // that is off.
    const bool clickable = i == 1 || enough;
    button->SetNarrations("", clickable ? "" : GetMessageTextOfId(kNoPointsNarration));
    button->SetClickable(clickable);
  }
  if (m_p_manager != nullptr && m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(true);
  DrawFrames();
  DrawTexts();
}

void COnlineMatchMenu::DrawFrames() {
  for (int i = 0; i < kMatchFrameSprites; ++i) {
    DrawBoxFrame(m_p_frame_sprites[i], kFrames[i].parts);
    if (m_p_frame_sprites[i] != nullptr) m_p_frame_sprites[i]->SetVisible(true);
  }
  CImageSprite* fill = m_p_frame_sprites[kGaugeFillSprite];
  if (fill == nullptr) return;
  const MatchMenuValues v = Values();
  const IntRect r = kFrames[kGaugeFillSprite].rect;
  // The zero test comes first, so ApGaugeWidth is never called with a maximum of 0; the fill then
  // shrinks to nothing.
  const IntSize size = v.ap_max == 0 ? IntSize{0, 0} : IntSize{ApGaugeWidth(v.ap_now, v.ap_max), r.h};
  // The loop above drew the fill at full size; here it is cut to the current points. Rectangle and
  // source get the same size, so the picture is cropped from the right and not squeezed: a width
  // of 138 gives {387, 378, 138, 402} and the source {0, 0, 138, 402}.
  fill->SetRect({r.x, r.y, size.w, size.h});
  ::SetSpriteSource(fill, {0, 0, size.w, size.h});
}

void COnlineMatchMenu::DrawTexts() {
  const OnlineUserRecord* record = GetOrvexNet().m_user;
  // Zero-filled, so with no record an empty, terminated string is drawn.
  char notice[kMatchNoticeBuffer] = {};
  if (record != nullptr) CopyMatchNotice(record->match_menu, notice);
  DrawTextBlock(m_p_text_sprites[kNoticeText], Whole(kTexts[kNoticeText]), kLabelLeft, notice, kNoticeLineGap);
  DrawCost(m_p_text_sprites[kVersusCostText], kTexts[kVersusCostText], VersusCost());
  DrawCost(m_p_text_sprites[kPracticeCostText], kTexts[kPracticeCostText], 0);
  const MatchMenuValues v = Values();
  char points[32];
  // Shows, for example, "30/50". Two full 32-bit numbers with signs, the slash and the terminator
  // take 24 bytes, so the buffer is large enough.
  std::snprintf(points, sizeof points, "%d/%d", v.ap_now, v.ap_max);
  DrawTextBlock(m_p_text_sprites[kPointsText], Whole(kTexts[kPointsText]), kLabelRight, points);
  for (CFontSprite* sprite : m_p_text_sprites) {
    if (sprite != nullptr) sprite->SetVisible(true);
  }
}

// Frames are attached before texts, and DetachSprites goes the other way round. The base class
// comes last in both and supplies the result.
int COnlineMatchMenu::AttachSprites() {
  for (CImageSprite* sprite : m_p_frame_sprites) AttachPageSprite(sprite);
  for (CFontSprite* sprite : m_p_text_sprites) AttachPageSprite(sprite);
  return COnlineBaseView::AttachSprites();
}

int COnlineMatchMenu::DetachSprites() {
  for (CFontSprite* sprite : m_p_text_sprites) DetachPageSprite(sprite);
  for (CImageSprite* sprite : m_p_frame_sprites) DetachPageSprite(sprite);
  return COnlineBaseView::DetachSprites();
}

// The buttons are switched through CView's own methods, bypassing any override in the button
// class. Their clickable state is not set here; that is decided in OnOpened.
void COnlineMatchMenu::SetVisible(bool visible) {
  for (COrvexNarButton* button : m_p_buttons) {
    if (button == nullptr) continue;
    button->CView::SetVisible(visible);
    button->CView::SetEnabled(visible);
  }
  for (CImageSprite* sprite : m_p_frame_sprites) {
    if (sprite != nullptr) sprite->SetVisible(visible);
  }
  for (CFontSprite* sprite : m_p_text_sprites) {
    if (sprite != nullptr) sprite->SetVisible(visible);
  }
  if (m_p_ap_panel != nullptr) m_p_ap_panel->SetVisible(visible);
}

// The panel and sprites were created with the container as parent, so they go first and the
// container last.
void COnlineMatchMenu::DestroyParts() {
  DeleteParamPanel(&m_p_ap_panel, m_p_container, m_p_allocator);
  for (CFontSprite*& sprite : m_p_text_sprites) DeleteTextSprite(&sprite, m_p_allocator);
  for (CImageSprite*& sprite : m_p_frame_sprites) DeleteBoxSprite(&sprite, m_p_allocator);
  DeleteContainerView(&m_p_container, m_p_allocator);
}

int COnlineMatchMenu::OnEvent(const ViewEvent& event) {
  if (event.m_type != kViewEventClick) return 0;
  for (int i = 0; i < 2; ++i) {
    const COrvexNarButton* button = m_p_buttons[i];
    // The clickable flag is tested here as well, so a click on versus is ignored while the points
    // are too low. The result is 0 either way; a choice is reported through m_choice.
    if (button != nullptr && (button->m_flags & kButtonClickable) != 0 && button->m_id == event.m_id) {
      Choose(i);
      break;
    }
  }
  return 0;
}

void COnlineMatchMenu::DestroyButtons() {
  bool had = false;
  for (COrvexNarButton*& button : m_p_buttons) {
    if (button == nullptr) continue;
    had = true;
    button->ReleaseGraphics();
    DetachChildView(this, button);
    view_parts::Delete(&button, m_p_allocator);
  }
  // Close and the destructor both come through here, so the groups are given back only when there
  // was a button to delete.
  if (had) LoadImageGroups6To9(0);
}

void COnlineMatchMenu::Close() {
  COnlineBaseView::Close();
  DestroyButtons();
  DestroyParts();
}

void COnlineMatchMenu::Choose(int button) {
  if (button == 0) {
    // The question is asked only when the card box is full. Answering no returns with m_choice and
    // g_modalResult unchanged, so the menu stays open. Practice skips this test.
    if (CardBoxFull() && !AskYesNo(GetMessageTextOfId(kBoxFullQuestion))) return;
    m_choice = kMatchChoiceVersus;
    g_modalResult = 1;
  } else if (button == 1) {
    m_choice = kMatchChoicePractice;
    g_modalResult = 1;
  }
}

// m_choice is not touched, so it keeps the kMatchChoiceNone set in Open. Unlike this path, Choose
// leaves the scene on the manager's stack.
void COnlineMatchMenu::OnCancel() {
  if (m_p_manager != nullptr) m_p_manager->PopScene();
  g_modalCancel = 1;
  COnlineBaseView::OnCancel();
}

// OK leaves the menu just as cancel does, popping the scene; a match is picked only with the two
// buttons.
void COnlineMatchMenu::OnOk() {
  OnCancel();
  COnlineBaseView::OnOk();
}

}  // namespace online
