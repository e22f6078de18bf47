// The z key of a layer and an offset, in unsigned 32-bit arithmetic.
#include "graphics/widgets/small_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(SmallHelpers, MakeZKey) {
  EXPECT_EQ(MakeZKey(1, 0), 0x10001u);
  EXPECT_EQ(MakeZKey(0x1000, 0xFFE), 0x10000FFFu);
  EXPECT_EQ(MakeZKey(0xFFFF, 0xFFFF), 0u) << "wraps in 32 bits";
}

}  // namespace
