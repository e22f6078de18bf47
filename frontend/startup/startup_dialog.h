// CStartupBaseDialog: the base of the full-screen dialogs of the start-up
// front end and of the online scene manager. It covers the screen with a
// background picture, centres a content area of the dialog's design size,
// and carries a top bar with a title, a bottom bar with up to three command
// buttons (OK, Cancel, extra), a narration line and a help button in the
// top-right corner. It runs modally and reports 1 (OK) or 0 (Cancel).
//
// Calling order: construct, Create, set flags and help topic, DoModal (the
// derived Open: BuildLayout, CreateButtons, its content, DrawTitle, then the
// base Open), derived Close (DestroyButtons, its content, the base Close).
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/geometry.h"
#include "graphics/view/window.h"
#include "ui/widgets/owned_objects.h"

class CFontSprite;
class CImageSprite;
class COrvexButton;
class COrvexNarButton;
class COrvexSurface;

// Bits of m_dialog_flags; other bits belong to derived dialogs.
inline constexpr uint32_t kStartupOkButton = 0x1;
inline constexpr uint32_t kStartupCancelButton = 0x2;
inline constexpr uint32_t kStartupExtraButton = 0x4;
inline constexpr uint32_t kStartupHelpButton = 0x8;
inline constexpr uint32_t kStartupDecorationDrawn = 0x10;
inline constexpr uint32_t kStartupDecorationSprite = 0x20;
inline constexpr uint32_t kStartupPicture300 = 0x40;
inline constexpr uint32_t kStartupPicture498 = 0x80;

// Z offsets from the dialog's z key.
inline constexpr uint32_t kStartupPlateZ = 1;
inline constexpr uint32_t kStartupBarZ = 0x10050;
inline constexpr uint32_t kStartupHelpBackdropZ = 0x10051;
inline constexpr uint32_t kStartupButtonZ = 0x10080;
inline constexpr uint32_t kStartupNarrationBackdropZ = 0x10110;
inline constexpr uint32_t kStartupNarrationTextZ = 0x10111;
inline constexpr uint32_t kStartupDecorationZ = 288;  // absolute

// Control ids, added to the control-id base.
inline constexpr int32_t kStartupOkId = 0x10000;
inline constexpr int32_t kStartupCancelId = 0x10001;
inline constexpr int32_t kStartupExtraId = 0x10002;
inline constexpr int32_t kStartupHelpId = 0x10003;

// Shared with the dialogs built on this base (the online scene manager).
// The tag of every sprite and view the frame allocates.
inline constexpr hvgl::AllocTag kStartupAllocTag{hvgl::kAllocCategoryGame, 37, 0};
// The image group of the frame's parts, loaded while the frame is built.
inline constexpr int kStartupFrameGroup = 88;
inline constexpr int kStartupTopBarPart = 1003;
// Narration line: backdrop parts (plain, with an extra button) and sizes.
inline constexpr int kStartupNarrationPart = 861;
inline constexpr int kStartupNarrationExtraPart = 969;
inline constexpr int kStartupNarrationW = 484;
inline constexpr int kStartupNarrationH = 40;
inline constexpr int kStartupNarrationTextW = 400;
inline constexpr int kStartupNarrationTextH = 20;

// Releases a sprite's surfaces and frees it to its allocator; null stays null.
template <typename T>
void FreeStartupSprite(T** sprite, hvgl::IMemoryAllocator* allocator) {
  if (*sprite != nullptr) (*sprite)->Release();
  FreeTo(sprite, allocator);
}

// The general pool when the program made its pools, else the system's
// allocator: what the menus create their dialogs with.
hvgl::IMemoryAllocator* StartupGeneralAllocator();

