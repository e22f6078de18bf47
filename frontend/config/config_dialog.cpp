/*
 * Runs the settings dialog modally and carries a chosen screen mode back to the caller. Edits live
 * in the shared g_config_edit_manager: Open begins an edit, OnOk collects the view's values and
 * applies them, and OnCancel restores the volumes. Picking a screen mode takes another path:
 * OnEvent stores it in the manager, raises m_display_mode_changed and closes through OnOk without
 * applying, and the next Open sees that flag and carries on with the edit.
 */
#include "frontend/config/config_dialog.h"

#include "foundation/registry.h"
#include "frontend/config/config_view.h"
#include "frontend/config/screen_chooser.h"
#include "frontend/config/screen_modes.h"
#include "frontend/menu/menu_background.h"
#include "frontend/menu/start_menu.h"
#include "graphics/view/view_event.h"
#include "sound/game/sound_calls.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/ime_manager.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/owned_objects.h"

namespace {

constexpr IntRect kEditorRect{0, 0, 1024, 458};
constexpr int kDialogWidth = 1024;
constexpr int kDialogHeight = 420;

// Creates, runs and returns the dialog's result; the chosen mode into *mode.
int RunSettings(int32_t kind, ChosenScreenMode* mode, int* changed) {
  CStartupConfigurationDlg dialog;
  StartupDialogCreateParams p;
  p.allocator = StartupGeneralAllocator();
  p.view_id = 0;
  p.z = kSettingsDialogZ;
  p.width = kDialogWidth;
  p.height = kDialogHeight;
  p.control_id_base = kSettingsDialogIdBase;
  p.context_help_id = -1;
  dialog.Create(p);
  dialog.SetMode(kind);
  dialog.m_dialog_flags |= kStartupOkButton | kStartupCancelButton;
  const int result = dialog.DoModal(nullptr);
  // On any other result *mode and *changed keep what the caller put there, so changed has to start
  // at 0.
  if (result == 1) *changed = GetChosenDisplayMode(mode);
  return result;
}

}  // namespace

CStartupConfigurationDlg::~CStartupConfigurationDlg() {
  DestroyStartupView(this, reinterpret_cast<CView**>(&m_p_config_view));
}

// The right side reads m_page_mode before replacing it: 4 when kind equals the old value, 3
// otherwise. A second call would compare kind with 3 or 4, so the outcome depends on how often
// this runs.
void CStartupConfigurationDlg::SetMode(int32_t kind) { m_page_mode = 3 + (kind == m_page_mode ? 1 : 0); }

// The config view is created with control_id_base + 1 as its own id base, hence the extra 1.
int32_t CStartupConfigurationDlg::ChangeButtonId() const { return m_params.control_id_base + 1 + kConfigChangeId; }

bool CStartupConfigurationDlg::WantsGestures(const IntPoint& /*point*/) { return true; }

void CStartupConfigurationDlg::Open() {
  // A raised flag means the last dialog closed for a mode change with its edits not applied, so
  // Begin is skipped. Clearing the flag lets OnOk apply them this time.
  if (g_config_edit_manager.m_display_mode_changed != 0) {
    g_config_edit_manager.m_display_mode_changed = 0;
    m_reopened = 1;
  } else {
    g_config_edit_manager.Begin();
  }
  BuildLayout();
  CreateButtons();
  m_p_config_view = NewFrom<CStartupConfigurationView>(m_params.allocator, kStartupAllocTag);
  if (m_p_config_view != nullptr) {
    m_p_config_view->SetPageMode(m_page_mode);
    if (m_reopened != 0) m_p_config_view->StartOnSystemPage();
    m_p_config_view->Create(m_params.allocator, m_params.control_id_base + 1, m_params.z + 1, kEditorRect, m_p_content);
  }
  DrawTitle(kSettingsTitle);
  m_help_topic = kSettingsHelpTopic;
  CStartupBaseDialog::Open();
}

int CStartupConfigurationDlg::Close() { return CStartupBaseDialog::Close(); }

int CStartupConfigurationDlg::AttachSprites() {
  AttachStartupView(this, m_p_config_view);
  return CStartupBaseDialog::AttachSprites();
}

int CStartupConfigurationDlg::DetachSprites() {
  DestroyStartupView(this, reinterpret_cast<CView**>(&m_p_config_view));
  DestroyButtons();
  return CStartupBaseDialog::DetachSprites();
}

