// The help content: the compiled-in tables against the tree's shape and
// bounds, the sample tree's compiled pages against the link table, and the
// checker's refusals of broken sources.
#include "ui/help/help_content.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_allocator.h"
#include "tests/support/ui_harness.h"
#include "tools/helpgen/helpgen_core.h"
#include "tools/msgc/msgc_run.h"
#include "ui/help/link_text.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

// Checks the compiled topic and link tables, the pages they name and the tool that reads their
// source. The tables are walked for shape and bounds, then the sample tree's pages are run and
// parsed and their links followed through the same tables. ReadSource supplies the text that the
// checker test breaks one line at a time; if the file cannot be opened it returns an empty string.
// The last test runs the built command and looks at its exit codes.
std::string ReadSource() {
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tools/helpgen/help_content.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A topic index out of range gives null and counts as no page; folders and roots have the message
// id -1.
bool IsPage(int32_t t) { return GetHelpTopic(t) != nullptr && GetHelpTopic(t)->m_message_id != -1; }

TEST(HelpContent, TablesHaveTheTreeShape) {
  struct Shape {
    int root, end, rows, syllables, pages, first_id, last_id;
  };
  // Each tree covers root up to but not including end, and the counts fill it exactly: 1 + 9 + 32
  // + 225 = 267 and 1 + 9 + 38 + 379 = 694 - 267.
  const Shape trees[] = {{0, 267, 9, 32, 225, 20579, 20813}, {267, 694, 9, 38, 379, 20184, 20554}};
  for (const Shape& s : trees) {
    SCOPED_TRACE(s.root);
    EXPECT_EQ(GetHelpTopic(s.root)->m_parent, -1);
    EXPECT_STREQ(GetHelpTopic(s.root)->m_p_title, "");
    int rows = 0, syllables = 0, pages = 0;
    for (int t = s.root + 1; t < s.end; ++t) {
      const HelpTopic& topic = *GetHelpTopic(t);
      EXPECT_EQ(topic.m_index, t);
      EXPECT_STRNE(topic.m_p_title, "") << t;
      // A parent must come before its child and inside the same tree; these are fatal because the
      // depth below looks the parent up.
      ASSERT_GE(topic.m_parent, s.root) << t;
      ASSERT_LT(topic.m_parent, t) << t;
      // Depth is found by looking at most two parents up: a child of the root is a kana row, a
      // grandchild a syllable, and everything else counts as a page.
      const int depth = topic.m_parent == s.root ? 1 : GetHelpTopic(topic.m_parent)->m_parent == s.root ? 2 : 3;
      rows += depth == 1;
      syllables += depth == 2;
      pages += depth == 3;
      EXPECT_EQ(depth == 3, topic.m_message_id != -1) << t;
      if (depth == 3) {
        EXPECT_GE(topic.m_message_id, s.first_id) << t;
        EXPECT_LE(topic.m_message_id, s.last_id) << t;
      }
    }
    EXPECT_EQ(rows, s.rows);
    EXPECT_EQ(syllables, s.syllables);
    EXPECT_EQ(pages, s.pages);
  }
  EXPECT_EQ(GetHelpTopic(694), nullptr);
  EXPECT_EQ(GetHelpLinkTarget(0), 693);
  EXPECT_EQ(GetHelpLinkTarget(1), 462);
  EXPECT_EQ(GetHelpLinkTarget(2), 298);
  // Ids just past either end of the 573 links fall back to topic 693.
  EXPECT_EQ(GetHelpLinkTarget(573), 693);
  EXPECT_EQ(GetHelpLinkTarget(-1), 693);
  for (int id = 0; id < kHelpLinkCount; ++id) {
    EXPECT_TRUE(IsPage(GetHelpLinkTarget(id))) << id;
    // A root, a kana row and a syllable come before the first page, so no page has an index below
    // 3.
    EXPECT_GE(GetHelpLinkTarget(id), 3) << id;
  }
}

// The compiled pages, through the program's message manager over the sample
// tree: every page has a text; its links are below 573 and lead to pages;
// every first-tree page links somewhere and every second-tree page can be
// reached from the first tree.
TEST(HelpContent, CompiledPagesLinkWithinTheTables) {
  msgc::RunSession session;
  std::string error;
  ASSERT_TRUE(session.Start(UiHarness::SampleInstallDir(), &error)) << error;
  std::vector<std::vector<int32_t>> links(kHelpTopicCount);
  TestAllocator allocator;
  CLinkTextMgr parser;
  ASSERT_EQ(parser.Init(&allocator), 1);
  int long_pages = 0, cut_pages = 0;
  for (int t = 0; t < kHelpTopicCount; ++t) {
    if (!IsPage(t)) continue;
    std::string text;
    ASSERT_TRUE(session.Run(GetHelpTopic(t)->m_message_id, "", &text, &error)) << t << ": " << error;
    ASSERT_FALSE(text.empty()) << t;
    // The parser keeps up to 2047 bytes of text, so a page within this limit is not cut.
    ASSERT_LE(text.size(), 2046u) << t;
    parser.Parse(text.c_str());
    EXPECT_GT(parser.m_text_height, 0) << t;
    const int lines = parser.m_text_height / kLinkLineHeight;
    long_pages += lines > 11;
    cut_pages += lines > 100;
    for (int i = 0; i < parser.m_segment_count; ++i) {
      const LinkSegment& s = parser.m_p_segments[i];
      if (s.m_kind != kLinkSegmentLink) continue;
      EXPECT_LT(s.m_link_id, kHelpLinkCount) << t;
      // Targets are stored rather than link ids, so the search below can go straight from topic to
      // topic.
      links[t].push_back(GetHelpLinkTarget(s.m_link_id));
    }
    if (t < kHelpBrowsableCount) {
      EXPECT_FALSE(links[t].empty()) << t;
    }
  }
  EXPECT_GT(long_pages, 1);
  // The browser scrolls over the first 100 lines only, so a second page longer than that would
  // lose its end unnoticed.
  EXPECT_EQ(cut_pages, 1);
  std::set<int32_t> reached;
  std::vector<int32_t> queue;
  // The search starts from the whole first tree because the index can open any of it without a
  // link.
  for (int t = 0; t < kHelpBrowsableCount; ++t) queue.push_back(t);
  while (!queue.empty()) {
    const int32_t t = queue.back();
    queue.pop_back();
    for (int32_t target : links[t]) {
      // A topic is queued just the first time it is reached, so pages that link to each other do
      // not loop forever.
      if (reached.insert(target).second) queue.push_back(target);
    }
  }
  for (int t = kHelpBrowsableCount; t < kHelpTopicCount; ++t) {
    if (IsPage(t)) {
      EXPECT_TRUE(reached.count(t)) << t;
    }
  }
}

TEST(HelpContent, CheckerRefusesBrokenSourcesNamingTheLine) {
  const std::string source = ReadSource();
  helpgen::Content content;
  std::string error;
  ASSERT_TRUE(helpgen::ReadContent(source, &content, &error)) << error;
  EXPECT_EQ(content.topics.size(), 694u);
  EXPECT_EQ(content.links.size(), 573u);

  // Each case replaces the first occurrence of `from` (a whole line).
  const struct {
    std::string from;
    std::string to;
    std::string message;
  } cases[] = {
      {reinterpret_cast<const char*>(u8"!syllable い\n"), "", "the first tree has 31 syllables, 32 expected"},
      {"!link 5 ", "!link 5 694\n;", "is outside 3..693"},
      {"!page 20579 ", "!page 20578 ", "page id 20578 is outside 20579..20813"},
  };
  // Each case starts from an intact copy, so one break cannot hide another. The link case uses
  // 694, one past the last topic, and pushes the rest of the old line onto a line of its own after
  // a semicolon.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    std::string broken = source;
    const size_t at = broken.find(c.from);
    // If the source no longer holds the line, the case stops here instead of checking an unbroken
    // text.
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, c.from.size(), c.to);
    EXPECT_FALSE(helpgen::ReadContent(broken, &content, &error));
    EXPECT_NE(error.find("line "), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(HelpContent, CommandAnswersHelpAndRefusesWrongArguments) {
  const std::string helpgen = std::string(ORVEX_BINARY_DIR) + "/tools/helpgen/helpgen";
  const auto status = [&](const std::string& args) {
    const int raw = std::system((helpgen + " " + args + " >/dev/null 2>&1").c_str());
    // The raw value is a wait status, not an exit code; a command ended by a signal gives -1,
    // which matches no expectation.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(status("--help"), 0);
  EXPECT_EQ(status("--bogus"), 2);
  // A missing file argument is a usage error and gives 2, while a file that cannot be read gives
  // 1.
  EXPECT_EQ(status("check"), 2);
  EXPECT_EQ(status("check " + std::string(ORVEX_SOURCE_DIR) + "/tools/helpgen/help_content.txt"), 0);
  EXPECT_EQ(status("check /nonexistent"), 1);
}

}  // namespace
}  // namespace orvex::test
