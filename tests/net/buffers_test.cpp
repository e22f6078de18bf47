// Connection buffers: work buffer carving, staging, block pools and
// lists, rings and event sets.
#include <gtest/gtest.h>

#include <vector>

#include "net/buffers.h"
#include "net/context.h"
#include "net/result.h"
#include "tests/net/support/host_alloc.h"

namespace {

using orvex::test::HostAlloc;

// Exercises the storage pieces under a connection, without any network traffic. Each test gets a
// fresh context on the counting host allocator and a work buffer of 0x2000 bytes, and the staging
// area, block pool, rings and event set are all set up from that buffer. Teardown finalizes the
// buffer while its context still exists, then cleans up the context and expects every host
// allocation to be returned.
class Buffers : public ::testing::Test {
 protected:
  void SetUp() override {
    HostAlloc::Reset();
    HvolStartupParams params{HostAlloc::Allocate, HostAlloc::Free, -1, 0, 0};
    HvolContextSettings settings{};
    ASSERT_EQ(hvolContextStartup(&params, &settings, &ctx), 0u);
    ASSERT_EQ(hvolNetWorkBufferInitialize(ctx, &wb, 0x2000), 0u);
  }
  void TearDown() override {
    hvolNetWorkBufferFinalize(ctx, &wb);
    hvolContextCleanup(ctx);
    EXPECT_EQ(HostAlloc::Outstanding(), 0);
  }
  HvolContext* ctx = nullptr;
  HvolNetWorkBuffer wb{};
};

TEST_F(Buffers, WorkBufferRoundsToSixteenAndRunsOut) {
  HvolNetWorkBuffer zero{};
  EXPECT_EQ(hvolNetWorkBufferInitialize(ctx, &zero, 0), hvol::kNetInvalidSize);
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(hvolNetWorkBufferAlloc(&wb, &a, 1), 0u);
  ASSERT_EQ(hvolNetWorkBufferAlloc(&wb, &b, 17), 0u);
  // One byte takes 16 and 17 bytes take 32, so b starts at offset 16 and the next free offset is
  // 16 + 32 = 48.
  EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 16);
  EXPECT_EQ(wb.next, 48u);
  void* c = nullptr;
  // Only 0x2000 - 48 = 8144 bytes are left, so the full size no longer fits and the output pointer
  // stays null.
  EXPECT_EQ(hvolNetWorkBufferAlloc(&wb, &c, 0x2000), hvol::kNetAllocFailed);
  EXPECT_EQ(c, nullptr);
}

TEST_F(Buffers, StagingAppendConsumeAndReset) {
  HvolNetStaging st;
  ASSERT_EQ(hvolNetStagingInitialize(&wb, &st, 8), 0u);
  EXPECT_EQ(hvolNetStagingAppend(&st, "abcdef", 6), 0u);
  // 6 + 3 is over the capacity of 8. The append is refused as a whole: the counts below still work
  // with six bytes.
  EXPECT_EQ(hvolNetStagingAppend(&st, "xyz", 3), hvol::kNetNoRoom);
  EXPECT_EQ(hvolNetStagingConsume(&st, 9), hvol::kNetInvalidArgument);
  EXPECT_EQ(hvolNetStagingConsume(&st, 4), 0u);
  EXPECT_EQ(hvolNetStagingUnread(&st), 2u);
  // Just 2 bytes are unread, yet a count of 6 is accepted, so the limit is not the unread count.
  // The 9 above was refused.
  EXPECT_EQ(hvolNetStagingConsume(&st, 6), 0u);
  EXPECT_EQ(st.write, 0u);  // everything consumed: reset
}

