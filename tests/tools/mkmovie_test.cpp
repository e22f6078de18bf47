/*
 * Encodes small movies from a MovieSpec, writes them into a temporary tree and reads back the
 * number drawn into each frame, so writer and reader are checked against each other. Segment
 * lookup and refused specs are tested without a file. The frame code is also tested alone, on raw
 * four-byte pixels in memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_tree.h"
#include "tools/mkmovie/frame_code.h"
#include "tools/mkmovie/movie_writer.h"

namespace {

using mkmovie::MovieSpec;

std::string WriteMovie(orvex::test::TempTree& tree, const std::string& name, const MovieSpec& spec) {
  std::string bytes;
  std::string error;
  // EXPECT rather than ASSERT, since a fatal assertion needs a void function. After a failed
  // encode the helper still writes the file and returns its path.
  EXPECT_TRUE(mkmovie::EncodeMovie(spec, &bytes, &error)) << error;
  tree.WriteFile(name, bytes);
  return tree.Path(name);
}

// Every frame reads back as its own number at its own time, and the same
// spec gives the same bytes (the sample tree's manifest relies on it).
TEST(MkmovieWriter, FramesCarryTheirNumbersAndFilesAreBitExact) {
  orvex::test::TempTree tree;
  MovieSpec spec;
  spec.width = 320;
  spec.height = 180;
  spec.length_ms = 2500;
  spec.boundaries_ms = {0, 1000, 2000};
  std::string a;
  std::string b;
  std::string error;
  ASSERT_TRUE(mkmovie::EncodeMovie(spec, &a, &error)) << error;
  ASSERT_TRUE(mkmovie::EncodeMovie(spec, &b, &error)) << error;
  EXPECT_EQ(a, b);
  tree.WriteFile("m.wmv", a);
  std::vector<mkmovie::CodedFrame> frames;
  ASSERT_TRUE(mkmovie::ReadMovieCodes(tree.Path("m.wmv"), &frames, &error)) << error;
  ASSERT_EQ(38u, frames.size());  // ceil(2.5 s x 15)
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(static_cast<int>(i), frames[i].code);
    // Frame times are not whole milliseconds: frame 1 is due at 66.67 ms, so a reader that rounds
    // to 67 still passes.
    EXPECT_NEAR(static_cast<double>(i) * 1000 / 15, frames[i].pts_ms, 1.0) << i;
  }
}

TEST(MkmovieWriter, SegmentsFollowTheBoundaries) {
  MovieSpec spec;
  spec.boundaries_ms = {0, 1000, 2000};
  // A boundary belongs to the segment it opens: 999 is still segment 0 and 1000 is already 1.
  // Times past the last boundary stay in the last segment.
  const struct {
    int ms;
    int segment;
  } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {1999, 1}, {2000, 2}, {9000, 2}};
  for (const auto& c : cases) EXPECT_EQ(c.segment, mkmovie::SegmentAt(spec, c.ms)) << c.ms;
  // Without boundaries the whole movie is segment 0.
  spec.boundaries_ms.clear();
  EXPECT_EQ(0, mkmovie::SegmentAt(spec, 5000));
}

TEST(MkmovieWriter, OneStreamFilesAndRefusedSpecs) {
  orvex::test::TempTree tree;
  MovieSpec video_only;
  video_only.audio = false;
  video_only.length_ms = 400;
  std::vector<mkmovie::CodedFrame> frames;
  std::string error;
  ASSERT_TRUE(mkmovie::ReadMovieCodes(WriteMovie(tree, "v.wmv", video_only), &frames, &error)) << error;
  // 0.4 s x 15 is exactly 6, so no partial frame is rounded up here.
  EXPECT_EQ(6u, frames.size());
  MovieSpec audio_only;
  audio_only.video = false;
  audio_only.length_ms = 400;
  EXPECT_FALSE(mkmovie::ReadMovieCodes(WriteMovie(tree, "a.wmv", audio_only), &frames, &error));
  EXPECT_NE(std::string::npos, error.find("no video")) << error;

  // Each case changes a fresh default spec, so the change alone accounts for the refusal. A
  // refusal must also leave the bytes empty and give a reason.
  const auto refused = [](auto change) {
    MovieSpec spec;
    change(spec);
    std::string bytes;
    std::string why;
    return !mkmovie::EncodeMovie(spec, &bytes, &why) && bytes.empty() && !why.empty();
  };
  EXPECT_TRUE(refused([](MovieSpec& s) { s.width = 321; }));
  EXPECT_TRUE(refused([](MovieSpec& s) { s.height = 8; }));
  // 4098 is even, so unlike 321 above it is refused for its size and not for being odd.
  EXPECT_TRUE(refused([](MovieSpec& s) { s.width = 4098; }));
  EXPECT_TRUE(refused([](MovieSpec& s) { s.fps = 0; }));
  EXPECT_TRUE(refused([](MovieSpec& s) { s.length_ms = 0; }));
  EXPECT_TRUE(refused([](MovieSpec& s) { s.video = s.audio = false; }));

  tree.WriteFile("text.wmv", "not a movie at all\n");
  EXPECT_FALSE(mkmovie::ReadMovieCodes(tree.Path("text.wmv"), &frames, &error));
  EXPECT_FALSE(mkmovie::ReadMovieCodes(tree.Path("missing.wmv"), &frames, &error));
}

// The reader samples cell centres: a code survives scaling to another
// width and a crop that keeps the top rows; a picture without the sync
// pair reads as none.
TEST(MkmovieFrameCode, SurvivesScalingAndCrop) {
  constexpr int kWidth = 480;
  constexpr int kHeight = 360;
  std::vector<uint8_t> picture(kWidth * kHeight * 4, 100);
  mkmovie::DrawFrameCode(picture.data(), kWidth, kHeight, kWidth * 4, 0xB5A3);
  EXPECT_EQ(0xB5A3, mkmovie::ReadFrameCode(picture.data(), kWidth, kHeight, kWidth * 4));
  for (const int width : {1280, 832, 320, 100}) {
    const int height = width * 9 / 16;  // the top of a 16:9 crop, scaled
    std::vector<uint8_t> scaled(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int sx = x * kWidth / width;
        // Rows use the width ratio too, which keeps cells square and crops the bottom: at width
        // 1280 the last row, 719, reads source row 269 of 360.
        const int sy = y * kWidth / width;
        for (int c = 0; c < 4; ++c) scaled[(y * width + x) * 4 + c] = picture[(sy * kWidth + sx) * 4 + c];
      }
    }
    EXPECT_EQ(0xB5A3, mkmovie::ReadFrameCode(scaled.data(), width, height, width * 4)) << width;
  }
  std::vector<uint8_t> blank(kWidth * kHeight * 4, 100);
  EXPECT_EQ(-1, mkmovie::ReadFrameCode(blank.data(), kWidth, kHeight, kWidth * 4));
  // A 20 x 1 view of the coded picture is too small to hold the code and must read as none.
  EXPECT_EQ(-1, mkmovie::ReadFrameCode(picture.data(), 20, 1, 80));
}

}  // namespace
