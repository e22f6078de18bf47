/*
 * Checks the reading of raw 32-bit pictures into surfaces, piecewise interpolation, the click
 * latch and the choice of movie file by machine class. The picture tests feed streams whose pixels
 * encode their own coordinates, so a misplaced pixel tells where it came from. Their fixture frees
 * the resulting surface and then checks that the allocator got everything back. The latch and
 * machine tests depend on process-wide state, such as the active flag and the display manager
 * pointer, which they set before the calls and reset afterwards.
 */
#include "graphics/skin/raw_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hvgl/input_stream.h"
#include "graphics/display/display_manager.h"
#include "platform/display_backend.h"
#include "platform/processors.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/support/test_allocator.h"

namespace {

using orvex::test::TestAllocator;

// A picture whose pixel (x, y) is 0xFF000000 | y << 12 | x.
std::string Picture(int w, int h) {
  std::string bytes;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t px = 0xFF000000u | static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x);
      // The lowest byte goes first, the order in which a little-endian machine reads the four
      // bytes back as one pixel.
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>(px >> (8 * b)));
    }
  }
  return bytes;
}
// Must stay the same formula as in Picture, since the tests compare what was read with this value.
uint32_t PixelOf(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x); }

// A byte stream that counts its Read calls.
class CountingStream : public hvgl::CByteArrayInputStream {
 public:
  // Opens the member copy and not the argument, because the tests pass temporaries that are gone
  // after the constructor.
  explicit CountingStream(const std::string& bytes) : bytes_(bytes) {
    Open(bytes_.data(), 0, static_cast<int>(bytes_.size()));
  }
  uint32_t Read(uint8_t* buffer, int offset, uint32_t n) override {
    ++reads;
    return CByteArrayInputStream::Read(buffer, offset, n);
  }
  int reads = 0;

 private:
  std::string bytes_;
};

class RawImageTest : public ::testing::Test {
 protected:
  // The surface must be deleted first, or its own memory would count as a leak in the checks that
  // follow.
  void TearDown() override {
    if (surface_ != nullptr) DeleteSurface(surface_);
    EXPECT_TRUE(allocator_.GuardsIntact());
    EXPECT_EQ(0, allocator_.GetUsedSize());
  }
  uint32_t At(int x, int y) const { return surface_->m_pixels[y * surface_->m_pitch + x]; }

  TestAllocator allocator_;
  // Null asks the reader to make a surface; otherwise it fills the one already here.
  COrvexSurface* surface_ = nullptr;
};

TEST_F(RawImageTest, WholePictureReadsInOnePiece) {
  CountingStream stream(Picture(32, 8));
  // The arguments after the allocator are the picture's size, the region to take from it and the
  // place on the surface.
  ASSERT_EQ(1, ReadRawImageRegion(&stream, &surface_, &allocator_, 32, 8, {0, 0, 32, 8}, {0, 0, 32, 8}));
  // Whole rows that follow one another in both stream and surface come in a single call, here 32 *
  // 8 * 4 = 1024 bytes.
  EXPECT_EQ(1, stream.reads);
  ASSERT_NE(nullptr, surface_);
  EXPECT_EQ(&allocator_, surface_->m_allocator);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_EQ(PixelOf(x, y), At(x, y));
  }
}

