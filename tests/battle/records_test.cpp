/*
 * Checks the battle setup record from three sides: its byte layout and codec, what Init clears,
 * and what the validator refuses. The codec and validator tests start from one filled record in
 * which neighbouring fields differ, so a swapped or shifted field shows up as a wrong number. That
 * record must itself pass validation, because the refusal rows spoil it one thing at a time. The
 * last test covers the bonus that technology levels give, and it loads and resets shared sample
 * data around its checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle/setup.h"
#include "battle/units/setup_officer.h"
#include "data/gamedata/game_data.h"
#include "foundation/byte_order.h"
#include "tests/battle/support/unit_data.h"

namespace battle {
namespace {

uint32_t Le32At(const std::vector<uint8_t>& b, std::size_t at) { return byte_order::LoadLe32(b.data() + at); }
uint16_t Le16At(const std::vector<uint8_t>& b, std::size_t at) { return byte_order::LoadLe16(b.data() + at); }

// A record in which every field holds a value of its own.
BtlSetup DistinctRecord() {
  BtlSetup r;
  r.Init();
  r.m_magic = kBtlSetupMagic;
  r.m_secret_plan[0] = 14;
  r.m_secret_plan[1] = 3;
  r.m_commander_officer[0] = 1361;
  r.m_commander_officer[1] = 1364;
  // Side and index both go into the level, so side 1, technology 21 holds 121. All values stay
  // below 256, the first level the validator refuses.
  for (int s = 0; s < 2; ++s)
    for (int t = 0; t < kTechnologies; ++t) r.m_technology_level[s][t] = s * 100 + t;
  r.m_hq_strength[0] = 4000;
  r.m_hq_strength[1] = 3000;
  r.m_map_no = 46;
  r.m_battle_mode = 5;
  r.m_match_seed = 0x1234;
  // Negative on purpose: it shows that the 16-bit field keeps its sign pattern, 0xFFFE in the
  // bytes.
  r.m_progress_months = -2;
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < kSetupBlocks; ++k)
      for (int j = 0; j < kSetupEntries; ++j) {
        BtlSetupOfficer& e = r.m_officers[s][k][j];
        // Only block 0 takes part, which gives six units a side and leaves the other blocks filled
        // but not in use.
        e.m_in_use = k == 0 ? 1 : 0;
        // Side, block and entry can be read back from the id: side 1, block 9, entry 5 gives 1095.
        e.m_officer_id = 1000 * s + 10 * k + j;
        std::strcpy(e.m_given_name, "abcd");
        std::strcpy(e.m_family_name, "xy");
        std::strcpy(e.m_name_reading, "reading");
        e.m_face_id = 7;
        e.m_tactic_id = j + 1;
        e.m_routed_branch = j % 5;
        e.m_unit_branch = (j + 1) % 5;
        e.m_troops = 1000 + j;
        e.m_vitality_percent = 100;
        e.m_leadership = 70;
        e.m_war = 71;
        e.m_intelligence = 72;
        e.m_duel_inclination = j;
        // A different flag is set in each of the six entries, so the layout test can find it at
        // entry offset 88 + 4 * j.
        e.m_skill[j] = 1;
      }
  std::strcpy(r.m_side_name[0], "side zero");
  std::strcpy(r.m_side_name[1], "side one");
  for (int g = 0; g < 4; ++g) r.m_gate_durability[g] = 800 + g;
  return r;
}

std::vector<uint8_t> Bytes(const BtlSetup& r) {
  // The 0xEE fill makes a byte that the writer skipped visible where a test expects 0, such as
  // byte 43 of an officer entry.
  std::vector<uint8_t> out(kBtlSetupBytes, 0xEE);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_TRUE(WriteBtlSetup(r, out.data(), out.size()));
  return out;
}

// The file layout by literal offsets: what a replay reader of another build
// relies on.
TEST(BattleRecords, SetupLayoutByLiteralOffsets) {
  const std::vector<uint8_t> b = Bytes(DistinctRecord());
  EXPECT_EQ(0x21, b[0]);
  EXPECT_EQ(0x01, b[1]);
  EXPECT_EQ(0x12, b[2]);
  EXPECT_EQ(0x20, b[3]);
  EXPECT_EQ(14u, Le32At(b, 4));
  EXPECT_EQ(1364u, Le32At(b, 16));
  // The levels start at 20 with 22 four-byte words a side. Side 1, technology 21 is at 20 + 88 +
  // 84 = 192 and holds 100 + 21.
  EXPECT_EQ(121u, Le32At(b, 20 + 4 * 22 + 4 * 21));
  EXPECT_EQ(3000u, Le32At(b, 200));
  EXPECT_EQ(46u, Le32At(b, 204));
  EXPECT_EQ(5u, Le32At(b, 208));
  EXPECT_EQ(0x1234, Le16At(b, 212));
  EXPECT_EQ(0xFFFE, Le16At(b, 214));
  struct Case {
    int s, k, j;
  };
  for (const Case c : {Case{0, 0, 0}, Case{0, 3, 5}, Case{1, 0, 2}, Case{1, 9, 5}}) {
    // An officer entry takes 168 bytes, a block six entries and a side ten blocks, or 10080 bytes.
    // The case {1, 9, 5} gives 216 + 10080 + 168 * 59 = 20208, and that entry ends at 20376, just
    // where the side names begin.
    const std::size_t at = 216 + 10080 * c.s + 168 * (6 * c.k + c.j);
    SCOPED_TRACE(at);
    EXPECT_EQ(static_cast<uint32_t>(1000 * c.s + 10 * c.k + c.j), Le32At(b, at + 4));
    // The given and family names take five bytes each and the reading follows at once. The 18
    // bytes compared include the zeros after "xy" and the NUL that ends "reading".
    EXPECT_EQ(0, std::memcmp(&b[at + 8], "abcd\0xy\0\0\0reading", 18));
    // The 25-byte reading covers entry bytes 18 to 42, so this is the single byte left before the
    // four-byte fields.
    EXPECT_EQ(0, b[at + 43]);
    EXPECT_EQ(static_cast<uint32_t>(c.j + 1), Le32At(b, at + 48));
    EXPECT_EQ(static_cast<uint32_t>(1000 + c.j), Le32At(b, at + 60));
    EXPECT_EQ(static_cast<uint32_t>(c.j), Le32At(b, at + 84));
    EXPECT_EQ(1u, Le32At(b, at + 88 + 4 * c.j));
  }
  EXPECT_EQ(0, std::memcmp(&b[20376], "side zero", 10));
  // Side names have 200 bytes each, so the second starts at 20376 + 200 and the four gate words at
  // 20776.
  EXPECT_EQ(0, std::memcmp(&b[20576], "side one", 9));
  EXPECT_EQ(800u, Le32At(b, 20776));
  EXPECT_EQ(803u, Le32At(b, 20788));
}

TEST(BattleRecords, SetupCodecRoundTripsAndRefusesOtherSizes) {
  const BtlSetup r = DistinctRecord();
  std::vector<uint8_t> b = Bytes(r);
  BtlSetup back;
  ASSERT_TRUE(ReadBtlSetup(b.data(), b.size(), &back));
  // Comparing the written bytes covers the whole record without a field-by-field comparison of the
  // structs.
  EXPECT_EQ(b, Bytes(back));
  // Every byte is a field's: a change anywhere survives the round trip.
  for (std::size_t at : {std::size_t{0}, std::size_t{215}, std::size_t{259}, std::size_t{20791}}) {
    std::vector<uint8_t> c = b;
    // XOR with a nonzero value is sure to change the byte. At offset 0 it breaks the magic and the
    // read still succeeds, so the reader judges the size and leaves the contents to the validator.
    // Offset 259 is byte 43 of the first officer entry, and 20791 is the record's last byte.
    c[at] ^= 0x5A;
    ASSERT_TRUE(ReadBtlSetup(c.data(), c.size(), &back));
    EXPECT_EQ(c, Bytes(back)) << at;
  }
  // Starts as a full copy, so a refused read that had stored anything different would show in the
  // comparison after the three refusals.
  BtlSetup untouched = r;
  EXPECT_FALSE(ReadBtlSetup(b.data(), b.size() - 1, &untouched));
  b.push_back(0);
  EXPECT_FALSE(ReadBtlSetup(b.data(), b.size(), &untouched));
  EXPECT_FALSE(ReadBtlSetup(nullptr, kBtlSetupBytes, &untouched));
  EXPECT_EQ(Bytes(r), Bytes(untouched));
  std::vector<uint8_t> small(kBtlSetupBytes - 1);
  EXPECT_FALSE(WriteBtlSetup(r, small.data(), small.size()));
}

TEST(BattleRecords, InitKeepsTacticAndRoutedBranch) {
  BtlSetup r = DistinctRecord();
  // Init runs on a filled record here, since on a fresh one a field it keeps could not be told
  // from a field it clears.
  r.Init();
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(-1, r.m_secret_plan[s]);
    EXPECT_EQ(-1, r.m_commander_officer[s]);
    EXPECT_EQ(0, r.m_hq_strength[s]);
    EXPECT_EQ(0, r.m_technology_level[s][21]);
    EXPECT_EQ(0, r.m_side_name[s][0]);
  }
  // Entry 3 was filled with tactic 3 + 1 = 4 and routed branch 3 % 5 = 3, the two values expected
  // to survive.
  const BtlSetupOfficer& e = r.m_officers[1][0][3];
  EXPECT_EQ(0, e.m_in_use);
  EXPECT_EQ(-1, e.m_officer_id);
  EXPECT_EQ(0, e.m_given_name[0]);
  // Index 6 held the last letter of "reading", so the name must be cleared beyond its first
  // character.
  EXPECT_EQ(0, e.m_name_reading[6]);
  EXPECT_EQ(0, e.m_troops);
  EXPECT_EQ(0, e.m_skill[3]);
  EXPECT_EQ(4, e.m_tactic_id) << "kept";
  EXPECT_EQ(3, e.m_routed_branch) << "kept";
  // The filler's fields stay.
  EXPECT_EQ(kBtlSetupMagic, r.m_magic);
  EXPECT_EQ(46, r.m_map_no);
  EXPECT_EQ(0x1234, r.m_match_seed);
  EXPECT_EQ(801, r.m_gate_durability[1]);
}

// Each row spoils one thing of a valid record; the validator names it.
TEST(BattleRecords, ValidationRefusals) {
  std::string why;
  // The unspoiled record has to pass first; otherwise a row below could be refused for a reason of
  // its own.
  ASSERT_TRUE(ValidateBtlSetup(DistinctRecord(), &why)) << why;
  struct Row {
    const char* name;
    std::function<void(BtlSetup&)> spoil;
  };
  const std::vector<Row> rows = {
      {"mode 3", [](BtlSetup& r) { r.m_battle_mode = 3; }},
      {"mode 6", [](BtlSetup& r) { r.m_battle_mode = 6; }},
      {"map -1", [](BtlSetup& r) { r.m_map_no = -1; }},
      {"map 48", [](BtlSetup& r) { r.m_map_no = 48; }},
      {"ninth unit in an army",
       [](BtlSetup& r) {
         // Blocks 1 to 3 get two entries each and block 4 gets three, nine in all. Entry 0 is set
         // in each of them because a block whose entry 0 is free takes no part.
         for (int k = 1; k <= 3; ++k) r.m_officers[0][k][0].m_in_use = 1, r.m_officers[0][k][1].m_in_use = 1;
         r.m_officers[0][4][0].m_in_use = 1;
         r.m_officers[0][4][1].m_in_use = 1;
         r.m_officers[0][4][2].m_in_use = 1;
       }},
      {"in-use 2", [](BtlSetup& r) { r.m_officers[1][0][2].m_in_use = 2; }},
      {"branch 5", [](BtlSetup& r) { r.m_officers[0][0][1].m_unit_branch = 5; }},
      {"routed -1", [](BtlSetup& r) { r.m_officers[0][0][1].m_routed_branch = -1; }},
      {"negative troops", [](BtlSetup& r) { r.m_officers[1][0][0].m_troops = -1; }},
      {"troops above a million", [](BtlSetup& r) { r.m_officers[1][0][0].m_troops = 1000001; }},
      {"negative war", [](BtlSetup& r) { r.m_officers[1][0][0].m_war = -3; }},
      {"negative headquarters", [](BtlSetup& r) { r.m_hq_strength[1] = -1; }},
      {"plan 20", [](BtlSetup& r) { r.m_secret_plan[0] = 20; }},
      {"plan -2", [](BtlSetup& r) { r.m_secret_plan[1] = -2; }},
      {"duel inclination 8", [](BtlSetup& r) { r.m_officers[0][0][5].m_duel_inclination = 8; }},
      {"skill flag 2", [](BtlSetup& r) { r.m_officers[0][0][5].m_skill[7] = 2; }},
      {"given name full", [](BtlSetup& r) { std::memset(r.m_officers[0][0][0].m_given_name, 'a', 5); }},
      {"reading full", [](BtlSetup& r) { std::memset(r.m_officers[0][2][0].m_name_reading, 'a', 25); }},
      {"side name full", [](BtlSetup& r) { std::memset(r.m_side_name[1], 'n', 200); }},
      {"technology level -1", [](BtlSetup& r) { r.m_technology_level[0][4] = -1; }},
      {"technology level 256", [](BtlSetup& r) { r.m_technology_level[1][21] = kMaxTechnologyLevel + 1; }},
  };
  for (const Row& row : rows) {
    // A fresh record for each row keeps one row's damage out of the next.
    BtlSetup r = DistinctRecord();
    row.spoil(r);
    // Cleared so that the text left by the previous row cannot pass for this row's reason.
    why.clear();
    EXPECT_FALSE(ValidateBtlSetup(r, &why)) << row.name;
    EXPECT_FALSE(why.empty()) << row.name;
  }
  // Entries of a block that takes no part count toward no army, and a
  // reading of exactly 24 bytes keeps its NUL.
  BtlSetup r = DistinctRecord();
  // The loop starts at entry 1 and leaves entry 0 free, so 45 entries are in use in blocks that
  // take no part.
  for (int k = 1; k < kSetupBlocks; ++k)
    for (int j = 1; j < kSetupEntries; ++j) r.m_officers[1][k][j].m_in_use = 1;
  std::memset(r.m_officers[0][0][0].m_name_reading, 'a', 24);
  EXPECT_TRUE(ValidateBtlSetup(r, &why)) << why;
}

// The bonus of the sample technologies: 0 at level 0, the base at level 1,
// base + step x (level - 1) floored at 0; side 2 counts as side 0; an index
// outside 0..21 gives 0; a record's level far outside the valid range (the
// validator refuses it) still gives a bonus in range, computed in 64 bits.
TEST(BattleRecords, TechnologyBonusTable) {
  test::LoadSampleBattleData();
  int stepped = 0;
  for (int t = 0; t < kTechnologies; ++t) {
    const CTechnology* tech = GetTechnology(t);
    ASSERT_TRUE(tech != nullptr && tech->record() != nullptr) << t;
    // Both bytes are signed: 0xFF means -1, so a bonus can shrink as the level rises.
    const int64_t base = static_cast<int8_t>(tech->record()[212]);
    const int64_t step = static_cast<int8_t>(tech->record()[213]);
    stepped += step != 0 ? 1 : 0;
    // The two extremes would overflow a 32-bit product, and 0 and 1 are where the formula begins.
    for (int32_t level : {0, 1, 2, 7, kMaxTechnologyLevel, INT32_MAX, INT32_MIN, -1}) {
      BtlTechnologyLevels levels;
      levels.level[0][t] = level;
      // Level 0 needs its own case, because the formula would give base - step there. With base 10
      // and step 5, level 7 gives 10 + 5 * 6 = 40.
      const int64_t want = level == 0 ? 0 : std::clamp<int64_t>(base + step * (int64_t{level} - 1), 0, INT32_MAX);
      EXPECT_EQ(want, GetTechnologyBonus(levels, 0, t)) << t << " level " << level;
      EXPECT_EQ(want, GetTechnologyBonus(levels, 2, t)) << t << " level " << level << " as side 2";
      // Only side 0 was given a level, so side 1 must stay at 0.
      EXPECT_EQ(0, GetTechnologyBonus(levels, 1, t)) << t;
    }
  }
  // If every step were 0, the table above would pass without testing growth at all.
  EXPECT_GT(stepped, 0) << "no sample technology grows with its level";
  BtlTechnologyLevels levels;
  // With all levels at 3, a 0 for a bad index must come from the index check and not from an empty
  // level.
  for (auto& side : levels.level)
    for (int32_t& l : side) l = 3;
  EXPECT_EQ(0, GetTechnologyBonus(levels, 0, -1));
  EXPECT_EQ(0, GetTechnologyBonus(levels, 0, kTechnologies));
  test::ResetBattleData();
}

}  // namespace
}  // namespace battle
