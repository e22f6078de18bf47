// The player's interface as the battle sees it: messages, yes/no
// questions, the loading indicator, the cursor, the message drain and the
// held-input test of the fast-forward. Each world holds a slot; an empty
// slot uses the process default, which starts as NullBattleUi and which
// the application replaces once at start-up.
#pragma once

#include <cstdint>

namespace battle {

// The display mode the settings dialog chose: the full-screen flag, the
// width and the height; `changed` 0 when no mode was chosen.
struct ChosenDisplayMode {
  int32_t full_screen = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t changed = 0;
};

class BattleUi {
 public:
  virtual ~BattleUi() = default;
  // Shows message `message_id`; with `wait`, until the player closes it.
  virtual void ShowMessage(int message_id, int wait) = 0;
  // Shows a ready-made text (CP932) and waits.
  virtual void ShowMessageText(const char* text) = 0;
  // Asks the yes/no question `message_id`: 1 yes, 0 no.
  virtual int AskYesNo(int message_id) = 0;
  virtual void BeginLoading() = 0;
  virtual void EndLoading() = 0;
  virtual void PumpLoading() = 0;
  virtual void SetDefaultCursor() = 0;
  virtual void PumpMessages() = 0;
  // The window is active and a mouse button or a key 32..165 is down.
  virtual int IsInputHeld() = 0;
  // A battle's run opened its battle (field, units and AI up), and closed
  // it again: the close comes on every path after a successful open.
  virtual void BattleOpened() {}
  virtual void BattleClosed() {}
  // One of the six battle cursors (0..5); nothing for another index.
  virtual void SetBattleCursor(int /*index*/) {}
  // The battle's function menu: the display mode applied, the game's close
  // requested (refused by the shell during a peer-to-peer session), the
  // menus' background made again, and the settings dialog run (1
  // confirmed with `out` filled, 0 cancelled).
  virtual void ApplyScreenSettings(int /*full_screen*/, int /*width*/, int /*height*/) {}
  virtual void PostCloseCommand() {}
  virtual void RebuildMenuBackground() {}
  virtual int RunSettingsDialog(ChosenDisplayMode* /*out*/) { return 0; }
};

// Nothing shown: messages return at once, every question is answered no,
// no indicator, no cursor change (the battle cursors neither), nothing drained, no input held.
class NullBattleUi : public BattleUi {
 public:
  void ShowMessage(int, int) override {}
  void ShowMessageText(const char*) override {}
  int AskYesNo(int) override { return 0; }
  void BeginLoading() override {}
  void EndLoading() override {}
  void PumpLoading() override {}
  void SetDefaultCursor() override {}
  void PumpMessages() override {}
  int IsInputHeld() override { return 0; }
};

// The process default (null restores NullBattleUi).
void SetDefaultBattleUi(BattleUi* ui);
BattleUi* DefaultBattleUi();

}  // namespace battle
