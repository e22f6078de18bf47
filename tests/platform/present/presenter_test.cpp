// The presenter's choice under the dummy video driver, and the SDL
// presenter's picture in the window surface when ORVEX_PRESENTER=sdl
// forces it there: through SDL's software renderer's texture and, as a
// renderer without a GPU is presented, straight into the window surface.
#include "platform/present/presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/frame_window.h"
#include "platform/win_constants.h"
#include "tests/platform/window_test_util.h"

namespace {

using namespace platform;

constexpr int kW = 64, kH = 48;

class PresenterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
    ASSERT_TRUE(RegisterWindowClass(orvex::test::kTestClass, orvex::test::RecordingProc, 0));
    Rect frame{0, 0, kW, kH};
    AdjustWindowRectEx(&frame, WS_CAPTION | WS_VISIBLE, 0);
    window_ =
        CreateWindowEx(0, orvex::test::kTestClass, "x", WS_CAPTION | WS_VISIBLE, 10, 10, frame.Width(), frame.Height());
    ASSERT_NE(window_, WindowHandle::kNone) << SDL_GetError();
  }
  void TearDown() override {
    SetWindowSurfacePresent(true);
    SetPresentOverlay(nullptr);
    unsetenv("ORVEX_PRESENTER");
    unsetenv("SDL_RENDER_DRIVER");
    if (window_ != WindowHandle::kNone) DestroyWindow(window_);
  }
  WindowHandle window_ = WindowHandle::kNone;
};

TEST_F(PresenterTest, ChoiceFollowsTheVariableAndTheDriver) {
  struct Case {
    const char* variable;  // null: unset
    bool headless;
  } cases[] = {{nullptr, true}, {"headless", true}, {"other", true}, {"sdl", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "(unset)");
    if (c.variable) {
      setenv("ORVEX_PRESENTER", c.variable, 1);
    } else {
      unsetenv("ORVEX_PRESENTER");
    }
    std::string error;
    std::unique_ptr<Presenter> presenter = CreatePresenter(window_, kW, kH, &error);
    ASSERT_NE(presenter, nullptr) << error;
    EXPECT_EQ(dynamic_cast<HeadlessPresenter*>(presenter.get()) != nullptr, c.headless) << presenter->Name();
  }
  // Without a native window there is nothing to draw into.
  setenv("ORVEX_PRESENTER", "sdl", 1);
  std::string error;
  std::unique_ptr<Presenter> none = CreatePresenter(WindowHandle::kNone, kW, kH, &error);
  ASSERT_NE(none, nullptr) << error;
  EXPECT_STREQ(none->Name(), "headless");
}

// Pixels of the window surface that differ from the picture (rows of
// buf_w pixels), alpha ignored; -1 without a surface of the window's size.
int DifferingPixels(SDL_Window* native, const std::vector<uint32_t>& pixels, int buf_w) {
  SDL_Surface* surface = SDL_GetWindowSurface(native);
  if (surface == nullptr || surface->w != kW || surface->h != kH || surface->format->BytesPerPixel != 4) return -1;
  int differing = 0;
  for (int y = 0; y < kH; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                        static_cast<ptrdiff_t>(y) * surface->pitch);
    for (int x = 0; x < kW; ++x) {
      uint8_t r = 0, g = 0, b = 0;
      SDL_GetRGB(row[x], surface->format, &r, &g, &b);
      const uint32_t expected = pixels[static_cast<size_t>(y) * buf_w + x] & 0xFFFFFF;
      differing += ((uint32_t{r} << 16) | (uint32_t{g} << 8) | b) != expected;
    }
  }
  return differing;
}

// Writes a colour the pictures never hold into a block of the window
// surface, as another window uncovering it would leave it.
void Scribble(SDL_Window* native) {
  SDL_Surface* surface = SDL_GetWindowSurface(native);
  ASSERT_NE(surface, nullptr);
  const SDL_Rect block{4, 4, 10, 10};
  SDL_FillRect(surface, &block, SDL_MapRGB(surface->format, 1, 2, 3));
}

// The two ways the SDL presenter shows a software renderer's picture.
struct PresentPath {
  bool window_surface;
  const char* name;
};
constexpr PresentPath kPresentPaths[] = {{true, "window surface (software)"}, {false, "software"}};

