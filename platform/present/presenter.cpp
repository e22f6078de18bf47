#include "platform/present/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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
bool g_window_surface = true;

// Names of the OpenGL implementations that draw on the processor.
constexpr const char* kSoftwareGl[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SVGA3D"};

// Whether the renderer draws on the processor: SDL's software renderer, or
// an OpenGL one over a software rasterizer (a virtual display, a machine
// without a GPU driver). `what` names the renderer for the log.
bool DrawsWithoutGpu(const SDL_RendererInfo& info, std::string* what) {
  const std::string name = info.name ? info.name : "";
  *what = name;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || name == "software") return true;
  if (name.rfind("opengl", 0) != 0 || SDL_GL_GetCurrentContext() == nullptr) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* gl = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
  if (gl == nullptr) return false;
  const std::string gl_name = reinterpret_cast<const char*>(gl);
  // "llvmpipe (LLVM 15.0.6, 256 bits)": the name without its details.
  *what = name + " on " + gl_name.substr(0, gl_name.find(" ("));
  for (const char* software : kSoftwareGl) {
    if (gl_name.find(software) != std::string::npos) return true;
  }
  return false;
}

// Window surfaces whose pixels are laid out like the back buffer's (B, G,
// R, then alpha or padding).
bool SameLayout(const SDL_Surface* surface) {
  return surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888;
}

// The pacer's wait on the machine's clock: SDL's queue, which the next
// message pump drains, ends it.
bool WaitForSdlEvent(uint32_t timeout_ms) { return SDL_WaitEventTimeout(nullptr, static_cast<int>(timeout_ms)) != 0; }

