// The long soak of the transport: twenty seeds, each a fresh pair moving
// thousands of messages both ways through loss, duplicates and reordering.
#include <gtest/gtest.h>

#include "tests/net/support/faults_fixture.h"

namespace {

using orvex::test::Faults;

TEST_F(Faults, LongSoakWithLossDuplicatesAndReordering) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const uint32_t messages = 2000;
#else
  const uint32_t messages = 10000;
#endif
  fabric.record = false;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    ASSERT_TRUE(Soak(seed, messages));
  }
}

}  // namespace