// An SDL presenter over SDL's software renderer on the given path.
std::unique_ptr<Presenter> SoftwarePresenter(WindowHandle window, const PresentPath& path, int buf_w, int buf_h) {
  setenv("ORVEX_PRESENTER", "sdl", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  SetWindowSurfacePresent(path.window_surface);
  std::string error;
  std::unique_ptr<Presenter> presenter = CreatePresenter(window, buf_w, buf_h, &error);
  EXPECT_NE(presenter, nullptr) << error;
  if (presenter != nullptr) {
    EXPECT_STREQ(presenter->Name(), path.name);
  }
  return presenter;
}

TEST_F(PresenterTest, SdlPresenterFillsTheWindowWithThePicture) {
  for (const PresentPath& path : kPresentPaths) {
    SCOPED_TRACE(path.name);
    // A back buffer larger than the window, rows of 80 pixels.
    constexpr int kBufW = 80, kBufH = 60;
    std::unique_ptr<Presenter> presenter = SoftwarePresenter(window_, path, kBufW, kBufH);
    ASSERT_NE(presenter, nullptr);
    SDL_Window* native = static_cast<SDL_Window*>(GetNativeWindow(window_));
    ASSERT_NE(native, nullptr);
    std::vector<uint32_t> pixels(kBufW * kBufH);
    // Two frames: the second one must replace every pixel of the first.
    for (uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(seed);
      uint32_t v = seed;
      for (uint32_t& p : pixels) p = (v = v * 1664525u + 1013904223u) | 0xFF000000u;
      presenter->Present(pixels.data(), kBufW, kBufW, kBufH, kW, kH);
      EXPECT_EQ(DifferingPixels(native, pixels, kBufW), 0);
    }
  }
}

// Only the changed parts of a picture are uploaded, and a picture that did
// not change is not presented again until the window loses its picture.
TEST_F(PresenterTest, SdlPresenterPresentsOnlyChangedPictures) {
  for (const PresentPath& path : kPresentPaths) {
    SCOPED_TRACE(path.name);
    constexpr int kBufW = 80, kBufH = 60;
    std::unique_ptr<Presenter> presenter = SoftwarePresenter(window_, path, kBufW, kBufH);
    ASSERT_NE(presenter, nullptr);
    SDL_Window* native = static_cast<SDL_Window*>(GetNativeWindow(window_));
    ASSERT_NE(native, nullptr);
    std::vector<uint32_t> pixels(kBufW * kBufH);
    uint32_t v = 7;
    for (uint32_t& p : pixels) p = (v = v * 1664525u + 1013904223u) | 0xFF000000u;
    const auto block = [&](int x, int y, int w, int h, uint32_t value) {
      for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c) pixels[static_cast<size_t>(r) * kBufW + c] = value;
    };
    presenter->Present(pixels.data(), kBufW, kBufW, kBufH, kW, kH);
    ASSERT_EQ(DifferingPixels(native, pixels, kBufW), 0);

    Scribble(native);
    presenter->Present(pixels.data(), kBufW, kBufW, kBufH, kW, kH);
    EXPECT_EQ(DifferingPixels(native, pixels, kBufW), 100) << "an unchanged picture is presented again";

    // Two changes far apart: the whole window shows the new picture (the
    // texture kept the rest of the old one).
    block(30, 2, 6, 5, 0xFF102030u);
    block(50, 40, 9, 7, 0xFF405060u);
    presenter->Present(pixels.data(), kBufW, kBufW, kBufH, kW, kH);
    EXPECT_EQ(DifferingPixels(native, pixels, kBufW), path.window_surface ? 100 : 0)
        << "the window surface is written only where the picture changed";
    Scribble(native);
    presenter->Invalidate();
    presenter->Present(pixels.data(), kBufW, kBufW, kBufH, kW, kH);
    EXPECT_EQ(DifferingPixels(native, pixels, kBufW), 0) << "a lost window picture is presented again";

    // A change in the buffer's columns past the window shows nothing new.
    Scribble(native);
    block(70, 10, 4, 4, 0xFF00FF00u);
    presenter->Present(pixels.data(), kBufW, kBufW, kBufH, kW, kH);
    EXPECT_EQ(DifferingPixels(native, pixels, kBufW), 100);
  }
}

