// Reserved blocks and the large-page advice: only a block advised for large
// pages asks for them; a plain reservation (the program's start-up block)
// keeps small pages, so the pages it touches commit 4 KiB, not 2 MiB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/memory.h"

namespace {

// The flags of the mapping that holds `at`, from /proc/self/smaps ("" when
// not found).
std::string MappingFlags(const void* at) {
  std::ifstream smaps("/proc/self/smaps");
  const auto address = reinterpret_cast<std::uintptr_t>(at);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= address && address < end;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8) + " ";
  }
  return "";
}

TEST(PlatformMemory, LargePagesOnlyWhereAdvised) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "the kernel has no large pages on request";
  constexpr std::size_t kSize = std::size_t{8} << 20;
  void* plain = platform::ReserveMemory(kSize);
  void* advised = platform::ReserveMemory(kSize);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(advised, nullptr);
  // Not page-aligned on purpose: the whole pages inside are advised.
  platform::AdviseLargePages(static_cast<char*>(advised) + 100, kSize - 100);
  const std::string plain_flags = MappingFlags(static_cast<char*>(plain) + kSize / 2);
  const std::string advised_flags = MappingFlags(static_cast<char*>(advised) + kSize / 2);
  ASSERT_FALSE(plain_flags.empty());
  ASSERT_FALSE(advised_flags.empty());
  EXPECT_EQ(plain_flags.find(" hg "), std::string::npos) << plain_flags;
  EXPECT_NE(advised_flags.find(" hg "), std::string::npos) << advised_flags;
  // The partial first page keeps its small pages.
  EXPECT_EQ(MappingFlags(advised).find(" hg "), std::string::npos);
  platform::AdviseLargePages(nullptr, kSize);
  platform::ReleaseMemory(plain, kSize);
  platform::ReleaseMemory(advised, kSize);
}

}  // namespace
