// Sprite screens, the back buffer and headless presentation.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/window.h"
#include "graphics/sprites/sprite.h"
#include "platform/present/presenter.h"

namespace {

using ModeList = std::vector<platform::DisplayMode>;

// Checks the pixels a display manager presents when sprites are composed onto its back buffer,
// using a headless presenter that keeps the last frame. A test picks the display modes, builds the
// manager on a private heap, places patterned sprites on a sprite screen and presents a frame. The
// result is compared pixel by pixel with a frame composed independently in plain memory. Other
// tests follow the stack of sprite screens through push and pop, the return of memory to the heap
// and the window activation. The mode enumerator is global, so it has to be set before Init and
// removed after each test.
class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override { heap_.Initialize(memory_.data(), static_cast<int>(memory_.size()), 4, 4, 16); }
  // The manager goes first, while the heap its buffers came from still exists. The member order
  // gives the same guarantee, since manager_ is declared after heap_ and memory_.
  void TearDown() override {
    manager_.reset();
    SetDisplayModeEnumeratorForTesting(nullptr);
  }

  void UseModes(ModeList modes) {
    // The list is captured by copy because the enumerator is still installed after this function
    // returns. Returning false for an index past the end is what stops the enumeration.
    SetDisplayModeEnumeratorForTesting([modes](const char*, uint32_t i, platform::DisplayMode* out) {
      if (i >= modes.size()) return false;
      *out = modes[i];
      return true;
    });
  }

  // A display manager over a 320x200 buffer showing 256x160.
  COrvexDisplayManager& SetUpDisplay(int w = 256, int h = 160) {
    // The display is smaller than the largest mode on both axes, so a frame presented at the wrong
    // one of the two sizes is noticed.
    UseModes({{320, 200, 32, 60}, {256, 160, 32, 60}});
    manager_ = std::make_unique<COrvexDisplayManager>();
    manager_->Init(w, h, &heap_, nullptr);
    return *manager_;
  }

  platform::HeadlessPresenter& Headless() {
    auto* p = dynamic_cast<platform::HeadlessPresenter*>(manager_->GetPresenter());
    EXPECT_NE(p, nullptr);
    return *p;
  }

  // A w x h opaque surface with a distinct value per pixel.
  std::unique_ptr<COrvexSurface> Pattern(int w, int h, uint32_t seed) {
    auto s = std::make_unique<COrvexSurface>();
    EXPECT_EQ(s->Create(w, h, &heap_), 1);
    for (int y = 0; y < h; ++y) {
      // Rows are m_pitch apart, which need not equal the width. With seed 1 the pixel at x 2, y 3
      // is 0xFF010403: the seed fills the three colour bytes with 01, then y * 256 + x adds 0x302.
      for (int x = 0; x < w; ++x) s->m_pixels[y * s->m_pitch + x] = 0xFF000000u | (seed * 0x10101u + y * 256u + x);
    }
    return s;
  }

  std::vector<uint8_t> memory_ = std::vector<uint8_t>(8u << 20);
  hvgl::CMemoryAllocator heap_;
  std::unique_ptr<COrvexDisplayManager> manager_;
};

// Expected frame: w x h of zeros with each surface copied at its point.
struct Placed {
  // Not owned; the surface has to outlive the comparison.
  const COrvexSurface* surface;
  int x, y;
};
// Layers are copied in list order without blending, so a later one covers an earlier one. This
// matches sprites only when the surfaces are opaque and the list runs from the lowest z to the
// highest.
std::vector<uint32_t> Compose(int w, int h, const std::vector<Placed>& layers) {
  std::vector<uint32_t> frame(static_cast<size_t>(w) * h, 0);
  for (const Placed& p : layers) {
    for (int y = 0; y < p.surface->m_height; ++y) {
      for (int x = 0; x < p.surface->m_width; ++x) {
        const int fx = p.x + x, fy = p.y + y;
        // Cuts a layer at the frame's edges. A 40x40 surface at (230,140) in a 256x160 frame keeps
        // 26 columns and 20 rows.
        if (fx < 0 || fy < 0 || fx >= w || fy >= h) continue;
        frame[static_cast<size_t>(fy) * w + fx] = p.surface->m_pixels[y * p.surface->m_pitch + x];
      }
    }
  }
  return frame;
}

