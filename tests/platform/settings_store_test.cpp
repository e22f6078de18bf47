/*
 * Checks that settings written through SettingsStore land in a text file of sections and typed
 * values and come back unchanged. Writes go through a temporary file next to the real one, so the
 * tests compare the exact file text as well as the values read, and use a fault hook to make a
 * rewrite fail. Files written by hand, with duplicates, foreign sections and damaged lines, show
 * what a read skips and what a rewrite keeps. The last test uses SettingsDocument by itself, in
 * memory, to check how section names are escaped.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/sj.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace {

using orvex::test::ScopedEnv;
using orvex::test::TempTree;

constexpr const char* kKey = "Software\\Hollowick\\OrvexVS";

// The members are built in this order because the environment variable and the store take their
// paths from tree_. SetUp creates the folder first, since a write into a missing folder fails with
// ENOENT.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(store_.CreateFolder(), 0); }
  // The fault hook is set globally, not per store, so it is cleared here or it would fail the
  // writes of later tests.
  void TearDown() override { platform::SetSettingsStoreFaultForTesting({}); }

  std::string FileText() const { return tree_.ReadFile("store/registry.ini"); }

  TempTree tree_;
  ScopedEnv install_{"ORVEX_INSTALL_DIR", tree_.Path("install")};
  platform::SettingsStore store_{tree_.Path("store/registry.ini")};
};

TEST_F(SettingsStoreTest, FileFormatIsTheDocumentedOne) {
  ASSERT_EQ(store_.WriteDword(kKey, "SoundMode", 0), 0);
  ASSERT_EQ(store_.WriteDword(kKey, "WindowSizeX", 0x780), 0);
  // The value is \\.\DISPLAY1. Its three backslashes are written as \x5C, because a backslash
  // starts an escape in the file.
  ASSERT_EQ(store_.WriteString(kKey, "DisplayName", "\\\\.\\DISPLAY1"), 0);
  EXPECT_EQ(FileText(),
            "[Software\\Hollowick\\OrvexVS]\n"
            "SoundMode=dword:00000000\n"
            "WindowSizeX=dword:00000780\n"
            "DisplayName=string:\\x5C\\x5C.\\x5CDISPLAY1\n");
  EXPECT_FALSE(tree_.Exists("store/registry.ini.tmp"));
}

TEST_F(SettingsStoreTest, ValuesRoundTripThroughTheFile) {
  // Names must survive as well as values: a name holding "=" must not be cut at it, nor one in
  // brackets be taken for a section line. The value with a NUL is built with an explicit length,
  // as a plain literal would be cut there.
  struct Case {
    const char* label;
    std::string name;
    std::string value;
  };
  // A plain array: clang 14 crashes on _sj literals inside a
  // std::initializer_list of aggregates.
  const Case cases[] = {
      {"plain", "Name", "plain text"},
      {"cp932", "武力"_sj, "ヴェンダリコスQX 実行エラー"_sj},
      {"trail byte 0x5C", "十"_sj, "表示"_sj},
      {"equals", "a=b", "x=y=z"},
      {"brackets", "[x]", "]tail["},
      {"control bytes", "tab\there", std::string("line\nbreak\r\x01\x1b\x7f\xff", 15)},
      {"embedded NUL", "nul", std::string("a\0b", 3)},
      {"literal escape text", "\\x41", "\\x41 stays \\x5C"},
      {"spaces kept", " spaced ", "  "},
      {"empty value", "empty", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(store_.WriteString(kKey, c.name, c.value), 0) << c.label;
  }
  const uint32_t dwords[] = {0, 1, 0x1F, 0x80000000u, 0xFFFFFFFFu};
  for (uint32_t v : dwords) {
    ASSERT_EQ(store_.WriteDword("Software\\Other\\Key", "v" + std::to_string(v), v), 0);
  }

  // Only printable ASCII reaches the file.
  for (char c : FileText()) {
    // The check holds for either signedness of char: bytes from 0x80 up are negative where char is
    // signed and fail the lower bound, and fail the upper bound where it is not.
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(static_cast<unsigned char>(c));
  }
  // A second store on the same path, so the values have to come from the file and not from
  // anything store_ may still hold.
  platform::SettingsStore fresh(store_.path());
  for (const Case& c : cases) {
    std::string got;
    ASSERT_TRUE(fresh.ReadString(kKey, c.name, &got)) << c.label;
    EXPECT_EQ(got, c.value) << c.label;
  }
  for (uint32_t v : dwords) {
    uint32_t got = 7;
    ASSERT_TRUE(fresh.ReadDword("Software\\Other\\Key", "v" + std::to_string(v), &got));
    EXPECT_EQ(got, v);
  }
}

TEST_F(SettingsStoreTest, AbsentValuesReportZeroAndLeaveTheOutputAlone) {
  struct Case {
    const char* label;
    const char* file;  // nullptr: no file at all
    const char* section;
    const char* name;
  };
  const Case cases[] = {
      {"no file", nullptr, kKey, "A"},
      {"no section", "[Other]\nA=dword:00000001\n", kKey, "A"},
      {"no value", "[Software\\Hollowick\\OrvexVS]\nB=dword:00000001\n", kKey, "A"},
      {"parent key", "[Software\\Hollowick\\OrvexVS\\Sub]\nA=dword:00000001\n", kKey, "A"},
      {"value of another section", "[X]\n[Software\\Hollowick\\OrvexVS]\n[Y]\nA=dword:00000001\n", kKey, "A"},
  };
  for (const Case& c : cases) {
    // The case without a file has to come first, since nothing removes the file a later case
    // writes.
    if (c.file) tree_.WriteFile("store/registry.ini", c.file);
    uint32_t dword = 0xCAFEF00D;
    std::string text = "untouched";
    EXPECT_FALSE(store_.ReadDword(c.section, c.name, &dword)) << c.label;
    EXPECT_FALSE(store_.ReadString(c.section, c.name, &text)) << c.label;
    EXPECT_EQ(dword, 0xCAFEF00Du) << c.label;
    EXPECT_EQ(text, "untouched") << c.label;
  }
}

TEST_F(SettingsStoreTest, TypesDoNotMix) {
  ASSERT_EQ(store_.WriteDword(kKey, "Number", 5), 0);
  ASSERT_EQ(store_.WriteString(kKey, "Text", "5"), 0);
  std::string text = "untouched";
  uint32_t dword = 99;
  EXPECT_FALSE(store_.ReadString(kKey, "Number", &text));
  EXPECT_FALSE(store_.ReadDword(kKey, "Text", &dword));
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(dword, 99u);

  // Writing the other type replaces the value.
  ASSERT_EQ(store_.WriteString(kKey, "Number", "five"), 0);
  EXPECT_FALSE(store_.ReadDword(kKey, "Number", &dword));
  ASSERT_TRUE(store_.ReadString(kKey, "Number", &text));
  EXPECT_EQ(text, "five");
}

TEST_F(SettingsStoreTest, NamesIgnoreAsciiCaseAndKeepTheirSpelling) {
  ASSERT_EQ(store_.WriteDword(kKey, "ScreenMode", 1), 0);
  // Section and name match the first write apart from case, so this replaces the value; the file
  // keeps one line in the spelling first used.
  ASSERT_EQ(store_.WriteDword("SOFTWARE\\hollowick\\orvexvs", "screenMODE", 2), 0);
  uint32_t v = 0;
  ASSERT_TRUE(store_.ReadDword("software\\HOLLOWICK\\OrvexVS", "SCREENMODE", &v));
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(FileText(), "[Software\\Hollowick\\OrvexVS]\nScreenMode=dword:00000002\n");

  // Double-byte characters are compared exactly: katakana A (83 41) and DI
  // (83 61) differ only in the ASCII case of their trail byte.
  ASSERT_EQ(store_.WriteDword(kKey, "ア"_sj, 10), 0);
  // Folding case byte by byte would turn the trail byte 61 into 41 and make this write replace the
  // 10 with 20.
  ASSERT_EQ(store_.WriteDword(kKey, "ヂ"_sj, 20), 0);
  ASSERT_TRUE(store_.ReadDword(kKey, "ア"_sj, &v));
  EXPECT_EQ(v, 10u);
  ASSERT_TRUE(store_.ReadDword(kKey, "ヂ"_sj, &v));
  EXPECT_EQ(v, 20u);
}

TEST_F(SettingsStoreTest, DeleteAndListDwordNames) {
  // The first and third sections are one key spelled in two ways. Text is a string where it first
  // occurs, so the later dword text=4 is not listed, and ALPHA=9 is hidden behind Alpha=1; that
  // leaves Alpha, beta and Delta, in file order.
  tree_.WriteFile("store/registry.ini",
                  "[Software\\Hollowick\\OrvexVS]\n"
                  "Alpha=dword:00000001\n"
                  "Text=string:abc\n"
                  "beta=dword:00000002\n"
                  "[Other]\n"
                  "Gamma=dword:00000003\n"
                  "[software\\hollowick\\orvexvs]\n"
                  "ALPHA=dword:00000009\n"
                  "text=dword:00000004\n"
                  "Delta=dword:00000005\n");
  // A name counts once, with the type of its first occurrence.
  EXPECT_EQ(store_.DwordNames(kKey), (std::vector<std::string>{"Alpha", "beta", "Delta"}));
  EXPECT_EQ(store_.DwordNames("Other"), (std::vector<std::string>{"Gamma"}));
  EXPECT_TRUE(store_.DwordNames("Missing").empty());

  // Deleting removes every copy, so the later duplicate does not show.
  ASSERT_EQ(store_.DeleteValue(kKey, "alpha"), 0);
  uint32_t v = 0;
  EXPECT_FALSE(store_.ReadDword(kKey, "Alpha", &v));
  EXPECT_EQ(store_.DwordNames(kKey), (std::vector<std::string>{"beta", "Delta"}));
  ASSERT_TRUE(store_.ReadDword("Other", "Gamma", &v));
  EXPECT_EQ(v, 3u);

  // Deleting what is not there succeeds and does not touch the file.
  std::string before = FileText();
  // With this hook a rewrite would return EIO, so the 0 below shows that none was tried.
  platform::SetSettingsStoreFaultForTesting([](const std::string&) { return EIO; });
  EXPECT_EQ(store_.DeleteValue(kKey, "Nothing"), 0);
  EXPECT_EQ(FileText(), before);
}

TEST_F(SettingsStoreTest, FailedRewriteLeavesTheOldFile) {
  ASSERT_EQ(store_.WriteDword(kKey, "Kept", 1), 0);
  ASSERT_EQ(store_.WriteString(kKey, "Text", "old"), 0);
  const std::string before = FileText();

  std::string seen_temp;
  // The hook is given the path of the temporary file, and the errno value it returns becomes the
  // result of the write. It holds a reference to seen_temp, so it must not be called after this
  // test's body ends.
  platform::SetSettingsStoreFaultForTesting([&](const std::string& temp) {
    seen_temp = temp;
    return EIO;
  });
  EXPECT_EQ(store_.WriteDword(kKey, "Kept", 2), EIO);
  EXPECT_EQ(store_.WriteString(kKey, "New", "x"), EIO);
  EXPECT_EQ(store_.DeleteValue(kKey, "Text"), EIO);
  EXPECT_EQ(seen_temp, store_.path() + ".tmp");
  EXPECT_EQ(FileText(), before);
  EXPECT_FALSE(tree_.Exists("store/registry.ini.tmp"));

  platform::SetSettingsStoreFaultForTesting({});
  ASSERT_EQ(store_.WriteDword(kKey, "Kept", 2), 0);
  uint32_t v = 0;
  ASSERT_TRUE(store_.ReadDword(kKey, "Kept", &v));
  EXPECT_EQ(v, 2u);
}

TEST_F(SettingsStoreTest, FilesThatCannotBeUsedAreNeverReplaced) {
  // The folder is missing.
  platform::SettingsStore elsewhere(tree_.Path("missing/registry.ini"));
  EXPECT_EQ(elsewhere.WriteDword(kKey, "A", 1), ENOENT);
  EXPECT_FALSE(tree_.Exists("missing"));

  // The file exists but cannot be read: it is not overwritten.
  tree_.MakeDir("store/registry.ini");
  // A folder stands in the file's place here. The exact error is left open; what counts is that
  // the write fails and leaves no temporary file.
  EXPECT_NE(store_.WriteDword(kKey, "A", 1), 0);
  EXPECT_FALSE(tree_.Exists("store/registry.ini.tmp"));

  // No path at all.
  platform::SettingsStore nowhere("");
  EXPECT_EQ(nowhere.CreateFolder(), ENOENT);
  EXPECT_EQ(nowhere.WriteDword(kKey, "A", 1), ENOENT);
}

TEST_F(SettingsStoreTest, LinesThatDoNotParseSurviveARewrite) {
  tree_.WriteFile("store/registry.ini",
                  "; written by hand\n"
                  "Orphan=dword:00000001\n"
                  "\n"
                  "[Software\\Hollowick\\OrvexVS]\r\n"
                  "ScreenMode=dword:00000001\r\n"
                  "no equals sign\n"
                  "Bad=dword:XYZ\n"
                  "TooLong=dword:123456789\n"
                  "BadEscape=string:a\\qb\n"
                  "Weird=qword:1\n"
                  "\n"
                  "# before the next section\n"
                  "[Broken\n"
                  "Hidden=dword:00000007\n"
                  "[Tail] junk\n"
                  "\xff\xfe raw bytes\n"
                  "last line without end");
  uint32_t v = 0;
  std::string s;
  EXPECT_FALSE(store_.ReadDword(kKey, "Bad", &v));
  EXPECT_FALSE(store_.ReadDword(kKey, "TooLong", &v));
  EXPECT_FALSE(store_.ReadString(kKey, "BadEscape", &s));
  EXPECT_FALSE(store_.ReadDword(kKey, "Hidden", &v));  // under a broken section line
  ASSERT_TRUE(store_.ReadDword(kKey, "ScreenMode", &v));
  EXPECT_EQ(v, 1u);

  // The three writes take different paths: ScreenMode is replaced where it stands and loses its
  // carriage return, SoundMode has no line yet and goes in right behind ScreenMode, the section's
  // one readable value, and the New section is appended at the end, after the unfinished last line
  // gets its newline.
  ASSERT_EQ(store_.WriteDword(kKey, "ScreenMode", 0), 0);
  ASSERT_EQ(store_.WriteDword(kKey, "SoundMode", 0), 0);
  ASSERT_EQ(store_.WriteDword("New", "Value", 3), 0);
  EXPECT_EQ(FileText(),
            "; written by hand\n"
            "Orphan=dword:00000001\n"
            "\n"
            "[Software\\Hollowick\\OrvexVS]\r\n"
            "ScreenMode=dword:00000000\n"
            "SoundMode=dword:00000000\n"
            "no equals sign\n"
            "Bad=dword:XYZ\n"
            "TooLong=dword:123456789\n"
            "BadEscape=string:a\\qb\n"
            "Weird=qword:1\n"
            "\n"
            "# before the next section\n"
            "[Broken\n"
            "Hidden=dword:00000007\n"
            "[Tail] junk\n"
            "\xff\xfe raw bytes\n"
            "last line without end\n"
            "[New]\n"
            "Value=dword:00000003\n");
}

// In a section name a backslash stays raw unless it would be read back as the start of an escape:
// in A\x41 it becomes \x5C, before the closing bracket it stays.
TEST(SettingsDocumentTest, SectionNamesKeepBackslashesAndEscapeTheRest) {
  struct Case {
    std::string section;
    std::string line;
  };
  const Case cases[] = {
      {"Software\\Hollowick\\OrvexVS\\Configs", "[Software\\Hollowick\\OrvexVS\\Configs]"},
      {"A\\x41", "[A\\x5Cx41]"},  // would otherwise read back as "AA"
      {"[odd]", "[\\x5Bodd\\x5D]"},
      {"表"_sj, "[\\x95\\]"},  // its trail byte is a backslash and stays one
      {"trailing\\", "[trailing\\]"},
  };
  for (const Case& c : cases) {
    platform::SettingsDocument doc;
    doc.WriteDword(c.section, "v", 1);
    std::string text = doc.Serialize();
    EXPECT_EQ(text.substr(0, text.find('\n')), c.line);
    platform::SettingsDocument back = platform::SettingsDocument::Parse(text);
    uint32_t v = 0;
    EXPECT_TRUE(back.ReadDword(c.section, "v", &v)) << c.line;
    // Parsing and writing again must give the same bytes, so a rewrite does not escape names a
    // second time.
    EXPECT_EQ(back.Serialize(), text);
  }
}

}  // namespace
