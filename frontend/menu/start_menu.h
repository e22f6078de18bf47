// The start menus' two bases. CStartupMainView is the menu's content view:
// six picture buttons in a group, a back and a front artwork panel, a hover
// highlight, up to six sliding descriptions and a 250 ms fade-in.
// COrvOpeningStartDialog is the full-screen menu dialog that makes that view,
// holds the chosen menu result and hides the bars the menu does not use.
// The versus start menu derives from both.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "frontend/startup/anime_manager.h"
#include "frontend/startup/startup_dialog.h"
#include "graphics/view/view.h"

class CGroupButton;
class CImageSprite;
class COrvexNarButton;

// The menu artwork placements by entry number, resolved for the current
// design size; `add_origin` adds the design rectangle's origin. A zero
// rectangle for an entry the table does not hold.
IntRect GetStartMenuPlacement(int entry, bool add_origin);

inline constexpr int kStartMenuButtonCount = 6;
// Button k's id is the menu view's id + kStartMenuButtonId + k.
inline constexpr int32_t kStartMenuButtonId = 4096;
// Z offsets from the menu view's z key.
inline constexpr uint32_t kStartMenuDescriptionZ = 48;
inline constexpr uint32_t kStartMenuBackPanelZ = 80;
inline constexpr uint32_t kStartMenuFrontPanelZ = 81;
inline constexpr uint32_t kStartMenuButtonZ = 8272;
inline constexpr uint32_t kStartMenuHighlightZ = 8320;
// Nothing chosen yet.
inline constexpr int32_t kMenuResultNone = 7;

// The button pictures by button index.
int32_t StartMenuButtonPicture(int k);

// For the full-screen dialogs with one view of their own under the content
// view: attaching hangs the content view under the dialog and `view` under
// it; destroying releases the view's graphics, unlinks it and frees it.
void AttachStartupView(CStartupBaseDialog* dialog, CView* view);
void DestroyStartupView(CStartupBaseDialog* dialog, CView** view);

class CStartupMainView : public CView {
 public:
  CStartupMainView();
  ~CStartupMainView() override;

  // Builds the whole menu over `rect` and starts the fade.
  void Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect, CView* parent);

  void ReleaseGraphics() override;
  void Tick(float seconds) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;

  virtual void CreateMenuButtons();
  virtual void DestroyMenuButtons();
  virtual void DestroyButtonGroup();
  virtual void CreatePanels() {}
  virtual void DestroyPanels();
  virtual void CreateHighlight();
  virtual void DrawPanelArt();
  virtual void DrawPanelFrame();
  virtual void CreateDescriptions();
  virtual void RefreshVisibility();
  virtual void MoveHighlight(int32_t /*value*/) {}
  virtual void SelectDescription(int32_t /*value*/) {}

  // The group, the buttons, the front panel and the highlight take the
  // opacity; the back panel and the descriptions keep theirs.
  void SetMenuOpacity(int value);

  COrvexNarButton* m_buttons[kStartMenuButtonCount] = {};
  CGroupButton* m_p_group = nullptr;
  CImageSprite* m_p_back_panel = nullptr;
  CImageSprite* m_p_front_panel = nullptr;
  CImageSprite* m_descriptions[kStartMenuButtonCount] = {};
  CImageSprite* m_p_highlight = nullptr;
  CStartupAnimeManager m_fade;
  CStartupAnimePointManager m_slides[kStartMenuButtonCount];
  int32_t m_selected_description = -1;

 protected:
  // Pairs of (placement entry, resource) drawn into the front panel.
  void DrawPanelPictures(const int (*pairs)[2], int count);
};

class COrvOpeningStartDialog : public CStartupBaseDialog {
 public:
  COrvOpeningStartDialog();
  ~COrvOpeningStartDialog() override;

  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  int Close() override;
  void CreateButtons() override;

  // DoModal with no window to hide; the base dialog's result.
  virtual int Run();
  virtual void CreateMenuView();
  virtual void DestroyMenuView();

  int32_t m_menu_result = kMenuResultNone;
  CStartupMainView* m_p_menu_view = nullptr;

 protected:
  // Creates a view made by the derived dialog (or the plain one).
  void InstallMenuView(CStartupMainView* view);
};
