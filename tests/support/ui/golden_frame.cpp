#include "tests/support/ui/golden_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "graphics/display/display_manager.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "platform/png.h"
#include "platform/present/presenter.h"
#include "tests/support/sha256.h"

namespace orvex::test {
namespace {

using Frame = std::vector<uint32_t>;

Frame Region(const COrvexSurface& s, int w, int h) {
  Frame out;
  out.reserve(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) out.insert(out.end(), s.m_pixels + y * s.m_pitch, s.m_pixels + y * s.m_pitch + w);
  return out;
}

std::string ColourSha(const Frame& frame) {
  std::vector<uint8_t> rgb;
  rgb.reserve(frame.size() * 3);
  for (const uint32_t p : frame) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  return Sha256Hex(rgb.data(), rgb.size());
}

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
  guards.erase(std::remove(guards.begin(), guards.end(), this), guards.end());
  for (size_t i = 0; i < names_.size(); ++i) {
    if (!checked_[i]) {
      ADD_FAILURE() << "golden " << names_[i]
                    << ": never checked; its frame did not come (the loop ended before it) or its step stopped "
                       "short of the check";
    }
  }
}

void ExpectedGoldens::Checked(const std::string& name) {
  for (ExpectedGoldens* guard : ActiveGuards()) {
    for (size_t i = 0; i < guard->names_.size(); ++i) {
      if (guard->names_[i] == name) guard->checked_[i] = true;
    }
  }
}

void ComposeReference(COrvexSurface& ref, COrvexSpriteManager* screen,
                      const std::map<COrvexSurface*, COrvexSurface*>& substitute, const OwnDraws& own_draw) {
  COrvexBaseLink* head = &screen->m_header;
  for (COrvexBaseLink* link = head->m_p_next; link != head; link = link->m_p_next) {
    auto* sprite = static_cast<COrvexSprite*>(link);
    if (!(sprite->m_flags & kSpriteVisible)) continue;
    if (auto* effect = dynamic_cast<COrvexScreenEffect*>(sprite)) {
      if (effect->m_blit.m_operator == 0) DarkenSurface(&ref, effect->m_amount);
      if (effect->m_blit.m_operator == 3) SepiaSurface(&ref, effect->m_amount);
      continue;
    }
    if (sprite->m_p_screen == nullptr) continue;
    if (auto own = own_draw.find(sprite); own != own_draw.end()) {
      own->second(ref);
      continue;
    }
    BlitDescriptor d = sprite->m_blit;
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

uint32_t GoldenFrame::At(int x, int y) const {
  const int height = width > 0 ? static_cast<int>(actual.size() / static_cast<size_t>(width)) : 0;
  if (x < 0 || y < 0 || x >= width || y >= height) {
    throw std::out_of_range("golden " + name + ": no pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") in the " + std::to_string(width) + " x " + std::to_string(height) +
                            " frame (a frame that could not be checked holds none)");
  }
  return actual[static_cast<size_t>(y) * width + x];
}

std::string GoldenDir() {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  return sample != nullptr && *sample != 0 ? std::string(sample) + "/../golden" : testing::TempDir() + "/golden";
}

GoldenFrame CheckGoldenFrame(const std::string& name, COrvexDisplayManager* display, int w, int h,
                             const std::string& pinned_sha, const OwnDraws& own_draw) {
  ExpectedGoldens::Checked(name);
  GoldenFrame out;
  out.name = name;
  if (display == nullptr) {
    ADD_FAILURE() << name << ": no display";
    return out;
  }
  const COrvexSurface& back = display->m_back_buffer;
  if (back.m_pixels == nullptr || back.m_width < w || back.m_height < h) {
    ADD_FAILURE() << name << ": the back buffer is smaller than " << w << " x " << h;
    return out;
  }
  COrvexSurface ref;
  if (ref.Create(back.m_width, back.m_height, display->m_p_allocator) != 1) {
    ADD_FAILURE() << name << ": no memory for the expected frame";
    return out;
  }
  std::copy(back.m_pixels, back.m_pixels + back.m_pitch * back.m_height, ref.m_pixels);
  PresentFrame(display);
  if (COrvexSpriteScreen* top = display->TopmostScreen()) ComposeReference(ref, top, {}, own_draw);

  out.actual = Region(back, w, h);
  out.width = w;
  const Frame expected = Region(ref, w, h);
  Frame diff(out.actual.size(), 0xFF000000u);
  for (size_t i = 0; i < out.actual.size(); ++i) {
    if (out.actual[i] != expected[i]) {
      ++out.differing;
      diff[i] = 0xFFFF0000u;
    }
  }
  out.sha = ColourSha(out.actual);
  std::printf("golden %s: %d pixels unlike the reference composition, sha256 %s\n", name.c_str(), out.differing,
              out.sha.c_str());
  EXPECT_EQ(out.differing, 0) << name << ": the frame differs from the reference composition";
  EXPECT_EQ(out.sha, pinned_sha) << name << ": the frame differs from the pinned one";
  if (out.differing != 0 || out.sha != pinned_sha) {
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
                                const std::string& pinned_sha) {
  ExpectedGoldens::Checked(name);
  if (frame.pixels.empty() || frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
    ADD_FAILURE() << name << ": no whole frame was presented (" << frame.pixels.size() << " pixels for " << frame.width
                  << " x " << frame.height << ")";
    return std::string();
  }
  const std::string sha = ColourSha(frame.pixels);
  std::printf("golden %s: sha256 %s\n", name.c_str(), sha.c_str());
  EXPECT_EQ(sha, pinned_sha) << name << ": the presented frame differs from the pinned one";
  if (sha != pinned_sha) {
    const std::string dir = GoldenDir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = dir + "/" + name + ".actual.png";
    std::string error;
    if (!platform::WritePng(path, frame.pixels.data(), frame.width, frame.height, frame.width,
                            platform::PngAlpha::kDrop, &error)) {
      ADD_FAILURE() << "cannot write " << path << ": " << error;
    } else {
      std::printf("golden %s: the actual frame is %s\n", name.c_str(), path.c_str());
    }
  }
  return sha;
}

}  // namespace orvex::test
