/*
 * Checks rendered frames against SHA-256 pins and the PNG pictures stored beside them.
 * CheckGoldenFrame also rebuilds the frame with the reference blitter and compares the two pixel
 * by pixel; CheckPresentedFrame and CheckPinnedFrame skip that comparison. All three first mark
 * the golden's name in the live ExpectedGoldens guards, which fail at their end for names not
 * reached. With ORVEX_BLESS_GOLDENS naming a file, an acceptable changed frame rewrites its
 * picture and appends its old and new pins there instead of failing.
 */
#include "tests/support/ui/golden_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "platform/png.h"
#include "platform/present/presenter.h"
#include "tests/support/sha256.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/golden_png.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

using Frame = std::vector<uint32_t>;

// Packs the top left w x h pixels without row padding. The pitch counts pixels, not bytes: with w
// 2 and pitch 4, row 1 takes pixels 4 and 5. The surface must be at least w x h.
Frame Region(const COrvexSurface& s, int w, int h) {
  Frame out;
  out.reserve(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) out.insert(out.end(), s.m_pixels + y * s.m_pitch, s.m_pixels + y * s.m_pitch + w);
  return out;
}

constexpr const char* kUnpinned = "0000000000000000000000000000000000000000000000000000000000000000";

// The list of re-blessed pins, or null when this run checks.
const char* BlessList() {
  const char* list = std::getenv("ORVEX_BLESS_GOLDENS");
  // An empty value counts as unset, so such a run checks.
  return list != nullptr && *list != 0 ? list : nullptr;
}

bool WriteFramePng(const std::string& path, const Frame& f, int w, int h) {
  std::error_code ec;
  // An error here is dropped on purpose: if the folder is missing, the write below fails and
  // reports it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string error;
  if (!platform::WritePng(path, f.data(), w, h, w, platform::PngAlpha::kDrop, &error)) {
    ADD_FAILURE() << "cannot write " << path << ": " << error;
    return false;
  }
  return true;
}

bool WritePicture(const std::string& path, const Frame& f, int w, int h) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string error;
  if (!WriteGoldenPng(path, f, w, h, &error)) {
    ADD_FAILURE() << "cannot write " << path << ": " << error;
    return false;
  }
  return true;
}

// The picture beside the pin of `name`: checked against the pin, or under
// ORVEX_BLESS_GOLDENS written from `frame` (a whole frame equal to its
// reference composition). True when the frame's mismatch with the pin was
// blessed instead of failing.
bool PictureBesidePin(const std::string& name, const Frame* frame, int w, int h, const std::string& pinned,
                      const std::string& actual_sha, const PinSite& where) {
  // An unpinned name has no picture to compare, so nothing is read or written for it, even in a
  // blessing run. The caller still compares the hash with the pin.
  if (pinned == kUnpinned) return false;
  const std::string path = PicturePath(where.file_name(), name);
  platform::PngImage png;
  std::string error;
  const bool stored = platform::ReadPng(path, &png, &error);
  // Left empty when the picture is unreadable or of another size, so a blessing run sees it as
  // different and writes it anew.
  const std::string stored_sha =
      stored && png.width == w && png.height == h ? ColourPlanesSha(png.pixels) : std::string();
  // A null frame means it did not match its reference composition. It cannot be blessed, and the
  // ordinary checks below run even in a blessing run.
  if (const char* list = BlessList(); list != nullptr && frame != nullptr) {
    if (stored_sha != actual_sha && WritePicture(path, *frame, w, h)) {
      std::printf("golden %s: picture written to %s\n", name.c_str(), path.c_str());
    }
    // The pin already fits, so there is no new pin to list, though a missing or stale picture may
    // just have been written.
    if (actual_sha == pinned) return false;
    // Appended, so that many tests can add to one list. A line holds the old pin, the new one, the
    // source file and the golden's name.
    std::ofstream out(list, std::ios::app);
    out << pinned << ' ' << actual_sha << ' ' << where.file_name() << ' ' << name << '\n';
    if (!out) ADD_FAILURE() << "cannot append to " << list;
    std::printf("golden %s: re-blessed, pin %s for %s\n", name.c_str(), actual_sha.c_str(), pinned.c_str());
    return true;
  }
  if (!stored) {
    ADD_FAILURE() << "golden " << name << ": no picture beside its pin (" << error
                  << "); tools/test/bless-goldens.sh writes it";
  } else if (png.width != w || png.height != h) {
    ADD_FAILURE() << "golden " << name << ": the picture beside its pin, " << path << ", is " << png.width << " x "
                  << png.height << ", the frame " << w << " x " << h;
  } else if (stored_sha != pinned) {
    ADD_FAILURE() << "golden " << name << ": the picture beside its pin, " << path << ", is another frame (sha256 "
                  << stored_sha << ")";
  }
  return false;
}

}  // namespace