TEST_F(Buffers, NodesTakeRunsOfThirtyTwoByteBlocksFirstFit) {
  HvolNetBlockPool pool;
  ASSERT_EQ(hvolNetPoolInitialize(&pool, &wb, 400, kHvolBlockSize), 0u);
  EXPECT_EQ(pool.count, 10u);  // 400 / (32 + 8)
  HvolNetMessageList list;
  hvolNetListInitialize(&list, &pool, kHvolListCapacity);
  // The block counts fit 48 bytes of bookkeeping before the payload: 48 + 16 = 64 fills two blocks
  // of 32, and 48 + 17 = 65 needs a third.
  struct {
    uint32_t size;
    uint32_t blocks;
  } sizes[] = {{1, 2}, {16, 2}, {17, 3}};
  HvolResult err = 0;
  for (auto s : sizes) {
    uint32_t before = pool.in_use;
    HvolNetMessageNode* n = hvolNetNodeAlloc(&list, s.size, 1, nullptr, 0, &err);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(pool.in_use - before, s.blocks) << s.size;
  }
  // 7 of 10 in use, free: 3 at the end. Free the middle run (2 blocks) and
  // ask for 4: only 5 free in total, split 2 + 3, so it fails.
  HvolNetMessageNode* second = hvolNetNodeAt(&list, hvolNetNodeAt(&list, list.first)->next);
  hvolNetNodeFree(&list, second);
  EXPECT_EQ(pool.in_use, 5u);
  // The longest free run is 3 blocks, or 96 bytes, which is less than the payload of 100 alone.
  EXPECT_EQ(hvolNetNodeAlloc(&list, 100, 1, nullptr, 0, &err), nullptr);
  EXPECT_EQ(err, hvol::kNetNoRoom);
  // Two blocks fit into the hole first.
  HvolNetMessageNode* fits = hvolNetNodeAlloc(&list, 10, 1, nullptr, 0, &err);
  ASSERT_NE(fits, nullptr);
  // The nodes took blocks 0-1, 2-3 and 4-6, so the freed hole starts at block 2 and is chosen
  // before the free run at 7.
  EXPECT_EQ(fits->first_block, 2u);
  // Ready/take by kind.
  hvolNetNodeSetState(&list, fits, kNodeReady);
  EXPECT_EQ(hvolNetListTakeReadyKind(&list, 4), nullptr);
  // The node was allocated with kind 1, so asking for kind 4 passes it over. Once taken it is no
  // longer ready, and the next take finds nothing.
  EXPECT_EQ(hvolNetListTakeReadyKind(&list, 1), fits);
  EXPECT_EQ(hvolNetListTakeReady(&list), nullptr);
  hvolNetListDeactivate(&list);
  EXPECT_EQ(hvolNetNodeAlloc(&list, 1, 1, nullptr, 0, &err), nullptr);
  // An inactive list gives its own error, distinct from the kNetNoRoom of a full pool.
  EXPECT_EQ(err, hvol::kNetNoNode);
  // Three nodes still hold 2 + 2 + 3 blocks here; finalizing the list gives them all back to the
  // pool.
  hvolNetListFinalize(&list);
  EXPECT_EQ(pool.in_use, 0u);
}

TEST_F(Buffers, RingsHoldOneHundredFifty) {
  HvolNetRing ring;
  ASSERT_EQ(hvolNetRingInitialize(&ring, &wb, kRingSendRequests, kHvolRingCapacity), 0u);
  HvolNetRing bad;
  EXPECT_EQ(hvolNetRingInitialize(&bad, &wb, 3, 10), static_cast<HvolResult>(-1));
  EXPECT_EQ(hvolNetRingInitialize(&bad, &wb, kRingSent, 0), hvol::kNetInvalidArgument);
  uint32_t v = 0;
  EXPECT_EQ(hvolNetRingPop(&ring, &v), 0u);
  for (uint32_t i = 0; i < 150; ++i) ASSERT_EQ(hvolNetRingPush(&ring, &i), 0u);
  EXPECT_FALSE(hvolNetRingHasRoom(&ring));
  uint32_t extra = 150;
  EXPECT_EQ(hvolNetRingPush(&ring, &extra), hvol::kNetNoRoom);
  for (uint32_t i = 0; i < 150; ++i) {
    // Pop returns the count before the removal, from 150 down to 1, so a return of 0 can only mean
    // that the ring was empty.
    EXPECT_EQ(hvolNetRingPop(&ring, &v), 150 - i);
    EXPECT_EQ(v, i);
  }
  EXPECT_FALSE(hvolNetRingHasRoom(nullptr));
}

TEST_F(Buffers, EventSetReportsTheLowestBitAndResetsItAlone) {
  HvolNetEventSet* set = hvolNetEventSetCreate(&wb);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(hvolNetEventSetWait(set, 0), kEventTimeout);
  hvolNetEventSetSignal(set, 2);
  hvolNetEventSetSignal(set, 8);
  EXPECT_EQ(hvolNetEventSetWait(set, 0), 2u);
  EXPECT_EQ(hvolNetEventSetWait(set, 0), 8u);
  EXPECT_EQ(hvolNetEventSetWait(set, 5), kEventTimeout);
  hvolNetEventSetSignal(set, 16);
  hvolNetEventSetResetAll(set);
  EXPECT_EQ(hvolNetEventSetWait(set, 0), kEventTimeout);
  hvolNetEventSetClose(set);
}

}  // namespace