TEST_F(RawImageTest, RegionsHonourPitchAndClip) {
  // A 10x3 region of a 30-wide picture into (5, 7) of a 21-wide surface
  // (pitch 24), the rest pre-filled.
  surface_ = new (allocator_.Alloc(sizeof(COrvexSurface), nullptr)) COrvexSurface();
  ASSERT_EQ(1, surface_->Create(21, 12, &allocator_));
  surface_->FillRect({0, 0, 21, 12}, 0x12345678u);
  CountingStream a(Picture(30, 6));
  // Surface pixel (5, 7) receives picture pixel (4, 2), and the last one, (14, 9), receives (13,
  // 4). The fill colour must survive around them, including to the right of each short row.
  ASSERT_EQ(1, ReadRawImageRegion(&a, &surface_, &allocator_, 30, 6, {4, 2, 10, 3}, {5, 7, 10, 3}));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 21; ++x) {
      const bool inside = x >= 5 && x < 15 && y >= 7 && y < 10;
      ASSERT_EQ(inside ? PixelOf(x - 5 + 4, y - 7 + 2) : 0x12345678u, At(x, y)) << x << "," << y;
    }
  }
  // Partly off the surface (negative and beyond the far edge): clipped.
  surface_->FillRect({0, 0, 21, 12}, 0x12345678u);
  CountingStream b(Picture(30, 6));
  // Starting at x = -3 drops the first three columns, so the 21 surface columns show picture
  // columns 3 to 23. From y = 9 only three rows fit, and the picture's rows 3 to 5 are dropped.
  ASSERT_EQ(1, ReadRawImageRegion(&b, &surface_, &allocator_, 30, 6, {0, 0, 30, 6}, {-3, 9, 30, 6}));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 21; ++x) {
      const bool inside = y >= 9;
      ASSERT_EQ(inside ? PixelOf(x + 3, y - 9) : 0x12345678u, At(x, y)) << x << "," << y;
    }
  }
  // A destination larger than the picture (a full-screen clip): only the
  // picture's pixels are written.
  surface_->FillRect({0, 0, 21, 12}, 0x12345678u);
  CountingStream c(Picture(6, 4));
  ASSERT_EQ(1, ReadRawImageRegion(&c, &surface_, &allocator_, 6, 4, {0, 0, 6, 4}, {0, 0, 1920, 1440}));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 21; ++x) ASSERT_EQ(x < 6 && y < 4 ? PixelOf(x, y) : 0x12345678u, At(x, y));
  }
}

TEST_F(RawImageTest, RefusalsAndShortStreams) {
  CountingStream stream(Picture(4, 4));
  EXPECT_EQ(0, ReadRawImageRegion(nullptr, &surface_, &allocator_, 4, 4, {0, 0, 4, 4}, {0, 0, 4, 4}));
  EXPECT_EQ(0, ReadRawImageRegion(&stream, &surface_, nullptr, 4, 4, {0, 0, 4, 4}, {0, 0, 4, 4}));
  allocator_.FailAfter(1);  // the object comes, its planes do not
  EXPECT_EQ(0, ReadRawImageRegion(&stream, &surface_, &allocator_, 4, 4, {0, 0, 4, 4}, {0, 0, 4, 4}));
  // The half-made object must be freed and the holder left null, since the teardown deletes
  // whatever it points to.
  EXPECT_EQ(nullptr, surface_);
  allocator_.FailAfter(-1);
  // A stream shorter than the region is refused; what was read stays,
  // nothing more.
  CountingStream short_stream(Picture(4, 4).substr(0, 20));
  // Twenty bytes are five pixels: the whole of row 0 and the first pixel of row 1. The region
  // begins at row 1, so just one pixel arrives before the data ends. The new surface stays in the
  // holder despite the refusal.
  EXPECT_EQ(0, ReadRawImageRegion(&short_stream, &surface_, &allocator_, 4, 4, {0, 1, 4, 3}, {0, 0, 4, 3}));
  EXPECT_EQ(PixelOf(0, 1), At(0, 0));
  EXPECT_EQ(0u, At(1, 0));
  // The whole picture from a stream without data (a size-0 entry), or one
  // byte short: refused.
  for (const std::string& bytes : {std::string(), Picture(4, 3).substr(0, 4 * 3 * 4 - 1)}) {
    CountingStream empty(bytes);
    EXPECT_EQ(0, ReadRawImageRegion(&empty, &surface_, &allocator_, 4, 3, {0, 0, 4, 3}, {0, 0, 4, 3})) << bytes.size();
  }
}

