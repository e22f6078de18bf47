// Texts over the shared UI harness draw the same, and sprites draw into its
// back buffer, after a test that brought up a display manager of its own: the
// glyph scratch surfaces, the font image and the sprites' target are one of
// each for the process, and such a test made and released a scratch set in
// place of ours, left its own font in the buffer and no sprite target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/font.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/text_area.h"
#include "platform/sj.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui_harness.h"

namespace orvex::test {
namespace {

std::vector<uint32_t> DrawOutlined(hvgl::IMemoryAllocator* allocator) {
  COrvexSurface surface;
  if (surface.Create(96, 32, allocator) != 1) return {};
  surface.m_flags |= kSurfaceGlyphRenderer;
  CTextArea area(&surface);
  area.SetFontSize(0);
  area.SetStyle(7);
  area.DrawStringAt(0, 4, 0, "武力 42"_sj);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < surface.m_height; ++y) {
    for (int x = 0; x < surface.m_width; ++x) pixels.push_back(surface.m_pixels[y * surface.m_pitch + x]);
  }
  surface.Release();
  return pixels;
}

TEST(UiHarnessGlyphs, TextsDrawTheSameAfterAPrivateDisplayAndFont) {
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  const std::vector<uint32_t> before = DrawOutlined(h->allocator());
  ASSERT_FALSE(before.empty());
  ASSERT_NE(std::count(before.begin(), before.end(), 0u), static_cast<std::ptrdiff_t>(before.size()));
  {
    TestAllocator heap;
    COrvexDisplayManager own;
    own.Init(64, 64, &heap, nullptr);
    // A refused image clears the buffer, as a test's font would replace it.
    EXPECT_FALSE(LoadFontImageForTesting(nullptr, 0, &own.m_font));
    own.Release();
  }
  h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  ASSERT_NE(GlyphScratchSurface(0), nullptr);
  EXPECT_EQ(g_sprite_target.back_buffer, &h->display()->m_back_buffer);
  EXPECT_EQ(DrawOutlined(h->allocator()), before);
}

}  // namespace
}  // namespace orvex::test
