// The customisation lists over imported parts: backgrounds of colours 0, 3
// and 5 (the worn one of colour 5), avatars of kinds 0 and 2, two plates.
#include "online/scenes/parts_lists.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "tests/online/scenes/support/card_tables.h"

namespace {

using namespace online;

struct PartSpec {
  int id;
  int type;
  int sub_kind;
};

class PartsLists : public orvex::test::CardTablesTest {
 protected:
  void SetUp() override {
    CardTablesTest::SetUp();
    // Backgrounds 70..72 (colours 0, 3, 5), avatars 12, 13 (kinds 0, 2),
    // plates 3, 4, an unowned avatar 20 of kind 1 and an unowned background
    // 0 of colour 5 (what zeroed records past a table would name).
    Masters({{0, 2, 5}, {3, 1, 0}, {4, 1, 0}, {12, 3, 0}, {13, 3, 2}, {20, 3, 1}, {70, 2, 0}, {71, 2, 3}, {72, 2, 5}});
    Own({3, 4, 12, 13, 70, 71, 72});
  }
  static void Masters(const std::vector<PartSpec>& parts) {
    std::vector<gamedata_tools::NetPartsBuilder> masters;
    for (const PartSpec& p : parts) {
      gamedata_tools::NetPartsBuilder b;
      b.PartId(p.id).Kind(p.type).SubKind(p.sub_kind).Image(p.id);
      masters.push_back(b);
    }
    const std::string blob = orvex::test::BuilderBlob(masters);
    ASSERT_TRUE(ImportNetParts(&g_game_data.m_net_parts, blob.data(), blob.size(), static_cast<int32_t>(parts.size())));
  }
  static void Own(const std::vector<int>& ids) {
    std::vector<gamedata_tools::NetUserPartsBuilder> owned;
    for (int id : ids) {
      gamedata_tools::NetUserPartsBuilder b;
      b.PartId(id);
      owned.push_back(b);
    }
    const std::string blob = orvex::test::BuilderBlob(owned);
    ASSERT_TRUE(
        ImportNetComposes(&g_game_data.m_net_user_parts, blob.data(), blob.size(), static_cast<int32_t>(ids.size())));
  }
  static std::vector<int> Ids(const PartsListState& s) {
    std::vector<int> out;
    for (int i = 0; i < s.entry_count; ++i) out.push_back(GetPartId(static_cast<CNetParts*>(s.entries[i].item)));
    return out;
  }

