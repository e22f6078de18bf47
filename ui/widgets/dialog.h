// COrvexDialog: the base of the in-game modal dialogs. Its picture (an
// optional darkening behind it, a background picture, a framed panel, a top
// bar with a title, a bottom bar with up to three buttons, a help button and
// a narration line) is composed once into a shared frame surface, which the
// dialog's sprite shows; derived dialogs put their controls into the content
// pane. It runs modally and reports 1 (OK) or 0 (cancel).
//
// Calling order: construct, SetParams, set the style flags, styles, frame
// style and help topic, Create, CreateButtons, own controls in the content
// pane, DoModal (or Open, own loop, Close), DestroyButtons, destroy.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/window.h"

class CFontSprite;
class CImageSprite;
class COrvexDialog;
class COrvexNarButton;
class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

// Style flags.
inline constexpr uint32_t kDialogOkButton = 0x1;
inline constexpr uint32_t kDialogCancelButton = 0x2;
inline constexpr uint32_t kDialogThirdButton = 0x4;
inline constexpr uint32_t kDialogNoDarkening = 0x10;

// Frame styles.
inline constexpr int32_t kDialogFrameNormal = 0;
inline constexpr int32_t kDialogFrameStartup = 3;
inline constexpr int32_t kDialogFrameNoPicture = 4;
inline constexpr int32_t kDialogFrameBare = 5;

// Button ids, added to the content pane's id.
inline constexpr int32_t kDialogOkId = 0x10000;
inline constexpr int32_t kDialogCancelId = 0x10001;
inline constexpr int32_t kDialogThirdId = 0x10002;
inline constexpr int32_t kDialogHelpId = 0x10003;

// The two allocators are pointers here, so the record is not eleven 32-bit
// words.
struct DialogParams {
  hvgl::IMemoryAllocator* owner_allocator = nullptr;  // children, sprites and buttons
  hvgl::IMemoryAllocator* work_allocator = nullptr;   // not used by the base
  int32_t view_id = 0;
  uint32_t z = 0x50000;
  int32_t x = 0;  // not used by the base: it centres
  int32_t y = 0;
  int32_t width = 1024;
  int32_t height = 576;
  int32_t content_id = 1024;
  int32_t title_id = -1;  // also the help id pushed while open
  int32_t frame_preference = 0;
};

// The help browser, installed by the help subsystem; without one the help
// button does nothing.
using HelpBrowserHook = void (*)(hvgl::IMemoryAllocator* allocator, int32_t topic, CWindow* owner, int32_t frame_style);
void SetHelpBrowserHook(HelpBrowserHook hook);
// The start-up layout (rectangle and size of entry n for a reference
// rectangle), installed by the front end; without one frame style 3 uses
// the dialog bars.
using StartupDialogRectHook = void (*)(IntRect* rect, IntSize* size, int32_t entry, const IntRect* reference);
void SetStartupDialogRectHook(StartupDialogRectHook hook);

// The content pane: a plain view.
class COrvexDialogView : public CView {
 public:
  COrvexDialogView() = default;
  ~COrvexDialogView() override;
};

class COrvexDialog : public CWindow {
 public:
  COrvexDialog();
  ~COrvexDialog() override;

  void SetVisible(bool visible) override;
  void OnMouseMove(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void ShowNarration(const char* text) override;
  void Open() override;
  int Close() override;

  // Open, the modal loop, Close; the result field. 0 without a loop when
  // the dialog could not be built.
  virtual int DoModal();
  // Builds the dialog; on a dialog built and not closed since it only logs
  // that and keeps the first build.
  virtual void Create();
  virtual void CreateButtons();
  virtual void DestroyButtons();
  virtual void DrawContents() {}
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnExtraButton() {}
  virtual void OnHelp();
  virtual void DrawTitle(int32_t title, int32_t y);
  virtual void SetParams(const DialogParams& params);

  // Composes the frame surface (nothing without an owner allocator).
  void DrawBackground();
  void ReleaseFrameSurface();

  uint32_t m_style = 0;
  int32_t m_ok_style = 0;
  int32_t m_cancel_style = 0;
  int32_t m_third_style = 0;
  int32_t m_frame_style = 0;
  DialogParams m_params;
  COrvexNarButton* m_p_ok = nullptr;
  COrvexNarButton* m_p_cancel = nullptr;
  COrvexNarButton* m_p_third = nullptr;
  COrvexNarButton* m_p_help = nullptr;
  IntRect m_ok_rect{0, 0, 0, 0};
  IntRect m_cancel_rect{0, 0, 0, 0};
  IntRect m_third_rect{0, 0, 0, 0};
  IntRect m_help_rect{0, 0, 0, 0};
  IntRect m_narration_rect{0, 0, 0, 0};
  CFontSprite* m_p_narration_text = nullptr;
  CImageSprite* m_p_narration_bar = nullptr;
  CView* m_p_prev_root = nullptr;
  COrvexSurface* m_p_frame_surface = nullptr;
  COrvexDialogView* m_p_content = nullptr;
  IntRect m_area{0, 0, 0, 0};
  IntRect m_dialog_rect{0, 0, 0, 0};
  int32_t m_result = 0;
  int32_t m_frame_slot = -1;
  int32_t m_help_topic = -1;

  // Our own: a private frame surface when no shared one was free; whether
  // this dialog started the darkening; whether Create built it.
  COrvexSurface* m_p_private_frame = nullptr;
  bool m_darkened = false;
  bool m_built = false;
  // Create took a reference on the frame's image group that Close (or the
  // destructor, for a dialog never opened) gives back.
  bool m_frame_group_held = false;

 private:
  void DestroyNarration();
  void ReleaseFrameGroup();
};

// The button sets of the three button kinds: base image id and click sound.
struct DialogButtonImages {
  int32_t base;
  int32_t sound;
};
DialogButtonImages DialogOkImages(int32_t style);
DialogButtonImages DialogCancelImages(int32_t style);
DialogButtonImages DialogThirdImages(int32_t style);
