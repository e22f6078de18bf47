// The base of the tests that draw into the program's general pool 8 (the
// menus' background, the start-up logos' layers) over the UI harness: the
// pool laid over a buffer of the fixture's own for each test; at the end the
// menus' background, when a test left it, destroyed, and the pool empty
// again.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "foundation/hvgl/memory_pools.h"
#include "frontend/menu/menu_background.h"
#include "tests/support/ui/harness_test.h"

namespace orvex::test {

class GeneralPoolTest : public UiHarnessTest {
 protected:
  explicit GeneralPoolTest(int pool_size) : pool_size_(pool_size) {}
  ~GeneralPoolTest() override { ::operator delete (buffer_, std::align_val_t{64}); }

  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(g_memory_pool8.Initialize(buffer_, pool_size_, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                          kMemoryPoolBucketCount));
  }
  void TearDown() override {
    if (g_menu_background_present) DestroyMenuBackground();
    EXPECT_EQ(g_memory_pool8.GetUsedSize(), 0) << "every block back in pool 8";
    g_memory_pool8.Detach();
  }

 private:
  int pool_size_;
  void* buffer_ = ::operator new (static_cast<std::size_t>(pool_size_), std::align_val_t{64});
};

}  // namespace orvex::test
