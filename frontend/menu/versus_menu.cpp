/*
 * Cuts the six-button start menu down to its last three buttons and turns a click on one of them
 * into a menu result, which VersusFlowResult maps to a flow value. The view works out
 * m_button_shift when it makes the buttons, and the panel plates and the highlight subtract the
 * same shift, so CreateMenuButtons has to run before CreatePanels. The dialog installs the view,
 * stores the result in m_menu_result and calls OnOk. A resume code of 4 or 5 makes the dialog's
 * next Tick run the settings dialog first.
 */
#include "frontend/menu/versus_menu.h"

#include "frontend/config/config_dialog.h"

#include "foundation/hvgl/memory_allocator.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/texture_container.h"
#include "graphics/view/view_event.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"
#include "ui/widgets/owned_objects.h"

namespace {

constexpr hvgl::AllocTag kMenuTag{hvgl::kAllocCategoryGame, 37, 0};
constexpr int kOpBlend = 2;
constexpr int kPlatePart = 1276;
constexpr int kBandResource = 328;
constexpr int kFirstShown = 3;
constexpr int32_t kDescription = 3;

}  // namespace

// The table is indexed by menu result, so its order must follow the kMenuResult values: 2 gives
// kFlowOnline, 4 kFlowOptions, 5 kFlowQuit. Entry 7 is kMenuResultNone and, like a value outside
// 0..7, asks for the menu again.
int32_t VersusFlowResult(int32_t menu_result) {
  static constexpr int32_t kFlow[] = {kFlowAgain,   kFlowAgain, kFlowOnline,   kFlowAgain,
                                      kFlowOptions, kFlowQuit,  kFlowTutorial, kFlowAgain};
  return menu_result >= 0 && menu_result < 8 ? kFlow[menu_result] : kFlowAgain;
}

CStartupVSOnlineView::CStartupVSOnlineView() = default;
CStartupVSOnlineView::~CStartupVSOnlineView() = default;

void CStartupVSOnlineView::CreateMenuButtons() {
  CStartupMainView::CreateMenuButtons();
  // Buttons 0..2 are hidden and disabled, not left out, so buttons 3..5 keep the indexes and ids
  // the base menu gives them.
  for (int k = 0; k < kFirstShown; ++k) {
    if (m_buttons[k] == nullptr) continue;
    m_buttons[k]->SetVisible(false);
    m_buttons[k]->SetEnabled(false);
  }
  if (m_p_group == nullptr) return;
  const IntRect b0 = GetStartMenuPlacement(32, true);
  const IntRect b1 = GetStartMenuPlacement(33, true);
  const IntRect b5 = GetStartMenuPlacement(37, true);
  // With evenly spaced buttons this is one and a half steps. For x positions 100, 300 and 1100 it
  // is (100 + 1100 - 600) / 2 = 300, which puts button 4 at 600, the middle of the old row.
  m_button_shift = (b0.x + b5.x - 2 * b1.x) / 2;
  m_p_group->SetPos({b0.x - m_button_shift, b0.y});
}

void CStartupVSOnlineView::CreatePanels() {
  const IntRect d = GetStartupDesignRect();
  CImageSprite** panels[] = {&m_p_back_panel, &m_p_front_panel};
  const uint32_t z[] = {kStartMenuBackPanelZ, kStartMenuFrontPanelZ};
  for (int i = 0; i < 2; ++i) {
    *panels[i] = NewFrom<CImageSprite>(m_p_allocator, kMenuTag);
    if (*panels[i] != nullptr) (*panels[i])->Create(m_p_allocator, {d.x, d.y}, m_z + z[i], {d.w, d.h}, this, 0);
  }
  if (m_p_front_panel == nullptr || m_p_front_panel->m_p_own_surface == nullptr) return;
  COrvexSurface* panel = m_p_front_panel->m_p_own_surface;
  COrvexSurface* band = nullptr;
  int n = LoadResourceSurfaces(kBandResource, &band, m_p_allocator);
  if (n > 0) {
    // The same strip for three design widths; the heights 216, 270 and 324 keep the widths' 4:5:6
    // ratio.
    static constexpr IntRect kBand[] = {{0, 585, 1280, 216}, {0, 730, 1600, 270}, {0, 876, 1920, 324}};
    DrawStartupLayoutImage(panel, &kBand[1], band, &kBand[2], &kBand[0], kGeomBilinear);
  }
  ReleaseSurfaceArray(&band, &n);
  // Taken without the origin, because these are positions inside the panel, which itself already
  // sits at the design rectangle's origin.
  const IntRect p0 = GetStartMenuPlacement(24, false);
  const IntRect p1 = GetStartMenuPlacement(25, false);
  IntRect part{0, 0, 0, 0};
  GetImagePart(kPlatePart, &part);
  for (int k = kFirstShown; k < kStartMenuButtonCount; ++k) {
    // k starts at 3, so with a step of 200 and a shift of 300 the plates land 300, 500 and 700
    // right of p0.x, in line with the shifted buttons.
    const int x = p0.x - m_button_shift + k * (p1.x - p0.x);
    BlitImagePart(kPlatePart, {x, p0.y, p0.w, p0.h}, panel, kOpBlend, kGeomUnscaled);
  }
}

void CStartupVSOnlineView::CreateDescriptions() {
  CStartupMainView::CreateDescriptions();
  SelectDescription(kDescription);
}

