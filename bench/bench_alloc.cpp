// Allocation churn on the tagged heaps against the C library's malloc/free
// replaying the same trace.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"

namespace {

// Builds repeatable traces of allocations and frees, then times their replay on a tagged heap and
// on malloc/free. A trace is a list of slot numbers and sizes; Replay keeps the live pointers in a
// slot array and ReleaseAll empties it, so every timed iteration starts with no block held. The
// churn functions run on one thread, with a heap of their own or the C library, while the
// contention functions run on four threads that share one heap but not their slots. An untimed
// replay comes before the timed loop in each of them.
constexpr int kSlots = 1024;
constexpr int kOps = 50000;
// 64 MiB, a multiple of the 64-byte alignment that BenchHeap passes to aligned_alloc.
constexpr int kHeapBytes = 64 << 20;
constexpr hvgl::AllocTag kTag{hvgl::kAllocCategoryGame, 0, 0};

// One step: free the slot's block when it holds one, else allocate `size`
// bytes into it. Sizes run 16..4096, with one 256 KiB block in 64.
struct Op {
  int32_t slot;
  int32_t size;
};

// The same seed gives the same trace. `used` mirrors which slots Replay will hold at each step, so
// a step on a held slot becomes a free and a step on an empty one an allocation.
std::vector<Op> MakeTrace(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<bool> used(kSlots);
  std::vector<Op> trace;
  trace.reserve(kOps);
  for (int i = 0; i < kOps; ++i) {
    const auto slot = static_cast<int32_t>(rng() % kSlots);
    int32_t size = 0;
    // Size 0 is the mark for a free, so a drawn size must not be 0: 16 plus a remainder of 0..4080
    // gives 16..4096.
    if (!used[static_cast<size_t>(slot)]) {
      size = rng() % 64 == 0 ? 256 * 1024 : 16 + static_cast<int32_t>(rng() % (4096 - 16 + 1));
    }
    used[static_cast<size_t>(slot)] = !used[static_cast<size_t>(slot)];
    trace.push_back({slot, size});
  }
  return trace;
}

// The traces are built once, on the first call. The mask keeps the index in 0..3, so index 5 would
// get trace 1.
const std::vector<Op>& Trace(int index) {
  static const std::vector<Op> traces[4] = {MakeTrace(1), MakeTrace(2), MakeTrace(3), MakeTrace(4)};
  return traces[index & 3];
}

// Replays the trace; blocks still held at its end stay in `slots`.
template <class Alloc, class Free>
int64_t Replay(const std::vector<Op>& trace, std::vector<void*>& slots, Alloc alloc, Free release) {
  int64_t failures = 0;
  for (const Op& op : trace) {
    void*& slot = slots[static_cast<size_t>(op.slot)];
    if (op.size == 0) {
      release(slot);
      slot = nullptr;
    } else {
      slot = alloc(op.size);
      if (slot == nullptr) {
        ++failures;
      } else {
        // Writes to the block, so that the memory is touched as well as reserved.
        static_cast<char*>(slot)[0] = 1;
      }
    }
  }
  return failures;
}

// Nulls each slot after its release, because the trace was made for slots that all start empty.
template <class Free>
void ReleaseAll(std::vector<void*>& slots, Free release) {
  for (void*& slot : slots) {
    if (slot != nullptr) release(slot);
    slot = nullptr;
  }
}

// A heap over a pre-touched buffer, so no page fault lands in the timing.
template <class Heap>
struct BenchHeap {
  BenchHeap() : buffer(static_cast<uint8_t*>(std::aligned_alloc(64, kHeapBytes))) {
    std::memset(buffer, 0, kHeapBytes);
    // Comes after the memset, which would otherwise wipe whatever the heap had written to the
    // buffer.
    heap.Initialize(buffer, kHeapBytes, 4, 4, 16);
  }
  ~BenchHeap() {
    // The heap member is still alive in this body, so it lets go of the buffer before the buffer
    // is freed.
    heap.Detach();
    std::free(buffer);
  }
  uint8_t* buffer;
  Heap heap;
};

template <class Heap>
void ChurnOurs(benchmark::State& state) {
  BenchHeap<Heap> h;
  const std::vector<Op>& trace = Trace(0);
  std::vector<void*> slots(kSlots);
  auto alloc = [&](int size) { return h.heap.Alloc(size, &kTag); };
  auto release = [&](void* p) { h.heap.Free(p); };
  int64_t failures = 0;
  Replay(trace, slots, alloc, release);  // warm-up
  ReleaseAll(slots, release);
  for (auto _ : state) {
    failures += Replay(trace, slots, alloc, release);
    ReleaseAll(slots, release);
  }
  // Fragmentation: the largest free block while the trace's last blocks are
  // still held.
  Replay(trace, slots, alloc, release);
  state.counters["largest_free_block"] = h.heap.GetMaxFreeBlockSize();
  // Read while blocks are held. If free_bytes were 40 MiB and the largest block 30 MiB, the other
  // 10 MiB would lie in smaller pieces.
  state.counters["free_bytes"] = h.heap.GetCapacity() - h.heap.GetUsedSize();
  // A total over the timed iterations; the warm-up and the last replay are not counted.
  state.counters["failures"] = static_cast<double>(failures);
  ReleaseAll(slots, release);
  // One item is one trace step, an allocation or a free. The frees made by ReleaseAll are timed
  // but not counted as items.
  state.SetItemsProcessed(state.iterations() * kOps);
}

void ChurnGlibc(benchmark::State& state) {
  const std::vector<Op>& trace = Trace(0);
  std::vector<void*> slots(kSlots);
  auto alloc = [](int size) { return std::malloc(static_cast<size_t>(size)); };
  auto release = [](void* p) { std::free(p); };
  Replay(trace, slots, alloc, release);  // warm-up: lets malloc settle its thresholds
  ReleaseAll(slots, release);
  for (auto _ : state) {
    Replay(trace, slots, alloc, release);
    ReleaseAll(slots, release);
  }
  state.SetItemsProcessed(state.iterations() * kOps);
}

// Built once by whichever thread calls first; the others wait for it and then use the same heap.
hvgl::CSafeMemoryAllocator& SharedPool() {
  static BenchHeap<hvgl::CSafeMemoryAllocator> pool;
  return pool.heap;
}

void ContentionOurs(benchmark::State& state) {
  hvgl::CSafeMemoryAllocator& pool = SharedPool();
  // Threads 0..3 each replay a different trace, so they do not ask for the same sizes in step.
  const std::vector<Op>& trace = Trace(state.thread_index());
  std::vector<void*> slots(kSlots);
  auto alloc = [&](int size) { return pool.Alloc(size, &kTag); };
  auto release = [&](void* p) { pool.Free(p); };
  int64_t failures = 0;
  Replay(trace, slots, alloc, release);  // warm-up
  ReleaseAll(slots, release);
  for (auto _ : state) {
    failures += Replay(trace, slots, alloc, release);
    ReleaseAll(slots, release);
  }
  state.counters["failures"] = static_cast<double>(failures);
  state.SetItemsProcessed(state.iterations() * kOps);
}

void ContentionGlibc(benchmark::State& state) {
  const std::vector<Op>& trace = Trace(state.thread_index());
  std::vector<void*> slots(kSlots);
  auto alloc = [](int size) { return std::malloc(static_cast<size_t>(size)); };
  auto release = [](void* p) { std::free(p); };
  Replay(trace, slots, alloc, release);  // warm-up: lets malloc settle its thresholds
  ReleaseAll(slots, release);
  for (auto _ : state) {
    Replay(trace, slots, alloc, release);
    ReleaseAll(slots, release);
  }
  state.SetItemsProcessed(state.iterations() * kOps);
}

BENCHMARK(ChurnOurs<hvgl::CMemoryAllocator>)->Name("AllocChurn/ours");
BENCHMARK(ChurnGlibc)->Name("AllocChurn/anchor:glibc");
BENCHMARK(ChurnOurs<hvgl::CSafeMemoryAllocator>)->Name("SafeAllocChurn/ours");
BENCHMARK(ChurnGlibc)->Name("SafeAllocChurn/anchor:glibc");
// Four threads match the four traces. Real time makes the rate reflect waiting on other threads,
// which CPU time would leave out.
BENCHMARK(ContentionOurs)->Name("SafeAllocContention/ours")->Threads(4)->UseRealTime();
BENCHMARK(ContentionGlibc)->Name("SafeAllocContention/anchor:glibc")->Threads(4)->UseRealTime();

}  // namespace
