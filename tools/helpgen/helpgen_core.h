// helpgen_core: the help content source (tools/helpgen/help_content.txt),
// read and checked, and the two things made from it: the compiled-in topic
// and link tables of the help browser, and the pages' message source.
//
// Notation (UTF-8). Lines starting with ';' outside a page are comments;
// directive lines start with '!':
//   !root                  a tree's root (the first and second trees)
//   !row あ行              a kana row of the current tree
//   !syllable あ           a syllable of the current kana row
//   !page ID TITLE         a page of the current syllable, message ID
//   !link N TOPIC          link id N opens topic TOPIC (a table index)
// A page's text follows its !page line in the message compiler's notation
// (with {link NNNNNNNN}...{/link}), up to the next directive; trailing
// empty lines are dropped. A second-tree page whose id an earlier page of
// that tree already has has no text: it shares that message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace helpgen {

inline constexpr int kTopicCount = 694;
inline constexpr int kLinkCount = 573;
inline constexpr int kSecondRoot = 267;
inline constexpr int kFirstTreeFirstId = 20579;
inline constexpr int kFirstTreeLastId = 20813;
inline constexpr int kSecondTreeFirstId = 20184;
inline constexpr int kSecondTreeLastId = 20554;
inline constexpr int kFirstLinkTarget = 3;

enum class TopicKind { kRoot, kRow, kSyllable, kPage };

struct Topic {
  TopicKind kind = TopicKind::kRoot;
  int32_t parent = -1;
  std::string title;  // UTF-8
  int32_t message_id = -1;
  std::string text;  // the page's own text (message notation); empty when shared
  int line = 0;      // of its directive
};

struct Content {
  std::vector<Topic> topics;
  std::vector<int32_t> links;  // link id -> topic
};

// Reads and checks a source: the tree's shape, the message id ranges, the
// link table and every link inside the pages. False with *error naming the
// line ("line N: ...").
bool ReadContent(std::string_view source, Content* out, std::string* error);

// The tree's counts, one line: topics, pages of each tree, links.
std::string Counts(const Content& content);

// The C++ include of the topic table (parent, title as CP932 bytes, message
// id, index) and the link table.
std::string TableInclude(const Content& content);

// The pages as message-compiler source: every page with a text under its id.
std::string PagesSource(const Content& content);

// A page's text as the program gets it, in CP932 with the link tags as
// bytes (0x1C '[' 0x1C 'I' digits ... 0x1C ']'); other notation stays as
// written. For fuzz seeds and tests.
std::string PageBytes(const Topic& page);

// The source file compiled into the tools that read it.
std::string DefaultContentPath();

}  // namespace helpgen
