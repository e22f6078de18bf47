// Card masters, owned cards and tactics built with the record builders and
// imported as the service delivers them, for the deck, draw and collection
// tests. Each test fixture resets the game data before and after.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/sj.h"
#include "tests/data/resources/resource_test_support.h"
#include "tools/gamedata/record_builders.h"

namespace orvex::test {

template <class B>
std::string BuilderBlob(const std::vector<B>& records) {
  std::string out;
  for (const B& b : records) {
    EXPECT_TRUE(b.ok()) << b.error();
    out += b.bytes();
  }
  return out;
}

struct MasterSpec {
  int officer;
  const char* reading;
  int cost;
  int leadership;
  int war;
  int heika;
  int rarity;
  int tactic;
};

struct OwnedSpec {
  int master;
  int64_t serial;  // the first eight bytes of the record
};

// The table builders, for fixtures of any base.
struct CardTables {
  static void ResetGameData() {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }

  static void ImportMasters(const std::vector<MasterSpec>& masters) {
    std::vector<gamedata_tools::NetCardBuilder> cards;
    for (size_t m = 0; m < masters.size(); ++m) {
      gamedata_tools::NetCardBuilder b;
      const MasterSpec& s = masters[m];
      b.CardId(static_cast<int64_t>(100 + m)).OfficerId(s.officer).FamilyName("\x90\xec").GivenName("\x90\xbd");
      b.Reading(s.reading).Cost(s.cost).Leadership(s.leadership).War(s.war).Intelligence(50).Troops(1000 + s.cost);
      b.Heika(s.heika).Rarity(s.rarity).Tactic(s.tactic);
      cards.push_back(b);
    }
    const std::string blob = BuilderBlob(cards);
    ASSERT_TRUE(
        ImportNetCards(&g_game_data.m_net_card, blob.data(), blob.size(), static_cast<int32_t>(masters.size())));
  }

  static void ImportOwned(const std::vector<OwnedSpec>& owned) {
    std::vector<gamedata_tools::NetUserCardBuilder> cards;
    for (const OwnedSpec& o : owned) {
      gamedata_tools::NetUserCardBuilder b;
      b.Identifier(static_cast<int32_t>(o.serial & 0x7FFFFFFF)).Experience(0).MasterIndex(o.master);
      cards.push_back(b);
    }
    std::string blob = BuilderBlob(cards);
    for (size_t k = 0; k < owned.size(); ++k) {
      for (int b = 0; b < 8; ++b)
        blob[k * 24 + b] = static_cast<char>(static_cast<uint64_t>(owned[k].serial) >> (8 * b));
    }
    ASSERT_TRUE(
        ImportNetUserCards(&g_game_data.m_net_user_card, blob.data(), blob.size(), static_cast<int32_t>(owned.size())));
  }

  // Tactic `index` with the given signed value.
  static void PutTactic(int index, const char* name, int value) {
    gamedata_tools::TacticBuilder b;
    b.Id(index).Name(name).Cost(value);
    ASSERT_TRUE(b.ok()) << b.error();
    std::memcpy(g_game_data.m_tactics.Record(index), b.bytes().data(), b.bytes().size());
    if (g_game_data.m_tactics.count() <= index) g_game_data.m_tactics.set_count(index + 1);
  }

  // Items 0..count-1: item i has id 100 + i, price 10 x i and picture
  // i mod 3; the items past the count are missing.
  static void ImportItems(int count, const std::string& description = "") {
    std::vector<gamedata_tools::NetItemBuilder> items;
    for (int i = 0; i < count; ++i) {
      gamedata_tools::NetItemBuilder b;
      b.ItemId(100 + i).Name("Item" + std::to_string(i));
      b.Description(description.empty() ? "一行目\n二行目\n三行目"_sj : description);
      b.Price(10 * i).Picture(i % 3);
      items.push_back(b);
    }
    const std::string blob = BuilderBlob(items);
    ASSERT_TRUE(ImportNetItems(&g_game_data.m_net_item, blob.data(), blob.size(), count));
  }

  static void SetCostLimit(int32_t limit) {
    uint8_t* config = g_game_data.m_net_config.data();
    for (int b = 0; b < 4; ++b) config[b] = static_cast<uint8_t>(static_cast<uint32_t>(limit) >> (8 * b));
  }
};

class CardTablesTest : public ::testing::Test, protected CardTables {
 protected:
  void SetUp() override { ResetGameData(); }
  void TearDown() override { ResetGameData(); }

  ScopedPool pool3_{g_memory_pool3, 1 << 20};
};

}  // namespace orvex::test
