#include "platform/present/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/clock_replaced.h"
#include "platform/frame_window.h"
#include "platform/present/frame_damage.h"
#include "platform/present/frame_pacer.h"

namespace platform {
namespace {

Presenter* g_active_presenter = nullptr;
PresentOverlay* g_overlay = nullptr;
int g_fallback_refresh_hz = FramePacer::kDefaultRefreshHz;
bool g_pacing = true;

// The pacer's wait on the machine's clock: SDL's queue, which the next
// message pump drains, ends it.
bool WaitForSdlEvent(uint32_t timeout_ms) { return SDL_WaitEventTimeout(nullptr, static_cast<int>(timeout_ms)) != 0; }

// Copies the overlay's picture into a packed frame of width x height at its
// rectangle, clipped to the frame.
void CompositeOverlay(uint32_t* frame, int width, int height) {
  OverlayPicture picture;
  Rect rect{};
  if (g_overlay == nullptr || !g_overlay->CurrentPicture(&picture, &rect) || picture.pixels == nullptr) return;
  const int w = std::min(picture.width, rect.Width());
  const int h = std::min(picture.height, rect.Height());
  const int x0 = std::max(0, -rect.left), y0 = std::max(0, -rect.top);
  const int x1 = std::min(w, width - rect.left), y1 = std::min(h, height - rect.top);
  if (x0 >= x1) return;
  for (int y = y0; y < y1; ++y) {
    std::memcpy(frame + static_cast<size_t>(rect.top + y) * width + rect.left + x0,
                picture.pixels + static_cast<size_t>(y) * picture.pitch_px + x0, static_cast<size_t>(x1 - x0) * 4);
  }
}

bool WantsHeadless(WindowHandle window) {
  const char* forced = std::getenv("ORVEX_PRESENTER");
  if (forced && std::strcmp(forced, "headless") == 0) return true;
  if (forced && std::strcmp(forced, "sdl") == 0) return GetNativeWindow(window) == nullptr;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return true;
  return GetNativeWindow(window) == nullptr;
}

class SdlPresenter final : public Presenter {
 public:
  SdlPresenter(WindowHandle window, SDL_Window* native)
      : m_window(window), m_native(native), m_pacer(WaitForSdlEvent) {}
  ~SdlPresenter() override {
    if (m_overlay) SDL_DestroyTexture(m_overlay);
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
  }

  bool Open(int buf_w, int buf_h, std::string* error) {
    m_renderer = SDL_CreateRenderer(m_native, -1, 0);
    if (m_renderer == nullptr) {
      *error = SDL_GetError();
      return false;
    }
    m_buf_w = buf_w;
    m_buf_h = buf_h;
    if (!MakeTexture()) {
      *error = SDL_GetError();
      return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(m_renderer, &info);
    m_name = info.name ? info.name : "sdl";
    // Presents wait for the display's vertical sync where a renderer that
    // drives the display shows on one that reports its refresh rate. A
    // software renderer and a virtual display (no rate) get the pacer
    // instead: the sync SDL simulates for them holds a frame that missed
    // its period for the whole next one, which halves a busy screen's rate.
    SDL_DisplayMode mode{};
    const bool known = SDL_GetWindowDisplayMode(m_native, &mode) == 0 && mode.refresh_rate > 0;
    m_pacer.SetRefreshHz(known ? mode.refresh_rate : g_fallback_refresh_hz);
    m_vsync_offered = known && m_name != "software";
    return true;
  }

  // Uploads only the bands of the picture that changed since the last
  // present; a picture that changed nothing (and no overlay, no lost
  // window picture, no new placement) is not presented again, but the
  // call still waits out its refresh period.
  void Present(const uint32_t* pixels, int pitch_px, int buf_w, int buf_h, int client_w, int client_h) override {
    const bool shown = pixels != nullptr && !IsIconic(m_window);
    if (!shown || (m_texture == nullptr && !MakeTexture())) {
      Pace(false);
      return;
    }
    const int w = std::min({client_w, buf_w, m_buf_w});
    const int h = std::min({client_h, buf_h, m_buf_h});
    if (w <= 0 || h <= 0) {
      Pace(false);
      return;
    }
    const SDL_Rect src{0, 0, w, h};
    PresentationRect rect;
    if (!GetPresentationRect(m_window, &rect)) rect = {0, 0, client_w, client_h};
    int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
    SDL_GetWindowSize(m_native, &win_w, &win_h);
    SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h);
    SDL_Rect dst{rect.x, rect.y, rect.width, rect.height};
    if (win_w > 0 && win_h > 0 && (out_w != win_w || out_h != win_h)) {
      dst = {rect.x * out_w / win_w, rect.y * out_h / win_h, rect.width * out_w / win_w, rect.height * out_h / win_h};
    }
    const bool placed_again = !m_presented || !SameRect(src, m_src) || !SameRect(dst, m_dst) ||
                              client_w != m_client_w || client_h != m_client_h || out_w != m_out_w ||
                              out_h != m_out_h || win_w != m_win_w || win_h != m_win_h;
    platform::Rect bands[FrameDamage::kMaxBands];
    const int band_count = m_damage.Update(pixels, pitch_px, w, h, bands);
    const bool present = band_count > 0 || placed_again || m_invalid || g_overlay != nullptr;
    Pace(present);
    if (!present) return;
    for (int i = 0; i < band_count; ++i) {
      const platform::Rect& b = bands[i];
      const SDL_Rect band{b.left, b.top, b.Width(), b.Height()};
      SDL_UpdateTexture(m_texture, &band, pixels + static_cast<size_t>(b.top) * static_cast<size_t>(pitch_px) + b.left,
                        pitch_px * 4);
    }
    const bool exact = rect.width == client_w && rect.height == client_h;
    SDL_SetTextureScaleMode(m_texture, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // Black bars around the picture; a picture covering the whole output
    // (copied without blending) leaves nothing to clear.
    const int cover_w = out_w > 0 ? out_w : win_w, cover_h = out_h > 0 ? out_h : win_h;
    if (dst.x > 0 || dst.y > 0 || dst.x + dst.w < cover_w || dst.y + dst.h < cover_h) {
      SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
      SDL_RenderClear(m_renderer);
    }
    m_src = src;
    m_dst = dst;
    m_client_w = client_w;
    m_client_h = client_h;
    m_out_w = out_w;
    m_out_h = out_h;
    m_win_w = win_w;
    m_win_h = win_h;
    m_presented = true;
    m_invalid = false;
    SDL_RenderCopy(m_renderer, m_texture, &src, &dst);
    DrawOverlay();
    RenderPresent();
  }

  void Invalidate() override { m_invalid = true; }

  void Represent() override {
    if (!m_presented || m_texture == nullptr) return;
    const bool shown = !IsIconic(m_window);
    // Never the pacer's wait: the callers sleep between re-presents (a
    // movie shown while a wait runs), and their sleeps keep their length.
    Pace(shown, false);
    m_invalid = false;
    if (!shown) return;
    SDL_RenderCopy(m_renderer, m_texture, &m_src, &m_dst);
    DrawOverlay();
    RenderPresent();
  }

  void OnDeviceReset() override {
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_overlay) SDL_DestroyTexture(m_overlay);
    m_overlay = nullptr;
    m_texture = nullptr;
    m_damage.Reset();
    MakeTexture();
  }

