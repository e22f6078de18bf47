/*
 * Copies a rectangle of a picture out of a forward-only stream into a surface, and holds three
 * small helpers beside it: table interpolation, movie choice and click polling. Loading by id
 * opens a resource stream and hands it to the region reader, which creates the surface when the
 * holder is empty, clips the rectangle, then skips and reads row by row. The movie choice depends
 * on the processor count and screen size at the moment of the call. The click functions share one
 * latch, set by a poll that sees a button down and cleared by the poll that reports the release.
 */
#include "graphics/skin/raw_images.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "data/resources/resource_archives.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "platform/processors.h"
#include "platform/window_state.h"
#include "platform/win_constants.h"

namespace {

constexpr hvgl::AllocTag kSurfaceTag{hvgl::kAllocCategoryGame, 0, 0};

// Moves the stream forward from *position to `target` (bytes).
bool SkipTo(hvgl::IInputStream* stream, uint64_t* position, uint64_t target) {
  while (*position < target) {
    // Skip takes a 32-bit count, so a long way is covered in steps of at most 1 GiB. A target at
    // or behind the position moves nothing and counts as reached.
    const uint64_t step = std::min<uint64_t>(target - *position, 0x40000000u);
    const uint32_t moved = stream->Skip(static_cast<uint32_t>(step));
    *position += moved;
    // A short skip means the stream has ended; the position already includes what was moved.
    if (moved != step) return false;
  }
  return true;
}

bool g_click_latch = false;

}  // namespace

int LoadRawImageFile(int id, COrvexSurface** holder, hvgl::IMemoryAllocator* allocator, int width, int height,
                     const IntRect& source, const IntRect& dest) {
  CResManFileInputStream stream;
  if (!stream.OpenResource(id)) return 0;
  const int result = ReadRawImageRegion(&stream, holder, allocator, width, height, source, dest);
  stream.Close();
  // With a surface in the holder, a result of 0 can come from the stream reads alone, so the
  // message is true. A null holder or a failed allocation leaves nothing in the holder and is not
  // logged as a short picture.
  if (result == 0 && holder != nullptr && *holder != nullptr) {
    char line[96];
    std::snprintf(line, sizeof line, "raw image %d: shorter than its %d x %d pixels\n", id, width, height);
    g_err_log.Write(line);
  }
  return result;
}

