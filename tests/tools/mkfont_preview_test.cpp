// mkfont --preview: the sample lines drawn from the written image land in a
// PNG through the program's own text area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/png.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace {

int RunMkfont(const std::string& args) {
  const int status = std::system((std::string(ORVEX_MKFONT) + " " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MkfontPreview, DrawsTheSampleLinesIntoAPng) {
  orvex::test::TempTree tree;
  const std::string font = tree.Path("font.ovx"), png = tree.Path("preview.png");
  ASSERT_EQ(RunMkfont("--synthetic --out " + font + " --preview " + png), 0);
  platform::PngImage image;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(png, &image, &error)) << error;
  EXPECT_EQ(image.width, 1024);
  EXPECT_EQ(image.height, 560);
  // Both panels carry text: pixels other than the two panel colours.
  int inked[2] = {0, 0};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
      const int panel = y < image.height / 2 ? 0 : 1;
      if (p != (panel == 0 ? 0xFF202830u : 0xFFD8D0C0u)) ++inked[panel];
    }
  }
  EXPECT_GT(inked[0], 5000);
  EXPECT_GT(inked[1], 5000);
  // A preview with no file named is a usage error; the font is still there.
  EXPECT_EQ(RunMkfont("--synthetic --out " + font + " --preview"), 2);
  EXPECT_TRUE(tree.Exists("font.ovx"));
}

}  // namespace
