// Image loading and the portrait cache, over the release tree's sample data
// (build sample_data first; the rows are skipped without it).
//
//   LoadImageGroup/ours            LoadImageGroup + ReleaseImageGroup of the
//                                  sample group with the most sheet bytes,
//                                  from the resource cache: unpack, decode,
//                                  sheets
//   LoadImageGroup/anchor:memcpy   memcpy of that group's sheet bytes
//   LoadSurfaceArray/ours          LoadSurfaceArrayFromStream of an
//                                  in-memory container of eight 512x512
//                                  images (MB/s of container bytes)
//   LoadSurfaceArray/anchor:memcpy memcpy of the container's bytes
//   Portrait/hit/ours              GetPortraitImage of a face in the cache
//   Portrait/miss/ours             GetPortraitImage over nine 128-pixel
//                                  faces in turn: the row has eight slots,
//                                  so every call recycles one and loads
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/image_group_table.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/surface/texture_container.h"
#include "graphics/testing/bringup.h"
#include "tools/mkdata/writers/hvtx_writer.h"

namespace {

// The drawing runtime over the sample tree, brought up once.
graphics_bringup::Runtime* SampleRuntime(std::string* error) {
  // Static, because the initializer below runs once: a later caller gets a null runtime without a
  // new attempt and still needs the first attempt's message.
  static std::string failure;
  static std::unique_ptr<graphics_bringup::Runtime> runtime = [] {
    auto r = std::make_unique<graphics_bringup::Runtime>();
    graphics_bringup::Options options;
    options.install_dir = ORVEX_BINARY_DIR "/sample/install";
    // This one file stands for the whole tree. It is checked first so that an unbuilt tree gives a
    // message saying what to build.
    if (!std::filesystem::exists(options.install_dir + "/resfiles_00.bin")) {
      failure = "no sample tree in " + options.install_dir + " (build sample_data)";
      return std::unique_ptr<graphics_bringup::Runtime>();
    }
    // A failed start drops the half-started runtime and stores null, which every later call in the
    // process then sees.
    if (!r->Start(options, &failure)) return std::unique_ptr<graphics_bringup::Runtime>();
    return r;
  }();
  if (runtime == nullptr) *error = failure;
  return runtime.get();
}

// Counts only while the group is loaded, and gives 0 when there is no atlas or the group has no
// sheets. The pitch is in pixels, hence the factor 4: a pitch of 512 with 512 rows gives 1,048,576
// bytes. The product starts from int64_t so that it is not computed in int.
int64_t GroupSheetBytes(int group) {
  const ImagePartAtlas* atlas = g_image_part_atlas;
  if (atlas == nullptr || atlas->sheets[group] == nullptr) return 0;
  int64_t bytes = 0;
  for (int i = 0; i < atlas->sheet_count[group]; ++i) {
    const COrvexSurface& s = atlas->sheets[group][i];
    bytes += int64_t{s.m_pitch} * s.m_rows * 4;
  }
  return bytes;
}

// The group not loaded at start-up with the most sheet bytes, and its size.
std::pair<int, int64_t> LargestGroup() {
  // The scan loads and releases groups, so it is done once and its answer kept. It reads the atlas
  // without a null check: call it only after SampleRuntime has succeeded.
  static const std::pair<int, int64_t> largest = [] {
    std::pair<int, int64_t> best{-1, 0};
    for (int g = 0; g < kImageGroupCount; ++g) {
      // The sheets test comes first, so a group that is already loaded is skipped and the release
      // below never touches it. Groups that fail to load are passed over as well.
      if (g_image_part_atlas->sheets[g] != nullptr || !LoadImageGroup(g)) continue;
      // Must be measured before the release, while the sheets are there to be added up.
      const int64_t bytes = GroupSheetBytes(g);
      ReleaseImageGroup(g);
      // The strict comparison keeps the lowest index among equals. It also means a group of 0
      // bytes is never chosen, so -1 remains when nothing suitable loads.
      if (bytes > best.second) best = {g, bytes};
    }
    return best;
  }();
  return largest;
}

// Times a load and its release as one pair. Each pass therefore begins with the group absent, as
// LargestGroup left it.
void GroupLoad(benchmark::State& state) {
  std::string error;
  if (SampleRuntime(&error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Asked for ahead of the timed loop, since the first call loads many groups in turn.
  const auto [group, bytes] = LargestGroup();
  if (group < 0) {
    state.SkipWithError("no image group loads");
    return;
  }
  for (auto _ : state) {
    if (!LoadImageGroup(group)) {
      state.SkipWithError("the group did not load");
      break;
    }
    benchmark::DoNotOptimize(g_image_part_atlas->sheets[group]);
    ReleaseImageGroup(group);
  }
  LoadImageGroup(group);  // for the label
  // The sheet count is read between the extra load and its release. The size is shifted down to
  // KiB: 1,048,576 bytes show as 1024 KiB.
  state.SetLabel("group " + std::to_string(group) + ", " + std::to_string(g_image_part_atlas->sheet_count[group]) +
                 " sheets, " + std::to_string(bytes >> 10) + " KiB");
  ReleaseImageGroup(group);
  state.SetBytesProcessed(state.iterations() * bytes);
}

void GroupMemcpy(benchmark::State& state) {
  std::string error;
  if (SampleRuntime(&error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int64_t bytes = LargestGroup().second;
  // Both buffers are filled here, so their first writes fall outside the timed loop.
  std::vector<uint8_t> from(static_cast<size_t>(bytes), 0x5A), to(static_cast<size_t>(bytes));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Builds the container once and hands both array rows the same bytes, so their MB/s figures share
// one base.
const std::string& Container() {
  static const std::string bytes = [] {
    std::vector<mkdata::HvtxImage> images(8);
    uint32_t seed = 1;
    for (mkdata::HvtxImage& image : images) {
      image.width = image.height = 512;
      image.pixels.resize(512 * 512);
      // A fixed seed gives the same pixels in every process. The first step from seed 1 yields
      // 0x3C88596C, and forcing the top byte stores 0xFF88596C. The OR affects the stored pixel
      // only; the seed itself keeps its own top byte.
      for (uint32_t& p : image.pixels) p = (seed = seed * 1664525u + 1013904223u) | 0xFF000000u;
    }
    return mkdata::WriteTextureContainer(images).value_or(std::string());
  }();
  return bytes;
}

// The heap is set up once and reused by all passes, so each pass has to release its array. Eight
// images of 512 x 512 x 4 bytes come to 8 MiB of pixels; without the release, repeated loads would
// use up the 32 MiB.
void ArrayLoad(benchmark::State& state) {
  const std::string& bytes = Container();
  std::vector<uint8_t> memory(32u << 20);
  hvgl::CMemoryAllocator heap;
  heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16);
  for (auto _ : state) {
    // A new stream for each pass, opened at offset 0, so that reading starts at the container's
    // beginning every time.
    hvgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<int>(bytes.size()));
    COrvexSurface* array = nullptr;
    int count = 0;
    if (!LoadSurfaceArrayFromStream(&stream, &array, &count, &heap)) {
      // Released on failure too, so whatever the load had already put in the array goes back while
      // the heap still exists.
      ReleaseSurfaceArray(&array, &count);
      state.SkipWithError("the container did not load");
      break;
    }
    benchmark::DoNotOptimize(array);
    ReleaseSurfaceArray(&array, &count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// Copies the finished container, so building it is not timed.
void ArrayMemcpy(benchmark::State& state) {
  const std::string& bytes = Container();
  std::vector<uint8_t> to(bytes.size());
  for (auto _ : state) {
    std::memcpy(to.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// The number of faces picks the case. With 1 the index stays at 0 and face 100 is asked for every
// time; with 9 it runs 100 to 108 and wraps, coming back to a face only after eight others.
void PortraitLookups(benchmark::State& state, int faces) {
  std::string error;
  if (SampleRuntime(&error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Each call starts from an emptied cache, whatever an earlier row left there. In the one-face
  // row the first lookup therefore has to load, and the later ones find the face.
  FlushPortraitCache(GetPortraitCache());
  int face = 0;
  for (auto _ : state) {
    COrvexSurface* surface = nullptr;
    int sheet = 0;
    CornerRect rect;
    if (GetPortraitImage(100 + face, 1, GetPortraitCache(), &surface, &sheet, &rect) != kSOk) {
      state.SkipWithError("GetPortraitImage failed");
      break;
    }
    benchmark::DoNotOptimize(surface);
    face = (face + 1) % faces;
  }
  state.SetItemsProcessed(state.iterations());
}

// Registration happens while this constant is initialized, before main runs. The value itself
// carries nothing.
[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("LoadImageGroup/ours", GroupLoad)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LoadImageGroup/anchor:memcpy", GroupMemcpy)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LoadSurfaceArray/ours", ArrayLoad)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LoadSurfaceArray/anchor:memcpy", ArrayMemcpy)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Portrait/hit/ours", PortraitLookups, 1)->Unit(benchmark::kNanosecond);
  // One more face than the row has slots, taken from the table so that the row keeps missing if
  // the slot count changes: 8 slots give 9 faces. Index 1 goes with the 1 passed to
  // GetPortraitImage above.
  benchmark::RegisterBenchmark("Portrait/miss/ours", PortraitLookups, kPortraitRows[1].slots + 1)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
