// The widget scenes' golden frames. One frame of the running display
// (PresentFrame) is checked twice:
// - against the expected frame: the back buffer as it was before the frame
//   with the topmost screen's draw list composed through the reference blit
//   model (blit_reference, the kernels' test oracle) at the portable
//   variant, every pixel equal;
// - against the pinned SHA-256 of the presented region's colour planes
//   (what the scene's surfaces hold: framed boxes, captions, button faces).
// On either mismatch <name>.actual.png, <name>.expected.png and
// <name>.diff.png (differing pixels red on black) go to GoldenDir(). No
// image is stored beside the pin: the expected frame says where the
// composition went wrong; a drift of the surfaces themselves shows as a
// hash mismatch with an empty diff, and the actual PNG shows the new frame
// (a deliberate change updates the pin with it).
//
// A check made from a frame step (UiHarness::At, a loop's callback) runs
// only if its frame comes: hold an ExpectedGoldens naming it, so that a
// loop that ends first fails the test instead of passing it unchecked.
//
// Pixel checks run at the portable kernels: hold ScopedSse2Flag(0).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class COrvexDisplayManager;
namespace platform {
struct CapturedFrame;
}
class COrvexSprite;
class COrvexSpriteManager;
class COrvexSurface;

namespace orvex::test {

struct GoldenFrame {
  std::vector<uint32_t> actual;  // w x h, rows packed; empty when the frame could not be checked
  int differing = 0;             // pixels unlike the expected frame
  std::string sha;               // SHA-256 of the actual frame's colour planes
  // The pixel at (x, y) of the actual frame. Outside it (every pixel of a
  // frame that could not be checked) it throws std::out_of_range, which
  // ends the test with a failure naming the frame and the point.
  uint32_t At(int x, int y) const;
  std::string name;
  int width = 0;
};

// The goldens a test will check in frames still to come. When the guard
// goes, each name that has reached neither CheckGoldenFrame nor
// CheckPresentedFrame since it was made fails the test (its frame never
// came: the loop returned before it, or the step did not get as far as the
// check). Guards may be nested; a check counts for every guard naming it.
class ExpectedGoldens {
 public:
  explicit ExpectedGoldens(std::vector<std::string> names);
  ~ExpectedGoldens();
  ExpectedGoldens(const ExpectedGoldens&) = delete;
  ExpectedGoldens& operator=(const ExpectedGoldens&) = delete;

  // Marks `name` checked in every guard that names it.
  static void Checked(const std::string& name);

 private:
  std::vector<std::string> names_;
  std::vector<bool> checked_;
};

// $ORVEX_SAMPLE_DIR/../golden (build/asan/golden under make test), else a
// folder under the test's temporary directory.
std::string GoldenDir();

// The expected frame's composition: `ref` (a copy of the back buffer as it
// was before the frame) with the screen's draw list applied as the sprites
// draw it, through the reference blit model at the portable variant;
// sprite sources found in `substitute` are replaced (a test's reference
// rendering of a surface). A sprite that draws itself without a blit (a
// filter over what lies below it) is composed by its entry in `own_draw`.
using OwnDraws = std::map<const COrvexSprite*, std::function<void(COrvexSurface&)>>;
void ComposeReference(COrvexSurface& ref, COrvexSpriteManager* screen,
                      const std::map<COrvexSurface*, COrvexSurface*>& substitute = {}, const OwnDraws& own_draw = {});

// Presents one frame of `display`, compares its top-left w x h region with
// the expected frame and `pinned_sha` (gtest failures naming `name`) and
// writes the three PNGs on a mismatch.
GoldenFrame CheckGoldenFrame(const std::string& name, COrvexDisplayManager* display, int w, int h,
                             const std::string& pinned_sha, const OwnDraws& own_draw = {});

// A frame as the headless presenter showed it (the overlay composited):
// its colour planes against `pinned_sha`; on a mismatch <name>.actual.png
// goes to GoldenDir(). Answers the frame's SHA-256; a frame that is not
// whole (nothing presented yet) fails and answers an empty string.
std::string CheckPresentedFrame(const std::string& name, const platform::CapturedFrame& frame,
                                const std::string& pinned_sha);

}  // namespace orvex::test
