// The formatter and the scratch strings never allocate. The test binary
// counts allocations (tests/support/counting_new.cpp).
#include <gtest/gtest.h>

#include "foundation/ring_strings.h"
#include "foundation/text_format.h"
#include "platform/sj.h"
#include "tests/support/counting_new.h"

namespace {

TEST(TextFormatAllocation, FormattingMakesNoHeapAllocation) {
  // The counter sees allocations at all.
  long before_probe = orvex::test::AllocationCount();
  // Calls the operator directly, because a compiler may drop the allocation of an unused new
  // expression, and the probe would then count nothing.
  void* probe = ::operator new(16);
  ::operator delete(probe);
  ASSERT_EQ(orvex::test::AllocationCount(), before_probe + 1);

  // Output goes to static and stack storage, so an allocation counted in the loop can only come
  // from the calls under test.
  static char big[4096];
  char small[32];
  const char* null_text = nullptr;
  long before = orvex::test::AllocationCount();
  int total = 0;
  for (int i = 0; i < 50; ++i) {
    total += FormatText(big, "%d %i %u %o %x %X %c %s %5.3d %-8s| %=9d %#x %+d % d %%", i, -i, i, i, i, i, 'c', "text",
                        i, "ab", i, i, i, i);
    total += FormatText(big, "%w %y %y %m %M %t %T %k %12m %-4w %s", i, i, i * 1000, i * 37, -i, i * 12345, i * 10001,
                        i * 123457, -i, i, null_text);
    // The widths of 2000 run far past the 32-byte buffer, which covers the path that drops output.
    total += FormatTextN(sizeof(small), small, "%2000s|%2000w|%s", "x", i, "表示"_sj);
    total += FormatTextTo(small, "%*d %.*s", 40, i, 3, "abcdef");
    total += static_cast<int>(g_ring_strings.Format("%k/%s", i * 100003, "ring")[0]);
    total += static_cast<int>(FormatIntTemp(i)[0]);
  }
  EXPECT_EQ(orvex::test::AllocationCount(), before);
  // A positive sum shows that the calls produced output.
  EXPECT_GT(total, 0);
}

}  // namespace