  PartsListState state_;
};

TEST_F(PartsLists, SearchOpensOnTheWornPartsSubKind) {
  EXPECT_EQ(BuildPartsList(kPartsBackground, true, 72, state_), 0);
  EXPECT_EQ(state_.sub_kind, 5);
  EXPECT_EQ(state_.owned_count, 3);
  EXPECT_EQ(Ids(state_), (std::vector<int>{72}));
  EXPECT_EQ(state_.entries[0].checked, 1);

  // A colour button rebuilds without search: colour 3 holds 71, unchecked.
  state_.sub_kind = 3;
  EXPECT_EQ(BuildPartsList(kPartsBackground, false, 72, state_), 0);
  EXPECT_EQ(Ids(state_), (std::vector<int>{71}));
  EXPECT_EQ(state_.entries[0].checked, 0);
  EXPECT_EQ(state_.owned_count, 3) << "only the search counts";

  EXPECT_EQ(BuildPartsList(kPartsPlate, true, 4, state_), 1);
  EXPECT_EQ(Ids(state_), (std::vector<int>{3, 4}));
}

TEST_F(PartsLists, AWornPartNotOwnedOpensKindZeroUnchecked) {
  EXPECT_EQ(BuildPartsList(kPartsAvatar, true, 20, state_), 0);
  EXPECT_EQ(state_.sub_kind, 0);
  EXPECT_EQ(Ids(state_), (std::vector<int>{12}));
  EXPECT_EQ(state_.entries[0].checked, 0);
  // The pull-down's rows: only kinds 0 and 2 are owned.
  const bool owned[5] = {true, false, true, false, false};
  for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(OwnsPartOfSubKind(kPartsAvatar, kind), owned[kind]) << kind;
}

TEST_F(PartsLists, ServiceCountsPastTheTablesAreBounded) {
  // Counts the service may claim beyond the 1000-record tables: the walk
  // reads the 1000 records there are, whose zeroed tail names background 0
  // (colour 5), and no further.
  g_game_data.m_net_user_parts.set_count(5000);
  g_game_data.m_net_parts.set_count(70000);
  EXPECT_EQ(BuildPartsList(kPartsBackground, true, 72, state_), 0);
  EXPECT_EQ(state_.sub_kind, 5);
  EXPECT_EQ(state_.owned_count, 3 + (kPartsListCapacity - 7));
  EXPECT_EQ(state_.entry_count, 1 + (kPartsListCapacity - 7));
  EXPECT_EQ(GetPartId(static_cast<CNetParts*>(state_.entries[0].item)), 72);
  EXPECT_EQ(FindNetPartById(123456), nullptr);
  EXPECT_FALSE(OwnsPartOfSubKind(kPartsAvatar, 4));
}

// The lists look owned parts up through the index: over a table with
// missing and repeated ids it answers as the lookup by walking does, the
// record at index id when it holds that id, else the first that does.
TEST_F(PartsLists, TheIdIndexAnswersAsTheWalk) {
  // As many records as the fixture's table, which they replace.
  const std::vector<int> ids = {4, 2, 2, 7, 4, 9, 9, 30, 9};
  std::vector<gamedata_tools::NetPartsBuilder> masters;
  for (int id : ids) {
    gamedata_tools::NetPartsBuilder b;
    b.PartId(id).Kind(2);
    masters.push_back(b);
  }
  const std::string blob = orvex::test::BuilderBlob(masters);
  ASSERT_TRUE(ImportNetParts(&g_game_data.m_net_parts, blob.data(), blob.size(), static_cast<int32_t>(ids.size())));

  struct Case {
    int32_t id;
    int index;  // -1: none
  };
  const Case cases[] = {{0, -1}, {1, -1}, {2, 2},   {3, -1},         {4, 4},         {7, 3},
                        {9, 5},  {30, 7}, {-1, -1}, {INT32_MAX, -1}, {INT32_MIN, -1}};
  const PartIdIndex index;
  for (const Case& c : cases) {
    CNetParts* want = c.index >= 0 ? GetNetParts(c.index) : nullptr;
    EXPECT_EQ(FindNetPartById(c.id), want) << c.id;
    EXPECT_EQ(index.Find(c.id), want) << c.id;
  }

  // A count claimed past the table: the zeroed records after it hold id 0,
  // the first of them at index 9.
  g_game_data.m_net_parts.set_count(70000);
  const PartIdIndex claimed;
  for (int32_t id : {0, 2, 9, 30, 31}) EXPECT_EQ(claimed.Find(id), FindNetPartById(id)) << id;
  EXPECT_EQ(claimed.Find(0), GetNetParts(9));
}

// The part table keeps its index of ids from list to list: after each way
// the table changes (an import of other ids at the same count, a smaller
// or a claimed count, a reset and relink) a lookup answers as the walk
// over the table as it is then, never from the index made before.
TEST_F(PartsLists, TheTablesIdIndexFollowsTheTable) {
  auto import = [](const std::vector<int>& ids) {
    std::vector<gamedata_tools::NetPartsBuilder> masters;
    for (int id : ids) {
      gamedata_tools::NetPartsBuilder b;
      b.PartId(id).Kind(2);
      masters.push_back(b);
    }
    const std::string blob = orvex::test::BuilderBlob(masters);
    ASSERT_TRUE(ImportNetParts(&g_game_data.m_net_parts, blob.data(), blob.size(), static_cast<int32_t>(ids.size())));
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"the first import",
       [&] {
         import({40, 41, 42, 43, 41});
       }},
      {"other ids, the same count",
       [&] {
         import({50, 41, 52, 40, 54});
       }},
      {"a smaller count", [] { g_game_data.m_net_parts.set_count(2); }},
      {"a count claimed past the table", [] { g_game_data.m_net_parts.set_count(70000); }},
      {"a reset", [] { g_game_data.m_net_parts.ResetTable(); }},
      {"the relink after it", [] { g_game_data.m_net_parts.Link(); }},
      {"an import after the reset",
       [&] {
         import({7, 40});
       }},
  };
  const PartIdIndex index;
  for (const Change& change : changes) {
    change.apply();
    for (int32_t id : {-1, 0, 1, 7, 40, 41, 42, 43, 50, 52, 54}) {
      EXPECT_EQ(index.Find(id), FindNetPartById(id)) << change.what << ", id " << id;
    }
  }
  // After the last import the walk finds 40 at index 1.
  EXPECT_EQ(index.Find(40), GetNetParts(1));
}