// The window surface's colour at (x, y) as 0xRRGGBB; 0xFFFFFFFF outside.
uint32_t SurfaceColour(SDL_Window* native, int x, int y) {
  SDL_Surface* surface = SDL_GetWindowSurface(native);
  if (surface == nullptr || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0xFFFFFFFFu;
  const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                      static_cast<ptrdiff_t>(y) * surface->pitch);
  uint8_t r = 0, g = 0, b = 0;
  SDL_GetRGB(row[x], surface->format, &r, &g, &b);
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// A client picture smaller than the window is scaled over all of it.
TEST_F(PresenterTest, SdlPresenterScalesASmallerClientOverTheWindow) {
  for (const PresentPath& path : kPresentPaths) {
    SCOPED_TRACE(path.name);
    constexpr int kClientW = kW / 2, kClientH = kH / 2;
    std::unique_ptr<Presenter> presenter = SoftwarePresenter(window_, path, kClientW, kClientH);
    ASSERT_NE(presenter, nullptr);
    SDL_Window* native = static_cast<SDL_Window*>(GetNativeWindow(window_));
    ASSERT_NE(native, nullptr);
    // Four quadrants of one colour each.
    constexpr uint32_t kQuadrants[4] = {0x102030u, 0x405060u, 0x708090u, 0xA0B0C0u};
    std::vector<uint32_t> pixels(kClientW * kClientH);
    for (int y = 0; y < kClientH; ++y)
      for (int x = 0; x < kClientW; ++x)
        pixels[static_cast<size_t>(y) * kClientW + x] =
            0xFF000000u | kQuadrants[(y >= kClientH / 2) * 2 + (x >= kClientW / 2)];
    Scribble(native);
    presenter->Present(pixels.data(), kClientW, kClientW, kClientH, kClientW, kClientH);
    for (int q = 0; q < 4; ++q) {
      const int x = (q % 2) * kW / 2 + kW / 4, y = (q / 2) * kH / 2 + kH / 4;
      EXPECT_EQ(SurfaceColour(native, x, y), kQuadrants[q]) << "quadrant " << q;
    }
    EXPECT_NE(SurfaceColour(native, 4, 4), 0x010203u) << "the scribble is covered";
    EXPECT_EQ(SurfaceColour(native, kW - 1, kH - 1), kQuadrants[3]) << "the picture reaches the far corner";
  }
}

// An overlay drawn over the picture, shown again with its next picture,
// and gone from the window with the first present after it is removed,
// though the picture under it did not change.
class BlockOverlay final : public PresentOverlay {
 public:
  bool CurrentPicture(OverlayPicture* picture, Rect* rect) override {
    *picture = OverlayPicture{pixels.data(), kSide, kSide, kSide};
    *rect = Rect{kLeft, kTop, kLeft + kSide, kTop + kSide};
    return true;
  }
  static constexpr int kSide = 8, kLeft = 20, kTop = 12;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kSide * kSide, 0xFF00C000u);
};

TEST_F(PresenterTest, SdlPresenterDrawsTheOverlayAndTakesItAway) {
  for (const PresentPath& path : kPresentPaths) {
    SCOPED_TRACE(path.name);
    std::unique_ptr<Presenter> presenter = SoftwarePresenter(window_, path, kW, kH);
    ASSERT_NE(presenter, nullptr);
    SDL_Window* native = static_cast<SDL_Window*>(GetNativeWindow(window_));
    ASSERT_NE(native, nullptr);
    std::vector<uint32_t> pixels(kW * kH);
    uint32_t v = 11;
    for (uint32_t& p : pixels) p = (v = v * 1664525u + 1013904223u) | 0xFF000000u;
    presenter->Present(pixels.data(), kW, kW, kH, kW, kH);
    ASSERT_EQ(DifferingPixels(native, pixels, kW), 0);

    BlockOverlay overlay;
    SetPresentOverlay(&overlay);
    constexpr int kArea = BlockOverlay::kSide * BlockOverlay::kSide;
    presenter->Present(pixels.data(), kW, kW, kH, kW, kH);
    EXPECT_EQ(DifferingPixels(native, pixels, kW), kArea);
    EXPECT_EQ(SurfaceColour(native, BlockOverlay::kLeft, BlockOverlay::kTop), 0x00C000u);
    // The movie's next picture without a new back buffer.
    std::fill(overlay.pixels.begin(), overlay.pixels.end(), 0xFFC00000u);
    presenter->Represent();
    EXPECT_EQ(DifferingPixels(native, pixels, kW), kArea);
    EXPECT_EQ(SurfaceColour(native, BlockOverlay::kLeft + 7, BlockOverlay::kTop + 7), 0xC00000u);

    SetPresentOverlay(nullptr);
    presenter->Present(pixels.data(), kW, kW, kH, kW, kH);
    EXPECT_EQ(DifferingPixels(native, pixels, kW), 0) << "the overlay is gone";
  }
}

}  // namespace
