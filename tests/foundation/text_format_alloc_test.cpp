// The formatter and the scratch strings never allocate. This file replaces
// the global allocation functions of the test binary to count calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "foundation/ring_strings.h"
#include "foundation/text_format.h"
#include "platform/sj.h"

namespace {
std::atomic<long> g_allocations{0};

void* CountedAlloc(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(TextFormatAllocation, FormattingMakesNoHeapAllocation) {
  // The counter sees allocations at all.
  long before_probe = g_allocations.load();
  void* probe = ::operator new(16);
  ::operator delete(probe);
  ASSERT_EQ(g_allocations.load(), before_probe + 1);

  static char big[4096];
  char small[32];
  const char* null_text = nullptr;
  long before = g_allocations.load();
  int total = 0;
  for (int i = 0; i < 50; ++i) {
    total += FormatText(big, "%d %i %u %o %x %X %c %s %5.3d %-8s| %=9d %#x %+d % d %%", i, -i, i, i, i, i, 'c',
                        "text", i, "ab", i, i, i, i);
    total += FormatText(big, "%w %y %y %m %M %t %T %k %12m %-4w %s", i, i, i * 1000, i * 37, -i, i * 12345,
                        i * 10001, i * 123457, -i, i, null_text);
    total += FormatTextN(sizeof(small), small, "%2000s|%2000w|%s", "x", i, "表示"_sj);
    total += FormatTextTo(small, "%*d %.*s", 40, i, 3, "abcdef");
    total += static_cast<int>(g_ring_strings.Format("%k/%s", i * 100003, "ring")[0]);
    total += static_cast<int>(FormatIntTemp(i)[0]);
  }
  EXPECT_EQ(g_allocations.load(), before);
  EXPECT_GT(total, 0);
}

}  // namespace