void CStartupVSOnlineView::SelectDescription(int32_t /*value*/) {
  // Only the change to description 3 restarts its slide and hides the others; further calls leave
  // a running slide alone.
  if (m_selected_description != kDescription) {
    m_selected_description = kDescription;
    m_slides[kDescription].Restart();
    m_slides[kDescription].Start();
    for (CImageSprite* d : m_descriptions) {
      if (d == nullptr) continue;
      d->SetVisible(false);
      d->SetOpacity(0);
    }
  }
  // Runs on repeated calls too, since SetVisible hides every description and this brings number 3
  // back.
  if (m_descriptions[kDescription] != nullptr) {
    m_descriptions[kDescription]->SetOpacity(255);
    m_descriptions[kDescription]->SetVisible(true);
  }
}

void CStartupVSOnlineView::MoveHighlight(int32_t value) {
  if (m_p_highlight == nullptr) return;
  // The unsigned cast lets one comparison reject both sides: 4095 wraps to a huge number and hides
  // the highlight, 4100 gives button 4.
  const uint32_t a = static_cast<uint32_t>(value - kStartMenuButtonId);
  if (a < static_cast<uint32_t>(kStartMenuButtonCount)) {
    const IntRect h0 = GetStartMenuPlacement(30, true);
    const IntRect h1 = GetStartMenuPlacement(31, true);
    const int k = static_cast<int>(a);
    m_p_highlight->SetPos({h0.x + k * (h1.x - h0.x) - m_button_shift, h0.y + k * (h1.y - h0.y)});
    m_p_highlight->SetVisible(true);
  } else {
    m_p_highlight->SetVisible(false);
  }
}

void CStartupVSOnlineView::SetVisible(bool visible) {
  if (m_p_group != nullptr) m_p_group->SetVisible(visible);
  for (int k = 0; k < kStartMenuButtonCount; ++k) {
    // Showing the view must not bring back buttons 0..2, so each button's index decides along with
    // the flag.
    if (m_buttons[k] != nullptr) m_buttons[k]->SetVisible(visible && k >= kFirstShown);
  }
  for (CImageSprite* s : {m_p_back_panel, m_p_front_panel}) {
    if (s != nullptr) s->SetVisible(visible);
  }
  for (CImageSprite* d : m_descriptions) {
    if (d != nullptr) d->SetVisible(false);
  }
  if (m_p_highlight != nullptr) m_p_highlight->SetVisible(visible);
}

int CStartupVSOnlineView::OnEvent(const ViewEvent& event) {
  CStartupMainView::OnEvent(event);
  // Button 4 is the options item. Its id counts from the view's id here but from the control-id
  // base in the dialog, so 4100 here and 4101 there agree when the view's id is the base plus 1.
  if (event.m_type == kViewEventClick && event.m_id - m_id == kStartMenuButtonId + 4 && m_p_group != nullptr) {
    m_p_group->ClearSelection();
  }
  return 0;
}

CStartupVSOnlineDialog::CStartupVSOnlineDialog() = default;
CStartupVSOnlineDialog::~CStartupVSOnlineDialog() = default;

void CStartupVSOnlineDialog::CreateWithResumeCode(const StartupDialogCreateParams& params, int32_t code) {
  Create(params);
  m_resume_code = code == 6 ? 5 : code;
}

void CStartupVSOnlineDialog::Open() {
  COrvOpeningStartDialog::Open();
  ShowBars(false);
  ShowHelpButton(false);
}

void CStartupVSOnlineDialog::CreateMenuView() {
  InstallMenuView(NewFrom<CStartupVSOnlineView>(m_params.allocator, kMenuTag));
}

int CStartupVSOnlineDialog::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventDeactivate) return 0;
  if (event.m_type == kViewEventClick && m_p_content != nullptr) {
    const int32_t d = event.m_id - m_params.control_id_base;
    const int32_t result = d == kVersusOnlineClick    ? kMenuResultOnline
                           : d == kVersusOptionsClick ? kMenuResultOptions
                           : d == kVersusQuitClick    ? kMenuResultQuit
                                                      : -1;
    // -1 means the click belongs to some other control. Every event but a deactivation still goes
    // on to CStartupBaseDialog, passing over the start dialog's own OnEvent.
    if (result != -1) {
      m_menu_result = result;
      OnOk();
    }
  }
  return CStartupBaseDialog::OnEvent(event);
}

void CStartupVSOnlineDialog::SetVisible(bool visible) {
  CStartupBaseDialog::SetVisible(visible);
  // Hidden for either value of the flag and after the base call, so showing the dialog cannot
  // leave these buttons up.
  for (COrvexNarButton* b : {m_p_ok, m_p_cancel, m_p_extra}) {
    if (b != nullptr) b->SetVisible(false);
  }
  ShowBars(false);
}

void CStartupVSOnlineDialog::Tick(float seconds) {
  if (m_resume_code == kMenuResultOptions || m_resume_code == kMenuResultQuit) {
    // Cleared before the settings dialog runs, so that a tick arriving meanwhile does not open a
    // second one.
    m_resume_code = -1;
    if (RunSettingsDialog(kSettingsFromVersusMenu) == kSettingsModeApplied) {
      m_resume_code = kMenuResultQuit;
      m_menu_result = kMenuResultOptions;
      OnOk();
    }
  }
  CView::Tick(seconds);
}
