// The battle AI's function sets: loading the three sample sets from the
// archives into a fresh pool (FunctionSetLoad/ours), and evaluating set 0's
// 85 roots on a battle built in code (Evaluate/ours) beside a hand-written
// C++ function that computes the same values through the same battle view
// (Evaluate/native, a reference row of this binary only).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "battle/ai/function_sets.h"
#include "battle/field/geometry.h"
#include "battle/world.h"
#include "battle/wrap.h"
#include "bench/battle/bench_archives.h"
#include "tests/battle/ai/fake_symbol_world.h"
#include "tools/battle/ai/function_set_writer.h"

namespace {

using namespace battle;
using namespace battle::ai;

// The static's initialiser builds and opens the archives on the first call only; later calls
// return the stored result. Set s is stored under resource id kFunctionSetFirstResource + s.
bool ArchivesOpen() {
  static const bool ok = [] {
    std::map<uint32_t, std::string> all;
    for (int s = 0; s < kFunctionSetCount; ++s) {
      all[static_cast<uint32_t>(kFunctionSetFirstResource + s)] = battle_tools::BuildSampleFunctionSet(s);
    }
    return bench::OpenBenchArchives("ai-symbols-bench", all);
  }();
  return ok;
}

// Times a whole cycle per iteration: create the pool, load the sets, destroy the manager, release
// the pool. Opening the archives and making the arena stay outside the timed loop.
void FunctionSetLoad(benchmark::State& state) {
  if (!ArchivesOpen()) {
    state.SkipWithError("archives not written");
    return;
  }
  HeadlessArena arena(8u << 20);
  for (auto _ : state) {
    SymbolPool pool;
    CreateSymbolPool(&pool, arena.allocator());
    {
      // The inner scope ends the manager's life before ReleaseSymbolPool runs, so its destructor
      // still finds the pool in place.
      CBtlAlgoFunctionSetManager manager;
      manager.Load(arena.allocator(), &pool);
      benchmark::DoNotOptimize(manager.GetSet(2));
    }
    ReleaseSymbolPool(&pool);
  }
}
BENCHMARK(FunctionSetLoad)->Name("FunctionSetLoad/ours")->Unit(benchmark::kMicrosecond);

using Values = std::array<int32_t, kFunctionSetExpressions>;

// Set 0 on the fake battle: objects u0 and u1, positions their leaders.
struct Set0 {
  Set0() {
    const std::string bytes = battle_tools::BuildSampleFunctionSet(0);
    // The && chain loads the set only into a pool that was created. If either call fails, ok is
    // false and the loop below binds no root.
    ok = CreateSymbolPool(&pool, arena.allocator()) == 1 &&
         set.LoadBytes(arena.allocator(), &pool, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == 1;
    for (int32_t n = 0; ok && n < kFunctionSetExpressions; ++n) {
      CBtlSymbolRoot* root = set.root(n);
      root->object[0] = &fake.u0;
      root->object[1] = &fake.u1;
      root->position[0] = fake.u0.leader;
      root->position[1] = fake.u1.leader;
    }
  }
  ~Set0() { ReleaseSymbolPool(&pool); }
  // Declared before the pool and the set, so it is destroyed after them; the pool's allocator
  // outlives the release in the destructor.
  HeadlessArena arena{8u << 20};
  SymbolPool pool;
  CBtlAlgoFunctionSet set{0};
  test::FakeBattle fake;
  bool ok = false;
};

Values Interpreted(const Set0& s) {
  Values v{};
  for (int32_t n = 0; n < kFunctionSetExpressions; ++n) v[static_cast<size_t>(n)] = s.set.Evaluate(n, &s.fake.world);
  return v;
}

// The same 85 values written out in C++ through the same battle view.
Values Native(const Set0& s) {
  const SymbolWorld& w = s.fake.world;
  const IBtlFocusableObj& a = s.fake.u0;
  const IBtlFocusableObj& b = s.fake.u1;
  const FieldPos p0 = s.fake.u0.leader, p1 = s.fake.u1.leader;
  const auto distance = [&] { return VectorLength(wrap::Sub(p1.x, p0.x), wrap::Sub(p1.y, p0.y)); };
  // Scales the distance so that kGridDiagonal maps to 255, and caps it there. The product is taken
  // in 64 bits, so multiplying by 255 cannot overflow.
  const auto distance255 = [&] {
    return static_cast<int32_t>(std::min<int64_t>(255, static_cast<int64_t>(distance()) * 255 / kGridDiagonal));
  };
  // Computes 255 * x / y, capped at 255 but not from below, so negative results pass through. A
  // zero y counts as 1, and y == -1 is negated instead of divided, because INT32_MIN / -1
  // overflows. For x = 50, y = 100: 12750 / 100 gives 127.
  const auto scale255 = [](int32_t x, int32_t y) {
    if (y == 0) y = 1;
    const int32_t m = wrap::Mul(255, x);
    return std::min<int32_t>(255, y == -1 ? wrap::Sub(0, m) : m / y);
  };
  struct Sum {
    const SymbolWorld* w;
    int32_t sum;
  };
  // Captures nothing and reaches its running total through the void pointer, so one callback
  // serves both list_power and side_power. Objects whose Kind is not 0 add nothing.
  const auto add_power = [](const IBtlFocusableObj& e, void* c) {
    auto* s = static_cast<Sum*>(c);
    if (s->w->Kind(e) == 0) s->sum = wrap::Add(s->sum, wrap::Mul(s->w->FirstRating(e), s->w->Troops(e)));
  };
  const auto list_power = [&](SymbolList l) {
    Sum sum{&w, 0};
    w.ForEachInList(a, l, add_power, &sum);
    return sum.sum;
  };
  const auto side_power = [&](int32_t side) {
    Sum sum{&w, 0};
    w.ForEachUnitOfSide(side, add_power, &sum);
    return sum.sum;
  };
  struct Near {
    const SymbolWorld* w;
    const IBtlFocusableObj* self;
    FieldPos c;
    int32_t r, n;
  };
  // Counts the side's units whose leader lies within r of c, the boundary included. The object
  // passed as self is left out by address, even when it belongs to that side.
  const auto units_near = [&](const IBtlFocusableObj& self, FieldPos c, int32_t side, int32_t r) {
    Near near{&w, &self, c, r, 0};
    w.ForEachUnitOfSide(
        side,
        [](const IBtlFocusableObj& u, void* ctx) {
          auto* q = static_cast<Near*>(ctx);
          const FieldPos l = q->w->LeaderPosition(u);
          if (&u != q->self && VectorLength(wrap::Sub(l.x, q->c.x), wrap::Sub(l.y, q->c.y)) <= q->r) ++q->n;
        },
        &near);
    return near.n;
  };
  const int32_t sa = w.Side(a), sb = w.Side(b);
  Values v{};
  // Entries 0 to 21 and 24 to 26 are written as constants because they don't depend on the battle;
  // the comparison in TheSet holds the interpreter to them.
  v[0] = 5, v[1] = 6, v[2] = 42, v[3] = 3, v[4] = -2, v[5] = 100, v[6] = 0, v[7] = 1, v[8] = 6, v[9] = 1;
  v[10] = 1, v[11] = 1, v[12] = 1, v[13] = 0, v[14] = 1, v[15] = 1, v[16] = 9, v[17] = 8, v[18] = 255;
  v[19] = kNoValue, v[20] = 42, v[21] = kNoValue;
  v[22] = distance();
  v[23] = distance255();
  v[24] = 9, v[25] = 3072, v[26] = 102400;
  v[27] = w.TypeWord(a);
  v[28] = w.Troops(a);
  v[29] = w.FullTroops(a);
  v[30] = sa == sb ? 1 : 0;
  v[31] = w.Troops(b);
  v[32] = w.HeadquartersStrength(1);
  v[33] = w.ListCount(a, SymbolList::kContact);
  v[34] = w.ListCount(a, SymbolList::kEngagement);
  v[35] = w.ListCount(a, SymbolList::kSight);
  v[36] = w.ListCount(a, SymbolList::kTacticTargets);
  v[37] = units_near(a, p0, sa, 5 * 51200);
  v[38] = list_power(SymbolList::kEngagement);
  v[39] = list_power(SymbolList::kSight);
  v[40] = list_power(SymbolList::kTacticTargets);
  v[41] = side_power(1 - sa);
  v[42] = scale255(w.Troops(a), w.FullTroops(a));
  v[43] = sa == sb ? wrap::Sub(w.HeadquartersStrength(0), w.HeadquartersStrength(1)) : distance255();
  {
    // The lower bound of 1 keeps the divisor from being zero when the other side's power sums to
    // nothing.
    const int32_t d = std::max(1, side_power(1 - sa));
    v[44] = d == -1 ? wrap::Sub(0, side_power(sa)) : side_power(sa) / d;
  }
  v[45] = units_near(b, p1, 1 - sb, 400 * 1024);
  v[46] = 0, v[47] = 7;
  // Fills the remaining entries, 48 to 84, as k runs from 1 to 37, with k % 4 choosing one of four
  // formulas.
  for (int32_t k = 1; k + 47 < kFunctionSetExpressions; ++k) {
    int32_t x = 0;
    switch (k % 4) {
      case 0:
        x = wrap::Add(wrap::Mul(k, w.Troops(a)), distance() / (k + 1));
        break;
      case 1:
        x = std::max(wrap::Sub(w.Troops(b), k), std::min(w.ListCount(b, SymbolList::kSight), k));
        break;
      case 2:
        // The remainder takes the sign of the dividend, so a negative sum gives a negative value.
        x = wrap::Add(side_power(sb), k) % (k + 2);
        break;
      default:
        // For k = 3 and a distance of 1000, scale255 gives 255000 / 3000 = 85, and 85 ^ 3 is 86.
        x = scale255(distance(), k * 1000) ^ k;
        break;
    }
    v[static_cast<size_t>(k + 47)] = x;
  }
  return v;
}

// Both Evaluate rows get their set here, so the interpreter and the native code are compared once,
// before either loop starts. The first differing entry is printed and aborts the process, so rows
// that disagree are never timed.
Set0& TheSet() {
  static Set0 s;
  static const bool checked = [] {
    if (!s.ok) return false;
    const Values i = Interpreted(s), n = Native(s);
    for (size_t k = 0; k < i.size(); ++k) {
      if (i[k] != n[k]) {
        std::fprintf(stderr, "expression %zu: interpreted %d, native %d\n", k, i[k], n[k]);
        std::abort();
      }
    }
    return true;
  }();
  (void)checked;
  return s;
}

void EvaluateOurs(benchmark::State& state) {
  Set0& s = TheSet();
  for (auto _ : state) benchmark::DoNotOptimize(Interpreted(s));
}
BENCHMARK(EvaluateOurs)->Name("Evaluate/ours");

void EvaluateNative(benchmark::State& state) {
  Set0& s = TheSet();
  for (auto _ : state) {
    // Passing the address out makes the compiler assume the set may have changed, so it can't
    // compute Native once and reuse the result for every iteration.
    benchmark::DoNotOptimize(&s);
    benchmark::DoNotOptimize(Native(s));
  }
}
BENCHMARK(EvaluateNative)->Name("Evaluate/native");

}  // namespace