TEST(InterpolationTest, Tables) {
  const InterpolationKey line[] = {{0, 0}, {100, 255}};
  // Halfway is 127.5, and the fraction is dropped. Positions outside the keys take the value of
  // the nearest end.
  EXPECT_EQ(127, InterpolatePiecewise(50, line, 2));
  EXPECT_EQ(0, InterpolatePiecewise(-5, line, 2));
  EXPECT_EQ(255, InterpolatePiecewise(300, line, 2));
  const InterpolationKey step[] = {{0, 10}, {50, 10}, {50, 90}, {100, 90}};
  // Two keys at the same x make a step: exactly at 50 the earlier key still holds, and beyond it
  // the later one does.
  EXPECT_EQ(10, InterpolatePiecewise(50, step, 4));
  EXPECT_EQ(90, InterpolatePiecewise(75, step, 4));
  const InterpolationKey down[] = {{0, 0}, {3, -10}};
  // A third of -10 is -3.33 and gives -3, so rounding goes towards zero and not down to -4.
  EXPECT_EQ(-3, InterpolatePiecewise(1, down, 2));
  EXPECT_EQ(0, InterpolatePiecewise(1, down, 0));
  EXPECT_EQ(0, InterpolatePiecewise(1, nullptr, 2));
  // Products beyond 32 bits.
  const InterpolationKey wide[] = {{-(1 << 30), -(1 << 30)}, {1 << 30, 1 << 30}};
  // The keys lie on the line y = x, so the result must equal the input. Their distance is 2 to the
  // power 31, which is already too large for a signed 32-bit int.
  EXPECT_EQ(12345, InterpolatePiecewise(12345, wide, 2));
  EXPECT_EQ((1 << 30) / 2, InterpolatePiecewise((1 << 30) / 2, wide, 2));

  // Each key holds a position and two values that are interpolated side by side. At 75 the second
  // value is 20 + 235 / 2, cut to 137, while the first stays at 90.
  const InterpolationPairKey pairs[] = {{0, 0, 10}, {50, 10, 10}, {50, 90, 20}, {100, 90, 255}};
  const struct {
    int x;
    InterpolatedPair expected;
  } rows[] = {{-5, {0, 10}}, {25, {5, 10}}, {50, {10, 10}}, {75, {90, 137}}, {300, {90, 255}}};
  for (const auto& row : rows) {
    // Starts at -1, a result no row expects, so an output left unwritten shows.
    InterpolatedPair out{-1, -1};
    InterpolatePiecewisePair(4, row.x, &out, pairs);
    EXPECT_EQ(row.expected.value1, out.value1) << row.x;
    EXPECT_EQ(row.expected.value2, out.value2) << row.x;
  }
  InterpolatedPair none{-1, -1};
  // Without keys both outputs are still written, as zero.
  InterpolatePiecewisePair(0, 5, &none, pairs);
  EXPECT_EQ(0, none.value1);
  EXPECT_EQ(0, none.value2);
  const InterpolationPairKey wide_pair[] = {{-(1 << 30), -(1 << 30), 1 << 30}, {1 << 30, 1 << 30, -(1 << 30)}};
  InterpolatePiecewisePair(2, 1000, &none, wide_pair);
  EXPECT_EQ(1000, none.value1);
  EXPECT_EQ(-1000, none.value2);
}

// The latch is polled: each ConsumeClickLatch call looks at the buttons and reports a click on the
// call that finds a seen press released. A press and release between two polls would go unnoticed,
// so the tests poll after each change they want seen.
class ClickLatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_app_active = 1;
    display_.SetMouse(0, 0, 0);
    // The latch outlives a single test, so a press left over from an earlier one is dropped here.
    ResetClickLatch();
  }
  void TearDown() override { g_app_active = 0; }
  void Hold(uint32_t buttons) { display_.SetMouse(0, 0, buttons); }

  platform::FakeDisplay display_;
};

