// Library core: start-up and clean-up, host allocation, modules, the
// last-error slot and the device module.
#include <gtest/gtest.h>

#include <vector>

#include "net/context.h"
#include "tests/net/support/host_alloc.h"

namespace {

using orvex::test::HostAlloc;

// Checks start-up, allocation, the last-error slot, modules and device events against a host
// allocator that counts its calls and can be made to fail. The fixture clears the allocator and
// the recorded events first, but each test starts the library itself, since some begin by calling
// it while it is stopped. Device events pass through the callback into one shared vector, which
// the tests compare after hvolUpdate. TearDown cleans up and then requires every host block to be
// back, so each test is a leak check too.
std::vector<int> g_device_events;
// Folds the three arguments into one number: event 1 with detail 0 is stored as 100, event 2 as
// 200. A third argument other than zero would shift the number and fail the comparison.
int32_t DeviceCallback(int32_t event, int32_t detail, int32_t zero) {
  g_device_events.push_back(event * 100 + detail + zero);
  return 0;
}

class Core : public ::testing::Test {
 protected:
  void SetUp() override {
    HostAlloc::Reset();
    g_device_events.clear();
  }
  void TearDown() override {
    // Must run before the balance check, because a started library still holds host memory. The
    // result is not checked: after a failed start-up there is nothing to clean up and the call
    // returns an error.
    hvolCleanup();
    EXPECT_EQ(HostAlloc::Outstanding(), 0);
  }
  HvolStartupParams params{HostAlloc::Allocate, HostAlloc::Free, -1, 0, 0x12345678};
};

TEST_F(Core, StartUpAndCleanUpTable) {
  EXPECT_EQ(hvolCleanup(), hvol::kCoreNotStarted);
  HvolStartupParams no_free = params;
  no_free.release = nullptr;
  EXPECT_EQ(hvolStartup(&no_free), hvol::kCoreBadParams);
  // Bad parameters are refused before the host allocator is first called.
  EXPECT_EQ(HostAlloc::calls.load(), 0);
  EXPECT_EQ(hvolStartup(nullptr), hvol::kCoreBadParams);
  ASSERT_EQ(hvolStartup(&params), 0u);
  HvolContext* ctx = hvolGetDefaultContext();
  // A second start-up is refused and must leave the running default context in place, not replace
  // it.
  EXPECT_EQ(hvolStartup(&params), hvol::kCoreAlreadyStarted);
  EXPECT_EQ(hvolGetDefaultContext(), ctx);
  EXPECT_EQ(hvolGetHostValueA(ctx), -1);
  EXPECT_EQ(hvolGetDeviceValue(ctx), 0x12345678u);
  EXPECT_EQ(hvolGetCoreOption(ctx), 6);
  EXPECT_EQ(hvolGetModuleInfoList(ctx)->id, kHvolModuleCore);
  // Allocation failure at start-up leaves nothing behind.
  ASSERT_EQ(hvolCleanup(), 0u);
  // Whatever start-up obtained before the failure has to be given back; the balance check in
  // TearDown proves it.
  HostAlloc::FailAt(2);
  EXPECT_EQ(hvolStartup(&params), hvol::kCoreAllocFailed);
  EXPECT_EQ(hvolGetDefaultContext(), nullptr);
  HostAlloc::FailAt(0);
}

TEST_F(Core, AllocationPassesAlignmentSixteenAndNeverZero) {
  ASSERT_EQ(hvolStartup(&params), 0u);
  // Read after start-up, which allocates for itself, so that only the two refused calls below
  // could move the count.
  int64_t calls = HostAlloc::calls.load();
  // A zero in either of the first two arguments gives null without reaching the host.
  EXPECT_EQ(hvolAlloc(16, 0, "test"), nullptr);
  EXPECT_EQ(hvolAlloc(0, 8, "test"), nullptr);
  EXPECT_EQ(HostAlloc::calls.load(), calls);
  void* p = hvolAlloc(16, 24, "test");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  hvolFree(p);
}

TEST_F(Core, LastErrorSlotKeepsErrorsWithADetail) {
  ASSERT_EQ(hvolStartup(&params), 0u);
  // The op picks the call, code and detail are its arguments, and the expected pair is what the
  // slot holds afterwards. All rows share one slot, so each depends on those before it and their
  // order matters. The last row shows that forcing replaces an error whose detail, here 7, has not
  // been taken.
  struct Step {
    enum { kSet, kSetCode, kForce, kTakeDetail } op;
    HvolResult code;
    int32_t detail;
    HvolResult expect_code;
    int32_t expect_detail;
  } steps[] = {
      {Step::kSet, 0x80280001, 0, 0x80280001, 0},
      {Step::kSetCode, 0x80280002, 0, 0x80280002, 0},  // no detail: overwritten
      {Step::kSet, 0x80282401, 10054, 0x80282401, 10054},
      {Step::kSet, 0x80280003, 0, 0x80282401, 10054},  // kept until the detail is taken
      {Step::kTakeDetail, 0, 0, 0x80282401, 0},
      {Step::kSet, 0x80280004, 0, 0x80280004, 0},  // stored again
      {Step::kForce, 0x80280005, 7, 0x80280005, 7},
      {Step::kForce, 0x80280006, 0, 0x80280006, 0},
  };
  for (const Step& s : steps) {
    switch (s.op) {
      case Step::kSet:
        hvolSetLastError(s.code, s.detail);
        break;
      case Step::kSetCode:
        hvolSetLastErrorCode(s.code);
        break;
      case Step::kForce:
        hvolForceLastError(s.code, s.detail);
        break;
      case Step::kTakeDetail:
        hvolTakeLastErrorDetail();
        break;
    }
    EXPECT_EQ(hvolGetLastErrorDetail(), s.expect_detail);
    // Reads the word directly, since taking the error would empty the slot and spoil the next
    // step. The code is the low 32 bits, which the cast keeps, and the detail is the high half.
    uint64_t raw = hvolGetDefaultContext()->last_error.load();
    EXPECT_EQ(static_cast<HvolResult>(raw), s.expect_code);
  }
  // Taking the error returns the code and clears the slot, so a second take gives 0.
  EXPECT_EQ(hvolTakeLastError(), 0x80280006u);
  EXPECT_EQ(hvolTakeLastError(), 0u);
}

TEST_F(Core, ModulesRegisterOnceAndUpdateInOrder) {
  ASSERT_EQ(hvolStartup(&params), 0u);
  HvolContext* ctx = hvolGetDefaultContext();
  // Static, so that the lambdas below can reach it without a capture. It outlives the test, hence
  // the clear.
  static std::vector<int> order;
  order.clear();
  HvolModuleCallbacks net{0, nullptr, [](HvolContext*) { order.push_back(40); }};
  HvolModuleCallbacks dev{0, nullptr, [](HvolContext*) { order.push_back(90); }};
  // The higher id goes in first, so the expected 90, 40 follows registration and rules out
  // ascending ids.
  ASSERT_EQ(hvolRegisterModule(ctx, 90, 0, &dev), 0u);
  ASSERT_EQ(hvolRegisterModule(ctx, 40, 0, &net), 0u);
  EXPECT_EQ(hvolRegisterModule(ctx, 40, 0, &net), hvol::kCoreModuleExists);
  int count = 0;
  // The comparison adds 1 for each entry with id 40, so the refused second registration must not
  // have left another.
  for (HvolModuleInfo* m = hvolGetModuleInfoList(ctx); m; m = m->next) count += m->id == 40;
  EXPECT_EQ(count, 1);
  hvolUpdate();
  EXPECT_EQ(order, (std::vector<int>{90, 40}));
  EXPECT_EQ(hvolUnregisterModule(ctx, 41), hvol::kCoreModuleMissing);
  EXPECT_EQ(hvolUnregisterModule(ctx, 40), 0u);
  EXPECT_EQ(hvolFindModuleInfo(ctx, 40), nullptr);
  EXPECT_EQ(hvolPrepareModuleInfo(ctx), hvol::kCoreListPrepared);
}

TEST_F(Core, DeviceEventsReachTheHostAtTheNextUpdate) {
  ASSERT_EQ(hvolStartup(&params), 0u);
  HvolContext* ctx = hvolGetDefaultContext();
  EXPECT_EQ(hvolDeviceOpen(ctx, 0), hvol::kDeviceNotStarted);
  EXPECT_FALSE(hvolDeviceIsReady(ctx));
  HvolDeviceParams none{nullptr, 20};
  EXPECT_EQ(hvolDeviceModuleStartup(&none), hvol::kDeviceNoCallback);
  // The failed start-up must not leave module 90 registered, or the valid one below would be
  // refused as a duplicate.
  EXPECT_EQ(hvolFindModuleInfo(ctx, 90), nullptr);
  HvolDeviceParams dp{DeviceCallback, 20};
  ASSERT_EQ(hvolDeviceModuleStartup(&dp), 0u);
  EXPECT_EQ(hvolDeviceModuleStartup(&dp), hvol::kCoreModuleExists);
  EXPECT_EQ(hvolDeviceOpen(ctx, 0), 0u);
  // Opening does not call the host; the event waits for hvolUpdate on the next line.
  EXPECT_TRUE(g_device_events.empty());
  hvolUpdate();
  EXPECT_EQ(g_device_events, (std::vector<int>{100}));
  hvolDeviceClose(ctx);
  hvolUpdate();
  // The second update shows that the close is reported once: 200 appears a single time.
  hvolUpdate();
  EXPECT_EQ(g_device_events, (std::vector<int>{100, 200}));
  EXPECT_EQ(hvolDeviceModuleCleanup(), 0u);
  EXPECT_EQ(hvolDeviceModuleCleanup(), hvol::kDeviceNotStarted);
}

}  // namespace
