// Making a text allocates nothing. Its binary (message_alloc_tests) counts
// allocations (tests/support/counting_new.cpp); the test runs the benchmark
// messages of tour-bench.msg over the sample scenario's officers with the
// program's column tables.
#include <gtest/gtest.h>

#include "tests/data/messages/benchmark_messages.h"
#include "tests/support/counting_new.h"

namespace {

using orvex::bench::BenchmarkMessages;

TEST(MessageAllocation, TextsOfTheBenchmarkMessagesAllocateNothing) {
  const long before_probe = orvex::test::AllocationCount();
  void* probe = ::operator new(16);
  ::operator delete(probe);
  ASSERT_EQ(orvex::test::AllocationCount(), before_probe + 1) << "the counter sees allocations";

  BenchmarkMessages world;
  ASSERT_TRUE(world.ok()) << world.error();
  for (int c = 0; c < BenchmarkMessages::kCaseCount; ++c) {
    const auto which = static_cast<BenchmarkMessages::Case>(c);
    SCOPED_TRACE(BenchmarkMessages::kNames[c]);
    // The first run warms whatever is made once (the collator, scratch
    // strings); every later run must not allocate.
    world.PrepareOwn(which);
    g_message_manager->GetText(BenchmarkMessages::kIds[c]);
    for (int round = 0; round < 3; ++round) {
      world.PrepareOwn(which);
      const long before = orvex::test::AllocationCount();
      const std::string_view text = g_message_manager->GetText(BenchmarkMessages::kIds[c]);
      EXPECT_EQ(orvex::test::AllocationCount(), before);
      EXPECT_TRUE(world.Matches(which, text)) << text;
      MessageRequest request;
      world.Prepare(which, &request);
      const long before_request = orvex::test::AllocationCount();
      const std::string_view request_text = GetMessageText(&request);
      EXPECT_EQ(orvex::test::AllocationCount(), before_request);
      EXPECT_TRUE(world.Matches(which, request_text)) << request_text;
    }
  }
}

}  // namespace