// Hashes three bytes a pixel in the order red, green, blue: 0xFF102030 gives 10 20 30. Alpha is
// left out, so frames that differ only in alpha share a hash.
std::string ColourPlanesSha(const Frame& frame) {
  // Written in place: a push_back a byte is a call and a container check
  // each under ASan, six million of them for a 1920 x 1080 frame.
  std::vector<uint8_t> rgb(frame.size() * 3);
  uint8_t* out = rgb.data();
  for (const uint32_t p : frame) {
    out[0] = static_cast<uint8_t>(p >> 16);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(p);
    out += 3;
  }
  return Sha256Hex(rgb.data(), rgb.size());
}

// Pictures live in a "goldens" folder beside the test source. A relative source is resolved
// against the build folder: with the build in /w/build, "../tests/ui/a.cpp" and name "menu" give
// /w/tests/ui/goldens/menu.png.
std::string PicturePath(const std::string& source, const std::string& name) {
  std::filesystem::path file(source);
  if (file.is_relative()) file = std::filesystem::path(ORVEX_BINARY_DIR) / file;
  return (file.lexically_normal().parent_path() / "goldens" / (name + ".png")).string();
}

namespace {

// The guards alive, innermost last.
std::vector<ExpectedGoldens*>& ActiveGuards() {
  static std::vector<ExpectedGoldens*> guards;
  return guards;
}

}  // namespace

ExpectedGoldens::ExpectedGoldens(std::vector<std::string> names)
    : names_(std::move(names)), checked_(names_.size(), false) {
  ActiveGuards().push_back(this);
}

ExpectedGoldens::~ExpectedGoldens() {
  auto& guards = ActiveGuards();
  // Removed by value rather than popped, so guards may end in any order and no later check writes
  // to a dead one.
  guards.erase(std::remove(guards.begin(), guards.end(), this), guards.end());
  for (size_t i = 0; i < names_.size(); ++i) {
    if (!checked_[i]) {
      ADD_FAILURE() << "golden " << names_[i]
                    << ": never checked; its frame did not come (the loop ended before it) or its step stopped "
                       "short of the check";
    }
  }
}

// Marks the name in the outer guards as well as the innermost. The check functions call this
// before anything can fail, so a failed check is not reported as a missing one too.
void ExpectedGoldens::Checked(const std::string& name) {
  for (ExpectedGoldens* guard : ActiveGuards()) {
    for (size_t i = 0; i < guard->names_.size(); ++i) {
      if (guard->names_[i] == name) guard->checked_[i] = true;
    }
  }
}

