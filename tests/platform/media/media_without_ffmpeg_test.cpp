// A tree configured with ORVEX_WITH_FFMPEG off: the media layer opens no
// movie at all, whatever the file, so the movie windows show their stills
// and the duel runs as with movies off.
#include <gtest/gtest.h>

#include <string>

#include "platform/media/media_window.h"
#include "tests/support/temp_tree.h"
#include "tools/mkmovie/movie_writer.h"

namespace {

TEST(MediaWithoutFfmpeg, EveryCreateAnswersNull) {
  orvex::test::TempTree tree;
  mkmovie::MovieSpec spec;
  spec.length_ms = 2000;
  std::string movie;
  std::string error;
  ASSERT_TRUE(mkmovie::EncodeMovie(spec, &movie, &error)) << error;
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"movie.wmv", movie}, {"empty.wmv", ""}, {"text.wmv", "This is not a movie.\n"}};
  for (const auto& f : files) {
    const std::string path = tree.WriteFile(f.name, f.bytes);
    EXPECT_EQ(nullptr, platform::CreateMediaWindow(path, nullptr)) << f.name;
  }
  EXPECT_EQ(nullptr, platform::CreateMediaWindow(tree.Path("missing.wmv"), nullptr));
}

}  // namespace
