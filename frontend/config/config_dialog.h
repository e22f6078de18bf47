// The settings dialog: a modal start-up dialog with OK and Cancel around the
// settings editor view, opened by the menus through RunSettingsDialog and by
// the battle screens through RunBattleSettingsDialog. Its "変更" button runs
// the screen-mode chooser as a sub-dialog; a chosen mode closes the dialog
// at once as confirmed, leaving the other edits in the edit buffer for the
// dialog that reopens at the new size.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "frontend/config/config_edit.h"
#include "frontend/startup/startup_dialog.h"

class CStartupConfigurationView;

// The kinds callers pass to SetMode.
inline constexpr int32_t kSettingsFromBattle = 1;
inline constexpr int32_t kSettingsFromOptionMenu = 2;
inline constexpr int32_t kSettingsFromVersusMenu = 3;
// RunSettingsDialog's results.
inline constexpr int kSettingsCancelled = 2;
inline constexpr int kSettingsModeApplied = 5;
inline constexpr int kSettingsConfirmed = 7;
// The dialog's creation values as every caller uses them.
inline constexpr uint32_t kSettingsDialogZ = 0x50000;
inline constexpr int32_t kSettingsDialogIdBase = 0x10000;
inline constexpr int32_t kSettingsTitle = 39;
inline constexpr int32_t kSettingsHelpTopic = 34;

class CStartupConfigurationDlg : public CStartupBaseDialog {
 public:
  CStartupConfigurationDlg() = default;
  ~CStartupConfigurationDlg() override;

  bool WantsGestures(const IntPoint& point) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  int Close() override;
  void OnOk() override;
  void OnCancel() override;

  // Page mode 3 + (1 when kind equals the current page mode).
  void SetMode(int32_t kind);
  // The "変更" button's id.
  int32_t ChangeButtonId() const;

  CStartupConfigurationView* m_p_config_view = nullptr;
  int32_t m_page_mode = 0;
  int32_t m_reopened = 0;

 protected:
  // Runs the screen-mode chooser over this dialog; 1 with *chosen set when
  // a mode was chosen.
  int RunScreenChooser(ChosenScreenMode* chosen);
};

// The base of the sub-dialogs shown over a settings dialog.
class CStratupSubCommandDialog : public CStartupBaseDialog {
 public:
  CStratupSubCommandDialog() = default;
  ~CStratupSubCommandDialog() override;

  // Over a settings dialog `owner` (any other view: no owner): its editor
  // view and help button hidden and its bar showing Cancel only while the
  // sub-dialog runs. The sub-dialog's result.
  virtual int Run(CView* owner);

  IntRect m_owner_cancel_rect{0, 0, 0, 0};
};

// The menus' entry: 2 cancelled, 7 confirmed without a new display mode,
// 5 when a chosen mode was applied and stored (even when the shell refused
// it: the mode is tried again at the next start).
int RunSettingsDialog(int32_t kind);
// The battle screens' entry (kind 1, no window to hide): 1 confirmed with
// the edit buffer's display mode and its changed flag in *out, 0 cancelled.
int RunBattleSettingsDialog(ChosenScreenMode* out);