// Draws the screen's visible sprites onto ref in list order, later ones over earlier ones. The
// list is circular and its header is a sentinel, not a sprite, so the walk ends on coming back to
// it.
void ComposeReference(COrvexSurface& ref, COrvexSpriteManager* screen,
                      const std::map<COrvexSurface*, COrvexSurface*>& substitute, const OwnDraws& own_draw) {
  COrvexBaseLink* head = &screen->m_header;
  for (COrvexBaseLink* link = head->m_p_next; link != head; link = link->m_p_next) {
    auto* sprite = static_cast<COrvexSprite*>(link);
    if (!(sprite->m_flags & kSpriteVisible)) continue;
    // Screen effects change what has been composed so far, so their place in the order matters.
    // Operators other than 0 and 3 leave ref as it is.
    if (auto* effect = dynamic_cast<COrvexScreenEffect*>(sprite)) {
      if (effect->m_blit.m_operator == 0) DarkenSurface(&ref, effect->m_amount);
      if (effect->m_blit.m_operator == 3) SepiaSurface(&ref, effect->m_amount);
      continue;
    }
    if (sprite->m_p_screen == nullptr) continue;
    // A sprite with an entry here is drawn by the test's own function instead of through its blit
    // descriptor.
    if (auto own = own_draw.find(sprite); own != own_draw.end()) {
      own->second(ref);
      continue;
    }
    // A copy, so that the substituted source and the absolute position below do not reach the live
    // sprite.
    BlitDescriptor d = sprite->m_blit;
    // Operators with bit 0 set are skipped at opacity 0; for the even ones the opacity is not
    // looked at here.
    if (d.m_p_source == nullptr || ((d.m_operator & 1) && d.m_opacity == 0)) continue;
    if (auto it = substitute.find(d.m_p_source); it != substitute.end()) d.m_p_source = it->second;
    const IntRect dst = sprite->GetAbsoluteRect();
    d.m_dst_x = dst.x;
    d.m_dst_y = dst.y;
    d.m_dst_w = dst.w;
    d.m_dst_h = dst.h;
    blit_reference::ReferenceDispatch(ref, d, 0);
  }
}

// The height comes from the pixel count: 2073600 pixels at width 1920 make 1080 rows. A width of 0
// gives height 0, so any coordinate throws instead of reading an empty vector.
uint32_t GoldenFrame::At(int x, int y) const {
  const int height = width > 0 ? static_cast<int>(actual.size() / static_cast<size_t>(width)) : 0;
  if (x < 0 || y < 0 || x >= width || y >= height) {
    throw std::out_of_range("golden " + name + ": no pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") in the " + std::to_string(width) + " x " + std::to_string(height) +
                            " frame (a frame that could not be checked holds none)");
  }
  return actual[static_cast<size_t>(y) * width + x];
}

// Counts frame pixels of the text's main colour inside its clip; the second colour and the edges
// are ignored. Anything else of that colour in the area counts too, so the result shows presence
// rather than exact glyph coverage.
int TextPixelsShown(const GoldenFrame& frame, COrvexDisplayManager* display, const DrawnText& t) {
  if (display == nullptr || frame.width <= 0) return 0;
  const int height = static_cast<int>(frame.actual.size() / static_cast<size_t>(frame.width));
  const uint32_t colour = t.colour & 0xFFFFFFu;
  int shown = 0;
  // The text's clip moved by (dx, dy), inside the frame and `within`.
  const auto count = [&](int dx, int dy, const IntRect& within) {
    // Intersects three rectangles with exclusive right and bottom edges. If they do not overlap,
    // the loops below run zero times.
    const int x0 = std::max({0, t.clip.x + dx, within.x});
    const int y0 = std::max({0, t.clip.y + dy, within.y});
    const int x1 = std::min({frame.width, t.clip.x + t.clip.w + dx, within.x + within.w});
    const int y1 = std::min({height, t.clip.y + t.clip.h + dy, within.y + within.h});
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x)
        shown += (frame.actual[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFFu) == colour;
    }
  };
  // Text drawn straight into the back buffer is already in frame coordinates and needs no shift.
  if (t.target == &display->m_back_buffer) {
    count(0, 0, IntRect{0, 0, frame.width, height});
    return shown;
  }
  COrvexSpriteScreen* screen = display->TopmostScreen();
  if (screen == nullptr) return 0;
  COrvexBaseLink* head = &screen->m_header;
  for (COrvexBaseLink* link = head->m_p_next; link != head; link = link->m_p_next) {
    auto* sprite = static_cast<COrvexSprite*>(link);
    // Text on another surface is visible only where a sprite shows that surface. Several such
    // sprites add up, and where they overlap a pixel is counted more than once.
    if (!(sprite->m_flags & kSpriteVisible) || sprite->m_blit.m_p_source != t.target) continue;
    // The shift below maps surface pixels to frame pixels one to one, which holds only without
    // scaling.
    if (sprite->m_blit.m_geometry != kGeomUnscaled) continue;
    const IntRect at = sprite->GetAbsoluteRect();
    // With the sprite at x 100 and its source starting at x 10, a clip at surface x 15 lands at
    // frame x 105. The sprite's own rectangle cuts off what lies outside the part it shows.
    count(at.x - sprite->m_blit.m_src_x, at.y - sprite->m_blit.m_src_y, at);
  }
  return shown;
}