int ReadRawImageRegion(hvgl::IInputStream* stream, COrvexSurface** holder, hvgl::IMemoryAllocator* allocator, int width,
                       int height, const IntRect& source, const IntRect& dest) {
  if (stream == nullptr || holder == nullptr) return 0;
  if (*holder == nullptr) {
    if (allocator == nullptr) return 0;
    void* block = allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)), &kSurfaceTag);
    if (block == nullptr) return 0;
    // The block comes from the allocator and the object is built in place, so a failed Create
    // needs the destructor call and Free separately; delete would not match this allocation.
    auto* surface = new (block) COrvexSurface();
    surface->m_allocator = allocator;
    if (!surface->Create(dest.w, dest.h, allocator)) {
      surface->~COrvexSurface();
      allocator->Free(block);
      return 0;
    }
    // Pixels outside the clipped region are not written later, so they are cleared here. The
    // holder is filled after Create has succeeded, so the caller does not receive a half-built
    // surface.
    surface->Clear();
    *holder = surface;
  }
  COrvexSurface* surface = *holder;
  // An empty picture or a surface without pixels counts as done: 1, with the stream unread.
  if (surface->m_pixels == nullptr || width <= 0 || height <= 0) return 1;
  // Marked before the reads: a read that fails part way has written too.
  surface->MarkWritten();

  const IntRect whole{0, 0, width, height};
  // When the surface pitch equals the picture width, the rows lie in memory as they do in the
  // stream and one read fetches them all. A wider pitch needs the row loop below.
  if (source == whole && dest == whole && surface->m_pitch == width && surface->m_width >= width &&
      surface->m_height >= height) {
    const auto bytes =
        static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4);
    return stream->Read(reinterpret_cast<uint8_t*>(surface->m_pixels), 0, bytes) == bytes ? 1 : 0;
  }

  // The copied block, then clipped to the picture and to the surface.
  int64_t cw = std::min(source.w, dest.w);
  int64_t ch = std::min(source.h, dest.h);
  int64_t sx = source.x;
  int64_t sy = source.y;
  int64_t dx = dest.x;
  int64_t dy = dest.y;
  // Source and destination start move by the same cut, so each pixel keeps its partner. Example: s
  // -3, d 5, n 10, limits 4 and 100: cut is 3, giving s 0, d 8, n 7, and the source limit then
  // reduces n to 4. The result may be zero or negative.
  auto clip_start = [&](int64_t& s, int64_t& d, int64_t& n, int64_t limit_s, int64_t limit_d) {
    const int64_t cut = std::max({int64_t{0}, -s, -d});
    s += cut;
    d += cut;
    n -= cut;
    n = std::min({n, limit_s - s, limit_d - d});
  };
  clip_start(sx, dx, cw, width, surface->m_width);
  clip_start(sy, dy, ch, height, surface->m_height);
  // A region wholly outside the picture or the surface is a success that reads nothing.
  if (cw <= 0 || ch <= 0) return 1;

  uint64_t position = 0;
  const uint64_t row_bytes = uint64_t{static_cast<uint32_t>(width)} * 4;
  for (int64_t r = 0; r < ch; ++r) {
    // Byte offset of the row's first wanted pixel. For width 100, sx 10, sy 2 the first row starts
    // at 2 * 400 + 40 = 840 and the next at 1240; after reading 20 pixels (80 bytes) the position
    // is 920, so 320 bytes are skipped.
    const uint64_t at = static_cast<uint64_t>(sy + r) * row_bytes + static_cast<uint64_t>(sx) * 4;
    if (!SkipTo(stream, &position, at)) return 0;
    // The pitch counts pixels, not bytes, and may be larger than the surface width.
    auto* dst = reinterpret_cast<uint8_t*>(surface->m_pixels + (dy + r) * surface->m_pitch + dx);
    const auto bytes = static_cast<uint32_t>(cw * 4);
    const uint32_t read = stream->Read(dst, 0, bytes);
    position += read;
    if (read != bytes) return 0;
  }
  return 1;
}

int32_t InterpolatePiecewise(int32_t x, const InterpolationKey* table, int count) {
  if (table == nullptr || count <= 0) return 0;
  if (x < table[0].key) return table[0].value;
  if (x > table[count - 1].key) return table[count - 1].value;
  for (int i = 0; i + 1 < count; ++i) {
    const int64_t k0 = table[i].key;
    const int64_t k1 = table[i + 1].key;
    // Equal keys are passed over, which also avoids a division by zero. With keys 0, 10, 10, 20, x
    // = 10 takes the value of the first 10, while x = 11 starts from the second, so a doubled key
    // makes a step.
    if (k0 <= x && x <= k1 && k0 != k1) {
      // Example: from (0, 0) to (10, 100), x = 3 gives (7 * 0 + 3 * 100) / 10 = 30.
      return static_cast<int32_t>(((k1 - x) * table[i].value + (x - k0) * table[i + 1].value) / (k1 - k0));
    }
  }
  // Reached when no usable segment exists, such as a single entry whose key equals x.
  return table[count - 1].value;
}

