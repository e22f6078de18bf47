// The battle AI's resources. The first byte selects the mode:
//   0: the rest is a function-set resource, loaded into a fresh pool and
//      evaluated root by root on a battle built in code;
//   1: 600 bytes of key-point records (map 46's block of resource 46) and
//      4 bytes of map flags (resource 47), shorter input padded with zeros;
//      loaded by the map information on sample map 46 with eight units,
//      then 20 updates.
// Aborts on a broken invariant: the pool's in-use count must equal the
// codes the load consumed; every stored key-point index lies in 0..9 or is
// 255; the AI's node pool is empty again after the release.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "battle/ai/function_sets.h"
#include "battle/ai/map_info.h"
#include "battle/field/keyed_list.h"
#include "battle/units/setup_officer.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "tests/battle/ai/fake_symbol_world.h"
#include "tests/battle/support/unit_data.h"
#include "tests/fuzz/battle/field_fuzz_support.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/ai/ai_data_writer.h"
#include "tools/battle/ai/function_set_writer.h"
#include "tools/battle/mapgen.h"

namespace {

using namespace battle::ai;

std::string Mode(char mode, const std::string& rest) { return std::string(1, mode) + rest; }

std::string Raw(const std::vector<uint32_t>& codes) {
  battle_tools::FunctionSetWriter w;
  w.AddRaw(codes);
  return w.Bytes(false);
}

// The codes a load needs: up to the 85th end code or the end of the data.
int32_t NeededCodes(const uint8_t* data, size_t size) {
  int32_t codes = 0, ends = 0;
  for (size_t i = 0; i + 4 <= size && ends < kFunctionSetExpressions; i += 4) {
    const uint32_t c = byte_order::LoadLe32(data + i);
    ++codes;
    if (c == kEndCode) ++ends;
  }
  return codes;
}

void RunFunctionSet(const uint8_t* data, size_t size) {
  static battle::HeadlessArena arena(8u << 20);
  static battle::ai::test::FakeBattle battle;
  SymbolPool pool;
  FUZZ_CHECK(CreateSymbolPool(&pool, arena.allocator()) == 1);
  {
    CBtlAlgoFunctionSet set(0);
    static constexpr uint8_t kNothing = 0;
    const int result = set.LoadBytes(arena.allocator(), &pool, size == 0 ? &kNothing : data, size);
    // Every code read took one node; a set that needs more than the pool
    // fails with the pool full.
    const int32_t needed = NeededCodes(data, size);
    FUZZ_CHECK(pool.in_use == (needed < kSymbolPoolNodes ? needed : kSymbolPoolNodes));
    FUZZ_CHECK(result == (needed > kSymbolPoolNodes ? 0 : 1));
    const battle::IBtlFocusableObj* objects[] = {&battle.u0,   &battle.u1,   &battle.hq1,
                                                 &battle.gate, &battle.fort, nullptr};
    for (int32_t n = 0; n < kFunctionSetExpressions; ++n) {
      CBtlSymbolRoot* root = set.root(n);
      root->object[0] = objects[n % 6];
      root->object[1] = objects[(n / 6) % 6];
      root->position[0] = battle.u0.leader;
      root->position[1] = {static_cast<int32_t>(n * 123457), static_cast<int32_t>(n * -98765)};
      const int32_t v = set.Evaluate(n, &battle.world);
      if (root->form == CBtlSymbolRoot::Form::kEmpty) FUZZ_CHECK(v == 0);
      if (root->form == CBtlSymbolRoot::Form::kIllFormed) FUZZ_CHECK(v == kNoValue);
    }
  }
  ReleaseSymbolPool(&pool);
}

// Mode 1: sample map 46 in archives of a temporary install folder, the
// sample battle tables, and one world kept across inputs.
constexpr int32_t kMap = 46;
constexpr size_t kPointBytes = kKeyPointBlockBytes;
constexpr size_t kFlagBytes = 4;

struct MapEnvironment {
  MapEnvironment() {
    battle::test::LoadSampleBattleData();
    std::map<uint32_t, std::string> base = battle_tools::WriteMapResources(kMap, *battle_tools::FindLayout(kMap));
    for (auto& [id, bytes] : battle::test::FormationResources()) base[id] = bytes;
    // Written once; an input feeds its key points and map flags in.
    archives.WriteArchives(base);
    // The map's tables read once: an input feeds no table of them. Nor
    // does it change the cell attributes or the field objects, so the grid
    // classifies its cells at this first open and copies them back at the
    // inputs' opens (classifying was a fifth of an input's time).
    world.grid().KeepClassifiedCells(true);
    FUZZ_CHECK(OpenResourceArchives() == 1);
    ResetBattleState(&world.state());
    world.state().m_map_no = kMap;
    world.state().m_battle_mode = 5;
    FUZZ_CHECK(world.OpenField() == 1);
    {
      // The formation tables stay in the unit manager from battle to
      // battle, and an input does not feed them: read once.
      battle::BattleWorldScope scope(&world);
      FUZZ_CHECK(world.units().LoadFormationTables() == 1);
    }
    world.CloseField();
    ReleaseResourceArchivesForTesting();
    for (int i = 0; i < 8; ++i) {
      battle::BtlSetupOfficer& e = entries[i];
      e = battle::BtlSetupOfficer{};
      e.m_in_use = 1;
      e.m_officer_id = i + 1;
      e.m_troops = 400 + 150 * i;
      e.m_vitality_percent = 100;
      e.m_leadership = 40 + 7 * i;
      e.m_war = 50;
      e.m_intelligence = 50;
      e.m_tactic_id = 3 * i;
    }
  }
  battle::fuzz::ArchiveFolder archives{"ai-fuzz"};
  battle::BtlSetupOfficer entries[8];
  battle::HeadlessArena arena{64u << 20};
  battle::BattleWorld world{arena.allocator(), nullptr};
};

MapEnvironment& MapEnv() {
  static MapEnvironment env;
  return env;
}

bool PointIndex(int32_t v) { return (v >= 0 && v < kKeyPointCount) || v == kNoKeyPoint; }

void CheckStoredIndexes(const CBtlAlgoMapInfo& info, battle::BattleWorld& world) {
  for (int i = 0; i < kKeyPointCount && info.m_records != nullptr; ++i) {
    FUZZ_CHECK(PointIndex(info.m_records[i].linked_point));
    FUZZ_CHECK(PointIndex(info.m_records[i].fallback_point));
  }
  FUZZ_CHECK(info.m_approach_count >= 0 && info.m_approach_count <= info.approach_capacity());
  for (int32_t i = 0; i < info.m_approach_count; ++i)
    FUZZ_CHECK(info.m_approach[i].m_point >= 0 && info.m_approach[i].m_point < kKeyPointCount);
  FUZZ_CHECK(info.m_route_count >= 0 && info.m_route_count <= kMapRoutes);
  for (const auto& side : info.m_routes)
    for (const BtlAlgoRoute& r : side) {
      FUZZ_CHECK(r.m_count >= 0 && r.m_count <= kKeyPointCount);
      for (int32_t j = 0; j < r.m_count; ++j)
        FUZZ_CHECK(r.m_points[j] >= info.m_records && r.m_points[j] < info.m_records + kKeyPointCount);
    }
  for (int32_t slot = 0; slot < battle::kUnitSlots; ++slot)
    if (const battle::CUnitFormation* u = world.units().GetUnit(slot); u != nullptr)
      FUZZ_CHECK(PointIndex(u->m_reserved_a));
}

void RunKeyPoints(const uint8_t* data, size_t size) {
  MapEnvironment& env = MapEnv();
  std::string block(reinterpret_cast<const char*>(data), size < kPointBytes ? size : kPointBytes);
  block.resize(kPointBytes, '\0');
  std::string flags = size > kPointBytes
                          ? std::string(reinterpret_cast<const char*>(data) + kPointBytes,
                                        size - kPointBytes < kFlagBytes ? size - kPointBytes : kFlagBytes)
                          : std::string();
  flags.resize(kFlagBytes, '\0');
  const int32_t index = KeyPointRecordIndex(kMap);
  std::string points(30 * kKeyPointBlockBytes, '\0');
  points.replace(static_cast<size_t>(index) * kKeyPointBlockBytes, kPointBytes, block);
  std::string map_flags(30 * kMapFlagsRecordBytes, '\0');
  map_flags.replace(static_cast<size_t>(index) * kMapFlagsRecordBytes, kFlagBytes, flags);
  env.archives.Feed({{kKeyPointResource, points}, {kMapFlagsResource, map_flags}});
  FUZZ_CHECK(OpenResourceArchives() == 1);
  battle::BattleWorld& world = env.world;
  ResetBattleState(&world.state());
  world.state().m_map_no = kMap;
  world.state().m_battle_mode = 5;
  FUZZ_CHECK(world.OpenFieldOverLoadedTables() == 1);
  {
    battle::BattleWorldScope scope(&world);
    FUZZ_CHECK(world.units().Open() == 1);
    // Four units a side spread over the castle's field.
    for (int i = 0; i < 8; ++i) {
      const int side = i & 1;
      const int32_t slot = side * 16 + i / 2;
      FUZZ_CHECK(world.units().CreateUnit(slot, &env.entries[i], side, side * 10) == 1);
      const int32_t cx = 80 + 12 * i, cy = side == 0 ? 150 - 9 * i : 90 + 8 * i;
      world.units().GetUnit(slot)->PlaceAt({cx * 51200, cy * 51200}, {32768, 0});
    }
    battle::KeyedListNodePool pool;
    FUZZ_CHECK(pool.Create(world.allocator()) == 1);
    {
      CBtlAlgoMapInfo info(&pool);
      FUZZ_CHECK(info.Load(world.allocator(), kMap) == 1);
      CheckStoredIndexes(info, world);
      for (int n = 0; n < 20; ++n) {
        const int32_t strategy[2] = {n % 10, (n * 7 + 3) % 10};
        world.state().m_step = 10 * (n + 1);
        info.Update(strategy);
        CheckStoredIndexes(info, world);
        if (n == 9) info.ResetPointFlags();
      }
      info.ChooseRoute(0);
      info.FindClearRoute(1);
      info.IsGateLineOpen(0);
      info.Release();
      FUZZ_CHECK(pool.CountInUse() == 0);
    }
    pool.Destroy();
    world.units().Close();
  }
  world.CloseField();
  ReleaseResourceArchivesForTesting();
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  std::vector<std::string> seeds;
  for (int s = 0; s < 3; ++s) seeds.push_back(Mode(0, battle_tools::BuildSampleFunctionSet(s)));
  const std::string set0 = battle_tools::BuildSampleFunctionSet(0);
  seeds.push_back(Mode(0, set0.substr(0, set0.size() / 2 + 2)));  // truncated inside a code
  std::vector<uint32_t> deep(3000, 0x40000006);                   // a deep chain of conditionals
  deep.push_back(1);
  deep.push_back(kEndCode);
  seeds.push_back(Mode(0, Raw(deep)));
  seeds.push_back(Mode(0, Raw({0x40000001, kNoValueCode, 1, kEndCode, 0x40000013, kEndCode})));
  seeds.push_back(Mode(0, std::string()));
  seeds.push_back(Mode(1, std::string(604, '\0')));
  // The sample records and map flags of maps 45..47 (laid where map 46's
  // are), and a block with every field out of range.
  const std::string flags = battle_tools::SampleMapFlagsResource();
  for (int32_t map : {45, 46, 47}) {
    const int32_t index = KeyPointRecordIndex(map);
    seeds.push_back(Mode(1, battle_tools::SampleKeyPointBlock(map) +
                                flags.substr(static_cast<size_t>(index) * kMapFlagsRecordBytes, 4)));
  }
  seeds.push_back(Mode(1, std::string(604, '\xff')));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0]) {
    case 0:
      RunFunctionSet(data + 1, size - 1);
      break;
    case 1:
      RunKeyPoints(data + 1, size - 1);
      break;
    default:
      break;
  }
  return 0;
}