// The eleven creation values, in order. The allocator is a pointer here, so
// the record is not eleven 32-bit words.
struct StartupDialogCreateParams {
  hvgl::IMemoryAllocator* allocator = nullptr;
  int32_t reserved = 0;
  int32_t view_id = 0;
  uint32_t z = 0x50000;
  int32_t derived_a = 0;
  int32_t derived_b = 0;
  int32_t width = 1024;
  int32_t height = 576;
  int32_t control_id_base = 1024;
  int32_t context_help_id = -1;
  int32_t derived_extra = 0;
};

// The button images by kind (kind -1 counts as the table says).
int32_t StartupOkImage(int32_t kind);
int32_t StartupCancelImage(int32_t kind);
int32_t StartupExtraImage(int32_t kind);
// The bottom-bar picture for n command buttons.
int32_t StartupBottomBarPicture(int n);

// Sets a start-up view's allocator, id and z key and hangs it at `rect`
// under `parent`: the first steps of every start-up view's Create.
void PlaceStartupView(CView* view, hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect,
                      CView* parent);

// The content view: a plain view.
class CStartupBaseView : public CView {
 public:
  CStartupBaseView() = default;
  ~CStartupBaseView() override;
};

class CStartupBaseDialog : public CWindow {
 public:
  CStartupBaseDialog();
  ~CStartupBaseDialog() override;

  void SetVisible(bool visible) override;
  void OnMouseMove(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  void OnTimer(int32_t id, int32_t count) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void ShowNarration(const char* text) override;
  void Open() override;
  int Close() override;

  virtual int DoModal(CView* parent_window);
  virtual void Create(const StartupDialogCreateParams& params);
  virtual void BuildLayout();
  virtual void CreateButtons();
  virtual void DestroyButtons();
  virtual void DrawFrame();
  virtual void SetButtons(int32_t ok_kind, int32_t cancel_kind, int32_t extra_kind);
  virtual void OnOk();
  virtual void OnCancel();
  virtual void OnExtra() {}
  virtual void OnHelp();
  virtual void OnBeforeOpen() {}
  virtual void ReleaseBackground();
  virtual void DrawBackground();

  void DrawTitle(int32_t n);
  // The content view over the dialog rectangle, shown, passing its events
  // up to the dialog.
  void CreateContentView();
  // Shows the dialog and makes it the modal input root (the previous root
  // comes back at Close).
  void BecomeModalRoot();
  void ShowBars(bool show);
  void ShowButtonBar(bool show);
  void ShowHelpButton(bool show);
  void ShowBottomBar(bool show);

  StartupDialogCreateParams m_params;
  uint32_t m_dialog_flags = kStartupHelpButton;
  int32_t m_ok_kind = 0;
  int32_t m_cancel_kind = 0;
  int32_t m_extra_kind = 0;
  COrvexNarButton* m_p_ok = nullptr;
  COrvexNarButton* m_p_cancel = nullptr;
  COrvexNarButton* m_p_extra = nullptr;
  COrvexButton* m_p_help = nullptr;
  IntRect m_narration_rect{0, 0, 0, 0};
  IntRect m_bar_rects[2]{};
  CView* m_p_prev_modal_root = nullptr;
  COrvexSurface* m_p_background = nullptr;
  CImageSprite* m_p_decoration = nullptr;
  CImageSprite* m_p_help_backdrop = nullptr;
  CImageSprite* m_p_top_bar = nullptr;
  CImageSprite* m_p_bottom_bar = nullptr;
  CImageSprite* m_p_plate = nullptr;
  CStartupBaseView* m_p_content = nullptr;
  IntRect m_visible_area{0, 0, 0, 0};
  IntRect m_dialog_rect{0, 0, 0, 0};
  int32_t m_result = 0;
  int32_t m_timer_count = 0;
  int32_t m_help_topic = -1;
  CFontSprite* m_p_narration_text = nullptr;
  CImageSprite* m_p_narration_backdrop = nullptr;

 private:
  void CreatePlate();
  void CreateBars();
  void ReleasePlate();
  void ReleaseBars();
  void DestroyNarration();
  void DrawDecoration();
  hvgl::IMemoryAllocator* Allocator() const { return m_params.allocator; }
};
