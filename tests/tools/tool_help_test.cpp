// Every tool the README names answers --help with its usage on standard
// output (exit 0) and a wrong argument with the usage on standard error
// (exit 2), as the README says.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/read_file.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace {

using orvex::test::ReadWholeFile;
using orvex::test::TempTree;

TEST(ToolArguments, HelpOnStandardOutputAndWrongArgumentsOnStandardError) {
  TempTree tree;
  const std::string out = tree.Path("out.txt");
  const std::string err = tree.Path("err.txt");
  for (const char* tool :
       {"tools/mkdata/mkdata", "tools/mkfont/mkfont", "tools/mkmovie/mkmovie", "tools/showcase/orvex-showcase",
        "tools/msgc/msgc", "tools/datafiles/datafile", "tools/battle_headless/battle_headless",
        "tools/battle/fielddump", "tools/audio_tone/audio_tone", "tools/sndtool/sndtool", "tools/sndplay/sndplay",
        "tools/viewdemo/orvex-viewdemo", "tools/battle_demo/orvex-battle-demo", "tools/movies/orvex-movie-window",
        "tests/net/support/p2p_peer", "tests/net/support/lossy_relay", "tests/support/orvex-loopback-hosts"}) {
    SCOPED_TRACE(tool);
    const std::string path = std::string(ORVEX_BINARY_DIR) + "/" + tool;
    for (const bool help : {true, false}) {
      const std::string line =
          "timeout -s KILL 30 " + path + (help ? " --help" : " --no-such-option") + " >" + out + " 2>" + err;
      const int status = std::system(line.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(help ? 0 : 2, WEXITSTATUS(status)) << (help ? "--help" : "a wrong argument");
      const std::string shown = ReadWholeFile(help ? out : err);
      EXPECT_NE(std::string::npos, shown.find("usage")) << shown;
      if (!help) {
        EXPECT_EQ("", ReadWholeFile(out));
      }
    }
  }
}

}  // namespace