  static bool SameRect(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
  }

  const char* Name() const override { return m_name.c_str(); }
  int BufferWidth() const { return m_buf_w; }
  int BufferHeight() const { return m_buf_h; }

 private:
  // The overlay's picture at its client rectangle, mapped like the back
  // buffer (client pixels to the presentation rectangle).
  void DrawOverlay() {
    OverlayPicture picture;
    Rect rect{};
    if (g_overlay == nullptr || !g_overlay->CurrentPicture(&picture, &rect) || picture.pixels == nullptr ||
        picture.width <= 0 || picture.height <= 0 || m_client_w <= 0 || m_client_h <= 0)
      return;
    if (m_overlay == nullptr || m_overlay_w != picture.width || m_overlay_h != picture.height) {
      if (m_overlay) SDL_DestroyTexture(m_overlay);
      m_overlay = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, picture.width,
                                    picture.height);
      if (m_overlay == nullptr) return;
      SDL_SetTextureBlendMode(m_overlay, SDL_BLENDMODE_NONE);
      m_overlay_w = picture.width;
      m_overlay_h = picture.height;
    }
    SDL_UpdateTexture(m_overlay, nullptr, picture.pixels, picture.pitch_px * 4);
    const SDL_Rect dst{m_dst.x + rect.left * m_dst.w / m_client_w, m_dst.y + rect.top * m_dst.h / m_client_h,
                       rect.Width() * m_dst.w / m_client_w, rect.Height() * m_dst.h / m_client_h};
    SDL_RenderCopy(m_renderer, m_overlay, nullptr, &dst);
  }

  // Under a test clock frames come as fast as the test pumps them, so
  // neither the vertical sync nor the pacer waits on the machine's time
  // (nor with pacing off). Otherwise a call that the vertical sync will not
  // hold (none offered, none holding, nothing presented) waits for the
  // pacer when `wait` allows.
  void Pace(bool presenting, bool wait = true) {
    const bool paced = g_pacing && !IsClockReplaced();
    if (!m_pacing_set || paced != m_paced) {
      m_pacing_set = true;
      m_paced = paced;
      const bool vsync = paced && m_vsync_offered;
      m_vsync = SDL_RenderSetVSync(m_renderer, vsync ? 1 : 0) == 0 && vsync;
      m_pacer.Restart();
      m_last_present_valid = false;
      m_quick_presents = 0;
    }
    if (!wait || !paced || (m_vsync && presenting)) return;
    m_pacer.WaitForPresent();
  }