// Compares an image part with the frame as if drawn unscaled at `at`, and returns how many of its
// opaque pixels match. A part without a sheet gives 0 for both counts.
int PartPixelsShown(const GoldenFrame& frame, int part, IntPoint at, int* opaque, IntRect within) {
  IntRect r{0, 0, 0, 0};
  const COrvexSurface* sheet = GetImagePart(part, &r);
  int count = 0, shown = 0;
  const int height = frame.width > 0 ? static_cast<int>(frame.actual.size() / static_cast<size_t>(frame.width)) : 0;
  for (int y = 0; sheet != nullptr && y < r.h; ++y) {
    for (int x = 0; x < r.w; ++x) {
      const uint32_t p = sheet->m_pixels[static_cast<size_t>(r.y + y) * sheet->m_pitch + r.x + x];
      // Partly transparent pixels would mix with what is behind them, so only fully opaque ones
      // can be expected unchanged.
      if ((p >> 24) != 0xFF) continue;
      const int fx = at.x + x, fy = at.y + y;
      // A `within` of zero width sets no limit. Pixels outside a real limit are left out of both
      // counts.
      if (within.w > 0 && (fx < within.x || fy < within.y || fx >= within.x + within.w || fy >= within.y + within.h)) {
        continue;
      }
      // Counted before the frame's bounds are tested, so a part hanging off the frame shows fewer
      // pixels than its opaque total.
      ++count;
      if (fx < 0 || fy < 0 || fx >= frame.width || fy >= height) continue;
      shown += ((frame.actual[static_cast<size_t>(fy) * frame.width + fx] ^ p) & 0xFFFFFFu) == 0;
    }
  }
  if (opaque != nullptr) *opaque = count;
  return shown;
}

// Holds the pictures of failed checks, not the pinned ones, which lie beside their sources.
std::string GoldenDir() {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  return sample != nullptr && *sample != 0 ? std::string(sample) + "/../golden" : testing::TempDir() + "/golden";
}