// The owned parts' masters and sub-kinds are looked up once and kept while
// neither table changes: after each way either changes, every category and
// sub-kind answers as the walk over the tables as they are then, and so
// does a list's count of the category's owned parts.
TEST_F(PartsLists, OwnedPartsFollowBothTables) {
  // The owned parts of the category, of the sub-kind when it is given.
  auto walk = [](int category, int sub_kind) {
    const int type = GetPartsCategoryInfo(category).part_type;
    CNetUserPartsElement* owned = GetNetUserPartsElement();
    int n = 0;
    for (int k = 0; k < std::min(owned->count(), kPartsListCapacity); ++k) {
      const CNetParts* part = FindNetPartById(gamedata::net_user_parts::PartId::Get(owned->Record(k)));
      if (GetPartType(part) == type && (sub_kind == INT_MIN || GetPartSubKind(part) == sub_kind)) ++n;
    }
    return n;
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"the fixture's tables", [] {}},
      {"other owned parts",
       [] {
         Own({20, 72});
       }},
      {"fewer owned parts", [] { g_game_data.m_net_user_parts.set_count(1); }},
      {"owned parts claimed past the table", [] { g_game_data.m_net_user_parts.set_count(5000); }},
      {"the owned parts reset", [] { g_game_data.m_net_user_parts.ResetTable(); }},
      {"their relink", [] { g_game_data.m_net_user_parts.Link(); }},
      {"an import after the reset",
       [] {
         Own({12, 13, 20, 0});
       }},
      {"masters of other kinds, the same ids",
       [] {
         Masters({{0, 3, 4}, {12, 2, 7}, {13, 1, 0}, {20, 3, 255}});
       }},
      {"fewer masters", [] { g_game_data.m_net_parts.set_count(1); }},
      {"the masters reset", [] { g_game_data.m_net_parts.ResetTable(); }},
      {"their relink", [] { g_game_data.m_net_parts.Link(); }},
  };
  for (const Change& change : changes) {
    change.apply();
    for (int category = -1; category <= kPartsCategoryCount; ++category) {
      for (int sub_kind : {-1, 0, 1, 2, 3, 4, 5, 7, 255, 256}) {
        const bool want = category >= 0 && category < kPartsCategoryCount && walk(category, sub_kind) > 0;
        EXPECT_EQ(OwnsPartOfSubKind(category, sub_kind), want)
            << change.what << ", category " << category << ", sub-kind " << sub_kind;
      }
      if (category < 0 || category >= kPartsCategoryCount) continue;
      BuildPartsList(category, true, -1, state_);
      EXPECT_EQ(state_.owned_count, walk(category, INT_MIN)) << change.what << ", category " << category;
    }
  }
}

TEST_F(PartsLists, ProfileFieldsAndTheRecord) {
  uint8_t profile[264] = {};
  SetProfilePart(profile, kPartsPlate, 3);
  SetProfilePart(profile, kPartsBackground, 70);
  SetProfilePart(profile, kPartsAvatar, 0x1234);
  EXPECT_EQ(profile[134], 3);
  EXPECT_EQ(profile[136], 70);
  EXPECT_EQ(profile[138], 0x34);
  EXPECT_EQ(profile[139], 0x12);
  EXPECT_EQ(GetProfilePart(profile, kPartsAvatar), 0x1234);
  EXPECT_EQ(BuildCustomizeRecord(3, 70, 12), (CustomizeRecord{0x03, 0x00, 0x46, 0x00, 0x0C, 0x00, 0x00, 0x00}));
}

}  // namespace