// Returns 0 and leaves *chosen untouched when the chooser's Run gives 0.
int CStartupConfigurationDlg::RunScreenChooser(ChosenScreenMode* chosen) {
  CScreenResolution chooser;
  StartupDialogCreateParams p;
  p.allocator = m_params.allocator;
  p.view_id = 0;
  p.z = m_params.z + kChooserZStep;
  p.width = 1024;
  p.height = 388;
  p.control_id_base = kSettingsDialogIdBase;
  p.context_help_id = kChooserHelpTopic;
  chooser.Create(p);
  chooser.m_dialog_flags = kStartupCancelButton;
  if (chooser.Run(this) == 0) return 0;
  DisplayModeEntry mode;
  chooser.GetChosenMode(&mode);
  chosen->full_screen = mode.full_screen;
  chosen->width = mode.width;
  chosen->height = mode.height;
  chosen->changed = 1;
  return 1;
}

int CStartupConfigurationDlg::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventClick) {
    if (event.m_id == ChangeButtonId()) {
      ShowButtonBar(false);
      ChosenScreenMode chosen;
      if (RunScreenChooser(&chosen) != 0) {
        g_config_edit_manager.m_full_screen = chosen.full_screen;
        g_config_edit_manager.m_window_width = chosen.width;
        g_config_edit_manager.m_window_height = chosen.height;
        g_config_edit_manager.m_display_mode_changed = 1;
      }
      ShowButtonBar(true);
    }
    // A chosen mode closes the dialog at once; returning here keeps the base class from handling
    // the same click after OnOk.
    if (g_config_edit_manager.m_display_mode_changed != 0) {
      OnOk();
      return 0;
    }
  } else if (event.m_type == kViewEventPan && m_p_config_view != nullptr) {
    m_p_config_view->OnSwipe(event);
  }
  return CStartupBaseDialog::OnEvent(event);
}

void CStartupConfigurationDlg::OnOk() {
  if (m_p_config_view != nullptr) m_p_config_view->CollectValues();
  // With a mode change pending, the collected values stay in the edit manager for the reopened
  // dialog.
  if (g_config_edit_manager.m_display_mode_changed == 0) g_config_edit_manager.Apply();
  CStartupBaseDialog::OnOk();
}

void CStartupConfigurationDlg::OnCancel() {
  CImeManager::DetachTextBuffer();
  CImeManager::EndTextInput();
  // Must precede the three calls below, which read the volumes from the edit manager.
  g_config_edit_manager.RestoreVolumes();
  SetBgmVolumeWithFade(0, g_config_edit_manager.m_bgm_volume);
  SetSoundEffectVolume(g_config_edit_manager.m_se_volume);
  SetVoiceVolume(g_config_edit_manager.m_voice_volume);
  CStartupBaseDialog::OnCancel();
}

CStratupSubCommandDialog::~CStratupSubCommandDialog() = default;

// owner_view may be null or another kind of view: the steps on the settings dialog's buttons are
// then skipped, but a non-null view is still shown at the end. The cancel button's rectangle is
// saved before Open, so it is known while this dialog runs.
int CStratupSubCommandDialog::Run(CView* owner_view) {
  auto* owner = dynamic_cast<CStartupConfigurationDlg*>(owner_view);
  if (owner != nullptr) {
    if (owner->m_p_config_view != nullptr) owner->m_p_config_view->SetVisible(false);
    owner->SetButtons(-1, 0, -1);
    owner->ShowButtonBar(true);
    owner->ShowHelpButton(false);
    if (owner->m_p_cancel != nullptr) {
      m_owner_cancel_rect = {owner->m_p_cancel->m_x, owner->m_p_cancel->m_y, owner->m_p_cancel->m_w,
                             owner->m_p_cancel->m_h};
    }
  }
  Open();
  RunModalLoop(1);
  Close();
  if (owner != nullptr) {
    owner->SetButtons(0, 0, -1);
    owner->ShowHelpButton(true);
  }
  if (owner_view != nullptr) owner_view->SetVisible(true);
  return m_result;
}

int RunSettingsDialog(int32_t kind) {
  ChosenScreenMode mode;
  int changed = 0;
  if (RunSettings(kind, &mode, &changed) == 0) return kSettingsCancelled;
  if (changed == 0) return kSettingsConfirmed;
  // Height goes before width in this call.
  GetScreenModes().ApplyScreenSettings(mode.height, mode.width, mode.full_screen);
  WriteSettingDword("ScreenMode", mode.full_screen != 0 ? 1 : 0);
  WriteSettingDword("WindowSizeX", mode.width);
  WriteSettingDword("WindowSizeY", mode.height);
  RebuildMenuBackground();
  ResetPopupPosition();
  return kSettingsModeApplied;
}

// Neither applies nor stores the mode, unlike RunSettingsDialog. *out is written on every
// confirmed run, even when no mode was chosen, and stays untouched on cancel.
int RunBattleSettingsDialog(ChosenScreenMode* out) {
  ChosenScreenMode mode;
  int changed = 0;
  if (RunSettings(kSettingsFromBattle, &mode, &changed) == 0) return 0;
  *out = mode;
  return 1;
}
