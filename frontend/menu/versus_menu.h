// The versus start menu: the start menu with only buttons 3..5 (go online,
// options, quit), the row shifted to centre them, always description 3,
// and the dialog mapping the three buttons to menu results.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "frontend/menu/start_menu.h"

// Menu results of the three items.
inline constexpr int32_t kMenuResultOnline = 2;
inline constexpr int32_t kMenuResultOptions = 4;
inline constexpr int32_t kMenuResultQuit = 5;
// Click ids of the three items, minus the dialog's control-id base.
inline constexpr int32_t kVersusOnlineClick = 4100;
inline constexpr int32_t kVersusOptionsClick = 4101;
inline constexpr int32_t kVersusQuitClick = 4102;
// Flow values: the option menu, going online, quitting, the tutorial, and
// "show the menu again".
inline constexpr int32_t kFlowOptions = 0;
inline constexpr int32_t kFlowOnline = 1;
inline constexpr int32_t kFlowQuit = 2;
inline constexpr int32_t kFlowTutorial = 3;
inline constexpr int32_t kFlowAgain = 5;

// The flow value of a menu result.
int32_t VersusFlowResult(int32_t menu_result);

class CStartupVSOnlineView : public CStartupMainView {
 public:
  CStartupVSOnlineView();
  ~CStartupVSOnlineView() override;

  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  void CreateMenuButtons() override;
  void CreatePanels() override;
  void CreateDescriptions() override;
  void MoveHighlight(int32_t value) override;
  void SelectDescription(int32_t value) override;

  int32_t m_button_shift = 0;
};

class CStartupVSOnlineDialog : public COrvOpeningStartDialog {
 public:
  CStartupVSOnlineDialog();
  ~CStartupVSOnlineDialog() override;

  void Tick(float seconds) override;
  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  void Open() override;
  void OnCancel() override {}
  void CreateMenuView() override;

  // Create, then the resume code (6 is stored as 5).
  virtual void CreateWithResumeCode(const StartupDialogCreateParams& params, int32_t code);
  int32_t GetFlowResult() const { return VersusFlowResult(m_menu_result); }

  // -1 none; 4 or 5: open the settings dialog as soon as the menu runs.
  int32_t m_resume_code = -1;
};