GoldenFrame CheckGoldenFrame(const std::string& name, COrvexDisplayManager* display, int w, int h,
                             const std::string& pinned_sha, const OwnDraws& own_draw, const PinSite& where) {
  // Comes before the early returns, so a frame that cannot be checked still counts as reached.
  ExpectedGoldens::Checked(name);
  GoldenFrame out;
  out.name = name;
  if (display == nullptr) {
    ADD_FAILURE() << name << ": no display";
    return out;
  }
  const COrvexSurface& back = display->m_back_buffer;
  // The back buffer may be larger than the golden; only its top left w x h pixels are compared.
  if (back.m_pixels == nullptr || back.m_width < w || back.m_height < h) {
    ADD_FAILURE() << name << ": the back buffer is smaller than " << w << " x " << h;
    return out;
  }
  COrvexSurface ref;
  if (ref.Create(back.m_width, back.m_height, display->m_p_allocator) != 1) {
    ADD_FAILURE() << name << ": no memory for the expected frame";
    return out;
  }
  // Must come before PresentFrame: the back buffer's present contents are the background of the
  // reference. The copy is flat, padding included, and so relies on both surfaces having the same
  // pitch.
  std::copy(back.m_pixels, back.m_pixels + back.m_pitch * back.m_height, ref.m_pixels);
  PresentFrame(display);
  if (COrvexSpriteScreen* top = display->TopmostScreen()) ComposeReference(ref, top, {}, own_draw);

  out.actual = Region(back, w, h);
  out.width = w;
  const Frame expected = Region(ref, w, h);
  // Starts opaque black; differing pixels turn red.
  Frame diff(out.actual.size(), 0xFF000000u);
  for (size_t i = 0; i < out.actual.size(); ++i) {
    // Compares all 32 bits, so a difference in alpha alone fails here although the hash would not
    // show it.
    if (out.actual[i] != expected[i]) {
      ++out.differing;
      diff[i] = 0xFFFF0000u;
    }
  }
  out.sha = ColourPlanesSha(out.actual);
  std::printf("golden %s: %d pixels unlike the reference composition, sha256 %s\n", name.c_str(), out.differing,
              out.sha.c_str());
  EXPECT_EQ(out.differing, 0) << name << ": the frame differs from the reference composition";
  const bool blessed =
      PictureBesidePin(name, out.differing == 0 ? &out.actual : nullptr, w, h, pinned_sha, out.sha, where);
  if (!blessed) {
    EXPECT_EQ(out.sha, pinned_sha) << name << ": the frame differs from the pinned one";
  }
  // A blessed frame that equals the reference writes no failure pictures.
  if (out.differing != 0 || (out.sha != pinned_sha && !blessed)) {
    const std::string dir = GoldenDir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto write = [&](const char* kind, const Frame& f) {
      const std::string path = dir + "/" + name + "." + kind + ".png";
      std::string error;
      if (!platform::WritePng(path, f.data(), w, h, w, platform::PngAlpha::kDrop, &error)) {
        ADD_FAILURE() << "cannot write " << path << ": " << error;
      }
    };
    write("actual", out.actual);
    write("expected", expected);
    write("diff", diff);
    std::printf("golden %s: actual, expected and diff PNGs in %s\n", name.c_str(), dir.c_str());
  }
  return out;
}

std::string CheckPresentedFrame(const std::string& name, const platform::CapturedFrame& frame,
                                const std::string& pinned_sha, const PinSite& where) {
  // Marked here as well as in CheckPinnedFrame, since the early return below never gets that far.
  ExpectedGoldens::Checked(name);
  if (frame.pixels.empty() || frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
    ADD_FAILURE() << name << ": no whole frame was presented (" << frame.pixels.size() << " pixels for " << frame.width
                  << " x " << frame.height << ")";
    return std::string();
  }
  // The captured pixels have no row padding, so the width serves as the pitch.
  return CheckPinnedFrame(name, frame.pixels.data(), frame.width, frame.height, frame.width, pinned_sha, where);
}

// Checks a frame by its pin and picture only. With no reference to compare with, a blessing run
// accepts whatever frame it gets. Returns the frame's hash even on a mismatch, or an empty string
// when there is no usable frame.
std::string CheckPinnedFrame(const std::string& name, const uint32_t* pixels, int w, int h, int pitch,
                             const std::string& pinned_sha, const PinSite& where) {
  ExpectedGoldens::Checked(name);
  if (pixels == nullptr || w <= 0 || h <= 0 || pitch < w) {
    ADD_FAILURE() << name << ": no frame (" << w << " x " << h << ", pitch " << pitch << ")";
    return std::string();
  }
  Frame frame;
  frame.reserve(static_cast<size_t>(w) * h);
  // Drops the row padding, so the hash does not depend on the pitch.
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * pitch;
    frame.insert(frame.end(), row, row + w);
  }
  const std::string sha = ColourPlanesSha(frame);
  std::printf("golden %s: sha256 %s\n", name.c_str(), sha.c_str());
  const bool blessed = PictureBesidePin(name, &frame, w, h, pinned_sha, sha, where);
  if (blessed || sha == pinned_sha) return sha;
  ADD_FAILURE() << name << ": the frame differs from the pinned one\n  sha256 " << sha << "\n  pinned " << pinned_sha;
  const std::string path = GoldenDir() + "/" + name + ".actual.png";
  if (WriteFramePng(path, frame, w, h)) std::printf("golden %s: the actual frame is %s\n", name.c_str(), path.c_str());
  return sha;
}

}  // namespace orvex::test
