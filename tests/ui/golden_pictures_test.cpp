// The pictures kept beside the goldens' pins (tests/**/goldens/*.png): each
// hashes to a pin of a source in the folder that holds its goldens/ folder,
// so a pin changed or removed without its picture fails here; a pin without
// its picture, or with a picture of another frame, fails in its own golden
// check (tests/support/ui/golden_frame.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/png.h"
#include "tests/support/ui/golden_frame.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

// Whether a source file (.cpp or .h) directly in `folder` holds `text`.
bool SourceBesideHolds(const fs::path& folder, const std::string& text) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(GoldenPictures, EachPictureHashesToAPinBesideIt) {
  const fs::path tests = fs::path(ORVEX_SOURCE_DIR) / "tests";
  int pictures = 0;
  uintmax_t bytes = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tests)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".png" || path.parent_path().filename() != "goldens") continue;
    ++pictures;
    bytes += entry.file_size();
    platform::PngImage png;
    std::string error;
    if (!platform::ReadPng(path.string(), &png, &error)) {
      ADD_FAILURE() << path << ": " << error;
      continue;
    }
    const std::string sha = ColourPlanesSha(png.pixels);
    EXPECT_TRUE(SourceBesideHolds(path.parent_path().parent_path(), sha))
        << path.lexically_relative(tests) << " (sha256 " << sha << ") is the frame of no pin in "
        << path.parent_path().parent_path().lexically_relative(tests)
        << ": its pin changed without it, or its golden is gone";
  }
  // The goldens of the widget scenes, the front end, the online scenes and
  // the battle each keep theirs.
  EXPECT_GE(pictures, 60);
  std::printf("%d golden pictures, %ju bytes\n", pictures, bytes);
}

}  // namespace
}  // namespace orvex::test
