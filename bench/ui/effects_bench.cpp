// The sprite widgets' hot paths.
//
//   TickEffects576/ours        TickEffects with all 576 slots playing
//                              (looping), per frame
//   LoadingDraw/ours           DrawLoadingFrame without the frame pump
//   LoadingDraw/anchor:memcpy  six memcpys of 960 x 188 x 4 bytes
//   TintUnitSheet/ours         TintKeyColourImage 256 x 256 -> 192 x 192
//                              (items: pixels written)
//   TintUnitSheet/anchor:pixman  pixman's nearest-filter composite of the
//                              same scale (without the recolouring)
//   AnimeLoad/ours             COrvexAnime::Load of a 16 x 8 definition
//                              (4 cells an entry) from memory
//
// Over the build tree's sample install (the sample_data target).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/ui/widget_runtime.h"
#include "foundation/hvgl/input_stream.h"
#include "graphics/images/image_atlas.h"
#include "tools/mkdata/gen/sprite_art.h"
#include "tools/mkdata/writers/aimg_writer.h"
#include "tools/mkdata/writers/effect_kind_writer.h"
#include "tools/mkdata/writers/unit_sheet_writer.h"
#include "ui/sprites/anime.h"
#include "ui/sprites/effect_anime.h"
#include "ui/sprites/loading_view.h"
#include "ui/sprites/sprite_kinds.h"

#ifdef ORVEX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Times the sprite widgets' drawing and loading calls beside plain reference work on buffers of
// the same size. Benchmarks that need the shared widget runtime skip themselves with an error when
// it cannot be had. The tint and load benchmarks take their pixels from one helper that owns both
// surfaces, while the effect manager's state sits at namespace scope because it is set up once and
// outlives each run. The initialiser at the end registers the rows before main starts.
EffectManagerState g_effects;

bool EffectsUp(benchmark::State& state) {
  std::string error;
  if (ui_bench::WidgetRuntime(&error) == nullptr) {
    state.SkipWithError(error.c_str());
    return false;
  }
  // The library may call a benchmark function several times, so the static runs the set-up once
  // and keeps its result. A failed creation is remembered and skips later runs too, while a
  // missing runtime returns earlier and is tried again.
  static const int made = [] {
    EffectManagerState::Init(&g_effects);
    return CreateEffectManager();
  }();
  if (made != 1) state.SkipWithError("the effect manager could not be made");
  return made == 1;
}

void TickEffects576(benchmark::State& state) {
  if (!EffectsUp(state)) return;
  StopAllEffects();
  // Slots cycle through the effect kinds and get spread positions: slot 510 lands at x 510, y 10.
  for (int i = 0; i < kEffectSlotCount; ++i) PlayEffectAnime(i % kEffectKindCount, {i % 900, i % 500}, 0, 1, 0);
  for (auto _ : state) {
    TickEffects(1, 16, 0);
    benchmark::ClobberMemory();
  }
  StopAllEffects();
}

void LoadingDraw(benchmark::State& state) {
  std::string error;
  if (ui_bench::WidgetRuntime(&error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The view is created only once per process, but the images and the indicator are set up on each
  // run, before timing starts.
  if (g_p_loading_view == nullptr) CreateLoadingView();
  LoadLoadingViewImages();
  BeginLoadingIndicator();
  for (auto _ : state) {
    DrawLoadingFrame(g_p_loading_view);
    benchmark::ClobberMemory();
  }
  EndLoadingIndicator();
}

void LoadingMemcpy(benchmark::State& state) {
  const size_t bytes = 960 * 188 * 4;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    // The direction alternates, b from a on even passes and a from b on odd ones, so each copy
    // reads what the last one wrote. One iteration moves 6 x 721,920 = 4,331,520 bytes.
    for (int i = 0; i < 6; ++i) std::memcpy(i % 2 ? a.data() : b.data(), i % 2 ? b.data() : a.data(), bytes);
    benchmark::ClobberMemory();
  }
}

struct Sheet {
  COrvexSurface source;
  COrvexSurface target;
  hvgl::IMemoryAllocator* allocator = nullptr;
  // Returns false when the runtime or either surface is missing, and callers must then not touch
  // the pixels. The allocator is kept because the load benchmark passes it on.
  bool Make() {
    std::string error;
    COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
    if (display == nullptr) return false;
    allocator = display->m_p_allocator;
    const std::string bytes = mkdata::UnitSheetResource(0);
    if (source.Create(256, 256, allocator) == 0 || target.Create(192, 192, allocator) == 0) return false;
    // Rows are copied one at a time because the surface's pitch, counted in pixels, may exceed
    // 256. The resource's rows are packed, 1024 bytes each after the first 8 bytes, so row 2
    // starts at byte 2056.
    for (int y = 0; y < 256; ++y) std::memcpy(source.m_pixels + y * source.m_pitch, bytes.data() + 8 + 1024 * y, 1024);
    return true;
  }
};

void TintUnitSheet(benchmark::State& state) {
  Sheet s;
  if (!s.Make()) {
    state.SkipWithError("no runtime");
    return;
  }
  for (auto _ : state) {
    TintKeyColourImage(&s.target, 192, 192, &s.source, {256, 256}, 0x2080FF);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 192 * 192);
}

#ifdef ORVEX_HAVE_PIXMAN
void TintUnitSheetPixman(benchmark::State& state) {
  Sheet s;
  if (!s.Make()) {
    state.SkipWithError("no runtime");
    return;
  }
  // Pixman wants the stride in bytes, hence the pitch times 4.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, s.source.m_pixels, s.source.m_pitch * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 192, 192, s.target.m_pixels, s.target.m_pitch * 4);
  pixman_transform_t t;
  // The transform maps target pixels back to source pixels, so shrinking needs a factor above 1:
  // 256 / 192 is about 1.333.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(256.0 / 192.0), pixman_double_to_fixed(256.0 / 192.0));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 192, 192);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * 192 * 192);
}
#endif

void AnimeLoad(benchmark::State& state) {
  std::vector<std::vector<mkdata::AimgCell>> entries(16 * 8);
  for (auto& e : entries) {
    for (int k = 0; k < 4; ++k) e.push_back({(k + 1) * 100, 0.125f * k, 0.5f, 0.125f, 0.125f, 0.2f, 0.6f});
  }
  const std::string bytes = mkdata::WriteAimg(16, 8, entries);
  Sheet s;
  if (!s.Make()) {
    state.SkipWithError("no runtime");
    return;
  }
  for (auto _ : state) {
    // The stream is opened afresh so that every load reads from byte 0. Building and destroying
    // the stream and the anime is part of the measured time.
    hvgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<int>(bytes.size()));
    COrvexAnime anime;
    benchmark::DoNotOptimize(anime.Load(&stream, &s.source, s.allocator, static_cast<int64_t>(bytes.size())));
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("TickEffects576/ours", TickEffects576)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LoadingDraw/ours", LoadingDraw)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LoadingDraw/anchor:memcpy", LoadingMemcpy)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TintUnitSheet/ours", TintUnitSheet)->Unit(benchmark::kMicrosecond);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("TintUnitSheet/anchor:pixman", TintUnitSheetPixman)->Unit(benchmark::kMicrosecond);
#endif
  benchmark::RegisterBenchmark("AnimeLoad/ours", AnimeLoad)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
