// A world on sample map 46 with the formation tables loaded and the unit
// manager open, for tests that build single units in code.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/field/field_objects.h"
#include "battle/units/setup_officer.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/recording_advice.h"
#include "tests/battle/support/unit_data.h"

namespace battle::test {

// Opens one world for each test and keeps it in scope from SetUp to TearDown. A test fills a
// record with Entry, changes fields as it needs, and hands it to Make, which creates the unit and
// places it at its headquarters.
class UnitWorld : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SampleMap(46);
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    OpenArchives(resources);
    world_ = OpenWorld(46, 5);
    ASSERT_NE(nullptr, world_);
    scope_ = std::make_unique<BattleWorldScope>(world_);
    ASSERT_EQ(1, world_->units().LoadFormationTables());
    ASSERT_EQ(1, world_->units().Open());
    world_->links().advice = &advice_;
  }
  void TearDown() override {
    // The field is closed while the scope still holds; the game data is reset only after both are
    // gone.
    if (world_ != nullptr) world_->CloseField();
    scope_.reset();
    ResetBattleData();
    FieldTest::TearDown();
  }

  // Each record has its own allocation, so the returned reference stays valid when later calls
  // grow the list. A negative `routed` means the same branch as `type`.
  BtlSetupOfficer& Entry(int32_t type, int32_t troops, int32_t routed = -1) {
    entries_.push_back(std::make_unique<BtlSetupOfficer>());
    BtlSetupOfficer& e = *entries_.back();
    e.m_in_use = 1;
    e.m_officer_id = static_cast<int32_t>(entries_.size());
    e.m_unit_branch = type;
    e.m_routed_branch = routed < 0 ? type : routed;
    e.m_troops = troops;
    e.m_vitality_percent = 100;
    e.m_leadership = 50;
    e.m_war = 50;
    e.m_intelligence = 50;
    e.m_tactic_id = 3;
    return e;
  }
  CUnitFormation* Make(int32_t slot, const BtlSetupOfficer& e, int32_t commander = -1) {
    // Bit 4 of the slot gives the side: slot 3 is side 0, slot 19 is side 1 and uses start point
    // 9. Without a commander given, it is 0 or 10 by side.
    const int side = slot >> 4 & 1;
    EXPECT_EQ(1, world_->units().CreateUnit(slot, &e, side, commander < 0 ? side * 10 : commander));
    CUnitFormation* u = world_->units().GetUnit(slot);
    if (u != nullptr) {
      CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
      u->PlaceAt(hq->m_deployPos[slot % 10], hq->m_deployFacing[slot % 10]);
    }
    return u;
  }

  BattleWorld* world_ = nullptr;
  std::unique_ptr<BattleWorldScope> scope_;
  std::vector<std::unique_ptr<BtlSetupOfficer>> entries_;
  RecordingAdvice advice_;
};

}  // namespace battle::test
