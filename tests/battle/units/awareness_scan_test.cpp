// The full awareness scan with its unit-pair culling against the plain
// soldier-by-soldier scan, on random placements of 16 against 16 units on
// map 45: equal contact lists (objects, keys, order), unit and soldier bits,
// headquarters watch lists and spotted marks. And a 32-unit melee on map 45
// that the UBSan build runs clean. `make test` runs 50 placements and 600
// steps; the battle_sweep run (ORVEX_BATTLE_SWEEP=full) 500 and 3,000.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/field/field_objects.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/skirmish.h"
#include "tests/battle/support/unit_data.h"

namespace battle::test {
namespace {

// Only the exact value "full" turns the long sweep on; an unset variable or another value gives
// the short one.
bool FullSweep() {
  const char* v = std::getenv("ORVEX_BATTLE_SWEEP");
  return v != nullptr && std::string(v) == "full";
}

// Opens the archives of map 45 but no world: each test builds its own through Skirmish, after the
// sample data is in place.
class BattleUnitsAwarenessScan : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SampleMap(45);
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    OpenArchives(resources);
  }
  void TearDown() override {
    ResetBattleData();
    FieldTest::TearDown();
  }
};

CUnitFormation* AsUnit(KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

// Everything the scan writes, as one list of numbers.
std::vector<int64_t> ScanResult(const CUnitManager& units) {
  // The numbers are written in a fixed order of units, headquarters and gates, so two results can
  // be compared as plain vectors.
  std::vector<int64_t> out;
  auto list = [&](const CKeyedList& l) {
    // The count comes before the entries, so an entry that moved from one list to the next cannot
    // give the same numbers.
    out.push_back(l.count());
    for (KeyedListNode* n = l.m_head.m_next; n != nullptr; n = n->m_next) {
      out.push_back(units.StableId(n->m_ptr));
      out.push_back(n->m_key);
    }
  };
  for (KeyedListNode* n = units.GetAllList()->m_head.m_next; n != nullptr; n = n->m_next) {
    const CUnitFormation* u = AsUnit(n);
    out.push_back(u->m_slot);
    // The mask leaves out the other unit flags, so a mismatch points to these three bits.
    out.push_back(u->m_flags & (kUnitSpotted | kUnitRangedMode | kUnitThreatening));
    out.push_back(u->m_nearby_allies_mask);
    for (int l : {kInSight, kEngaged, kMelee, kRanged, kEngagedBy, kTacticTargets}) list(u->m_contacts[l]);
    for (KeyedListNode* k = u->m_front.m_head.m_next; k != nullptr; k = k->m_next) {
      const auto* s = static_cast<const CUnitSoldier*>(k->m_ptr);
      out.push_back(s->m_flags & (kSoldierFightStance | kSoldierRangedEngaged));
      out.push_back(units.StableId(s->m_engagement));
    }
  }
  for (int side = 0; side < 2; ++side) {
    if (const CBtlObjHeadQuarters* hq = GetHeadQuarters(side); hq != nullptr) {
      out.push_back(hq->m_spotted);
      list(hq->m_watchList);
    }
  }
  for (int g = 0; g < 4; ++g)
    if (const CBtlObjDoor* gate = GetGate(g); gate != nullptr) out.push_back(gate->m_spotted);
  return out;
}

// Runs both forms of the scan on each random placement and requires equal results. The units are
// created once and then moved, re-ordered and given new ranges for each placement.
TEST_F(BattleUnitsAwarenessScan, SweepCulledScanEqualsThePlainScanOnRandomPlacements) {
  const int placements = FullSweep() ? 500 : 50;
  SkirmishConfig config;
  config.map = 45;
  config.units_per_side = 16;
  Skirmish skirmish(std::move(config));
  ASSERT_TRUE(skirmish.Build());
  // The scope inside Build ended when it returned, so the test needs its own for the direct calls
  // below.
  BattleWorldScope scope(&skirmish.world());
  CUnitManager& units = skirmish.world().units();
  const CBtlObjHeadQuarters* hq0 = GetHeadQuarters(0);
  const CBtlObjHeadQuarters* hq1 = GetHeadQuarters(1);
  ASSERT_NE(nullptr, hq0);
  ASSERT_NE(nullptr, hq1);
  const FieldPos middle{(hq0->m_centerPos.x + hq1->m_centerPos.x) / 2, (hq0->m_centerPos.y + hq1->m_centerPos.y) / 2};
  uint32_t seed = 20261212;
  std::printf("seed %u, %d placements\n", seed, placements);
  auto next = [&seed](uint32_t n) {
    // The lowest eight bits are dropped because they repeat after short periods; the remaining 24
    // bits bound the result, which is enough for the largest range asked for here, 2,048,000.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((seed >> 8) % n);
  };
  std::vector<CUnitFormation*> all[2];
  for (int side = 0; side < 2; ++side)
    for (KeyedListNode* n = units.GetSideList(side)->m_head.m_next; n != nullptr; n = n->m_next)
      all[side].push_back(AsUnit(n));
  int64_t engaged = 0, in_sight = 0;
  for (int p = 0; p < placements; ++p) {
    // A crowd around the middle of the field: from a tight melee to units
    // spread over 40 cells.
    const int32_t spread = (1 + next(20)) * 51200;
    for (int side = 0; side < 2; ++side) {
      for (CUnitFormation* u : all[side]) {
        // The offset runs from -spread to spread - 1 on each axis. The draws inside the braces are
        // evaluated from left to right, so the same seed gives the same placement.
        const FieldPos at{middle.x + next(2 * spread) - spread, middle.y + next(2 * spread) - spread};
        const FieldPos facing{at.x + next(204800) - 102400, at.y + next(204800) - 102400};
        // Orders from the placement before are dropped first, or they would pile up under the new
        // one.
        u->m_orders.Clear();
        u->PlaceAt(at, facing);
        // About one unit in four gets no range at all; the others get a multiple of 1024 up to
        // 408,576.
        u->m_range = next(4) == 0 ? 0 : next(400) << 10;
        u->m_sight_range = 100 + next(700);
        // Both bits are cleared for every unit, then about one in ten is concealed again, so the
        // state does not build up over the placements.
        u->m_flags &= ~(kUnitConcealed | kUnitBroken);
        if (next(10) == 0) u->m_flags |= kUnitConcealed;
        // An opponent for most: an enemy unit, or the enemy headquarters.
        const std::vector<CUnitFormation*>& enemies = all[1 - side];
        // With 16 enemies the pick runs from 0 to 18: 0 to 15 choose a unit, 16 the headquarters,
        // and 17 and 18 leave the unit without an order.
        const int32_t pick = next(static_cast<uint32_t>(enemies.size()) + 3);
        if (pick < static_cast<int32_t>(enemies.size()))
          u->m_orders.Push(kOrderMelee, nullptr, nullptr, enemies[static_cast<std::size_t>(pick)]);
        else if (pick == static_cast<int32_t>(enemies.size()))
          u->m_orders.Push(kOrderStrike, nullptr, nullptr, GetHeadQuarters(1 - side));
      }
    }
    // Nothing is drawn or moved between the two scans, so both see the same positions, ranges and
    // orders.
    units.scan_shortcuts = false;
    units.ScanAwareness(true);
    const std::vector<int64_t> plain = ScanResult(units);
    units.scan_shortcuts = true;
    units.ScanAwareness(true);
    const std::vector<int64_t> culled = ScanResult(units);
    // The test stops at the first difference. Each placement continues the generator from the one
    // before, so repeating placement p means playing all the earlier ones too.
    ASSERT_EQ(plain, culled) << "placement " << p << " (seed " << 20261212 << ")";
    for (const CUnitFormation* u : all[0]) {
      engaged += u->m_contacts[kEngaged].count();
      in_sight += u->m_contacts[kInSight].count();
    }
  }
  std::printf("side 0 contacts over all placements: %lld engaged, %lld in sight\n", static_cast<long long>(engaged),
              static_cast<long long>(in_sight));
  // Equal but empty lists would prove little, so side 0 must have more than one engaged contact
  // per placement on average, over 50 in the short run.
  EXPECT_GT(engaged, placements) << "the placements bring units within reach";
}

// 16 against 16 on map 45, both sides ordered to attack: UBSan (no -fwrapv)
// sees no overflow in the melee.
TEST_F(BattleUnitsAwarenessScan, SweepThirtyTwoUnitMeleeOnMap45RunsClean) {
  SkirmishConfig config;
  config.map = 45;
  config.units_per_side = 16;
  config.steps = FullSweep() ? 3000 : 600;
  Skirmish skirmish(std::move(config));
  ASSERT_TRUE(skirmish.Build());
  const std::vector<uint64_t> trace = skirmish.Run();
  EXPECT_FALSE(trace.empty());
  const CUnitManager& units = skirmish.world().units();
  std::printf("%s", skirmish.Summary().c_str());
  // A break or a volley on its own is enough to show that the sides made contact; without this, a
  // run in which they never met would also pass.
  EXPECT_GT(units.event_count(UnitEvent::kBreak) + units.event_count(UnitEvent::kVolley), 0) << "they met";
}

}  // namespace
}  // namespace battle::test
