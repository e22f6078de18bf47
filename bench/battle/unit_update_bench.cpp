// The unit update on the skirmish test bed of map 45, 16 against 16 units
// in contact: the whole step (<Name>/ours), the full awareness scan with
// its soldier-pair loops, the movement pass, the step pass, and the route
// searches per step; beside the scan, the soldier-pair candidates of the
// same positions through Box2D's dynamic AABB tree (anchor:box2d), built
// only when Box2D is found.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/field/keyed_list.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "bench/battle/bench_archives.h"
#include "tests/battle/support/skirmish.h"
#include "tests/battle/support/unit_data.h"
#include "tools/battle/mapgen.h"

#if defined(ORVEX_HAVE_BOX2D)
#include <box2d/b2_dynamic_tree.h>
#endif

namespace {

using namespace battle;

bool ArchivesOpen() {
  static const bool ok = [] {
    std::map<uint32_t, std::string> all = battle_tools::WriteMapResources(45, *battle_tools::FindLayout(45));
    for (auto& [id, bytes] : test::FormationResources()) all[id] = bytes;
    if (!bench::OpenBenchArchives("unit-bench", all)) return false;
    test::LoadSampleBattleData();
    return true;
  }();
  return ok;
}

// A skirmish of 16 against 16 stepped until the sides are in contact.
std::unique_ptr<test::Skirmish> InContact(int32_t warmup) {
  if (!ArchivesOpen()) return nullptr;
  test::SkirmishConfig config;
  config.map = 45;
  config.units_per_side = 16;
  config.steps = 1000000;
  auto s = std::make_unique<test::Skirmish>(std::move(config));
  if (!s->Build()) return nullptr;
  for (int32_t i = 0; i < warmup; ++i) s->Step();
  return s;
}

// The same, or the row marked skipped when the battle cannot be built.
std::unique_ptr<test::Skirmish> InContactOrSkip(benchmark::State& state, int32_t warmup) {
  auto s = InContact(warmup);
  if (s == nullptr) state.SkipWithError("no skirmish");
  return s;
}

// Calls `f` for every unit in the battle's all-units list, in list order.
template <class F>
void ForEachUnit(BattleWorld& world, F&& f) {
  for (KeyedListNode* n = world.units().GetAllList()->m_head.m_next; n != nullptr; n = n->m_next)
    f(static_cast<CUnitFormation*>(n->m_ptr));
}

void BM_UnitStep(benchmark::State& state) {
  auto s = InContactOrSkip(state, 0);
  if (s == nullptr) return;
  int64_t steps = 0;
  for (auto _ : state) {
    if (!s->Step()) {
      state.PauseTiming();
      s = InContact(0);
      state.ResumeTiming();
    }
    ++steps;
  }
  state.counters["us_per_step"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnitStep)->Name("UnitStep/ours")->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_AwarenessScan(benchmark::State& state) {
  auto s = InContactOrSkip(state, 400);
  if (s == nullptr) return;
  BattleWorldScope scope(&s->world());
  for (auto _ : state) s->world().units().ScanAwareness(true);
}
BENCHMARK(BM_AwarenessScan)->Name("AwarenessScan/ours")->Unit(benchmark::kMicrosecond);

#if defined(ORVEX_HAVE_BOX2D)
// The soldier-pair candidates of the scan through a broadphase: every front
// soldier's box (melee distance around its next position) in one dynamic
// tree, then one query per soldier. Reported only.
void BM_AwarenessScanBox2d(benchmark::State& state) {
  auto s = InContactOrSkip(state, 400);
  if (s == nullptr) return;
  BattleWorldScope scope(&s->world());
  std::vector<CUnitSoldier*> soldiers;
  ForEachUnit(s->world(), [&](CUnitFormation* u) {
    for (KeyedListNode* k = u->m_front.m_head.m_next; k != nullptr; k = k->m_next)
      soldiers.push_back(static_cast<CUnitSoldier*>(k->m_ptr));
  });
  const float r = 40.0f * 1024.0f / 65536.0f;  // melee distance, in 64-map-unit floats
  int64_t candidates = 0;
  for (auto _ : state) {
    b2DynamicTree tree;
    for (CUnitSoldier* sol : soldiers) {
      const b2Vec2 p(static_cast<float>(sol->m_next.x) / 65536.0f, static_cast<float>(sol->m_next.y) / 65536.0f);
      b2AABB box;
      box.lowerBound = b2Vec2(p.x - r, p.y - r);
      box.upperBound = b2Vec2(p.x + r, p.y + r);
      tree.CreateProxy(box, sol);
    }
    struct Counter {
      int64_t* n;
      bool QueryCallback(int32) {
        ++*n;
        return true;
      }
    } counter{&candidates};
    for (CUnitSoldier* sol : soldiers) {
      const b2Vec2 p(static_cast<float>(sol->m_next.x) / 65536.0f, static_cast<float>(sol->m_next.y) / 65536.0f);
      b2AABB box;
      box.lowerBound = b2Vec2(p.x - r, p.y - r);
      box.upperBound = b2Vec2(p.x + r, p.y + r);
      tree.Query(&counter, box);
    }
  }
  state.counters["candidates"] =
      benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kAvgIterations);
  state.counters["soldiers"] = static_cast<double>(soldiers.size());
}
BENCHMARK(BM_AwarenessScanBox2d)->Name("AwarenessScan/anchor:box2d")->Unit(benchmark::kMicrosecond);
#endif

void BM_MovementPass(benchmark::State& state) {
  auto s = InContactOrSkip(state, 400);
  if (s == nullptr) return;
  BattleWorldScope scope(&s->world());
  for (auto _ : state) {
    ForEachUnit(s->world(), [](CUnitFormation* u) { u->RouteStep(); });
    ForEachUnit(s->world(), [](CUnitFormation* u) { u->MoveStep(); });
  }
}
BENCHMARK(BM_MovementPass)->Name("MovementPass/ours")->Unit(benchmark::kMicrosecond);

void BM_StepPass(benchmark::State& state) {
  auto s = InContactOrSkip(state, 400);
  if (s == nullptr) return;
  BattleWorldScope scope(&s->world());
  for (auto _ : state) ForEachUnit(s->world(), [](CUnitFormation* u) { u->StepPass(); });
}
BENCHMARK(BM_StepPass)->Name("StepPass/ours")->Unit(benchmark::kMicrosecond);

void BM_RouteSearches(benchmark::State& state) {
  auto s = InContactOrSkip(state, 0);
  if (s == nullptr) return;
  int64_t steps = 0;
  const int64_t before = s->world().units().event_count(UnitEvent::kRouteSearch);
  for (auto _ : state) {
    if (!s->Step()) break;
    ++steps;
  }
  const int64_t searches = s->world().units().event_count(UnitEvent::kRouteSearch) - before;
  state.counters["searches_per_step"] = steps > 0 ? static_cast<double>(searches) / static_cast<double>(steps) : 0.0;
}
BENCHMARK(BM_RouteSearches)->Name("RouteSearches/ours")->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
