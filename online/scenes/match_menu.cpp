#include "online/scenes/match_menu.h"

#include "data/gamedata/game_data.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "online/scenes/match_menu_values.h"
#include "online/scenes/online_main_manager.h"
#include "graphics/skin/framed_box.h"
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
constexpr ButtonRow kButtons[2] = {{{283, 257, 184, 80}, 1602}, {{557, 257, 184, 80}, 1606}};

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
  const uint16_t capacity = byte_order::LoadLe16(g_game_data.m_net_user.data() + kProfileCardCapacity);
  return IsCardBoxFull(ReadMatchMenuValues(record->match_menu), capacity);
}

}  // namespace

COnlineMatchMenu::COnlineMatchMenu() { SetHelpTopic(kMenuHelp); }

COnlineMatchMenu::~COnlineMatchMenu() { DestroyButtons(); }

void COnlineMatchMenu::Open() {
  Layout(kMenuSize, true);
  LoadImageGroups6To9(1);
  for (int i = 0; i < 2; ++i) {
    COrvexNarButton* button = view_parts::New<COrvexNarButton>(m_p_allocator);
    m_p_buttons[i] = button;
    if (button == nullptr) continue;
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
  m_choice = kMatchChoiceNone;
}

void COnlineMatchMenu::OnOpened() {
  const bool enough = HasEnoughActionPoints(Values(), VersusCost());
  for (int i = 0; i < 2; ++i) {
    COrvexNarButton* button = m_p_buttons[i];
    if (button == nullptr) continue;
    button->SetVisible(true);
    button->SetEnabled(true);
    const bool clickable = i == 1 || enough;
    button->SetNarrations("", clickable ? "" : GetMessageTextOfId(kNoPointsNarration));
    button->SetClickable(clickable);
  }
  if (m_p_manager != nullptr && m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(true);
}

int COnlineMatchMenu::OnEvent(const ViewEvent& event) {
  if (event.m_type != kViewEventClick) return 0;
  for (int i = 0; i < 2; ++i) {
    const COrvexNarButton* button = m_p_buttons[i];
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
  if (had) LoadImageGroups6To9(0);
}

void COnlineMatchMenu::Close() {
  COnlineBaseView::Close();
  DestroyButtons();
}

void COnlineMatchMenu::Choose(int button) {
  if (button == 0) {
    if (CardBoxFull() && !AskYesNo(GetMessageTextOfId(kBoxFullQuestion))) return;
    m_choice = kMatchChoiceVersus;
    g_modalResult = 1;
  } else if (button == 1) {
    m_choice = kMatchChoicePractice;
    g_modalResult = 1;
  }
}

void COnlineMatchMenu::OnCancel() {
  if (m_p_manager != nullptr) m_p_manager->PopScene();
  g_modalCancel = 1;
  COnlineBaseView::OnCancel();
}

void COnlineMatchMenu::OnOk() {
  OnCancel();
  COnlineBaseView::OnOk();
}

}  // namespace online
