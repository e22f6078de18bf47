/*
 * Presents a plain grey back buffer with a one-colour overlay through the headless presenter and
 * compares the resulting pixels. The test changes the overlay's colour, place and visibility
 * between presents, then asks for a re-present, which has to work from the back buffer already
 * handed over. The presenter and the overlay are registered globally, so each round must
 * unregister both before its local objects end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/present/presenter.h"

namespace {

// The picture is rebuilt from colour and place at each request, so a test changes those fields and
// presents again. The pixels live in a member because the picture handed out points into them; the
// next request overwrites them.
class SolidOverlay final : public platform::PresentOverlay {
 public:
  bool CurrentPicture(platform::OverlayPicture* picture, platform::Rect* rect) override {
    if (!shown) return false;
    pixels.assign(static_cast<size_t>(place.Width()) * place.Height(), colour);
    *picture = {pixels.data(), place.Width(), place.Height(), place.Width()};
    *rect = place;
    return true;
  }
  bool shown = true;
  uint32_t colour = 0xFF102030;
  platform::Rect place{};
  std::vector<uint32_t> pixels;
};

// The headless frame shows the overlay's picture at its rectangle over the
// back buffer; hidden, the back buffer alone; a re-present changes only the
// overlay's pixels.
TEST(PresentOverlay, HeadlessFrameCompositesTheOverlay) {
  for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
    std::vector<uint32_t> back(static_cast<size_t>(w) * h, 0xFF808080u);
    SolidOverlay overlay;
    // At 1280 x 720 this is {320, 40, 960, 400}. Right and bottom are exclusive, so the last
    // covered pixel is (959, 399).
    overlay.place = {w / 4, 40, w / 4 + w / 2, 40 + h / 2};
    platform::HeadlessPresenter presenter;
    platform::SetActivePresenter(&presenter);
    platform::SetPresentOverlay(&overlay);
    presenter.Present(back.data(), w, w, h, w, h);
    // A reference, not a copy: the checks below read through it after further presents.
    const auto& frame = presenter.LastFrame();
    const auto at = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * w + x]; };
    EXPECT_EQ(overlay.colour, at(w / 4, 40));
    EXPECT_EQ(overlay.colour, at(w / 4 + w / 2 - 1, 40 + h / 2 - 1));
    EXPECT_EQ(0xFF808080u, at(w / 4 - 1, 40));
    EXPECT_EQ(0xFF808080u, at(w / 4 + w / 2, 40 + h / 2));

    overlay.colour = 0xFF405060;
    ASSERT_TRUE(platform::RepresentOverlay());
    EXPECT_EQ(2u, presenter.PresentCount());
    size_t changed = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inside = overlay.place.Contains(x, y);
        changed += inside;
        ASSERT_EQ(inside ? 0xFF405060u : 0xFF808080u, at(x, y)) << x << "," << y;
      }
    }
    // Guards the loop's own measure: Contains must have accepted exactly 640 x 360 pixels at the
    // smaller size.
    EXPECT_EQ(static_cast<size_t>(w / 2) * (h / 2), changed);

    // Moved between presents: the back buffer comes back where it was, the
    // picture shows at its new place only.
    const platform::Rect was = overlay.place;
    overlay.place = {w / 2, h / 2, w / 2 + 64, h / 2 + 32};
    ASSERT_TRUE(platform::RepresentOverlay());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(overlay.place.Contains(x, y) ? 0xFF405060u : 0xFF808080u, at(x, y)) << x << "," << y;
      }
    }
    // Restored without a re-present, so the frame still shows the overlay at its moved place when
    // it is hidden next.
    overlay.place = was;

    overlay.shown = false;
    platform::RepresentOverlay();
    EXPECT_EQ(0xFF808080u, at(w / 4, 40));
    // This is in the last row of the moved place, so it shows that the latest drawn spot was
    // cleared.
    EXPECT_EQ(0xFF808080u, at(w / 2, h / 2 + 31));
    // Partly outside the client area: clipped.
    overlay.shown = true;
    // Of the 60 x 60 picture just the top left 10 x 10 pixels fall inside the frame.
    overlay.place = {w - 10, h - 10, w + 50, h + 50};
    presenter.Present(back.data(), w, w, h, w, h);
    EXPECT_EQ(overlay.colour, at(w - 1, h - 1));
    platform::SetPresentOverlay(nullptr);
    presenter.Present(back.data(), w, w, h, w, h);
    EXPECT_EQ(0xFF808080u, at(w - 1, h - 1));
    platform::SetActivePresenter(nullptr);
  }
  // With no presenter and no overlay registered there is nothing to redraw.
  EXPECT_FALSE(platform::RepresentOverlay());
}

}  // namespace
