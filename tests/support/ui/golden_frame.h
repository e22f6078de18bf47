// The widget scenes' golden frames. One frame of the running display
// (PresentFrame) is checked twice:
// - against the expected frame: the back buffer as it was before the frame
//   with the topmost screen's draw list composed through the reference blit
//   model (blit_reference, the kernels' test oracle) at the portable
//   variant, every pixel equal;
// - against the pinned SHA-256 of the presented region's colour planes
//   (what the scene's surfaces hold: framed boxes, captions, button faces).
// On either mismatch <name>.actual.png, <name>.expected.png and
// <name>.diff.png (differing pixels red on black) go to GoldenDir().
//
// Each pin has its picture beside it: goldens/<name>.png in the folder of
// the source that makes the check (lossless, the pinned region). Every
// check also reads that picture and fails when it is missing or its colour
// planes do not hash to the pin, so a pin changes only with its picture and
// a review shows the new frame. A pin of 64 zeros (the helper's own tests
// of a mismatch) has no picture.
//
// Re-blessing: with ORVEX_BLESS_GOLDENS set to a file, a frame equal to its
// reference composition but unlike its pin does not fail; its picture is
// written into the tree and "<old pin> <new pin> <source> <name>" appended
// to the file (a picture missing or stale beside an unchanged pin is
// written too). tools/test/bless-goldens.sh runs the suites so and rewrites
// the pins; look at each changed picture before committing it.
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
#include <source_location>
#include <string>
#include <vector>

#include "graphics/blit_interface/geometry.h"

class COrvexDisplayManager;
namespace platform {
struct CapturedFrame;
}
class COrvexSprite;
class COrvexSpriteManager;
class COrvexSurface;

namespace orvex::test {

// Where a golden check was called from: its pin's source file, whose
// goldens/ folder holds the pin's picture. The library's source_location
// where the compiler supports it (clang before 15 with this library does
// not: the fuzz tree), else the compiler's own file builtin, which a
// default argument takes at the caller as the library's does.
#if defined(__cpp_lib_source_location)
using PinSite = std::source_location;
#else
struct PinSite {
  static constexpr PinSite current(const char* file = __builtin_FILE()) { return PinSite{file}; }
  constexpr const char* file_name() const { return file_; }
  const char* file_;
};
#endif

struct DrawnText;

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
                             const std::string& pinned_sha, const OwnDraws& own_draw = {},
                             const PinSite& where = PinSite::current());

// A frame as the headless presenter showed it (the overlay composited):
// its colour planes against `pinned_sha`; on a mismatch <name>.actual.png
// goes to GoldenDir(). Answers the frame's SHA-256; a frame that is not
// whole (nothing presented yet) fails and answers an empty string.
std::string CheckPresentedFrame(const std::string& name, const platform::CapturedFrame& frame,
                                const std::string& pinned_sha, const PinSite& where = PinSite::current());

// A frame a test composed itself (w x h pixels 0xAARRGGBB, rows `pitch`
// pixels apart) against `pinned_sha`, with its picture beside the pin as
// above; on a mismatch <name>.actual.png goes to GoldenDir(). Answers the
// frame's SHA-256.
std::string CheckPinnedFrame(const std::string& name, const uint32_t* pixels, int w, int h, int pitch,
                             const std::string& pinned_sha, const PinSite& where = PinSite::current());

// How many pixels of a checked frame show the recorded text `t` in its
// colour (RGB): inside the text's clip, on the screen where a visible
// sprite of `display`'s topmost screen shows the text's surface (or the
// back buffer itself). A screen's independent check of what it says: zero
// when the text was drawn but its surface is not shown, or is covered.
int TextPixelsShown(const GoldenFrame& frame, COrvexDisplayManager* display, const DrawnText& t);

// How many of image part `part`'s opaque pixels (alpha 255) a checked
// frame shows unchanged with the part's top-left at `at`, counting those
// that fall inside `within` (frame coordinates; all when empty): a
// picture's own pixels read from its image group, not from the draw list.
// `opaque`, when given, receives how many opaque pixels fall inside
// `within` (0 for no such part).
int PartPixelsShown(const GoldenFrame& frame, int part, IntPoint at, int* opaque = nullptr, IntRect within = {});

// The SHA-256 of a frame's colour planes (R, G, B of each pixel in turn),
// as pinned.
std::string ColourPlanesSha(const std::vector<uint32_t>& frame);

// goldens/<name>.png beside the source file `source` (a path as the
// compiler saw it, absolute or relative to the build tree), in the source
// tree this binary was built from.
std::string PicturePath(const std::string& source, const std::string& name);

}  // namespace orvex::test
