#include "online/scenes/match_menu.h"

#include "data/gamedata/game_data.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "online/scenes/match_menu_values.h"
#include "online/scenes/online_main_manager.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace online {
namespace {

constexpr IntSize kMenuSize{1024, 428};
constexpr int32_t kMenuHelp = 153;
constexpr int32_t kMenuTitle = 14;
constexpr int32_t kCancelType = 0;
constexpr int kBoxFullQuestion = 6178;
constexpr int kProfileCardCapacity = 166;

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

void COnlineMatchMenu::Open() {
  Layout(kMenuSize, true);
  COnlineBaseView::Open();
  SetOnlineTitle(m_p_manager, kMenuTitle);
  SetOnlineHelpButton(m_p_manager, true);
  ShowOnlineHelpButton(m_p_manager, true);
  SetOnlineButtons(m_p_manager, -1, kCancelType);
  m_choice = kMatchChoiceNone;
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
