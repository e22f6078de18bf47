#include "app/foundation_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/cp932.h"
#include "platform/sj.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace {

std::string RunCheck(int* rc) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  *rc = RunFoundationCheck(out);
  std::fclose(out);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

TEST(FoundationCheckTest, WritesReadsFormatsAndLogsInATempTree) {
  orvex::test::TempTree tree;
  tree.MakeDir("install");
  tree.MakeDir("documents/Hollowick/OrvexVS/LOG");
  orvex::test::ScopedEnv install("ORVEX_INSTALL_DIR", tree.Path("install"));
  int rc = -1;
  std::string out = RunCheck(&rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("1 MiB written and read back: OK\n"), std::string::npos) << out;
  const char* expected[] = {"一億二千三百四十五万六千七百八十九\n"_sj, "2貫500文\n"_sj, "１０\n"_sj, "1万2345\n"_sj};
  for (const char* text : expected) {
    std::string utf8 = platform::Cp932ToUtf8(text);
    EXPECT_NE(out.find(utf8), std::string::npos) << utf8;
  }
  // The first run records the sound switch as 0 in the settings store.
  std::string store = tree.ReadFile("config/Hollowick/OrvexVS/registry.ini");
  EXPECT_NE(store.find("SoundMode=dword:00000000"), std::string::npos) << store;
  std::string log = tree.ReadFile("documents/Hollowick/OrvexVS/LOG/Orvex.log");
  EXPECT_NE(log.find("\tOpend\n"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 6), "Close\n");
  EXPECT_TRUE(tree.Exists("documents/Hollowick/OrvexVS/SAVEDATA/check.bin"));
}

}  // namespace
