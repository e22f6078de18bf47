// Presentation and a busy frame.
//
//   Present1080/headless/ours        HeadlessPresenter::Present of a 1920x1080
//                                    region of a 1920x1200 back buffer
//   Present1080/headless/anchor:memcpy  memcpy of the same rows
//   Present1080/sdl-software/ours    the SDL presenter of a 1920x1080 frame
//                                    window with SDL's software renderer
//                                    (under the dummy video driver when no
//                                    DISPLAY is set)
//   Present1080/sdl-auto/ours        the same with the renderer SDL picks;
//                                    only when DISPLAY is set
//                                    (tools/bench/present-xvfb.sh)
//   Present1080/sdl-*/anchor:sdl2    bare SDL with the same renderer:
//                                    SDL_UpdateTexture + SDL_RenderCopy +
//                                    SDL_RenderPresent of a plain buffer in
//                                    the same window
//   PresentBusy1080/sdl-*/...        the same rows with a picture that
//                                    changes whole every present (a busy
//                                    screen); where the renderer draws on
//                                    the processor ours presents through
//                                    the window surface
//   (the SDL rows are timed on the wall clock: the X server does part of
//   the work)
//   BusyFrame/ours                   an opaque full-frame background, 300
//                                    sprites of 64x64 blended at keys 1..30,
//                                    a darkening effect at 128 (key 20), then
//                                    the present; counters split the time
//   BusyFrame/anchor:pixman          PIXMAN_OP_OVER of the same sprite list
//                                    (throughput only: pixman is
//                                    premultiplied)
// Portable kernels unless the processor has SSE2 (as the program runs).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/sse2.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/present/presenter.h"
#include "platform/win_constants.h"
#include "bench/graphics/busy_frame.h"
#include "bench/graphics/scenes.h"

#ifdef ORVEX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int kBufW = 1920, kBufH = 1200, kW = 1920, kH = 1080;

void PresentHeadless(benchmark::State& state) {
  std::vector<uint32_t> buffer(static_cast<size_t>(kBufW) * kBufH, 0xFF102030);
  platform::HeadlessPresenter presenter;
  for (auto _ : state) {
    presenter.Present(buffer.data(), kBufW, kBufW, kBufH, kW, kH);
    benchmark::DoNotOptimize(presenter.LastFrame().pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}

void PresentMemcpy(benchmark::State& state) {
  std::vector<uint32_t> buffer(static_cast<size_t>(kBufW) * kBufH, 0xFF102030);
  std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH);
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y)
      std::memcpy(&frame[static_cast<size_t>(y) * kW], &buffer[static_cast<size_t>(y) * kBufW], kW * 4);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}

// The SDL rows. The presenter is made on the program's own frame window
// (ORVEX_PRESENTER=sdl keeps it off the headless path under the dummy
// driver); the anchor draws with bare SDL into the same window.
intptr_t BenchProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return platform::DefWindowProc(window, message, wParam, lParam);
}

platform::WindowHandle FrameWindow(std::string* error) {
  static platform::WindowHandle handle = [] {
    if (!platform::RegisterWindowClass("OrvexPresentBench", BenchProc, 0)) return platform::WindowHandle::kNone;
    platform::Rect frame{0, 0, kW, kH};
    const uint32_t style = platform::WS_CAPTION | platform::WS_VISIBLE;
    platform::AdjustWindowRectEx(&frame, style, 0);
    return platform::CreateWindowEx(0, "OrvexPresentBench", "present bench", style, 0, 0, frame.Width(),
                                    frame.Height());
  }();
  if (handle == platform::WindowHandle::kNone) *error = "cannot create the frame window";
  return handle;
}

// Sets the renderer SDL makes next: "software", or "" for its own choice.
void ChooseRenderer(const char* renderer) {
  if (*renderer != 0) {
    setenv("SDL_RENDER_DRIVER", renderer, 1);
  } else {
    unsetenv("SDL_RENDER_DRIVER");
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, *renderer != 0 ? renderer : nullptr);
}

// A picture that changes whole every present (a busy screen): the first
// and last pixel of each row take the iteration's value.
void ChangeWhole(std::vector<uint32_t>* buffer, uint32_t value) {
  for (int y = 0; y < kH; ++y) {
    (*buffer)[static_cast<size_t>(y) * kBufW] = 0xFF000000u | value;
    (*buffer)[static_cast<size_t>(y) * kBufW + kW - 1] = 0xFF000000u | value;
  }
}

