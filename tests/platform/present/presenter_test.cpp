// The presenter's choice under the dummy video driver, and the SDL
// presenter's picture in the window surface when ORVEX_PRESENTER=sdl
// forces it there.
#include "platform/present/presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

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

TEST_F(PresenterTest, SdlPresenterFillsTheWindowWithThePicture) {
  setenv("ORVEX_PRESENTER", "sdl", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  std::string error;
  // A back buffer larger than the window, rows of 80 pixels.
  constexpr int kBufW = 80, kBufH = 60;
  std::unique_ptr<Presenter> presenter = CreatePresenter(window_, kBufW, kBufH, &error);
  ASSERT_NE(presenter, nullptr) << error;
  EXPECT_STREQ(presenter->Name(), "software");
  SDL_Window* native = static_cast<SDL_Window*>(GetNativeWindow(window_));
  ASSERT_NE(native, nullptr);
  std::vector<uint32_t> pixels(kBufW * kBufH);
  // Two frames: the second one must replace every pixel of the first.
  for (uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    uint32_t v = seed;
    for (uint32_t& p : pixels) p = (v = v * 1664525u + 1013904223u) | 0xFF000000u;
    presenter->Present(pixels.data(), kBufW, kBufW, kBufH, kW, kH);
    SDL_Surface* surface = SDL_GetWindowSurface(native);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    ASSERT_EQ(surface->w, kW);
    ASSERT_EQ(surface->h, kH);
    ASSERT_EQ(surface->format->BytesPerPixel, 4);
    int differing = 0;
    for (int y = 0; y < kH; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                          static_cast<ptrdiff_t>(y) * surface->pitch);
      for (int x = 0; x < kW; ++x) {
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(row[x], surface->format, &r, &g, &b);
        const uint32_t expected = pixels[static_cast<size_t>(y) * kBufW + x] & 0xFFFFFF;
        differing += ((uint32_t{r} << 16) | (uint32_t{g} << 8) | b) != expected;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
