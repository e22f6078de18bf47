// Presentation of the back buffer: the top-left region of a 32-bit B, G, R,
// A picture (alpha ignored) shown in the frame window. SdlPresenter draws
// into the window's renderer, scaled into the presentation rectangle;
// HeadlessPresenter keeps a copy of each presented frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace platform {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows min(client, buffer) pixels of the buffer from its top-left corner.
  // pitch_px is the buffer's row length in pixels.
  virtual void Present(const uint32_t* pixels, int pitch_px, int buf_w, int buf_h, int client_w, int client_h) = 0;
  // The renderer lost its textures or device; they are made again.
  virtual void OnDeviceReset() {}
  // Shows the last presented back buffer again with the overlay's current
  // picture; nothing before the first present.
  virtual void Represent() {}
  // The window lost its picture (uncovered, restored): the next present
  // shows the picture even where it did not change.
  virtual void Invalidate() {}
  // The picture of the next present differs from the last presented one
  // at most inside these rectangles (buffer pixels; none: it did not
  // change), so only they are searched for changes. It holds for the next
  // present alone; without it a present searches the whole picture.
  virtual void LimitNextChange(const Rect* rects, int count) {
    (void)rects;
    (void)count;
  }
  virtual const char* Name() const = 0;
};

// A captured frame: width x height pixels, rows packed.
struct CapturedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// A picture composited over the back buffer at a client rectangle (the
// movie layer registers its window here; the presenters never link it).
struct OverlayPicture {
  const uint32_t* pixels = nullptr;  // B, G, R, A; alpha ignored
  int width = 0;
  int height = 0;
  int pitch_px = 0;
};

class PresentOverlay {
 public:
  virtual ~PresentOverlay() = default;
  // The picture for this present and where it goes (client coordinates);
  // false when nothing is shown. The picture stays valid until the next
  // call.
  virtual bool CurrentPicture(OverlayPicture* picture, Rect* rect) = 0;
};

// The overlay the presenters draw (one at a time); null for none.
void SetPresentOverlay(PresentOverlay* overlay);
PresentOverlay* GetPresentOverlay();
// The active presenter shows its last back buffer again with the overlay's
// current picture. False without an active presenter.
bool RepresentOverlay();

class HeadlessPresenter final : public Presenter {
 public:
  void Present(const uint32_t* pixels, int pitch_px, int buf_w, int buf_h, int client_w, int client_h) override;
  void Represent() override;
  const char* Name() const override { return "headless"; }

  // Called after every present (the shell's tests record it).
  void SetPresentObserver(std::function<void()> observer) { m_observer = std::move(observer); }
  const CapturedFrame& LastFrame() const { return m_frame; }
  uint64_t PresentCount() const { return m_count; }

 private:
  void Finish();

  CapturedFrame m_frame;
  // The back buffer's pixels under the overlay at the last present, row
  // after row, and their rectangle (empty without an overlay).
  std::vector<uint32_t> m_base;
  Rect m_base_rect{0, 0, 0, 0};
  uint64_t m_count = 0;
  std::function<void()> m_observer;
};

// The presenter for a window: headless when ORVEX_PRESENTER=headless, when
// the video driver is "dummy" or "offscreen", or when the window has no
// native window; otherwise an SDL renderer on it. ORVEX_PRESENTER=sdl takes
// the SDL renderer under every driver (the dummy and offscreen ones have a
// software window surface), headless only without a native window. Null with *error set when
// the renderer or its texture cannot be made.
//
// The SDL presenter paces its presents to the display's refresh: with the
// vertical sync where a renderer that drives the display shows on a
// display that reports its refresh rate and the sync holds, else (a
// software renderer, a virtual display) with a FramePacer
// (platform/present/frame_pacer.h) whose wait input ends. Under a test
// clock (SetClockForTesting) it does neither. It uploads only the parts of
// a picture that changed since the last present and presents nothing for a
// picture that did not change (platform/present/frame_damage.h); the call
// still takes its refresh period. Where the renderer draws on the
// processor (SDL's software renderer, OpenGL over a software rasterizer
// such as a virtual display's) it presents through the window's surface
// instead of a texture, showing only the changed rectangles (the name then
// starts with "window surface").
std::unique_ptr<Presenter> CreatePresenter(WindowHandle window, int buf_w, int buf_h, std::string* error);

// The refresh rate the SDL presenters made from here on pace to where the
// display reports none (a virtual display); 60 Hz until set, and rates
// outside 1..1000 Hz take 60.
void SetFallbackRefreshHz(int refresh_hz);
// On until turned off: off, the SDL presenters neither wait for the
// vertical sync nor pace (benchmarks that time the present itself).
void SetPresentPacing(bool on);

// On until turned off: off, the SDL presenters made from here on present
// through the renderer's texture even where it draws on the processor (the
// tests and benchmarks of that path).
void SetWindowSurfacePresent(bool on);

// The presenter of the frame window, installed by the display manager so
// the window layer can hand it device resets; null when none.
void SetActivePresenter(Presenter* presenter);
Presenter* ActivePresenter();
// The window lost its picture: the active presenter's next present shows
// it whole. Nothing without an active presenter.
void InvalidatePresentedFrame();

}  // namespace platform
