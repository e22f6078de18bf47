/*
 * Two threads write to one settings file through separate store objects, and another store then
 * reads every value back. The folder is created before the threads start. Each writer has its own
 * failure counter, read only after both joins, so plain ints are enough.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/settings_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kWrites = 50;
#else
constexpr int kWrites = 200;
#endif

TEST(SettingsStoreThreadsTest, ConcurrentWritersLoseNothing) {
  orvex::test::TempTree tree;
  orvex::test::ScopedEnv install("ORVEX_INSTALL_DIR", tree.Path("install"));
  const std::string path = tree.Path("store/registry.ini");
  ASSERT_EQ(platform::SettingsStore(path).CreateFolder(), 0);

  // Each thread has its own store object over the same file, as two
  // subsystems would.
  auto writer = [&path](char prefix, int* failures) {
    platform::SettingsStore store(path);
    for (int i = 0; i < kWrites; ++i) {
      std::string name = std::string(1, prefix) + std::to_string(i);
      // The value depends on index and writer: for i = 5, 'A' writes 15 + 65 = 80 and 'B' writes
      // 81. The two series never meet, so a value stored under the other writer's name shows.
      if (store.WriteDword("Key", name, static_cast<uint32_t>(i * 3 + prefix)) != 0) ++*failures;
      if (i % 2 == 0 && store.WriteString("Key", name + "s", name) != 0) ++*failures;
    }
  };
  int failures_a = 0;
  int failures_b = 0;
  std::thread a(writer, 'A', &failures_a);
  std::thread b(writer, 'B', &failures_b);
  a.join();
  b.join();
  EXPECT_EQ(failures_a, 0);
  EXPECT_EQ(failures_b, 0);

  platform::SettingsStore store(path);
  // With 200 writes each, 400 names are expected. String values such as "A4s" must not be among
  // them.
  EXPECT_EQ(store.DwordNames("Key").size(), static_cast<size_t>(2 * kWrites));
  for (char prefix : {'A', 'B'}) {
    for (int i = 0; i < kWrites; ++i) {
      std::string name = std::string(1, prefix) + std::to_string(i);
      uint32_t v = 0;
      ASSERT_TRUE(store.ReadDword("Key", name, &v)) << name;
      EXPECT_EQ(v, static_cast<uint32_t>(i * 3 + prefix)) << name;
      std::string s;
      EXPECT_EQ(store.ReadString("Key", name + "s", &s), i % 2 == 0) << name;
    }
  }
}

}  // namespace
