/*
 * Carries the battle's requests for messages, cursors, input and display changes to the shell's
 * own functions. Message numbers are first turned into text through a MessageRequest, and the
 * settings dialog's choice is copied into the battle's own type. Where a method shares its name
 * with the shell function it calls, the leading :: is needed, because the plain name would find
 * the method itself.
 */
#include "app/battle_ui.h"

#include "app/display_settings.h"
#include "app/frame_pump.h"
#include "app/main_window.h"
#include "data/gamedata/message_service.h"
#include "data/messages/message_request.h"
#include "frontend/config/config_dialog.h"
#include "frontend/config/config_edit.h"
#include "frontend/menu/menu_background.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "ui/sprites/loading_view.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/move_window.h"

namespace {

// The keys the held-input test looks at: space up to the last browser key.
constexpr int kFirstHeldKey = 32;
constexpr int kLastHeldKey = 165;

// The top bit of the 16-bit state means down at this moment. The other bits are masked off so that
// an earlier press does not count.
bool IsDownNow(int vk) { return (platform::GetAsyncKeyState(vk) & 0x8000) != 0; }

}  // namespace

void ShellBattleUi::ShowMessage(int message_id, int wait) {
  MessageRequest request;
  PrepareMessageRequest(&request, message_id);
  ShowMessageAndWait(GetMessageText(&request), nullptr, wait, 0);
}

void ShellBattleUi::ShowMessageText(const char* text) { ShowMessageAndWait(text, nullptr, 1, 0); }

int ShellBattleUi::AskYesNo(int message_id) {
  MessageRequest request;
  PrepareMessageRequest(&request, message_id);
  return ::AskYesNo(GetMessageText(&request));
}

void ShellBattleUi::BeginLoading() { BeginLoadingIndicator(); }

void ShellBattleUi::EndLoading() { EndLoadingIndicator(); }

void ShellBattleUi::PumpLoading() { PumpLoadingIndicator(); }

void ShellBattleUi::SetDefaultCursor() { ::SetDefaultCursor(); }

void ShellBattleUi::SetBattleCursor(int index) { ::SetBattleCursor(index); }

void ShellBattleUi::PumpMessages() { ::PumpMessages(); }

int ShellBattleUi::IsInputHeld() {
  // Key states belong to the whole system, not to one window, so without this test typing in
  // another program would count as held input.
  if (g_window_active == 0) return 0;
  // The mouse buttons have key codes below 32, so the loop would miss them.
  if (IsDownNow(platform::VK_LBUTTON) || IsDownNow(platform::VK_RBUTTON)) return 1;
  for (int vk = kFirstHeldKey; vk <= kLastHeldKey; ++vk) {
    if (IsDownNow(vk)) return 1;
  }
  return 0;
}

void ShellBattleUi::BattleOpened() { ResetPopupPosition(); }

void ShellBattleUi::BattleClosed() { ResetPopupPosition(); }

// The shell's function takes height before width and the mode last. All three are ints, so a wrong
// order would compile unnoticed.
void ShellBattleUi::ApplyScreenSettings(int full_screen, int width, int height) {
  ::ApplyScreenSettings(height, width, full_screen);
}

void ShellBattleUi::PostCloseCommand() {
  // Posted, not sent: the call returns at once and the close is handled when the message is later
  // pumped.
  platform::PostMessage(g_frame_window, platform::WM_SYSCOMMAND, platform::SC_CLOSE, 0);
}

void ShellBattleUi::RebuildMenuBackground() { ::RebuildMenuBackground(); }

int ShellBattleUi::RunSettingsDialog(battle::ChosenDisplayMode* out) {
  ChosenScreenMode chosen;
  if (RunBattleSettingsDialog(&chosen) != 1) return 0;
  if (out != nullptr) *out = {chosen.full_screen, chosen.width, chosen.height, chosen.changed};
  return 1;
}

ShellBattleUi& GetShellBattleUi() {
  static ShellBattleUi ui;
  return ui;
}

void InstallShellBattleUi() { battle::SetDefaultBattleUi(&GetShellBattleUi()); }
