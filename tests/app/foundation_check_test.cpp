#include "app/foundation_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/hvgl/memory_pools.h"
#include "platform/cp932.h"
#include "platform/sj.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tests/support/ui_harness.h"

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
  // The check brings up the system object and the pools as start-up does;
  // a UI harness an earlier test left up in this process would lend it its
  // system, and the check would lay the pools over the harness's.
  orvex::test::UiHarness::ReleaseShared();
  orvex::test::TempTree tree;
  tree.MakeDir("install");
  tree.MakeDir("documents/Hollowick/OrvexVS/LOG");
  orvex::test::ScopedEnv install("ORVEX_INSTALL_DIR", tree.Path("install"));
  // The check changes to the install folder, which goes with the tree: the
  // process's folder is given back before that.
  orvex::test::ScopedCwd cwd(tree.root());
  int rc = -1;
  std::string out = RunCheck(&rc);
  EXPECT_EQ(rc, 0) << out;
  // Its system and block are gone when it returns, and no pool is left
  // over them.
  for (int i = 0; i < kMemoryPoolCount; ++i) {
    EXPECT_EQ(g_memory_pools[static_cast<size_t>(i)]->GetCapacity(), 0) << "pool " << i + 1;
    EXPECT_EQ(g_memory_pool_buffers[static_cast<size_t>(i)], nullptr) << "pool " << i + 1;
  }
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
