/*
 * Checks that ReplaceFile moves a finished temporary file over its target, and that a refused call
 * returns an errno value and changes neither file. The steps share one temporary tree and build on
 * each other: the refused cases expect a/file to hold the text the first replacement put there.
 */
#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/temp_tree.h"

namespace {

using orvex::test::TempTree;

TEST(ReplaceFile, PutsTheNewFileInPlaceOrLeavesBothAlone) {
  TempTree tree;
  // Program paths: backslashes and the drive form are both taken.
  tree.WriteFile("a/new.tmp", "new");
  tree.WriteFile("a/file", "old");
  EXPECT_EQ(platform::ReplaceFile((tree.root() + "\\a\\new.tmp").c_str(), ("C:" + tree.Path("a/file")).c_str()), 0);
  EXPECT_EQ(tree.ReadFile("a/file"), "new");
  EXPECT_FALSE(tree.Exists("a/new.tmp"));

  // Into a place where nothing was yet.
  tree.WriteFile("a/next.tmp", "first");
  EXPECT_EQ(platform::ReplaceFile(tree.Path("a/next.tmp").c_str(), tree.Path("a/fresh").c_str()), 0);
  EXPECT_EQ(tree.ReadFile("a/fresh"), "first");

  struct Case {
    const char* what;
    std::string temp;
    std::string target;
    int error;
  };
  // A file inside makes b/busy a folder that is not empty; its content is checked after each
  // refusal.
  tree.WriteFile("b/busy/inside", "x");
  tree.WriteFile("b/ready.tmp", "ready");
  const Case cases[] = {
      {"no temporary file", tree.Path("b/missing.tmp"), tree.Path("a/file"), ENOENT},
      {"a folder in the way", tree.Path("b/ready.tmp"), tree.Path("b/busy"), EISDIR},
      {"an empty path", "", tree.Path("a/file"), EINVAL},
      {"an unknown drive", tree.Path("b/ready.tmp"), "Q:/file", EINVAL},
  };
  // The cases reuse b/ready.tmp, so a call that succeeded would move it away and fail the checks
  // that follow.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::ReplaceFile(c.temp.c_str(), c.target.c_str()), c.error);
    EXPECT_EQ(tree.ReadFile("a/file"), "new");
    EXPECT_EQ(tree.ReadFile("b/ready.tmp"), "ready");
    EXPECT_EQ(tree.ReadFile("b/busy/inside"), "x");
  }

  EXPECT_EQ(platform::RemoveFile(tree.Path("b/ready.tmp").c_str()), 0);
  EXPECT_FALSE(tree.Exists("b/ready.tmp"));
  EXPECT_EQ(platform::RemoveFile(tree.Path("b/ready.tmp").c_str()), ENOENT);
}

}  // namespace