void InterpolatePiecewisePair(int count, int32_t x, InterpolatedPair* out, const InterpolationPairKey* table) {
  if (out == nullptr) return;
  if (table == nullptr || count <= 0) {
    *out = {0, 0};
    return;
  }
  const InterpolationPairKey& first = table[0];
  const InterpolationPairKey& last = table[count - 1];
  if (x < first.key) {
    *out = {first.value1, first.value2};
    return;
  }
  if (x > last.key) {
    *out = {last.value1, last.value2};
    return;
  }
  for (int i = 0; i + 1 < count; ++i) {
    const int64_t k0 = table[i].key;
    const int64_t k1 = table[i + 1].key;
    // Both values come from the same segment, chosen by the same rule as in InterpolatePiecewise.
    if (k0 <= x && x <= k1 && k0 != k1) {
      out->value1 = static_cast<int32_t>(((k1 - x) * table[i].value1 + (x - k0) * table[i + 1].value1) / (k1 - k0));
      out->value2 = static_cast<int32_t>(((k1 - x) * table[i].value2 + (x - k0) * table[i + 1].value2) / (k1 - k0));
      return;
    }
  }
  *out = {last.value1, last.value2};
}

namespace {

struct MovieEntry {
  const char* high;
  const char* low;
};
// The index is the number callers pass to GetMoviePath, so the order matters. Fewer rows than
// kMovieCount would still compile and leave null paths at the end.
constexpr MovieEntry kMovies[kMovieCount] = {
    {"movie\\Common\\LOGO_company_High.wmv", "movie\\Common\\LOGO_company_Low.wmv"},
    {"movie\\Common\\LOGO_series_High.wmv", "movie\\Common\\LOGO_series_Low.wmv"},
    {"movie\\Common\\op_High.wmv", "movie\\Common\\op_Low.wmv"},
    {"movie\\Common\\ed_High.wmv", "movie\\Common\\ed_Low.wmv"},
    {"movie\\Strategy\\MVS_01_High.wmv", "movie\\Strategy\\MVS_01_Low.wmv"},
    {"movie\\Battle\\MVS_00_High.wmv", "movie\\Battle\\MVS_00_Low.wmv"},
    {"movie\\Battle\\MVS_02_High.wmv", "movie\\Battle\\MVS_02_Low.wmv"},
    {"movie\\Battle\\MVJ_00_High.wmv", "movie\\Battle\\MVJ_00_Low.wmv"},
    {"movie\\Battle\\MVJ_01_High.wmv", "movie\\Battle\\MVJ_01_Low.wmv"},
    {"movie\\Battle\\MVI_MM.wmv", "movie\\Battle\\MVI_MM.wmv"},
    {"movie\\Battle\\MVI_MF.wmv", "movie\\Battle\\MVI_MF.wmv"},
    {"movie\\Battle\\MVI_FM.wmv", "movie\\Battle\\MVI_FM.wmv"},
    {"movie\\Battle\\MVI_FF.wmv", "movie\\Battle\\MVI_FF.wmv"},
};

}  // namespace

int IsLowEndMachine() {
  if (platform::GetLogicalProcessorCount() < 2) return 1;
  const COrvexDisplayManager* manager = g_p_display_manager;
  if (manager == nullptr) return 1;
  // Either dimension suffices: 1280 x 1024 is low because of its width, 1366 x 768 is not low.
  return manager->m_screen_w < 1366 || manager->m_screen_h < 768 ? 1 : 0;
}

const char* GetMoviePath(int n) {
  if (n < 0 || n >= kMovieCount) return "";
  const MovieEntry& movie = kMovies[n];
  return IsLowEndMachine() ? movie.low : movie.high;
}

// The key answers are dropped here. A button still reported down at the next ConsumeClickLatch
// sets the latch again, and its release then counts.
void ResetClickLatch() {
  if (g_app_active) {
    IsKeyDown(platform::VK_LBUTTON);
    IsKeyDown(platform::VK_RBUTTON);
  }
  g_click_latch = false;
}

int ConsumeClickLatch() {
  // While a button is down the answer stays 0; polls of down, down, up, up give 0, 0, 1, 0. Two
  // buttons whose presses overlap count as one click. Losing activation with the latch set ends
  // the press as a release does.
  if (g_app_active && (IsKeyDown(platform::VK_LBUTTON) != 0 || IsKeyDown(platform::VK_RBUTTON) != 0)) {
    g_click_latch = true;
    return 0;
  }
  if (g_click_latch) {
    g_click_latch = false;
    return 1;
  }
  return 0;
}
