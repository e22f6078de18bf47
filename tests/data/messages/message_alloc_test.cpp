// Making a text allocates nothing. This file replaces the global
// allocation functions of its own test binary (message_alloc_tests) to
// count calls, and runs the benchmark messages of tour-bench.msg over the
// sample scenario's officers with the program's column tables.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/data/messages/benchmark_messages.h"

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

using orvex::bench::BenchmarkMessages;

TEST(MessageAllocation, TextsOfTheBenchmarkMessagesAllocateNothing) {
  const long before_probe = g_allocations.load();
  void* probe = ::operator new(16);
  ::operator delete(probe);
  ASSERT_EQ(g_allocations.load(), before_probe + 1) << "the counter sees allocations";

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
      const long before = g_allocations.load();
      const std::string_view text = g_message_manager->GetText(BenchmarkMessages::kIds[c]);
      EXPECT_EQ(g_allocations.load(), before);
      EXPECT_TRUE(world.Matches(which, text)) << text;
      MessageRequest request;
      world.Prepare(which, &request);
      const long before_request = g_allocations.load();
      const std::string_view request_text = GetMessageText(&request);
      EXPECT_EQ(g_allocations.load(), before_request);
      EXPECT_TRUE(world.Matches(which, request_text)) << request_text;
    }
  }
}

}  // namespace