// Returns -1 for frames of different size, so a result of 0 means that both size and content
// match.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The source's size becomes the sprite's size, so pixels are drawn one to one and can be compared
// exactly. The link back to the screen is set here after the insertion; the tests for popping and
// releasing check that it is cleared again.
bool Show(COrvexSprite* sprite, COrvexSurface* source, COrvexSpriteScreen* screen, uint32_t z, int x, int y) {
  if (!SetupSprite(source, sprite, z, nullptr, 0)) return false;
  sprite->SetVisible(true);
  sprite->SetRectNonVirtual(IntRect{x, y, source->m_width, source->m_height});
  if (!AddSpriteToScreen(sprite, screen)) return false;
  sprite->m_p_screen = screen;
  return true;
}

TEST(DisplayModes, BackBufferTakesTheLargestWidthAndHeightWithinTheLimits) {
  struct Case {
    ModeList modes;
    int w, h;
  };
  // Modes over a limit are skipped whole: 2560x1440 adds nothing in the first row, nor do
  // 1920x1201 and 1921x600 in the last. A mode of exactly 1920x1200 still counts.
  const Case cases[] = {
      {{{2560, 1440, 32, 60}, {1920, 1080, 32, 60}, {1280, 1024, 32, 60}}, 1920, 1080},
      {{{1280, 1024, 32, 60}, {1600, 900, 32, 60}}, 1600, 1024},  // width and height independently
      {{{1920, 1200, 32, 60}, {1920, 1201, 32, 60}, {1921, 600, 32, 60}}, 1920, 1200},
  };
  // A 1920x1200 buffer at four bytes a pixel takes about 9.2 million bytes, more than the
  // fixture's 8 MiB, so this test brings its own heap.
  std::vector<uint8_t> memory(24u << 20);
  hvgl::CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16));
  for (const Case& c : cases) {
    SetDisplayModeEnumeratorForTesting([&c](const char*, uint32_t i, platform::DisplayMode* out) {
      if (i >= c.modes.size()) return false;
      *out = c.modes[i];
      return true;
    });
    // Created inside the loop so that it is destroyed at the end of each pass. The checks after
    // the loop rely on this: the drawing target must be null and the heap back to zero bytes in
    // use.
    COrvexDisplayManager manager;
    manager.Init(1280, 720, &heap, nullptr);
    EXPECT_EQ(manager.m_back_buffer.m_width, c.w);
    EXPECT_EQ(manager.m_back_buffer.m_height, c.h);
    EXPECT_EQ(manager.m_back_buffer.m_has_depth, 1);
    EXPECT_EQ(manager.m_dirty[0], (IntRect{0, 0, c.w, c.h}));
    EXPECT_EQ(manager.m_screen_count, 1u);
    EXPECT_TRUE(manager.HasDeviceContext());
    EXPECT_EQ(g_sprite_target.back_buffer, &manager.m_back_buffer);
  }
  SetDisplayModeEnumeratorForTesting(nullptr);
  EXPECT_EQ(g_sprite_target.back_buffer, nullptr) << "a released manager leaves no drawing target";
  EXPECT_EQ(heap.GetUsedSize(), 0);
}

TEST(DisplayModes, NoModeMeansNoPresenterAndNothingPresented) {
  SetDisplayModeEnumeratorForTesting([](const char*, uint32_t, platform::DisplayMode*) { return false; });
  COrvexDisplayManager manager;
  // No heap is passed. With no usable mode there is no buffer, presenter or screen to make, and
  // presenting has to return quietly even for a null manager.
  manager.Init(640, 480, nullptr, nullptr);
  EXPECT_FALSE(manager.HasDeviceContext());
  EXPECT_EQ(manager.m_screen_count, 0u);
  PresentFrame(&manager);  // quiet
  PresentFrame(nullptr);
  SetDisplayModeEnumeratorForTesting(nullptr);
}

