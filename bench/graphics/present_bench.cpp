// Presentation and a busy frame.
//
//   Present1080/headless/ours        HeadlessPresenter::Present of a 1920x1080
//                                    region of a 1920x1200 back buffer
//   Present1080/headless/anchor:memcpy  memcpy of the same rows
//   BusyFrame/ours                   an opaque full-frame background, 300
//                                    sprites of 64x64 blended at keys 1..30,
//                                    a darkening effect at 128 (key 20), then
//                                    the present; counters split the time
//   BusyFrame/anchor:pixman          PIXMAN_OP_OVER of the same sprite list
//                                    (throughput only: pixman is
//                                    premultiplied)
// Portable kernels unless the processor has SSE2 (as the program runs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/sse2.h"
#include "platform/present/presenter.h"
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

using Busy = graphics_bench::BusyScene;

void BusyFrame(benchmark::State& state) {
  static Busy busy;
  std::vector<uint8_t> memory(96u << 20);
  hvgl::CMemoryAllocator heap;
  heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16);
  DetectSse2();
  SetDisplayModeEnumeratorForTesting([](const char*, uint32_t i, platform::DisplayMode* out) {
    if (i != 0) return false;
    *out = {kW, kH, 32, 60};
    return true;
  });
  auto manager = std::make_unique<COrvexDisplayManager>();
  manager->Init(kW, kH, &heap, nullptr);
  COrvexSpriteScreen* screen = manager->TopmostScreen();
  std::vector<std::unique_ptr<COrvexSurface>> surfaces;
  std::vector<std::unique_ptr<COrvexSprite>> sprites;
  const auto surface_of = [&](const std::vector<uint32_t>& pixels, int w, int h) {
    auto s = std::make_unique<COrvexSurface>();
    s->Create(w, h, &heap);
    for (int y = 0; y < h; ++y) std::memcpy(s->m_pixels + y * s->m_pitch, &pixels[static_cast<size_t>(y) * w], w * 4);
    surfaces.push_back(std::move(s));
    return surfaces.back().get();
  };
  const auto show = [&](COrvexSurface* source, uint32_t z, int x, int y, int op) {
    auto sprite = std::make_unique<COrvexSprite>();
    SetupSprite(source, sprite.get(), z, nullptr, op);
    sprite->SetRectNonVirtual({x, y, source->m_width, source->m_height});
    sprite->SetVisible(true);
    AddSpriteToScreen(sprite.get(), screen);
    sprite->m_p_screen = screen;
    sprites.push_back(std::move(sprite));
  };
  show(surface_of(busy.background, kW, kH), 0, 0, 0, 0);
  std::vector<COrvexSurface*> pictures;
  for (const auto& p : busy.pictures) pictures.push_back(surface_of(p, 64, 64));
  for (const Busy::Placed& p : busy.placed) show(pictures[static_cast<size_t>(p.picture)], p.key, p.x, p.y, 2);
  screen->m_effects[0].Start(0, 20, 128, 0);
  using Clock = std::chrono::steady_clock;
  double sprites_s = 0, present_s = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    DrawScreenSprites(screen);
    const auto t1 = Clock::now();
    manager->Present(platform::WindowHandle::kNone);
    const auto t2 = Clock::now();
    sprites_s += std::chrono::duration<double>(t1 - t0).count();
    present_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ms_sprites_and_effect"] = 1e3 * sprites_s / n;
  state.counters["ms_present"] = 1e3 * present_s / n;
  for (auto& s : sprites) {
    if (s->m_p_screen != nullptr) {
      COrvexSpriteManager* owner = s->m_p_screen;
      s->m_p_screen = nullptr;
      RemoveSpriteFromScreen(s.get(), owner);
    }
  }
  sprites.clear();
  manager.reset();
  surfaces.clear();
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
  benchmark::RegisterBenchmark("BusyFrame/ours", BusyFrame)->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("BusyFrame/anchor:pixman", BusyFramePixman)->Unit(benchmark::kMillisecond);
#endif
  return true;
}();

}  // namespace
