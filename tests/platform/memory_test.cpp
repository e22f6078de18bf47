// Reserved blocks and the large-page advice: only a block advised for large
// pages asks for them; a plain reservation (the program's start-up block)
// keeps small pages, so the pages it touches commit 4 KiB, not 2 MiB.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Resident pages of `size` bytes at the page-aligned `block`.
int ResidentPages(void* block, std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((size + page - 1) / page);
  if (mincore(block, size, in.data()) != 0) return -1;
  int n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

// A map load commits its tables' pages in one request: every whole page
// inside the range becomes resident, the partial ones and the pages outside
// stay as they were, and no byte changes.
TEST(PlatformMemory, PrefaultCommitsTheWholePagesAndKeepsTheBytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t size = 64 * page;
  auto* block = static_cast<unsigned char*>(platform::ReserveMemory(size));
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(ResidentPages(block, size), 0);
  block[3 * page + 7] = 0x5a;  // one page written before
  platform::PrefaultMemory(nullptr, size);
  platform::PrefaultMemory(block + 2 * page + 1, 20 * page);  // whole pages 3..21
  const int resident = ResidentPages(block, size);
#if defined(MADV_POPULATE_WRITE)
  // A kernel older than the request refuses it, and the advice then
  // changes nothing.
  void* probe = platform::ReserveMemory(page);
  ASSERT_NE(probe, nullptr);
  const bool offered = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
  platform::ReleaseMemory(probe, page);
  EXPECT_EQ(resident, offered ? 19 : 1);
  EXPECT_EQ(ResidentPages(block, 3 * page), 0);
  EXPECT_EQ(ResidentPages(block + 22 * page, size - 22 * page), 0);
#else
  EXPECT_EQ(resident, 1);
#endif
  for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], i == 3 * page + 7 ? 0x5a : 0) << i;
  platform::ReleaseMemory(block, size);
}

}  // namespace
