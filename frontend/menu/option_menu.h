// The option menu: two picture buttons (the companion-book page and the
// settings) over the start menu's artwork, fading in over 250 ms; a click
// fades them out over 83 ms and the dialog ends with that choice. The book
// page shows a framed picture, an introduction and a link button that opens
// the book's page in the browser.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/startup/anime_manager.h"
#include "frontend/startup/startup_dialog.h"
#include "graphics/view/view.h"

class CFontSprite;
class CImageSprite;
class COrvexNarButton;
class COrvexStrButton;

inline constexpr int kOptionCount = 2;
inline constexpr int32_t kOptionBook = 0;
inline constexpr int32_t kOptionSettings = 1;
// Click ids of the options, minus the dialog's control-id base.
inline constexpr int32_t kOptionClick = 4100;
inline constexpr int32_t kOptionHelpTopic = 25;
inline constexpr int32_t kOptionFadeInMs = 250;
inline constexpr int32_t kOptionFadeOutMs = 83;

// The option menu's placement by entry number for the current design size.
IntRect GetOptionPlacement(int entry, bool add_origin);
// The book page's address: file:// + the install folder + book/index.html.
std::string BookPageAddress();

class CStartupOptionView : public CView {
 public:
  CStartupOptionView() = default;
  ~CStartupOptionView() override;

  void Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect, CView* parent);
  void ReleaseGraphics() override;
  void Tick(float seconds) override;
  void SetVisible(bool visible) override;
  int AttachSprites() override;

  virtual void CreateOptionButtons();
  virtual void DestroyOptionButtons();

  void StartOptionFadeIn();
  void StartOptionFadeOut();
  // Buttons and front panel; the back panel only while fading out.
  void SetOptionOpacity(int value);

  COrvexNarButton* m_buttons[kOptionCount] = {};
  CImageSprite* m_p_back_panel = nullptr;
  CImageSprite* m_p_front_panel = nullptr;
  CStartupAnimeManager m_fade;
  int32_t m_fading_out = 0;

 private:
  void CreateOptionPanels();
  bool m_groups_loaded = false;
};

class CStartupOptionDialog : public CStartupBaseDialog {
 public:
  CStartupOptionDialog();
  ~CStartupOptionDialog() override;

  void Tick(float seconds) override;
  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  int Close() override;
  int Run() { return DoModal(nullptr); }

  CStartupOptionView* m_p_option_view = nullptr;
  int32_t m_option_choice = -1;
};

class CStartupQuillmarchView : public CView {
 public:
  CStartupQuillmarchView() = default;
  ~CStartupQuillmarchView() override;

  void Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect, CView* parent);
  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  int AttachSprites() override;

  CImageSprite* m_p_text_panel = nullptr;
  CFontSprite* m_p_text = nullptr;
  CImageSprite* m_p_picture = nullptr;
  COrvexSurface* m_p_frame_surface = nullptr;
};

class CStartupQuillmarchDialog : public CStartupBaseDialog {
 public:
  CStartupQuillmarchDialog() = default;
  ~CStartupQuillmarchDialog() override;

  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  int Close() override;
  void CreateButtons() override;
  void DestroyButtons() override;
  int Run() { return DoModal(nullptr); }

  CStartupQuillmarchView* m_p_page_view = nullptr;
  COrvexStrButton* m_p_link = nullptr;
};

// The link button's id, minus the control-id base.
inline constexpr int32_t kBookLinkId = 0x10004;

// Runs the menu until it is left; 5.
int RunOptionMenu();
// One showing of the menu from `choice` (-1: wait for a click); the next
// choice, or -1 when the menu was left.
int32_t RunOptionMenuOnce(int32_t choice);
// The book page until Cancel; 5.
int RunQuillmarchPage();