// Copies the overlay's picture into a packed frame of width x height at its
// rectangle, clipped to the frame. The pixels it covers go to `under` first,
// row after row, and `covered` is their rectangle (empty, with `under`, where
// nothing was drawn).
void CompositeOverlay(uint32_t* frame, int width, int height, std::vector<uint32_t>* under, Rect* covered) {
  under->clear();
  *covered = Rect{0, 0, 0, 0};
  OverlayPicture picture;
  Rect rect{};
  if (g_overlay == nullptr || !g_overlay->CurrentPicture(&picture, &rect) || picture.pixels == nullptr) return;
  const int w = std::min(picture.width, rect.Width());
  const int h = std::min(picture.height, rect.Height());
  const int x0 = std::max(0, -rect.left), y0 = std::max(0, -rect.top);
  const int x1 = std::min(w, width - rect.left), y1 = std::min(h, height - rect.top);
  if (x0 >= x1 || y0 >= y1) return;
  *covered = Rect{rect.left + x0, rect.top + y0, rect.left + x1, rect.top + y1};
  const size_t row = static_cast<size_t>(x1 - x0);
  under->resize(row * static_cast<size_t>(y1 - y0));
  for (int y = y0; y < y1; ++y) {
    uint32_t* at = frame + static_cast<size_t>(rect.top + y) * width + rect.left + x0;
    std::memcpy(under->data() + static_cast<size_t>(y - y0) * row, at, row * 4);
    std::memcpy(at, picture.pixels + static_cast<size_t>(y) * picture.pitch_px + x0, row * 4);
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

// Presents through the window's SDL renderer and a streaming texture of
// the back buffer, or, where the renderer draws on the processor, straight
// into the window's surface (SDL_UpdateWindowSurfaceRects: on X11 a shared
// memory image of only the changed rectangles), which costs a fraction of
// drawing the whole texture with a software rasterizer.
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
    // A window surface of its own (not one drawn through a texture of
    // another renderer) for the window-surface path and for SDL's software
    // renderer; the variable SDL_FRAMEBUFFER_ACCELERATION still decides.
    if (g_window_surface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    m_renderer = SDL_CreateRenderer(m_native, -1, 0);
    if (m_renderer == nullptr) {
      *error = SDL_GetError();
      return false;
    }
    m_buf_w = buf_w;
    m_buf_h = buf_h;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(m_renderer, &info);
    m_name = info.name ? info.name : "sdl";
    std::string what;
    if (g_window_surface && DrawsWithoutGpu(info, &what)) {
      SDL_DestroyRenderer(m_renderer);
      m_renderer = nullptr;
      SDL_Surface* surface = SDL_GetWindowSurface(m_native);
      if (surface != nullptr && surface->format->BytesPerPixel == 4) {
        m_surface_mode = true;
        m_name = "window surface (" + what + ")";
      } else {
        // Back to the renderer when the window has no usable surface.
        m_renderer = SDL_CreateRenderer(m_native, -1, 0);
        if (m_renderer == nullptr) {
          *error = SDL_GetError();
          return false;
        }
      }
    }
    if (!m_surface_mode && !MakeTexture()) {
      *error = SDL_GetError();
      return false;
    }
    // Presents wait for the display's vertical sync where a renderer that
    // drives the display shows on one that reports its refresh rate. A
    // software renderer, the window surface and a virtual display (no rate)
    // get the pacer instead: the sync SDL simulates for them holds a frame
    // that missed its period for the whole next one, which halves a busy
    // screen's rate.
    SDL_DisplayMode mode{};
    const bool known = SDL_GetWindowDisplayMode(m_native, &mode) == 0 && mode.refresh_rate > 0;
    m_pacer.SetRefreshHz(known ? mode.refresh_rate : g_fallback_refresh_hz);
    m_vsync_offered = known && !m_surface_mode && m_name != "software";
    return true;
  }

  // Uploads only the bands of the picture that changed since the last
  // present; a picture that changed nothing (and no overlay, no lost
  // window picture, no new placement) is not presented again, but the
  // call still waits out its refresh period.
  void Present(const uint32_t* pixels, int pitch_px, int buf_w, int buf_h, int client_w, int client_h) override {
    const bool limited = m_limited;
    m_limited = false;
    const bool shown = pixels != nullptr && !IsIconic(m_window);
    SDL_Surface* surface = nullptr;
    if (m_surface_mode && shown) {
      surface = SDL_GetWindowSurface(m_native);
      if (surface == nullptr || surface->format->BytesPerPixel != 4) surface = nullptr;
    }
    // A picture not taken leaves the kept copy behind: the next one is
    // compared whole.
    if (!shown || (m_surface_mode ? surface == nullptr : m_texture == nullptr && !MakeTexture())) {
      m_damage.Reset();
      Pace(false);
      return;
    }
    const int w = std::min({client_w, buf_w, m_buf_w});
    const int h = std::min({client_h, buf_h, m_buf_h});
    if (w <= 0 || h <= 0) {
      m_damage.Reset();
      Pace(false);
      return;
    }
    const SDL_Rect src{0, 0, w, h};
    PresentationRect rect;
    if (!GetPresentationRect(m_window, &rect)) rect = {0, 0, client_w, client_h};
    int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
    SDL_GetWindowSize(m_native, &win_w, &win_h);
    if (m_surface_mode) {
      out_w = surface->w;
      out_h = surface->h;
    } else {
      SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h);
    }
    SDL_Rect dst{rect.x, rect.y, rect.width, rect.height};
    if (win_w > 0 && win_h > 0 && (out_w != win_w || out_h != win_h)) {
      dst = {rect.x * out_w / win_w, rect.y * out_h / win_h, rect.width * out_w / win_w, rect.height * out_h / win_h};
    }
    // A new window surface (the window was resized) holds nothing yet.
    const bool placed_again = !m_presented || !SameRect(src, m_src) || !SameRect(dst, m_dst) ||
                              client_w != m_client_w || client_h != m_client_h || out_w != m_out_w ||
                              out_h != m_out_h || win_w != m_win_w || win_h != m_win_h || surface != m_surface;
    platform::Rect bands[FrameDamage::kMaxBands];
    const int band_count = limited ? m_damage.UpdateWithin(pixels, pitch_px, w, h, m_limits.data(),
                                                           static_cast<int>(m_limits.size()), bands)
                                   : m_damage.Update(pixels, pitch_px, w, h, bands);
    // An overlay shown last time goes with this present even when it is gone.
    const bool present = band_count > 0 || placed_again || m_invalid || g_overlay != nullptr || m_overlay_last;
    m_overlay_last = g_overlay != nullptr;
    Pace(present);
    if (!present) return;
    const bool exact = rect.width == client_w && rect.height == client_h;
    const int cover_w = out_w > 0 ? out_w : win_w, cover_h = out_h > 0 ? out_h : win_h;
    const bool bars = dst.x > 0 || dst.y > 0 || dst.x + dst.w < cover_w || dst.y + dst.h < cover_h;
    const bool whole = placed_again || m_invalid;
    m_src = src;
    m_dst = dst;
    m_client_w = client_w;
    m_client_h = client_h;
    m_out_w = out_w;
    m_out_h = out_h;
    m_win_w = win_w;
    m_win_h = win_h;
    m_surface = surface;
    m_presented = true;
    m_invalid = false;
    if (m_surface_mode) {
      PresentToSurface(surface, pixels, pitch_px, src, dst, exact && dst.w == w && dst.h == h, bars, whole, bands,
                       band_count);
    } else {
      for (int i = 0; i < band_count; ++i) {
        const platform::Rect& b = bands[i];
        const SDL_Rect band{b.left, b.top, b.Width(), b.Height()};
        SDL_UpdateTexture(m_texture, &band,
                          pixels + static_cast<size_t>(b.top) * static_cast<size_t>(pitch_px) + b.left, pitch_px * 4);
      }
      SDL_SetTextureScaleMode(m_texture, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
      // Black bars around the picture; a picture covering the whole output
      // (copied without blending) leaves nothing to clear.
      if (bars) {
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
      }
    }
    if (m_surface_mode) return;
    SDL_RenderCopy(m_renderer, m_texture, &src, &dst);
    DrawOverlay();
    RenderPresent();
  }

  void Invalidate() override { m_invalid = true; }

  void LimitNextChange(const Rect* rects, int count) override {
    m_limits.assign(rects, rects + std::max(count, 0));
    m_limited = true;
  }

  void Represent() override {
    if (!m_presented || (!m_surface_mode && m_texture == nullptr)) return;
    const bool shown = !IsIconic(m_window);
    // Never the pacer's wait: the callers sleep between re-presents (a
    // movie shown while a wait runs), and their sleeps keep their length.
    Pace(shown, false);
    if (!shown) return;
    if (m_surface_mode) {
      RepresentSurface();
      return;
    }
    m_invalid = false;
    SDL_RenderCopy(m_renderer, m_texture, &m_src, &m_dst);
    DrawOverlay();
    RenderPresent();
  }

  void OnDeviceReset() override {
    m_damage.Reset();
    m_invalid = true;
    if (m_surface_mode) return;
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_overlay) SDL_DestroyTexture(m_overlay);
    m_overlay = nullptr;
    m_texture = nullptr;
    MakeTexture();
  }

  static bool SameRect(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
  }

  const char* Name() const override { return m_name.c_str(); }
  int BufferWidth() const { return m_buf_w; }
  int BufferHeight() const { return m_buf_h; }

 private:
  // The window-surface path of Present. An exact placement copies the
  // changed bands into the surface and shows only them; a scaled one, a
  // new placement, a lost window picture and the presents around an
  // overlay draw the whole picture (and its bars).
  void PresentToSurface(SDL_Surface* surface, const uint32_t* pixels, int pitch_px, const SDL_Rect& src,
                        const SDL_Rect& dst, bool one_to_one, bool bars, bool whole, const platform::Rect* bands,
                        int band_count) {
    const bool overlay = g_overlay != nullptr;
    whole = whole || !one_to_one || overlay || m_overlay_shown;
    if (bars && whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect shown[FrameDamage::kMaxBands];
    int shown_count = 0;
    if (whole) {
      DrawPictureInSurface(surface, pixels, pitch_px, src, dst, one_to_one);
      shown[shown_count++] = bars ? SDL_Rect{0, 0, surface->w, surface->h} : dst;
    } else {
      for (int i = 0; i < band_count; ++i) {
        const platform::Rect& b = bands[i];
        const SDL_Rect band{b.left, b.top, b.Width(), b.Height()};
        const SDL_Rect to{dst.x + band.x, dst.y + band.y, band.w, band.h};
        DrawPictureInSurface(surface, pixels, pitch_px, band, to, true);
        shown[shown_count++] = to;
      }
    }
    // The overlay's base picture is kept for Represent.
    if (overlay) {
      m_base.resize(static_cast<size_t>(src.w) * static_cast<size_t>(src.h));
      for (int y = 0; y < src.h; ++y) {
        std::memcpy(&m_base[static_cast<size_t>(y) * static_cast<size_t>(src.w)],
                    pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch_px), static_cast<size_t>(src.w) * 4);
      }
      m_one_to_one = one_to_one;
      m_overlay_shown = DrawOverlayInSurface(surface);
    } else {
      m_base.clear();
      m_overlay_shown = false;
    }
    if (shown_count > 0) SDL_UpdateWindowSurfaceRects(m_native, shown, shown_count);
  }

  // Shows the kept picture with the overlay's current one; without a kept
  // picture (no overlay at the last present) the surface still holds it,
  // unless the window surface was made again.
  void RepresentSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(m_native);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
    if (surface != m_surface) {
      m_invalid = true;
      if (m_base.empty()) return;
    }
    if (!m_base.empty()) {
      DrawPictureInSurface(surface, m_base.data(), m_src.w, m_src, m_dst, m_one_to_one);
      m_overlay_shown = DrawOverlayInSurface(surface);
    }
    SDL_UpdateWindowSurfaceRects(m_native, &m_dst, 1);
  }

  // Copies the `from` rectangle of the picture (rows of pitch_px pixels)
  // into the surface at `to`, the same size when one_to_one, else scaled.
  static void DrawPictureInSurface(SDL_Surface* surface, const uint32_t* pixels, int pitch_px, const SDL_Rect& from,
                                   const SDL_Rect& to, bool one_to_one) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (one_to_one && SameLayout(surface)) {
      SDL_Rect clip = to;
      SDL_Rect whole{0, 0, surface->w, surface->h};
      if (SDL_IntersectRect(&to, &whole, &clip)) {
        // Never past the source rectangle.
        const int dx = clip.x - to.x, dy = clip.y - to.y;
        clip.w = std::min(clip.w, from.w - dx);
        clip.h = std::min(clip.h, from.h - dy);
        for (int y = 0; y < clip.h && clip.w > 0; ++y) {
          std::memcpy(static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(clip.y + y) * surface->pitch +
                          static_cast<ptrdiff_t>(clip.x) * 4,
                      pixels + static_cast<size_t>(from.y + dy + y) * static_cast<size_t>(pitch_px) + from.x + dx,
                      static_cast<size_t>(clip.w) * 4);
        }
      }
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      return;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // The picture seen as a surface of the window surface's layout where
    // it has one (a linear stretch needs the same format), else as ARGB.
    const uint32_t format = SameLayout(surface) ? surface->format->format : uint32_t{SDL_PIXELFORMAT_ARGB8888};
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), from.x + from.w,
                                                              from.y + from.h, 32, pitch_px * 4, format);
    if (picture == nullptr) return;
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_Rect to_rect = to;
    if (one_to_one) {
      SDL_BlitSurface(picture, &from, surface, &to_rect);
    } else if (format != surface->format->format || SDL_SoftStretchLinear(picture, &from, surface, &to_rect) != 0) {
      SDL_BlitScaled(picture, &from, surface, &to_rect);
    }
    SDL_FreeSurface(picture);
  }

  // The overlay's picture at its client rectangle, mapped like the back
  // buffer; false when none is shown.
  bool DrawOverlayInSurface(SDL_Surface* surface) {
    OverlayPicture picture;
    Rect rect{};
    if (g_overlay == nullptr || !g_overlay->CurrentPicture(&picture, &rect) || picture.pixels == nullptr ||
        picture.width <= 0 || picture.height <= 0 || m_client_w <= 0 || m_client_h <= 0)
      return false;
    const SDL_Rect from{0, 0, picture.width, picture.height};
    const SDL_Rect to{m_dst.x + rect.left * m_dst.w / m_client_w, m_dst.y + rect.top * m_dst.h / m_client_h,
                      rect.Width() * m_dst.w / m_client_w, rect.Height() * m_dst.h / m_client_h};
    DrawPictureInSurface(surface, picture.pixels, picture.pitch_px, from, to, to.w == from.w && to.h == from.h);
    return true;
  }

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
      m_vsync = m_renderer != nullptr && SDL_RenderSetVSync(m_renderer, vsync ? 1 : 0) == 0 && vsync;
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
  // The window-surface path: the surface of the last present, the picture
  // under the overlay (kept while one is shown) and how it was placed.
  bool m_surface_mode = false;
  SDL_Surface* m_surface = nullptr;
  std::vector<uint32_t> m_base;
  bool m_one_to_one = true;
  bool m_overlay_shown = false;
  bool m_overlay_last = false;  // an overlay was set at the last present
  FrameDamage m_damage;
  // Where the next picture may differ from the last one (LimitNextChange).
  std::vector<Rect> m_limits;
  bool m_limited = false;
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
  // Only the overlay's pixels change: the back buffer comes back where the
  // last overlay covered it, from the pixels kept there.
  const size_t row = static_cast<size_t>(m_base_rect.Width());
  for (int y = m_base_rect.top; y < m_base_rect.bottom && row > 0; ++y) {
    std::memcpy(&m_frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(m_frame.width) + m_base_rect.left],
                &m_base[static_cast<size_t>(y - m_base_rect.top) * row], row * 4);
  }
  Finish();
}

// Draws the overlay over the back buffer, keeping what it covers, and counts
// the present.
void HeadlessPresenter::Finish() {
  CompositeOverlay(m_frame.pixels.data(), m_frame.width, m_frame.height, &m_base, &m_base_rect);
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

void SetWindowSurfacePresent(bool on) { g_window_surface = on; }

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
