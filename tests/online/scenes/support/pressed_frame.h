// Input to visible reaction for one button of a scene view, with a real
// pointer through the harness: a left press scripted after frame N's
// present is routed in frame N + 1, which presents the image of the state
// the button is in then. The state is read from the button (its flags and
// its down look), never assumed: the collection's cells and the deck slots
// give their pressed-and-hovered state the hovered picture and their plain
// pressed state the normal one, and a member of a button group looks down
// only once a release has checked it. The pixels checked are those the
// state image paints that the frame before did not show.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/blit_interface/surface.h"
#include "graphics/view/view.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets/image_button.h"

namespace orvex::test {

// The pixels of the middle half of `at` (both ways) that the button's
// current state image paints opaque, as (offset in the rectangle, colour).
// The edges are left out: views lay their own sprites over their buttons'
// edges (the collection's name plates, a deck slot's remove button).
inline std::vector<std::pair<int, uint32_t>> OpaqueStatePixels(const COrvexButton* button, const IntRect& at) {
  std::vector<std::pair<int, uint32_t>> out;
  const int state = ButtonStateIndex(button->m_flags, button->DownBit());
  const COrvexSurface* image = button->GetStateImage(state);
  if (image == nullptr) return out;
  const IntRect r = button->m_state_rects[state];
  for (int y = at.h / 4; y < r.h && y < at.h * 3 / 4; ++y) {
    for (int x = at.w / 4; x < r.w && x < at.w * 3 / 4; ++x) {
      const uint32_t p = image->m_pixels[(r.y + y) * image->m_pitch + r.x + x];
      if ((p >> 24) == 0xFF) out.emplace_back(y * at.w + x, p);
    }
  }
  return out;
}

// The back buffer over `at`, row by row.
inline std::vector<uint32_t> ShownOver(UiHarness* h, const IntRect& at) {
  const COrvexSurface& back = h->display()->m_back_buffer;
  std::vector<uint32_t> out;
  for (int y = 0; y < at.h; ++y) {
    for (int x = 0; x < at.w; ++x) out.push_back(back.m_pixels[(at.y + y) * back.m_pitch + at.x + x]);
  }
  return out;
}

// Frame `shown` presents the button's current state image: every opaque
// pixel of it that the frame before did not show is on screen, and there
// is at least one.
inline void ExpectStateImageNewlyShown(const COrvexButton* button, const IntRect& at,
                                       const std::vector<uint32_t>& before, const std::vector<uint32_t>& shown) {
  const int state = ButtonStateIndex(button->m_flags, button->DownBit());
  int changed = 0, wrong = 0;
  for (const auto& [i, colour] : OpaqueStatePixels(button, at)) {
    if (before[static_cast<size_t>(i)] == colour) continue;
    ++changed;
    if (shown[static_cast<size_t>(i)] != colour) ++wrong;
  }
  EXPECT_GT(changed, 0) << "state " << state << "'s image is what the frame before showed";
  EXPECT_EQ(wrong, 0) << "of " << changed << " pixels state " << state << "'s image adds";
}

// A left press scripted after frame N's present: frame N still shows the
// button as it was, frame N + 1 the image of the state the press put it
// in. A plain button is then pressed (state 3 with the pointer over it);
// a member of a button group shows its hovered image until the release
// checks it (its down look is the checked one). With `release_over`, the
// release is a click and the frame after it shows the checked image.
inline void ExpectPressShowsInTheNextFrame(UiHarness* h, COrvexButton* button, bool release_over = false) {
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->m_flags & kButtonClickable, 0u) << "the button takes presses";
  // The pointer away from every control, and one frame presented.
  h->script().MoveTo(1, 1);
  h->PumpFrame();
  const IntRect at = button->GetAbsoluteRect();
  const IntPoint centre{at.x + at.w / 2, at.y + at.h / 2};
  h->At(h->frames() + 1, [&] { h->script().MoveTo(centre.x, centre.y).LeftDown(); });
  h->PumpFrame();
  const std::vector<uint32_t> before = ShownOver(h, at);
  h->PumpFrame();
  EXPECT_NE(button->m_flags & kViewHover, 0u);
  ExpectStateImageNewlyShown(button, at, before, ShownOver(h, at));
  if (release_over) {
    const std::vector<uint32_t> pressed = ShownOver(h, at);
    h->At(h->frames() + 1, [&] { h->script().LeftUp(); });
    h->PumpFrame();
    h->PumpFrame();
    EXPECT_TRUE(button->DownBit()) << "the click checked the group member";
    ExpectStateImageNewlyShown(button, at, pressed, ShownOver(h, at));
  } else {
    // Released away from the button: no click.
    h->script().MoveTo(1, 1).LeftUp();
    h->PumpFrame();
  }
}

}  // namespace orvex::test