TEST_F(ScreensTest, EveryFramePresentsTheDisplaySizedRegionOfTheComposedBackBuffer) {
  COrvexDisplayManager& dm = SetUpDisplay();
  COrvexSpriteScreen* top = dm.TopmostScreen();
  ASSERT_NE(top, nullptr);
  EXPECT_FALSE(top->m_has_snapshot);
  auto a = Pattern(64, 48, 1);
  auto b = Pattern(40, 40, 2);
  COrvexSprite sa, sb;
  ASSERT_TRUE(Show(&sa, a.get(), top, 5, 10, 20));
  ASSERT_TRUE(Show(&sb, b.get(), top, 9, 230, 140));  // cut by the display's edges
  // A pending skip count does not hold this frame back: the frame is presented and the count reads
  // 0 afterwards.
  dm.m_frame_skip = 3;
  PresentFrame(&dm);
  const platform::CapturedFrame& f = Headless().LastFrame();
  ASSERT_EQ(f.width, 256);
  ASSERT_EQ(f.height, 160);
  EXPECT_EQ(Differing(f.pixels, Compose(256, 160, {{a.get(), 10, 20}, {b.get(), 230, 140}})), 0);
  EXPECT_EQ(dm.m_frame_skip, 0);

  // Nothing clears between frames: a moved sprite leaves its old pixels.
  sa.SetRectNonVirtual(IntRect{100, 20, 64, 48});
  // The expected frame holds sprite a twice, at its old place and at its new one, because drawing
  // adds to what the buffer already contains.
  PresentFrame(&dm);
  EXPECT_EQ(Differing(Headless().LastFrame().pixels,
                      Compose(256, 160, {{a.get(), 10, 20}, {a.get(), 100, 20}, {b.get(), 230, 140}})),
            0);
  EXPECT_EQ(Headless().PresentCount(), 2u);

  // A display larger than the buffer shows the buffer: the one drawn at
  // the display's size, then the largest mode's once a frame is drawn.
  dm.m_display_w = 4000;
  dm.Present(platform::WindowHandle::kNone);
  EXPECT_EQ(Headless().LastFrame().width, 256);
  PresentFrame(&dm);
  EXPECT_EQ(Headless().LastFrame().width, 320);
}

// The back buffer is made at the largest mode and drawn at the display's
// size, so nothing is composed over rows and columns the window never
// shows; a change of the display size takes effect with the next frame.
TEST_F(ScreensTest, FramesAreComposedAtTheDisplaySize) {
  COrvexDisplayManager& dm = SetUpDisplay();
  EXPECT_EQ(dm.m_back_buffer.m_width, 320) << "made at the largest mode";
  COrvexSpriteScreen* top = dm.TopmostScreen();
  ASSERT_NE(top, nullptr);
  // A sprite reaching past the display on both axes.
  auto a = Pattern(300, 190, 4);
  COrvexSprite sa;
  ASSERT_TRUE(Show(&sa, a.get(), top, 5, 4, 6));
  struct Case {
    int display_w, display_h;
    // Each axis is the smaller of the display size and the largest mode, taken separately: 4000x90
    // gives 320x90. The rows run in sequence on one manager, so growing and shrinking are both
    // covered.
    int buffer_w, buffer_h;
  } const cases[] = {
      {256, 160, 256, 160},  // the display's size
      {320, 200, 320, 200},  // a larger display: the largest mode
      {200, 120, 200, 120},  // smaller again
      {4000, 90, 320, 90},   // past the largest mode on one axis
      {256, 160, 256, 160},  // back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.display_w << "x" << c.display_h);
    dm.m_display_w = c.display_w;
    dm.m_display_h = c.display_h;
    PresentFrame(&dm);
    EXPECT_EQ(dm.m_back_buffer.m_width, c.buffer_w);
    EXPECT_EQ(dm.m_back_buffer.m_height, c.buffer_h);
    EXPECT_EQ(dm.m_back_buffer.m_has_depth, 1);
    // Sprites draw through this global, so it has to point at the manager's buffer after each
    // resize as well.
    EXPECT_EQ(g_sprite_target.back_buffer, &dm.m_back_buffer);
    const platform::CapturedFrame& f = Headless().LastFrame();
    ASSERT_EQ(f.width, c.buffer_w);
    ASSERT_EQ(f.height, c.buffer_h);
    EXPECT_EQ(Differing(f.pixels, Compose(c.buffer_w, c.buffer_h, {{a.get(), 4, 6}})), 0);
  }
  // An unset display size leaves the buffer as it is.
  dm.m_display_w = 0;
  PresentFrame(&dm);
  EXPECT_EQ(dm.m_back_buffer.m_width, 256);
}