TEST_F(ClickLatchTest, HeldThenReleasedGivesOneClick) {
  for (uint32_t button : {platform::ButtonBit(platform::kButtonLeft), platform::ButtonBit(platform::kButtonRight)}) {
    Hold(button);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, ConsumeClickLatch());
    Hold(0);
    EXPECT_EQ(1, ConsumeClickLatch());
    EXPECT_EQ(0, ConsumeClickLatch());
  }
}

TEST_F(ClickLatchTest, InactiveApplicationAndReset) {
  // A press seen before deactivation still yields its click.
  Hold(platform::ButtonBit(platform::kButtonLeft));
  EXPECT_EQ(0, ConsumeClickLatch());
  g_app_active = 0;
  // The button is still held, but an inactive application counts it as up, so this poll completes
  // the click.
  EXPECT_EQ(1, ConsumeClickLatch());
  // Inactive: buttons are ignored.
  EXPECT_EQ(0, ConsumeClickLatch());
  Hold(0);
  // The press was not taken in while inactive, so letting go now has nothing to complete.
  EXPECT_EQ(0, ConsumeClickLatch());
  // Reset forgets a press already seen.
  g_app_active = 1;
  Hold(platform::ButtonBit(platform::kButtonLeft));
  EXPECT_EQ(0, ConsumeClickLatch());
  Hold(0);
  ResetClickLatch();
  EXPECT_EQ(0, ConsumeClickLatch());
}

// The checks are EXPECT and not ASSERT, so the test reaches its last line and restores the global
// pointer before the local manager goes out of scope.
TEST(MachineClass, ProcessorsAndScreenSizeChooseTheMovieSet) {
  COrvexDisplayManager manager;
  COrvexDisplayManager* saved = g_p_display_manager;
  g_p_display_manager = &manager;
  struct Screen {
    int w, h;
    bool large;
  };
  // Large means at least 1366 wide and at least 768 high. The cases one pixel short in either
  // direction show that both limits count.
  const Screen screens[] = {
      {1280, 720, false}, {1365, 768, false}, {1366, 768, true}, {1920, 1080, true}, {1366, 767, false}};
  for (int processors : {1, 2, 4}) {
    platform::SetProcessorCountForTesting(processors);
    for (const Screen& s : screens) {
      manager.m_screen_w = s.w;
      manager.m_screen_h = s.h;
      // One weak point is enough: a single processor makes the machine low on a large screen, and
      // a small screen does so with four processors.
      const int low = processors < 2 || !s.large ? 1 : 0;
      EXPECT_EQ(IsLowEndMachine(), low) << processors << " processors, " << s.w << "x" << s.h;
      EXPECT_STREQ(GetMoviePath(3), low ? "movie\\Common\\ed_Low.wmv" : "movie\\Common\\ed_High.wmv");
      // The four duel movies are one file for both classes.
      EXPECT_STREQ(GetMoviePath(9), "movie\\Battle\\MVI_MM.wmv");
      EXPECT_STREQ(GetMoviePath(12), "movie\\Battle\\MVI_FF.wmv");
    }
  }
  platform::SetProcessorCountForTesting(2);
  manager.m_screen_w = 1280;
  manager.m_screen_h = 720;
  EXPECT_STREQ(GetMoviePath(2), "movie\\Common\\op_Low.wmv");
  // Movie numbers end at 12; anything outside gives an empty path and not a null pointer.
  for (int n : {13, -1, 1000}) EXPECT_STREQ(GetMoviePath(n), "") << n;
  // Without a display manager the machine counts as low.
  g_p_display_manager = nullptr;
  // Eight processors would pass the processor test, so the low result can come from the missing
  // manager alone.
  platform::SetProcessorCountForTesting(8);
  EXPECT_EQ(IsLowEndMachine(), 1);
  // Even after zero is set, the reported count must be at least one.
  platform::SetProcessorCountForTesting(0);
  EXPECT_GE(platform::GetLogicalProcessorCount(), 1);
  g_p_display_manager = saved;
}

}  // namespace
