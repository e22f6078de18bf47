/*
 * Reads the help source text into a flat list of topics and a link table, then turns that content
 * into a C++ table, a page listing, a count summary and compiled page bytes. ReadContent goes
 * through the source line by line, building two trees of root, kana rows, syllables and pages in
 * file order, and afterwards checks texts, links and reachability over the whole list. A topic's
 * position in that list is its number, which parents and link targets refer to. The output
 * functions do not repeat these checks, so they rely on content that ReadContent has accepted.
 */
#include "tools/helpgen/helpgen_core.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/cp932.h"

namespace helpgen {
namespace {

struct KanaRow {
  const char8_t* name;
  std::vector<const char8_t*> syllables;
};

// The source's UTF-8 text of a u8 literal.
std::string_view Text(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The rows stand in the order each tree must list them, because ReadContent picks the expected row
// by its running row number. They hold 43 syllables together, while the trees have 32 and 38, so a
// tree leaves some out.
const std::array<KanaRow, 9>& KanaRows() {
  static const std::array<KanaRow, 9> rows = {{
      {u8"あ行", {u8"あ", u8"い", u8"う", u8"え", u8"お"}},
      {u8"か行", {u8"か", u8"き", u8"く", u8"け", u8"こ"}},
      {u8"さ行", {u8"さ", u8"し", u8"す", u8"せ", u8"そ"}},
      {u8"た行", {u8"た", u8"ち", u8"つ", u8"て", u8"と"}},
      {u8"な行", {u8"な", u8"に", u8"ぬ", u8"ね", u8"の"}},
      {u8"は行", {u8"は", u8"ひ", u8"ふ", u8"へ", u8"ほ"}},
      {u8"ま行", {u8"ま", u8"み", u8"む", u8"め", u8"も"}},
      {u8"や行", {u8"や", u8"ゆ", u8"よ"}},
      {u8"ら行", {u8"ら", u8"り", u8"る", u8"れ", u8"ろ"}},
  }};
  return rows;
}

// What a finished tree must contain, and the inclusive range of its page message ids. With a root
// and nine rows, the first tree has 1 + 9 + 32 + 225 = 267 topics, so the second root is topic
// 267; the second tree adds 1 + 9 + 38 + 379 = 427, which gives 694. A changed count here also
// moves those totals.
struct TreeShape {
  int syllables;
  int pages;
  int first_id;
  int last_id;
};
constexpr TreeShape kTrees[2] = {{32, 225, kFirstTreeFirstId, kFirstTreeLastId},
                                 {38, 379, kSecondTreeFirstId, kSecondTreeLastId}};
// Topics that links 0, 1 and 2 must open, indexed by link id.
constexpr int32_t kFixedLinks[3] = {693, 462, 298};
constexpr int kMaxPageBytes = 2046;
// The fixed width makes an opening tag 15 characters in the source; smaller ids are padded with
// zeros, as in 00000012 for link 12.
constexpr int kLinkDigits = 8;

// The result is always false, so a check can report its error and leave in one return statement.
bool Fail(std::string* error, int line, const std::string& what) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// Whole decimal number of the text, else false.
bool ParseNumber(std::string_view text, int32_t* value) {
  // Nine digits at most keep the sum within int32_t: 999999999 fits, while ten digits could
  // overflow.
  if (text.empty() || text.size() > 9) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// Takes the next space-separated word off the front of rest, so repeated calls walk along a line.
// When only spaces are left it returns an empty word, which callers use to notice missing or
// surplus arguments. The word is a view into the caller's text and must not outlive it.
std::string_view Word(std::string_view* rest) {
  const size_t start = rest->find_first_not_of(' ');
  if (start == std::string_view::npos) {
    *rest = {};
    return {};
  }
  rest->remove_prefix(start);
  const size_t end = rest->find(' ');
  const std::string_view word = rest->substr(0, end);
  rest->remove_prefix(end == std::string_view::npos ? rest->size() : end);
  return word;
}

// The link ids of a page's text, with the line of each, and the CP932
// size of the message it compiles to (tags at their compiled size).
bool ScanPage(const Topic& page, std::vector<std::pair<int32_t, int>>* links, std::string* error) {
  std::string plain;
  int line = page.line + 1;
  size_t at = 0;
  const std::string& t = page.text;
  while (at < t.size()) {
    if (t[at] == '\n') ++line;
    if (t.compare(at, 6, "{link ") == 0) {
      const size_t close = t.find('}', at);
      // An unclosed tag gives an empty view, which the length check below then rejects.
      const std::string_view digits =
          close == std::string::npos ? std::string_view{} : std::string_view(t).substr(at + 6, close - at - 6);
      int32_t id = 0;
      if (digits.size() != kLinkDigits || !ParseNumber(digits, &id)) {
        return Fail(error, line, "a link tag needs exactly eight digits");
      }
      if (id >= kLinkCount) return Fail(error, line, "link id " + std::to_string(id) + " is not below 573");
      links->emplace_back(id, line);
      // Stands in for the 12 bytes PageBytes writes here: four lead bytes and eight digits. The
      // closing tag below counts 2. These sizes must follow any change to the codes in PageBytes.
      plain.append(12, 'x');
      at = close + 1;
      continue;
    }
    if (t.compare(at, 7, "{/link}") == 0) {
      plain.append(2, 'x');
      at += 7;
      continue;
    }
    plain.push_back(t[at]);
    ++at;
  }
  // The size is taken after conversion because a kana has three bytes in UTF-8 but two in CP932.
  if (platform::Utf8ToCp932(plain).size() > kMaxPageBytes) {
    return Fail(error, page.line, "the page's text is longer than 2046 bytes");
  }
  return true;
}

}  // namespace

// Stops at the first error; out then holds whatever had been read so far, so it is complete only
// when the result is true.
bool ReadContent(std::string_view source, Content* out, std::string* error) {
  *out = Content{};
  std::vector<Topic>& topics = out->topics;
  std::map<int32_t, int> link_lines;
  // -1 marks an id without a target; a parsed number is never negative, so the two cannot be
  // confused.
  out->links.assign(kLinkCount, -1);
  int tree = -1;
  int root = -1, row = -1, syllable = -1;
  int row_number = 0;
  Topic* page = nullptr;
  int line_number = 0;
  int last_line = 0;
  std::set<int32_t> tree_ids[2];

  // Checks a finished tree's counts.
  auto finish_tree = [&](int line) {
    if (tree < 0) return true;
    int syllables = 0, pages = 0;
    // Counting to the end of the list is enough, because the next root has not been added yet when
    // this runs.
    for (int i = root; i < static_cast<int>(topics.size()); ++i) {
      syllables += topics[i].kind == TopicKind::kSyllable;
      pages += topics[i].kind == TopicKind::kPage;
    }
    const TreeShape& shape = kTrees[tree];
    const std::string which = tree == 0 ? "first" : "second";
    if (row_number != 9)
      return Fail(error, line, "the " + which + " tree has " + std::to_string(row_number) + " kana rows, 9 expected");
    if (syllables != shape.syllables) {
      return Fail(error, line,
                  "the " + which + " tree has " + std::to_string(syllables) + " syllables, " +
                      std::to_string(shape.syllables) + " expected");
    }
    if (pages != shape.pages) {
      return Fail(error, line,
                  "the " + which + " tree has " + std::to_string(pages) + " pages, " + std::to_string(shape.pages) +
                      " expected");
    }
    return true;
  };
  // Dropping the trailing line breaks keeps blank lines before the next directive out of the text.
  // A page of blank lines alone ends up empty and is treated as one that shares another page's
  // message.
  auto end_page = [&]() {
    if (page == nullptr) return;
    while (!page->text.empty() && page->text.back() == '\n') page->text.pop_back();
    page = nullptr;
  };

  size_t pos = 0;
  while (pos < source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    last_line = line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Comment lines are dropped inside a page too, so no line of a page's text can start with ';'.
    if (!line.empty() && line[0] == ';') continue;
    if (line.empty() || line[0] != '!') {
      if (page != nullptr) {
        // PagesSource writes '@' before each message id, so such a line would look like the head
        // of another message.
        if (!line.empty() && line[0] == '@') return Fail(error, line_number, "a page line may not start with '@'");
        page->text.append(line);
        page->text.push_back('\n');
      } else if (!line.empty()) {
        return Fail(error, line_number, "text outside a page");
      }
      continue;
    }
    // Any directive ends the open page, link lines included. This has to come before the push_back
    // below, which may move the topics and leave the page pointer dangling.
    end_page();
    std::string_view rest = line.substr(1);
    const std::string_view directive = Word(&rest);
    const size_t first = rest.find_first_not_of(' ');
    const std::string_view argument = first == std::string_view::npos ? std::string_view{} : rest.substr(first);
    if (directive == "link") {
      std::string_view args = argument;
      int32_t id = 0, target = 0;
      if (!ParseNumber(Word(&args), &id) || !ParseNumber(Word(&args), &target) || !Word(&args).empty()) {
        return Fail(error, line_number, "a link line is \"!link N TOPIC\"");
      }
      if (id >= kLinkCount) return Fail(error, line_number, "link id " + std::to_string(id) + " is not below 573");
      if (target < kFirstLinkTarget || target >= kTopicCount) {
        return Fail(error, line_number, "link target " + std::to_string(target) + " is outside 3..693");
      }
      if (out->links[id] >= 0) return Fail(error, line_number, "link id " + std::to_string(id) + " given twice");
      out->links[id] = target;
      link_lines[id] = line_number;
      continue;
    }
    // Link lines have already been handled above, so they may still follow the last topic.
    if (static_cast<int>(topics.size()) >= kTopicCount) return Fail(error, line_number, "more than 694 topics");
    Topic topic;
    topic.line = line_number;
    if (directive == "root") {
      // The old tree is checked while tree, root and row_number still describe it.
      if (!finish_tree(line_number)) return false;
      ++tree;
      const int expected = tree == 0 ? 0 : kSecondRoot;
      if (tree > 1 || static_cast<int>(topics.size()) != expected) {
        return Fail(error, line_number,
                    "a root belongs at topic 0 or 267, this is topic " + std::to_string(topics.size()));
      }
      topic.kind = TopicKind::kRoot;
      root = static_cast<int>(topics.size());
      row = syllable = -1;
      row_number = 0;
    } else if (tree < 0) {
      return Fail(error, line_number, "a topic before the first root");
    } else if (directive == "row") {
      if (row_number >= 9 || argument != Text(KanaRows()[row_number].name)) {
        return Fail(error, line_number,
                    row_number >= 9 ? "a tenth kana row"
                                    : "kana row " + std::string(Text(KanaRows()[row_number].name)) + " expected");
      }
      ++row_number;
      topic.kind = TopicKind::kRow;
      topic.parent = root;
      topic.title = std::string(argument);
      row = static_cast<int>(topics.size());
      // Without this reset, a page directly below the new row would be attached to a syllable of
      // the previous row.
      syllable = -1;
    } else if (directive == "syllable") {
      if (row < 0) return Fail(error, line_number, "a syllable outside a kana row");
      // row_number was already advanced by the row line, so the current row is one below it.
      const auto& allowed = KanaRows()[row_number - 1].syllables;
      bool found = false;
      for (const char8_t* s : allowed) found = found || Text(s) == argument;
      if (!found) return Fail(error, line_number, "syllable \"" + std::string(argument) + "\" is not of its kana row");
      topic.kind = TopicKind::kSyllable;
      topic.parent = row;
      topic.title = std::string(argument);
      syllable = static_cast<int>(topics.size());
    } else if (directive == "page") {
      if (syllable < 0) return Fail(error, line_number, "a page outside a syllable");
      std::string_view args = argument;
      int32_t id = 0;
      if (!ParseNumber(Word(&args), &id)) return Fail(error, line_number, "a page line is \"!page ID TITLE\"");
      const size_t t = args.find_first_not_of(' ');
      if (t == std::string_view::npos) return Fail(error, line_number, "a page without a title");
      const TreeShape& shape = kTrees[tree];
      if (id < shape.first_id || id > shape.last_id) {
        return Fail(error, line_number,
                    "page id " + std::to_string(id) + " is outside " + std::to_string(shape.first_id) + ".." +
                        std::to_string(shape.last_id));
      }
      topic.kind = TopicKind::kPage;
      topic.parent = syllable;
      topic.title = std::string(args.substr(t));
      topic.message_id = id;
      // The id is recorded for both trees, but a repeat is an error only in the first; pages of
      // the second tree may share a message.
      if (!tree_ids[tree].insert(id).second && tree == 0) {
        return Fail(error, line_number, "page id " + std::to_string(id) + " is used twice in the first tree");
      }
    } else {
      return Fail(error, line_number, "unknown directive \"!" + std::string(directive) + "\"");
    }
    topics.push_back(std::move(topic));
    // The pointer is taken from the stored topic, since the local one has been moved from.
    if (topics.back().kind == TopicKind::kPage) page = &topics.back();
  }
  end_page();
  if (!finish_tree(last_line)) return false;
  if (tree != 1) return Fail(error, last_line, "two roots expected");
  if (static_cast<int>(topics.size()) != kTopicCount) {
    return Fail(error, last_line, std::to_string(topics.size()) + " topics, 694 expected");
  }

  // Pages: a text, or the shared message of an earlier page of the second tree.
  std::map<int32_t, int> texts;
  std::vector<std::vector<int32_t>> page_links(kTopicCount);
  for (int i = 0; i < kTopicCount; ++i) {
    const Topic& p = topics[i];
    if (p.kind != TopicKind::kPage) continue;
    if (p.text.empty()) {
      // Only a second-tree page may go without text, and the page that carries the text for its id
      // must come earlier in the list.
      if (i < kSecondRoot || texts.count(p.message_id) == 0) {
        return Fail(error, p.line, "page \"" + p.title + "\" has no text");
      }
      // A page that shares a message shows the same links, so it leads to the same targets in the
      // reachability search.
      page_links[i] = page_links[texts[p.message_id]];
      continue;
    }
    if (texts.count(p.message_id) != 0) {
      return Fail(error, p.line, "page id " + std::to_string(p.message_id) + " already has a text");
    }
    texts[p.message_id] = i;
    std::vector<std::pair<int32_t, int>> links;
    if (!ScanPage(p, &links, error)) return false;
    if (i < kSecondRoot && links.empty()) return Fail(error, p.line, "page \"" + p.title + "\" links nowhere");
    for (const auto& l : links) page_links[i].push_back(l.first);
  }

  // The link table: complete, the fixed links, targets that are pages.
  for (int id = 0; id < kLinkCount; ++id) {
    // A missing target must be caught before the lookup in topics below, where -1 would be out of
    // range. Targets that were given are below kTopicCount, which is the list's checked size.
    if (out->links[id] < 0) return Fail(error, last_line, "link id " + std::to_string(id) + " has no target");
    if (id < 3 && out->links[id] != kFixedLinks[id]) {
      return Fail(error, link_lines[id],
                  "link " + std::to_string(id) + " must open topic " + std::to_string(kFixedLinks[id]));
    }
    if (topics[out->links[id]].kind != TopicKind::kPage) {
      return Fail(error, link_lines[id], "link target " + std::to_string(out->links[id]) + " is not a page");
    }
  }
  // Every second-tree page can be reached from the first tree.
  std::vector<bool> seen(kTopicCount, false);
  std::vector<int> queue;
  // The search starts from every first-tree topic; roots, rows and syllables have no links and add
  // nothing.
  for (int i = 0; i < kSecondRoot; ++i) queue.push_back(i);
  while (!queue.empty()) {
    const int t = queue.back();
    queue.pop_back();
    for (int32_t id : page_links[t]) {
      const int32_t target = out->links[id];
      // A target is queued only when first seen, so links that run in a circle still let the
      // search end. The vector is used as a stack, as the order does not affect which pages are
      // reached.
      if (!seen[target]) {
        seen[target] = true;
        queue.push_back(target);
      }
    }
  }
  for (int i = kSecondRoot; i < kTopicCount; ++i) {
    if (topics[i].kind == TopicKind::kPage && !seen[i]) {
      return Fail(error, topics[i].line, "page \"" + topics[i].title + "\" cannot be reached through links");
    }
  }
  return true;
}

std::string Counts(const Content& content) {
  int pages[2] = {0, 0}, syllables[2] = {0, 0}, rows[2] = {0, 0};
  for (size_t i = 0; i < content.topics.size(); ++i) {
    // The tree follows from the position alone: topics 0 to 266 belong to the first, the rest to
    // the second.
    const int tree = i < static_cast<size_t>(kSecondRoot) ? 0 : 1;
    const TopicKind kind = content.topics[i].kind;
    pages[tree] += kind == TopicKind::kPage;
    syllables[tree] += kind == TopicKind::kSyllable;
    rows[tree] += kind == TopicKind::kRow;
  }
  char text[256];
  std::snprintf(text, sizeof(text),
                "%zu topics (first tree: %d kana rows, %d syllables, %d pages; second tree: %d kana rows, %d "
                "syllables, %d pages), %zu links\n",
                content.topics.size(), rows[0], syllables[0], pages[0], rows[1], syllables[1], pages[1],
                content.links.size());
  return text;
}

// Each topic row holds the parent's number, the title in CP932, the message id and the topic's own
// number.
std::string TableInclude(const Content& content) {
  std::string out = "// Made by helpgen from tools/helpgen/help_content.txt; not to be edited.\n";
  out += "inline constexpr HelpTopic kHelpTopics[" + std::to_string(content.topics.size()) + "] = {\n";
  char buffer[64];
  for (size_t i = 0; i < content.topics.size(); ++i) {
    const Topic& t = content.topics[i];
    out += "    {" + std::to_string(t.parent) + ", \"";
    for (unsigned char c : platform::Utf8ToCp932(t.title)) {
      // The literal is closed and reopened after each byte, because a hex escape takes in all hex
      // digits that follow it. The bytes 82 A0 come out as "\x82" "\xA0" "", which the compiler
      // joins again.
      std::snprintf(buffer, sizeof(buffer), "\\x%02X\" \"", c);
      out += buffer;
    }
    out += "\", " + std::to_string(t.message_id) + ", " + std::to_string(i) + "},\n";
  }
  out += "};\ninline constexpr int32_t kHelpLinks[" + std::to_string(content.links.size()) + "] = {\n";
  for (size_t i = 0; i < content.links.size(); ++i) {
    out += (i % 16 == 0 ? "    " : " ") + std::to_string(content.links[i]) + ",";
    // Sixteen links go on a line; the second condition ends a shorter last line.
    if (i % 16 == 15 || i + 1 == content.links.size()) out += "\n";
  }
  out += "};\n";
  return out;
}

std::string PagesSource(const Content& content) {
  std::string out = "; The help pages, made by helpgen from tools/helpgen/help_content.txt.\n";
  for (const Topic& t : content.topics) {
    // Pages that share a message have no text of their own, so each message is written once, by
    // the page that carries it.
    if (t.kind != TopicKind::kPage || t.text.empty()) continue;
    out += "\n@" + std::to_string(t.message_id) + "\n" + t.text + "\n";
  }
  return out;
}

// Replaces the link tags with their control codes and converts the result to CP932. A page without
// text gives an empty string; its message comes from the page it shares with.
std::string PageBytes(const Topic& page) {
  std::string utf8;
  const std::string& t = page.text;
  for (size_t at = 0; at < t.size();) {
    // The closing brace is expected at offset 14, after six characters of tag and eight digits.
    // The digits are not checked again, since ScanPage has done so; text that does not fit this
    // shape is copied as it stands.
    if (t.compare(at, 6, "{link ") == 0 && at + 15 <= t.size() && t[at + 14] == '}') {
      utf8 += "\x1C[\x1CI" + t.substr(at + 6, kLinkDigits);
      at += 15;
    } else if (t.compare(at, 7, "{/link}") == 0) {
      utf8 += "\x1C]";
      at += 7;
    } else {
      utf8.push_back(t[at++]);
    }
  }
  return platform::Utf8ToCp932(utf8);
}

std::string DefaultContentPath() { return ORVEX_HELP_CONTENT; }

}  // namespace helpgen
