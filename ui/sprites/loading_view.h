// The loading indicator: while the program waits (file reads, the preload,
// a battle's loading, service calls) the screen is darkened and an animated
// strip near the bottom is redrawn on every pump from the clock alone.
// One view from memory pool 7, created at start-up.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/view.h"

inline constexpr int kLoadingPanelW = 960;
inline constexpr int kLoadingPanelH = 188;
inline constexpr int kLoadingImageGroup = 89;
inline constexpr int32_t kLoadingViewId = 0xF3333;
inline constexpr uint32_t kLoadingViewZ = 0x10000000;
inline constexpr uint32_t kLoadingFrameCount = 91;

class CViewLoading : public CView {
 public:
  CViewLoading();

  void ReleaseGraphics() override { ReleaseSprite(); }
  void SetVisible(bool visible) override;
  // Frees the work surface and the sprite's surface (each once), then the
  // sprite.
  void ReleaseSprite();

  COrvexSurface* m_p_work_surface = nullptr;
  uint32_t m_frame = 0;
  uint32_t m_last_draw_ms = 0;
  int32_t m_panel_x = 0;
  int32_t m_panel_y = 0;
  int32_t m_panel_w = kLoadingPanelW;
  int32_t m_panel_h = kLoadingPanelH;
};

extern CViewLoading* g_p_loading_view;

// 1, or 0 when pool 7 has no room.
int CreateLoadingView();
// LoadImageGroup(89), or 0 without a view.
int LoadLoadingViewImages();
void BeginLoadingIndicator();
void EndLoadingIndicator();
// One frame of a wait: the indicator's frame, then the frame pump; only the
// pump without a view.
void PumpLoadingIndicator();

int LayoutLoadingView(CViewLoading* view);
void ShowLoadingView(CViewLoading* view);
void HideLoadingView(CViewLoading* view);
// The indicator's picture for the clock's time, without the frame pump.
void DrawLoadingFrame(CViewLoading* view);
// What the animation shows at a frame: the flash's and the glow's
// opacity and the two sweeps' x.
struct LoadingElements {
  int flash;
  int glow;
  int sweep_a;
  int sweep_b;
};
LoadingElements LoadingElementsAt(uint32_t frame);
// The frame the clock's time selects: (now x 30 / 1000) mod 91, unsigned.
uint32_t LoadingFrameAt(uint32_t now_ms);
// The first time at or after `from_ms` that shows the frame.
uint32_t NextTimeAtLoadingFrame(uint32_t from_ms, uint32_t frame);
// Destroys the view and gives its memory back to pool 7 (tests, exit).
void DestroyLoadingView();
