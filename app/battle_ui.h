// The shell's side of the battle's interface slot: messages and questions
// through the shell's message window, the loading indicator, the cursor,
// the message drain and the held-input test of the fast-forward.
#pragma once

#include "battle/ui_slot.h"

class ShellBattleUi final : public battle::BattleUi {
 public:
  // The message's text (message manager) in the message window.
  void ShowMessage(int message_id, int wait) override;
  void ShowMessageText(const char* text) override;
  // The message's text asked in the yes/no window: 1 yes, 0 no.
  int AskYesNo(int message_id) override;
  void BeginLoading() override;
  void EndLoading() override;
  void PumpLoading() override;
  void SetDefaultCursor() override;
  // The shell's battle cursor of that index.
  void SetBattleCursor(int index) override;
  void PumpMessages() override;
  // The frame window is active and the left or right mouse button, or a key
  // 32..165, is down now.
  int IsInputHeld() override;
  // Each battle starts and ends with the yes/no and notice windows placed
  // by the message window again, wherever the player left them.
  void BattleOpened() override;
  void BattleClosed() override;
  // The shell's display modes; the system close posted to the frame
  // window (its close path refuses during a peer-to-peer session).
  void ApplyScreenSettings(int full_screen, int width, int height) override;
  void PostCloseCommand() override;
  // The front end's menu background made again (only while it is present),
  // and its settings dialog as the battle screens run it: 1 confirmed with
  // the edit buffer's display mode and changed flag in `out`, 0 cancelled
  // (`out` untouched).
  void RebuildMenuBackground() override;
  int RunSettingsDialog(battle::ChosenDisplayMode* out) override;
};

// The program's interface, installed as the battle's process default
// (start-up, beside the frame-pump hook).
ShellBattleUi& GetShellBattleUi();
void InstallShellBattleUi();
