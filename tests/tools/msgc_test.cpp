// The message compiler: the notation's bytes, diagnostics with positions,
// the file layout, and dump/compile round trips.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "platform/sj.h"
#include "tools/msgc/msgc.h"
#include "tests/support/tree_paths.h"

namespace {

// Message sources are UTF-8 text.
inline const char* Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Gives uppercase byte pairs with single spaces, so byte tables can be written as readable text
// and a mismatch prints legibly. Empty input gives an empty string.
std::string Hex(const std::string& s) {
  std::string out;
  // Two digits, the space and the terminating NUL fill the four bytes exactly.
  char buf[4];
  // The unsigned loop variable matters: a signed char such as 0x95 would widen to a negative int
  // and print as FFFFFF95, which buf would cut short.
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof(buf), "%02X ", c);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// Compiles one message body without an "@id" header. Its checks are not fatal, so one bad source
// is reported and the caller's table carries on with the next row.
std::string Body(const std::string& source) {
  std::string out;
  std::vector<msgc::Diagnostic> errors;
  EXPECT_TRUE(msgc::CompileBody(source, &out, &errors)) << source;
  for (const auto& e : errors) ADD_FAILURE() << e.ToString();
  return Hex(out);
}

// The table shows how codes are derived. A slot adds to its kind's first code: person0 is 0A, so
// person2 is 0C. Predicates count up from C8, so pred6 is CE. A numbered field is 0x32 plus its
// number: tech1.12 ends in 3E. The call and jump numbers are stored low byte first: 60003 is
// 0xEA63, written 63 EA. Where an expression ends in a number and a text digit follows, a 00 goes
// between them, or "{= num0 + 1}2" would read as adding 12.
TEST(Msgc, NotationBytes) {
  const struct {
    const char* source;
    // Must match Hex's form exactly: uppercase pairs, one space between them, none at the end.
    const char* bytes;
  } cases[] = {
      {"{$}", "05 05 05"},
      {"{if 1}", "05 05 04 31"},
      {"{if9 num0 == 2}", "05 05 09 02 82 04 3D 32"},
      {"{open}{close}{else}", "05 05 06 05 05 07 05 05 08"},
      {"{call 60003}{jump 5}", "01 43 63 EA 01 4A 05 00"},
      {"{hook}{return 7}{select num1}", "01 46 01 52 37 01 53 02 83"},
      {"{= person2.0}", "02 0C 32"},
      {"{= army0.1}{= plan8.0}{= tech1.12}", "02 32 33 02 4E 32 02 51 3E"},
      {"{= person0.x(3)}", "02 0A CD 33"},
      {"{= person0.f31}", "02 0A 1F"},
      {"{= force1}{= district2}{= city3}{= unit4}{= item8}", "02 15 02 20 02 2B 02 40 02 62"},
      {"{= num0 + str8 - esc * esc2 / var99 % 7}", "02 82 03 2B 02 94 03 2D 02 96 03 2A 02 97 03 2F 02 63 03 25 37"},
      {"{if %12 != 012 && 1 < 2 || 3 > 4}", "05 05 04 25 31 32 04 21 30 31 32 06 26 31 04 3C 32 06 7C 33 04 3E 34"},
      {"{if 1 <= 2 && 3 >= 4}", "05 05 04 31 04 7B 32 06 26 33 04 7D 34"},
      {"{= pred6(person0, person1)}{= pred0(50)}{= pred2}", "02 CE 02 0A 02 0B 02 C8 35 30 02 CA"},
      {"{= pred21(force0, force2)}{= pred48(item3)}", "02 DD 02 14 02 16 02 F8 02 5D"},
      {"{color 12}", "02 96 31 32 78"},
      {"{hira}{kata}{half}", "1A 48 1A 4B 1A 6B"},
      {"{style C}{style V}{style W}", "1A 43 1A 56 1A 57"},
      {"{link 12345678}{/link}", "1C 5B 1C 49 31 32 33 34 35 36 37 38 1C 5D"},
      {"{x 1B 5B 00 FF}", "1B 5B 00 FF"},
      {"a\\nb\\tc\\b\\{\\}\\\\", "61 0A 62 09 63 08 7B 7D 5C"},
      {Utf8(u8"ｶﾞ"), "B6 DE"},
      {Utf8(u8"武"), "95 90"},
      {"{= num0 + 1}2", "02 82 03 2B 31 00 32"},
      {"{= person0.x(3)}4", "02 0A CD 33 00 34"},
      {"{= person0.0}4", "02 0A 32 34"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, Body(c.source)) << c.source;
}

// Positions are file:line:column, both counted from 1, and they point at the offending part and
// not at the tag's start. In "ab{bogus}" the brace is column 3 and the name column 4; in the pred6
// row with force1, column 19 is the second argument. Id 150000 fails because a file spans 5000
// ids: 150000 / 5000 is 30, one past the last index.
TEST(Msgc, DiagnosticsCarryPositions) {
  const struct {
    const char* source;
    const char* where;
    // Only a part of the message, so its wording can grow without breaking the row.
    const char* what;
  } cases[] = {
      {"@1\nab{bogus}\n", "t.msg:2:4", "unknown tag"},
      {"@1\nx\n\xE2\x82\xAC\n", "t.msg:3:1", "not in CP932"},  // the euro sign
      {"@1\n{call 65536}\n", "t.msg:2:7", "above 65535"},
      {"@1\n{= pred6(person0)}\n", "t.msg:2:4", "takes 2 argument"},
      {"@1\n{= pred6(person0, force1)}\n", "t.msg:2:19", "expects person"},
      {"@1\na\n@1\nb\n", "t.msg:3:2", "duplicate message id"},
      {"@1\n{= 5}\n", "t.msg:2:4", "must start with a variable"},
      {"@1\n{= pred0(1) + 2}\n", "t.msg:2:13", "would join"},
      {"@1\n}\n", "t.msg:2:1", "without '{'"},
      {"@1\n\\q\n", "t.msg:2:1", "unknown escape"},
      {"text\n@1\n", "t.msg:1:1", "outside a message"},
      {"@150000\nx\n", "t.msg:1:2", "beyond file 29"},
  };
  for (const auto& c : cases) {
    const msgc::CompileOutput out = msgc::Compile({{"t.msg", c.source}});
    EXPECT_FALSE(out.ok) << c.source;
    // Fatal, because errors[0] below needs an entry.
    ASSERT_FALSE(out.errors.empty()) << c.source;
    const std::string text = out.errors[0].ToString();
    // Finding the position at index 0 means the diagnostic begins with it.
    EXPECT_EQ(0u, text.find(c.where)) << text;
    EXPECT_NE(std::string::npos, text.find(c.what)) << text;
  }
}

// The file is a two-byte count, one four-byte offset per id, the shared end code, then the bodies,
// with numbers stored low byte first. "A" follows the end code at 26 + 3 = 29 (1D), and "B"
// follows A's four bytes at 33 (21).
TEST(Msgc, FileLayoutMarksAbsentIdsAndSharesTheEmptyMessage) {
  const msgc::CompileOutput out = msgc::Compile({{"t.msg", "@2\nA\n@4\n\n@5\nB\n"}});
  ASSERT_TRUE(out.ok);
  ASSERT_EQ(1u, out.files.size());
  // M = 6; ids 0, 1 and 3 hold no message (offset 0), the empty message 4
  // is the shared end code at 2 + 24 = 26.
  EXPECT_EQ(
      "06 00 00 00 00 00 00 00 00 00 1D 00 00 00 00 00 00 00 1A 00 00 00 21 00 00 00 "
      "05 05 05 41 05 05 05 42 05 05 05",
      Hex(out.files.at(0)));
  // The blank line between messages is only a separator. Message 4 shows one more, its own empty
  // text line; both drop out when the dump is compiled again.
  const std::string dumped = msgc::Dump(out.files.at(0), 0);
  EXPECT_EQ("; message file 0\n\n@2\nA\n\n@4\n\n\n@5\nB\n", dumped);
}

TEST(Msgc, LinesJoinAndTrailingEmptyLinesDrop) {
  const msgc::CompileOutput out = msgc::Compile({{"t.msg", "@0\nab\\\ncd\n;comment\nef\n\n\n@1 noend\nx\n"}});
  ASSERT_TRUE(out.ok);
  const std::string& f = out.files.at(0);
  // The backslash joins "ab" and "cd", the comment line leaves no newline behind, and the end code
  // directly after "ef" shows that the empty lines were dropped.
  EXPECT_NE(std::string::npos, f.find("abcd\nef\x05\x05\x05"));
  // With noend no end code is appended, so the text's own last byte ends the file.
  EXPECT_EQ('x', f.back());
  ASSERT_EQ(2u, out.messages.size());
  EXPECT_TRUE(out.messages[1].noend);
}

// A directive goes to the message whose header stands above it, whether it comes before or after
// the text.
TEST(Msgc, DirectivesBelongToTheirMessage) {
  const msgc::CompileOutput out = msgc::Compile({{"t.msg", "@7\n;! args num0=1\nX\n;! expect <ESC[1x>X\\n\n@8\nY\n"}});
  ASSERT_TRUE(out.ok);
  ASSERT_EQ(2u, out.messages[0].directives.size());
  EXPECT_EQ("args", out.messages[0].directives[0].keyword);
  EXPECT_EQ("num0=1", out.messages[0].directives[0].text);
  // The source holds a backslash and an n here, not a newline; the stored directive text stays
  // escaped until UnescapeExpectation turns it into one.
  EXPECT_EQ("<ESC[1x>X\n", msgc::UnescapeExpectation(out.messages[0].directives[1].text));
  EXPECT_TRUE(out.messages[1].directives.empty());
}

TEST(Msgc, RefusesFilesAbove512KiB) {
  // Stored, the file is bigger than packed: 600 KiB of text.
  std::string source = "@0\n";
  // Each line ends in a joining backslash, so this is one line of 6000 * 100 = 600,000 bytes,
  // above the limit of 524,288.
  for (int i = 0; i < 6000; ++i) source += std::string(100, static_cast<char>('a' + i % 26)) + "\\\n";
  source += "x\n";
  const msgc::CompileOutput out = msgc::Compile({{"t.msg", source}});
  // Compiling accepts the size; the limit applies when the file is written, and a refused write
  // leaves the image empty.
  ASSERT_TRUE(out.ok);
  std::string image, error;
  EXPECT_FALSE(msgc::WriteMessageFile(out.files.at(0), true, &image, &error));
  EXPECT_NE(std::string::npos, error.find("512"));
  EXPECT_TRUE(image.empty());
}

// Compares unpacked bytes after compile, dump and compile. It returns void because the fatal
// assertion needs that; such a failure leaves only this helper and the caller runs on. If the
// first compile yields no files the loop does nothing, so the failures added for its errors are
// what report it.
void ExpectRoundTrip(const std::string& source) {
  const msgc::CompileOutput first = msgc::Compile({{"a.msg", source}});
  for (const auto& e : first.errors) ADD_FAILURE() << e.ToString();
  for (const auto& [index, unpacked] : first.files) {
    const std::string dumped = msgc::Dump(unpacked, index);
    const msgc::CompileOutput again = msgc::Compile({{"dump.msg", dumped}});
    for (const auto& e : again.errors) ADD_FAILURE() << e.ToString() << "\n" << dumped;
    // Guards the at() below, which would throw if the dump compiled into another file index.
    ASSERT_EQ(1u, again.files.count(index)) << dumped;
    EXPECT_EQ(Hex(unpacked), Hex(again.files.at(index))) << dumped;
  }
}

TEST(Msgc, DumpCompilesBackToTheSameBytes) {
  // The ids fall into two files, 0 and 12 (60000 / 5000), each dumped by itself. The sources aim
  // at what a dump could easily lose: bytes 3B and 40 at a line start, which plain text would turn
  // into a comment or a header, a 00 before a digit, a number wider than 32 bits, and gaps between
  // ids.
  ExpectRoundTrip(
      Utf8(u8"@3\nHello {= num0 + 2 * 3}5 world\\\n joined\nLine ｶﾞ テスト {if pred40(person0) && num1 >= "
           u8"07}yes{$}no{$}\n") +
      std::string(
          "@60000\nX{call 3}Y{x 01 51}{= person0.x(3)}7{= army2.5}{= plan1.f17}\n"
          "@60001 noend\n{link 12345678}abc{/link}{color 12}red{hira}{style C}{= pred1(6)}{= pred21(force0, force1)}\n"
          "@60002\n{x 3B};x\n{x 40}@\\n\\n\n"
          "@60003\n{x 05 05 0B}{x 01 52 00}{return %}{x 1B 48 1C 78 1C 5B 31 00 81}{x 02 82 03 26 31}\n"
          "@60004\n{= num0 + 999999999999}{x 00}7\n"
          "@60009\n"));
  // A file that msgc did not write, with bytes of every kind.
  std::string raw(1, '\0');
  for (int b = 0; b < 256; ++b) raw.push_back(static_cast<char>(b));
  // The explicit length keeps the NUL bytes, at which a plain literal would stop. One message
  // gives the offset 2 + 4 * 1 = 6.
  std::string file = std::string("\x01\x00\x06\x00\x00\x00", 6) + raw;
  const std::string dumped = msgc::Dump(file, 4);
  const msgc::CompileOutput again = msgc::Compile({{"d.msg", dumped}});
  for (const auto& e : again.errors) ADD_FAILURE() << e.ToString() << "\n" << dumped;
  ASSERT_EQ(1u, again.files.count(4));
  // The shared empty message is added in front; the code is the same.
  EXPECT_NE(std::string::npos, again.files.at(4).find(raw)) << dumped;
}

// "@<id> = <earlier id>" stores a message once for several ids; a dump
// writes such shared bytes once and refers to them, and compiles back to
// the same file.
TEST(Msgc, SharedMessagesAreStoredAndDumpedOnce) {
  const msgc::CompileOutput out = msgc::Compile({{"t.msg", "@1\nshared text\n@2\nB\n@3 = 1\n@5 = 3\n"}});
  for (const auto& e : out.errors) ADD_FAILURE() << e.ToString();
  ASSERT_TRUE(out.ok);
  const std::string& f = out.files.at(0);
  // Six offsets; 1, 3 and 5 name the same bytes, which are there once.
  auto offset = [&](int i) { return static_cast<uint8_t>(f[2 + 4 * i]) | static_cast<uint8_t>(f[3 + 4 * i]) << 8; };
  // The lambda reads just the low two bytes of an offset, which is enough for a file this small.
  EXPECT_EQ(offset(1), offset(3));
  EXPECT_EQ(offset(1), offset(5));
  EXPECT_EQ(f.find("shared text"), f.rfind("shared text"));
  const std::string dumped = msgc::Dump(f, 0);
  EXPECT_NE(dumped.find("@3 = 1\n"), std::string::npos) << dumped;
  // Message 5 was written as "= 3", but the dump names the first id that holds the bytes.
  EXPECT_NE(dumped.find("@5 = 1\n"), std::string::npos) << dumped;
  ExpectRoundTrip("@1\nshared text\n@2\nB\n@3 = 1\n@5 = 3\n@7 = 2\n@8\n\n@9 = 8\n");
  // Each of these must fail: a target that is absent, the id itself, a later id, no number,
  // nothing at all, and an id in another file (0 is in file 0, 60000 in file 12).
  for (const char* bad :
       {"@1\nA\n@1 = 0\n", "@1 = 1\n", "@1 = 2\n@2\nB\n", "@1 = x\n", "@1 =\n", "@0\nA\n@60000 = 0\n", "@3 = 2\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(msgc::Compile({{"t.msg", bad}}).ok);
  }
}

// 2000 messages pointing at one 100,000-byte text: the dump holds the text
// once (it used to hold it 2000 times, 200 MB), and coverage walks it once.
TEST(Msgc, OverlappingMessagesDumpInLinearSize) {
  const uint32_t count = 2000;
  std::string file;
  file.push_back(static_cast<char>(count & 0xFF));
  file.push_back(static_cast<char>(count >> 8));
  // The text starts right after the table, at 2 + 4 * 2000 = 8002, and every offset holds that
  // same value.
  const uint32_t text_at = 2 + 4 * count;
  for (uint32_t i = 0; i < count; ++i) {
    for (int k = 0; k < 4; ++k) file.push_back(static_cast<char>(text_at >> (8 * k)));
  }
  file += std::string(100000, 'a') + std::string("\x05\x05\x05", 3);
  const std::string dumped = msgc::Dump(file, 1);
  // The text plus 1999 short lines like "@5001 = 5000" comes to roughly 126,000 bytes, so the
  // bound leaves room but not for a second copy.
  EXPECT_LT(dumped.size(), 200000u);
  EXPECT_EQ(dumped.find(std::string(100000, 'a')), dumped.rfind(std::string(100000, 'a')));
  const msgc::CompileOutput again = msgc::Compile({{"d.msg", dumped}});
  for (const auto& e : again.errors) ADD_FAILURE() << e.ToString();
  ASSERT_TRUE(again.ok);
  // Compiled back: the text once (after the shared empty message), every
  // message pointing at it.
  const std::string& f = again.files.at(1);
  // That is the table (8002), the shared empty message (3) and the text with its end code
  // (100,003): 108,008 bytes.
  ASSERT_EQ(f.size(), 2 + 4 * count + 3 + 100003u);
  // Compares the four raw offset bytes of each id with the last id's. Being fatal, it stops at the
  // first difference instead of reporting up to 2000.
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(f.compare(2 + 4 * i, 4, f, 2 + 4 * (count - 1), 4), 0) << i;
  (void)msgc::CoverageOf(file);
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, so
// callers see it only through their later checks.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sources of the sample set (tools/msgc/sample/*.msg).
std::vector<msgc::Source> SampleSources() {
  std::vector<msgc::Source> sources;
  // The directory's order is unspecified, so tests must not rely on the order of the sources.
  for (const auto& e : std::filesystem::directory_iterator(ORVEX_MSGC_SAMPLE_DIR)) {
    if (e.path().extension() == ".msg") sources.push_back({e.path().filename().string(), ReadAll(e.path())});
  }
  return sources;
}

TEST(Msgc, SampleFilesDumpAndCompileBack) {
  const std::vector<msgc::Source> sources = SampleSources();
  // Without a minimum, an empty folder would pass with nothing checked.
  ASSERT_GE(sources.size(), 2u);  // system.msg and tour.msg at least
  for (const msgc::Source& s : sources) {
    SCOPED_TRACE(s.name);
    ExpectRoundTrip(s.text);
  }
  // The files the sample tree holds, with the generated sources in them.
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  // Must come before the path is built, since a std::string cannot be made from a null pointer.
  ASSERT_NE(nullptr, sample);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(sample) + "/install/Msg")) {
    SCOPED_TRACE(e.path().string());
    std::string unpacked, error;
    ASSERT_TRUE(msgc::UnpackMessageFile(ReadAll(e.path()), &unpacked, &error)) << error;
    // The index comes from the name because Dump needs it to write full ids: entry 3 of file 12 is
    // 60003.
    const int index = msgc::MessageFileIndexFromName(e.path().filename().string());
    const std::string dumped = msgc::Dump(unpacked, index);
    const msgc::CompileOutput again = msgc::Compile({{"dump.msg", dumped}});
    for (const auto& d : again.errors) ADD_FAILURE() << d.ToString();
    ASSERT_EQ(1u, again.files.count(index));
    // A plain comparison, so that a failure does not print two whole binary files.
    EXPECT_TRUE(again.files.at(index) == unpacked);
    ++files;
  }
  EXPECT_GE(files, 3);  // 00, 01 and 12
}

// The tour keeps every token kind in use, and every message of it states
// its text.
TEST(Msgc, TheTourCoversEveryTokenKind) {
  const msgc::CompileOutput out =
      msgc::Compile({{"tour.msg", ReadAll(std::filesystem::path(ORVEX_MSGC_SAMPLE_DIR) / "tour.msg")}});
  for (const auto& d : out.errors) ADD_FAILURE() << d.ToString();
  ASSERT_TRUE(out.ok);
  // The parentheses keep the macro from splitting its arguments at the comma in the braces. The
  // lambda runs at once and collects the file indexes.
  EXPECT_EQ((std::set<int>{0, 12}), [&] {
    std::set<int> indexes;
    for (const auto& [index, unpacked] : out.files) indexes.insert(index);
    return indexes;
  }());
  std::set<std::string> kinds;
  for (const auto& [index, unpacked] : out.files) {
    const std::set<std::string> found = msgc::CoverageOf(unpacked);
    kinds.insert(found.begin(), found.end());
  }
  // Kinds are pooled over both files first, so a kind may appear in either one.
  for (const std::string& kind : msgc::AllTokenKinds()) EXPECT_EQ(1u, kinds.count(kind)) << kind;
  for (const msgc::MessageInfo& m : out.messages) {
    SCOPED_TRACE(m.id);
    // 60900..60999 belong to the benchmark messages.
    EXPECT_TRUE(m.id < 100 || (m.id >= 60000 && m.id < 60900));
    int expects = 0;
    for (const msgc::Directive& d : m.directives) expects += d.keyword == "expect";
    // Exactly one: the run test skips a message without an expectation, and of two it would use
    // just the last.
    EXPECT_EQ(1, expects);
  }
}

// Case and folder do not matter when a name is read, but the number must be two digits; anything
// else gives -1.
TEST(Msgc, FileNames) {
  EXPECT_EQ("OVXMSG07.OVX", msgc::MessageFileName(7));
  EXPECT_EQ(7, msgc::MessageFileIndexFromName("dir/ovxmsg07.ovx"));
  EXPECT_EQ(-1, msgc::MessageFileIndexFromName("OVXMSGab.OVX"));
  EXPECT_EQ(-1, msgc::MessageFileIndexFromName("OVXMSG1.OVX"));
}

}  // namespace

namespace {

// High byte first, the reverse of the message file's own numbers: 284 becomes 00 00 01 1C.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An Lw2 container with one stored entry whose header states `unpacked`.
std::string StoredContainer(const std::string& data, uint32_t unpacked) {
  // The header is 16 zero bytes, the 256 byte values in order and three four-byte numbers: 16 +
  // 256 + 12 = 284, which is the data offset written below.
  std::string s(16, '\0');
  for (int v = 0; v < 256; ++v) s.push_back(static_cast<char>(v));
  return s + Be32(static_cast<uint32_t>(data.size())) + Be32(unpacked) + Be32(284) + data;
}

TEST(Msgc, UnpackRefusesWhatTheProgramRefuses) {
  const std::string file("\x01\x00\x06\x00\x00\x00\x05\x05\x05", 9);
  std::string unpacked, error;
  // The valid case comes first, so the refusals that follow are due to the changed size and not to
  // a badly built container. The nine bytes are count 1, offset 6 and the end code.
  ASSERT_TRUE(msgc::UnpackMessageFile(StoredContainer(file, 9), &unpacked, &error)) << error;
  EXPECT_EQ(file, unpacked);
  // A forged size is refused before anything is allocated for it.
  EXPECT_FALSE(msgc::UnpackMessageFile(StoredContainer(file, 0x70000000u), &unpacked, &error));
  EXPECT_EQ("unpacked size above 2 MiB", error);
  // A stated size of zero is refused too, though the entry carries nine bytes.
  EXPECT_FALSE(msgc::UnpackMessageFile(StoredContainer(file, 0), &unpacked, &error));
  EXPECT_FALSE(msgc::UnpackMessageFile("not a container", &unpacked, &error));
}

}  // namespace
