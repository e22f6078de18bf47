// Connection layer without traffic: what the host's update does with slots
// a listener's worker is still setting up.
#include <gtest/gtest.h>

#include "net/connection.h"
#include "net/context.h"
#include "tests/net/support/host_alloc.h"
#include "tests/net/support/fabric.h"
#include "tests/net/support/net_peer.h"

namespace {

using namespace orvex::test;

// A listener's worker reserves a slot for an accepted connection and sets
// it up; if starting its worker fails, that worker tears the slot down and
// frees it. Meanwhile the host's update must leave the slot alone: moving it
// on (reserved, opening, open failed) would tear it down a second time and
// tell the host about a connection it never heard of.
TEST(ConnectionSlots, UpdateLeavesASlotBeingAcceptedAlone) {
  HostAlloc::Reset();
  {
    NetPeer peer(LoopbackSettings(Ipv4(127, 0, 0, 2)), 3);
    ASSERT_EQ(peer.start_result(), 0u);
    HvolContext* ctx = peer.context();
    HvolNetModule* module = ctx->net.load();
    const int32_t index = hvolNetReserveSlot(ctx, kFlagAccepting);
    ASSERT_GE(index, 0);
    HvolNetConnectionSlot* slot = &module->slots[index];
    // The set-up has published its worker state; the thread is not there.
    slot->worker_state.store(kWorkerStarting);
    peer.Update();
    slot->worker_state.store(kWorkerNone);  // starting the worker failed
    peer.Update();
    peer.Update();
    EXPECT_EQ(slot->slot_state.load(), kSlotReserved);
    EXPECT_TRUE(peer.Events().empty());
    // The worker frees it; the host never saw it.
    hvolNetFreeSlot(ctx, slot);
    EXPECT_EQ(module->in_use.load(), 0);
    // A set-up that succeeded clears the flag, and the update takes over.
    const int32_t next = hvolNetReserveSlot(ctx, kFlagAccepting);
    ASSERT_GE(next, 0);
    HvolNetConnectionSlot* accepted = &module->slots[next];
    accepted->worker_state.store(kWorkerStarting);
    accepted->flags.fetch_and(~kFlagAccepting);
    peer.Update();
    EXPECT_EQ(accepted->slot_state.load(), kSlotOpening);
    accepted->worker_state.store(kWorkerNone);
    hvolNetFreeSlot(ctx, accepted);
  }
  EXPECT_EQ(HostAlloc::Outstanding(), 0);
}

}  // namespace
