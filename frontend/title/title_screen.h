// The title screen: the title picture with a pulsing prompt, waiting for the
// player. A click (or right or double click) accepts it; after two ticks the
// picture slides up for 1250 ms while the menu background slides in from
// below, the title layer fades out in 32 frames, and the dialog ends with
// result 1.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "frontend/startup/startup_dialog.h"
#include "graphics/view/view.h"

class CImageSprite;

// The view's states.
inline constexpr int32_t kTitleWaiting = 1;
inline constexpr int32_t kTitleSliding = 2;
inline constexpr int32_t kTitleFading = 3;
inline constexpr int32_t kTitleFinished = 4;
inline constexpr uint32_t kTitleSlideMs = 1250;

class CStartupTitleView : public CView {
 public:
  CStartupTitleView() = default;
  ~CStartupTitleView() override;

  // Builds the five layers for a window of rect's size.
  void Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect, CView* parent);

  void ReleaseGraphics() override;
  void Tick(float seconds) override;
  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;

  CImageSprite* m_p_logo = nullptr;
  CImageSprite* m_p_title = nullptr;
  CImageSprite* m_p_menu_background = nullptr;
  CImageSprite* m_p_bottom_line = nullptr;
  CImageSprite* m_p_prompt = nullptr;
  int32_t m_fade = 0;
  int32_t m_fade_step = 0;
  int32_t m_slide_done = 0;
  int32_t m_slide_target = 0;
  int32_t m_state = kTitleWaiting;
  int32_t m_slide_distance = 0;
  int32_t m_wait_for_input = 0;

 private:
  CImageSprite* NewLayer(const IntRect& place, uint32_t z_offset);
};

class CStartupTitleDialog : public CStartupBaseDialog {
 public:
  CStartupTitleDialog();
  ~CStartupTitleDialog() override;

  void Tick(float seconds) override;
  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  int Close() override;

  // DoModal with no window to hide.
  int Run() { return DoModal(nullptr); }
  void SetWaitForInput() { m_wait_for_input = 1; }

  CStartupTitleView* m_p_title_view = nullptr;
  int32_t m_slide_delay = -1;
  uint32_t m_slide_start_time = 0;
  int32_t m_frame_count = 0;
  int32_t m_wait_for_input = 0;

 private:
  void DestroyTitleView();
};

// Lets go of the opening's image group that start-up preloaded for the
// title (once per run; later calls do nothing).
void ReleaseTitleResources();
void ResetTitleResourcesForTesting();
