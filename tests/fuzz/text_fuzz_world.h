// What the text-drawing fuzz targets share: a heap, a display manager with
// the pattern font and the glyph scratch surfaces, and a 64 x 48 surface
// between two guard rows; the input's text as a NUL-terminated copy in a
// block of exactly its size, so a read past the NUL is caught.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/text/font.h"
#include "graphics/text/glyph_render.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/mkfont/font_image.h"

namespace fuzz_text {

constexpr int kW = 64, kH = 48;
constexpr uint32_t kGuard = 0xA5A5A5A5;

struct TextWorld {
  std::vector<uint8_t> memory = std::vector<uint8_t>(1u << 20);
  hvgl::CMemoryAllocator heap;
  COrvexDisplayManager manager;
  COrvexSurface surface;  // kH + 2 rows: the first and last are guards
  TextWorld() {
    heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16);
    g_p_display_manager = &manager;
    const std::string font = mkfont::MakePatternFont();
    LoadFontImageForTesting(reinterpret_cast<const uint8_t*>(font.data()), font.size(), &manager.m_font);
    CreateGlyphScratchSurfaces(&heap);
    surface.Create(kW, kH + 2, &heap);
  }
};

// The drawn rows 1..kH of the world's surface as a surface of their own
// (not owning its pixels), the guard rows set and the drawn rows filled.
class GuardedRows {
 public:
  GuardedRows(COrvexSurface* guarded, uint32_t fill) : s_(guarded) {
    for (int i = 0; i < s_->m_pitch * s_->m_height; ++i) s_->m_pixels[i] = kGuard;
    for (int y = 1; y <= kH; ++y) {
      for (int x = 0; x < kW; ++x) s_->m_pixels[y * s_->m_pitch + x] = fill;
    }
    view_.m_pixels = s_->m_pixels + s_->m_pitch;
    view_.m_width = kW;
    view_.m_height = kH;
    view_.m_pitch = s_->m_pitch;
    view_.m_rows = kH;
    view_.m_allocator = nullptr;
  }
  ~GuardedRows() { view_.m_pixels = nullptr; }
  GuardedRows(const GuardedRows&) = delete;
  GuardedRows& operator=(const GuardedRows&) = delete;

  COrvexSurface& view() { return view_; }
  // Aborts when a draw wrote into a guard row.
  void CheckGuards() const {
    for (int x = 0; x < s_->m_pitch; ++x) {
      FUZZ_CHECK(s_->m_pixels[x] == kGuard);
      FUZZ_CHECK(s_->m_pixels[(kH + 1) * s_->m_pitch + x] == kGuard);
    }
  }

 private:
  COrvexSurface* s_;
  COrvexSurface view_;
};

inline std::unique_ptr<char[]> TerminatedCopy(const uint8_t* data, size_t n) {
  auto text = std::make_unique<char[]>(n + 1);
  if (n > 0) std::memcpy(text.get(), data, n);
  text[n] = 0;
  return text;
}

}  // namespace fuzz_text