TEST_F(ScreensTest, PushFreezesThePictureAndPopBringsTheLowerSpritesBack) {
  COrvexDisplayManager& dm = SetUpDisplay();
  COrvexSpriteScreen* first = dm.TopmostScreen();
  auto a = Pattern(64, 48, 1);
  auto b = Pattern(32, 32, 3);
  COrvexSprite lower, upper;
  ASSERT_TRUE(Show(&lower, a.get(), first, 5, 10, 20));
  PresentFrame(&dm);

  dm.PushSpriteScreen();
  ASSERT_EQ(dm.m_screen_count, 2u);
  COrvexSpriteScreen* second = dm.TopmostScreen();
  ASSERT_NE(second, first);
  EXPECT_TRUE(second->m_has_snapshot);
  ASSERT_TRUE(Show(&upper, b.get(), second, 1, 50, 30));
  // The lower sprite moves, but only the frozen picture shows.
  lower.SetRectNonVirtual(IntRect{150, 90, 64, 48});
  // Fills the buffer with a colour found in neither pattern. If the frozen picture were not drawn
  // again over the entire display, this colour would show in the comparison.
  dm.m_back_buffer.FillRect(IntRect{0, 0, 320, 200}, 0xFF123456u);
  PresentFrame(&dm);
  EXPECT_EQ(Differing(Headless().LastFrame().pixels, Compose(256, 160, {{a.get(), 10, 20}, {b.get(), 50, 30}})), 0);

  EXPECT_FALSE(dm.CreateSpriteScreen()) << "at most two screens";
  EXPECT_EQ(dm.m_screen_count, 2u);

  dm.PopSpriteScreen();
  EXPECT_EQ(dm.m_screen_count, 1u);
  EXPECT_EQ(dm.TopmostScreen(), first);
  EXPECT_EQ(upper.m_p_screen, nullptr) << "a popped screen lets go of its sprites";
  EXPECT_EQ(upper.m_pp_tree_link, nullptr);
  // The first screen has no snapshot to cover old content, so the buffer is zeroed by hand.
  // Otherwise the frozen picture would remain around the sprite at its new place.
  dm.m_back_buffer.FillRect(IntRect{0, 0, 320, 200}, 0);
  PresentFrame(&dm);
  EXPECT_EQ(Differing(Headless().LastFrame().pixels, Compose(256, 160, {{a.get(), 150, 90}})), 0);

  dm.PopSpriteScreen();
  dm.DestroySpriteScreen();
  EXPECT_EQ(dm.m_screen_count, 1u) << "the first screen is never popped";
  EXPECT_EQ(dm.TopmostScreen(), first);
}

TEST_F(ScreensTest, PushRepeatedlyNeverRunsOutOfDisplayMemory) {
  COrvexDisplayManager& dm = SetUpDisplay();
  // Each push has to find room for another frozen picture, so the pop before it must have given
  // its room back. The assertions stop at the first round where the count is wrong.
  for (int i = 0; i < 20; ++i) {
    dm.PushSpriteScreen();
    ASSERT_EQ(dm.m_screen_count, 2u) << "push " << i;
    dm.PopSpriteScreen();
    ASSERT_EQ(dm.m_screen_count, 1u);
  }
}

TEST_F(ScreensTest, ReleaseDestroysEveryScreenAndReturnsTheBlock) {
  COrvexDisplayManager& dm = SetUpDisplay();
  auto a = Pattern(8, 8, 1);
  COrvexSprite kept;
  dm.PushSpriteScreen();
  ASSERT_TRUE(Show(&kept, a.get(), dm.TopmostScreen(), 3, 0, 0));
  // The figure includes the pixels of surface a, which the test owns. Release can therefore lower
  // the use but not bring it to zero; that is checked after a is gone too.
  const int before = heap_.GetUsedSize();
  dm.Release();
  EXPECT_EQ(dm.m_screen_count, 0u);
  EXPECT_EQ(dm.TopmostScreen(), nullptr);
  EXPECT_EQ(kept.m_p_screen, nullptr);
  EXPECT_FALSE(dm.HasDeviceContext());
  EXPECT_LT(heap_.GetUsedSize(), before);
  a.reset();
  EXPECT_EQ(heap_.GetUsedSize(), 0);
}

}  // namespace

// Popping a sprite screen gives the activation back to the first window of
// the window stack.
using SpriteScreenStack = ScreensTest;

TEST_F(SpriteScreenStack, PopActivatesTheFirstWindow) {
  COrvexDisplayManager& dm = SetUpDisplay();
  CWindow first, second;
  dm.OpenWindow(&first);
  dm.OpenWindow(&second);
  // The second window is active before the push, yet the pop activates the first. The activation
  // comes from the window stack, not from a remembered window.
  EXPECT_EQ(dm.m_p_active_window, &second);
  dm.PushSpriteScreen();
  EXPECT_EQ(dm.m_p_active_window, nullptr);
  dm.PopSpriteScreen();
  EXPECT_EQ(dm.m_p_active_window, &first);
  // Both windows are locals that end before the fixture's manager does, so they must be closed
  // here. It also empties the stack for the last check.
  dm.CloseWindow(&second);
  dm.CloseWindow(&first);
  // With no window open nothing becomes active.
  dm.PushSpriteScreen();
  dm.PopSpriteScreen();
  EXPECT_EQ(dm.m_p_active_window, nullptr);
}
