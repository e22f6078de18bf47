// The test allocator's guards: a payload starts filled with 0xCD, and a
// byte written just before a payload or past its last word is seen by
// GuardsIntact, for small blocks and for a surface-sized one.
#include "tests/support/test_allocator.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(TestAllocatorGuards, AWriteOutsideThePayloadIsSeen) {
  struct Case {
    int size;
    int past;  // the first byte past the payload that a guard covers
  };
  const Case cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {64, 64}, {3 << 20, 3 << 20}};
  for (const Case& c : cases) {
    orvex::test::TestAllocator alloc;
    auto* p = static_cast<uint8_t*>(alloc.AllocAligned(c.size, 16, nullptr));
    ASSERT_NE(p, nullptr) << c.size;
    for (int i = 0; i < c.size; ++i) ASSERT_EQ(p[i], 0xCD) << c.size << " at " << i;
    EXPECT_TRUE(alloc.GuardsIntact()) << c.size;
    for (int i = 0; i < c.size; ++i) p[i] = 0x11;  // the whole payload is the caller's
    EXPECT_TRUE(alloc.GuardsIntact()) << c.size;

    p[c.past] ^= 0xFF;
    EXPECT_FALSE(alloc.GuardsIntact()) << c.size << ": a byte past the payload";
    p[c.past] ^= 0xFF;
    p[c.past + 63] ^= 0xFF;
    EXPECT_FALSE(alloc.GuardsIntact()) << c.size << ": the guard's last byte";
    p[c.past + 63] ^= 0xFF;
    p[-1] ^= 0xFF;
    EXPECT_FALSE(alloc.GuardsIntact()) << c.size << ": a byte before the payload";
    p[-1] ^= 0xFF;
    p[-64] ^= 0xFF;
    EXPECT_FALSE(alloc.GuardsIntact()) << c.size << ": the first guard byte";
    p[-64] ^= 0xFF;
    EXPECT_TRUE(alloc.GuardsIntact()) << c.size;
    alloc.Free(p);
  }
}

}  // namespace