void PresentSdl(benchmark::State& state, const char* renderer, bool busy) {
  std::string error;
  const platform::WindowHandle window = FrameWindow(&error);
  if (window == platform::WindowHandle::kNone) {
    state.SkipWithError(error.c_str());
    return;
  }
  ChooseRenderer(renderer);
  setenv("ORVEX_PRESENTER", "sdl", 1);
  std::unique_ptr<platform::Presenter> presenter = platform::CreatePresenter(window, kBufW, kBufH, &error);
  unsetenv("ORVEX_PRESENTER");
  if (presenter == nullptr || dynamic_cast<platform::HeadlessPresenter*>(presenter.get()) != nullptr) {
    state.SkipWithError(presenter == nullptr ? error.c_str() : "no SDL presenter");
    return;
  }
  std::vector<uint32_t> buffer(static_cast<size_t>(kBufW) * kBufH, 0xFF102030);
  // The present's own cost, as the anchor's: no wait for the display.
  platform::SetPresentPacing(false);
  uint32_t value = 0;
  for (auto _ : state) {
    if (busy) ChangeWhole(&buffer, ++value);
    presenter->Present(buffer.data(), kBufW, kBufW, kBufH, kW, kH);
  }
  platform::SetPresentPacing(true);
  state.SetLabel(presenter->Name());
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}

void PresentBareSdl(benchmark::State& state, const char* renderer, bool busy) {
  std::string error;
  const platform::WindowHandle frame = FrameWindow(&error);
  if (frame == platform::WindowHandle::kNone) {
    state.SkipWithError(error.c_str());
    return;
  }
  ChooseRenderer(renderer);
  // The same window as the presenter's row (its renderer is gone by now).
  auto* window = static_cast<SDL_Window*>(platform::GetNativeWindow(frame));
  SDL_Renderer* sdl = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture =
      sdl != nullptr ? SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kBufW, kBufH)
                     : nullptr;
  if (texture == nullptr) {
    state.SkipWithError(SDL_GetError());
  } else {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    std::vector<uint32_t> buffer(static_cast<size_t>(kBufW) * kBufH, 0xFF102030);
    const SDL_Rect src{0, 0, kW, kH};
    uint32_t value = 0;
    for (auto _ : state) {
      if (busy) ChangeWhole(&buffer, ++value);
      SDL_UpdateTexture(texture, &src, buffer.data(), kBufW * 4);
      SDL_RenderCopy(sdl, texture, &src, nullptr);
      SDL_RenderPresent(sdl);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdl, &info);
    state.SetLabel(info.name != nullptr ? info.name : "sdl");
    state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
  }
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (sdl != nullptr) SDL_DestroyRenderer(sdl);
}

using Busy = graphics_bench::BusyScene;

void BusyFrame(benchmark::State& state) {
  DetectSse2();
  const graphics_bench::BusyFrame frame;
  using Clock = std::chrono::steady_clock;
  double sprites_s = 0, present_s = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    DrawScreenSprites(frame.screen());
    const auto t1 = Clock::now();
    frame.manager()->Present(platform::WindowHandle::kNone);
    const auto t2 = Clock::now();
    sprites_s += std::chrono::duration<double>(t1 - t0).count();
    present_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ms_sprites_and_effect"] = 1e3 * sprites_s / n;
  state.counters["ms_present"] = 1e3 * present_s / n;
  SetDisplayModeEnumeratorForTesting(nullptr);
}

#ifdef ORVEX_HAVE_PIXMAN
void BusyFramePixman(benchmark::State& state) {
  static Busy busy;
  std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, frame.data(), kW * 4);
  pixman_image_t* background = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, busy.background.data(), kW * 4);
  std::vector<pixman_image_t*> pictures;
  for (auto& p : busy.pictures) pictures.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, p.data(), 256));
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, background, nullptr, dest, 0, 0, 0, 0, 0, 0, kW, kH);
    for (const Busy::Placed& p : busy.placed) {
      pixman_image_composite32(PIXMAN_OP_OVER, pictures[static_cast<size_t>(p.picture)], nullptr, dest, 0, 0, 0, 0, p.x,
                               p.y, 64, 64);
    }
    benchmark::ClobberMemory();
  }
  for (pixman_image_t* p : pictures) pixman_image_unref(p);
  pixman_image_unref(background);
  pixman_image_unref(dest);
}
#endif

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("Present1080/headless/ours", PresentHeadless)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Present1080/headless/anchor:memcpy", PresentMemcpy)->Unit(benchmark::kMicrosecond);
  // Without a display the SDL rows run on the dummy driver's software
  // window surface.
  const bool display = std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != 0;
  if (!display) setenv("SDL_VIDEODRIVER", "dummy", 0);
  // Present1080: the same picture again (nothing changed since the first);
  // PresentBusy1080: a picture that changed whole.
  for (const bool busy : {false, true}) {
    const std::string row = busy ? "PresentBusy1080" : "Present1080";
    benchmark::RegisterBenchmark((row + "/sdl-software/ours").c_str(), PresentSdl, "software", busy)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((row + "/sdl-software/anchor:sdl2").c_str(), PresentBareSdl, "software", busy)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    if (display) {
      benchmark::RegisterBenchmark((row + "/sdl-auto/ours").c_str(), PresentSdl, "", busy)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark((row + "/sdl-auto/anchor:sdl2").c_str(), PresentBareSdl, "", busy)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark("BusyFrame/ours", BusyFrame)->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("BusyFrame/anchor:pixman", BusyFramePixman)->Unit(benchmark::kMillisecond);
#endif
  return true;
}();

}  // namespace