  // Presents, and watches whether the vertical sync holds presents: a
  // renderer may report it and still return at once (a virtual display, a
  // window the compositor does not show). Presents that keep coming in
  // less than half a refresh period hand the pacing to the pacer.
  void RenderPresent() {
    SDL_RenderPresent(m_renderer);
    if (!m_vsync) return;
    // A call that presents nothing waits one period from this present.
    m_pacer.Restart();
    m_pacer.WaitForPresent();
    const uint32_t now = Clock::NowMs();
    const bool quick =
        m_last_present_valid && (now - m_last_present) * 2u * static_cast<uint32_t>(m_pacer.RefreshHz()) < 1000u;
    m_last_present = now;
    m_last_present_valid = true;
    m_quick_presents = quick ? m_quick_presents + 1 : 0;
    if (m_quick_presents >= kQuickPresentsWithoutVsync) {
      SDL_RenderSetVSync(m_renderer, 0);
      m_vsync = false;
      m_vsync_offered = false;
      m_pacer.Restart();
    }
  }

  // A new texture holds nothing: the next present uploads the whole picture.
  bool MakeTexture() {
    m_damage.Reset();
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, m_buf_w, m_buf_h);
    if (m_texture) SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_NONE);
    return m_texture != nullptr;
  }

  WindowHandle m_window;
  SDL_Window* m_native;
  SDL_Renderer* m_renderer = nullptr;
  SDL_Texture* m_texture = nullptr;
  SDL_Texture* m_overlay = nullptr;
  int m_overlay_w = 0;
  int m_overlay_h = 0;
  SDL_Rect m_src{};
  SDL_Rect m_dst{};
  int m_client_w = 0;
  int m_client_h = 0;
  int m_out_w = 0;
  int m_out_h = 0;
  int m_win_w = 0;
  int m_win_h = 0;
  bool m_presented = false;
  bool m_invalid = false;  // the window lost its picture
  FrameDamage m_damage;
  int m_buf_w = 0;
  int m_buf_h = 0;
  std::string m_name;
  static constexpr int kQuickPresentsWithoutVsync = 8;
  FramePacer m_pacer;
  bool m_vsync_offered = false;
  bool m_vsync = false;
  bool m_pacing_set = false;
  bool m_paced = false;
  bool m_last_present_valid = false;
  uint32_t m_last_present = 0;
  int m_quick_presents = 0;
};

}  // namespace

void HeadlessPresenter::Present(const uint32_t* pixels, int pitch_px, int buf_w, int buf_h, int client_w,
                                int client_h) {
  const int w = std::max(0, std::min(client_w, buf_w));
  const int h = std::max(0, std::min(client_h, buf_h));
  m_frame.width = w;
  m_frame.height = h;
  // Every pixel is written below: a frame of the same size is reused as it is.
  if (pixels == nullptr) {
    m_frame.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  } else {
    m_frame.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
      std::memcpy(&m_frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(w)],
                  pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch_px), static_cast<size_t>(w) * 4);
    }
  }
  Finish();
}

void HeadlessPresenter::Represent() {
  if (m_count == 0) return;
  // Only the overlay's pixels change: the back buffer comes back from the
  // copy kept at the last present.
  if (m_base.size() == m_frame.pixels.size()) m_frame.pixels = m_base;
  Finish();
}

// Keeps the back buffer, draws the overlay over it and counts the present.
void HeadlessPresenter::Finish() {
  if (g_overlay != nullptr) {
    m_base = m_frame.pixels;
    CompositeOverlay(m_frame.pixels.data(), m_frame.width, m_frame.height);
  } else {
    m_base.clear();
  }
  ++m_count;
  if (m_observer) m_observer();
}

std::unique_ptr<Presenter> CreatePresenter(WindowHandle window, int buf_w, int buf_h, std::string* error) {
  if (WantsHeadless(window)) return std::make_unique<HeadlessPresenter>();
  auto sdl = std::make_unique<SdlPresenter>(window, static_cast<SDL_Window*>(GetNativeWindow(window)));
  std::string reason;
  if (!sdl->Open(buf_w, buf_h, &reason)) {
    if (error) *error = reason;
    return nullptr;
  }
  return sdl;
}

void SetFallbackRefreshHz(int refresh_hz) {
  g_fallback_refresh_hz = refresh_hz >= 1 && refresh_hz <= 1000 ? refresh_hz : FramePacer::kDefaultRefreshHz;
}

void SetPresentPacing(bool on) { g_pacing = on; }

void SetActivePresenter(Presenter* presenter) { g_active_presenter = presenter; }
void SetPresentOverlay(PresentOverlay* overlay) { g_overlay = overlay; }
PresentOverlay* GetPresentOverlay() { return g_overlay; }
bool RepresentOverlay() {
  if (g_active_presenter == nullptr) return false;
  g_active_presenter->Represent();
  return true;
}
Presenter* ActivePresenter() { return g_active_presenter; }
void InvalidatePresentedFrame() {
  if (g_active_presenter != nullptr) g_active_presenter->Invalidate();
}

}  // namespace platform
