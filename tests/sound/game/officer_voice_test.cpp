// The officer voice rules and tables, and the voice file names they point
// at: the selectors' rules, table structure that catches transcription
// slips, spot rows, and the voice name table's families and fixed rows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sound/game/officer_voice_tables.h"
#include "sound/game/sound_tables.h"

namespace {

// The id must have a row, since the result is used without a null check. A path without a
// backslash comes back whole: npos + 1 is 0.
std::string NameOf(int id) {
  const std::string path = GetSoundIdRow(id)->path;
  return path.substr(path.find_last_of('\\') + 1);
}

bool InFamily(int id, const char* prefix) { return NameOf(id).rfind(prefix, 0) == 0; }

// The flag matters for situation 1, which has two columns, 1 and 2. That shifts the later ones up
// by one: 2 gives 3 and 10 gives 11. Values outside 0 to 10 give -1.
TEST(OfficerVoiceRules, BattleColumns) {
  EXPECT_EQ(SelectBattleVoiceColumn(0, false), 0);
  EXPECT_EQ(SelectBattleVoiceColumn(1, true), 1);
  EXPECT_EQ(SelectBattleVoiceColumn(1, false), 2);
  for (int s = 2; s <= 10; ++s) EXPECT_EQ(SelectBattleVoiceColumn(s, false), s + 1);
  EXPECT_EQ(SelectBattleVoiceColumn(11, false), -1);
  EXPECT_EQ(SelectBattleVoiceColumn(-1, true), -1);
}

TEST(OfficerVoiceRules, SingleCombatColumns) {
  // Values 0 to 4 own a pair of columns, picked by the second argument: 3 gives 6 or 7. 5 and 6
  // have one column each, 10 and 11.
  for (int s = 0; s <= 4; ++s) {
    EXPECT_EQ(SelectSingleCombatColumn(s, 0), 2 * s);
    EXPECT_EQ(SelectSingleCombatColumn(s, 1), 2 * s + 1);
  }
  EXPECT_EQ(SelectSingleCombatColumn(5, 1), 10);
  EXPECT_EQ(SelectSingleCombatColumn(6, 0), 11);
  EXPECT_EQ(SelectSingleCombatColumn(7, 0), -1);
}

TEST(OfficerVoiceRules, TacticVariants) {
  // Category 0 of a generic type has four variants (01, 02, 04, 09).
  EXPECT_EQ(SelectTacticVoiceId(0, 0, 6), 1021 + 3);   // variant 2 -> v 04
  // The last argument is reduced by the number of variants: 6 % 4 = 2 above picks the third slot,
  // 4 % 4 = 0 the first. In C++ -7 % 4 is -3, which cannot serve as an index.
  EXPECT_EQ(SelectTacticVoiceId(0, 0, -7), 1021 + 0);  // negative -> variant 0
  EXPECT_EQ(SelectTacticVoiceId(0, 0, 4), 1021 + 0);
  // A category out of range gives kNoTacticVoices, while a type out of range gives -1.
  EXPECT_EQ(SelectTacticVoiceId(0, 10, 1), kNoTacticVoices);
  EXPECT_EQ(SelectTacticVoiceId(0, -1, 1), kNoTacticVoices);
  EXPECT_EQ(SelectTacticVoiceId(45, 0, 1), -1);
  EXPECT_EQ(SelectTacticVoiceId(-1, 0, 1), -1);
  // One slot for individual types: every value picks it.
  EXPECT_EQ(SelectTacticVoiceId(21, 5, 12345), 1161);
  // Category 9: type 10 says v 09, types 12 and 13 v 03, the others v 08.
  EXPECT_EQ(SelectTacticVoiceId(10, 9, 0), 1021 + 100 + 8);
  // Generic ids are 1021 + 10 * type + (v - 1), so v 03 of type 12 is 1021 + 120 + 2 = 1143.
  EXPECT_EQ(SelectTacticVoiceId(12, 9, 0), 1021 + 120 + 2);
  EXPECT_EQ(SelectTacticVoiceId(3, 9, 0), 1021 + 30 + 7);
}

TEST(OfficerVoiceTables, EveryColumnLiesInItsFamily) {
  // One name prefix per battle column. The nullptr marks column 10, where two families are
  // accepted.
  const char* battle[12] = {"B_OP_",   "B_OK_",  "B_OK_",  "B_KAI_", "B_BAKU_", "B_DETH_",
                            "B_NIGE_", "B_SAI_", "B_WIN_", "S_KL_",  nullptr,   "B_SP_"};
  for (int type = 0; type < kVoiceTypeCount; ++type) {
    for (int c = 0; c < kVoiceColumnCount; ++c) {
      const int id = g_battle_voice_table[type][c];
      if (battle[c] != nullptr) {
        EXPECT_TRUE(InFamily(id, battle[c])) << type << "/" << c << " " << NameOf(id);
      } else {
        EXPECT_TRUE(InFamily(id, "B_NIGE_") || InFamily(id, "S_")) << type << "/" << c << " " << NameOf(id);
      }
      const int duel = g_single_combat_voice_table[type][c];
      // Column 10 of the duel table may also borrow a battle voice.
      EXPECT_TRUE(InFamily(duel, "DUEL_") || (c == 10 && InFamily(duel, "B_SP_"))) << type << "/" << c;
    }
  }
  for (int c = 0; c < kTacticCategoryCount; ++c) {
    for (int type = 0; type < kVoiceTypeCount; ++type) {
      for (int id : g_tactic_voice_table[c][type]) {
        // -1 fills a slot without a voice.
        if (id == -1) continue;
        EXPECT_TRUE(InFamily(id, "B_SP_") || InFamily(id, "B_TUT_") || InFamily(id, "B_OP_") || InFamily(id, "B_WIN_"))
            << c << "/" << type << " " << NameOf(id);
      }
    }
  }
}

TEST(OfficerVoiceTables, GenericTacticRowsFollowTheirRule) {
  for (int c = 0; c < kTacticCategoryCount; ++c) {
    for (int type = 0; type < kGenericVoiceTypeCount; ++type) {
      for (int id : g_tactic_voice_table[c][type]) {
        if (id == -1) continue;
        // Turns the id formula round: 1058 for type 3 gives 1058 - 1021 - 30 + 1 = 8, and its name
        // must be B_SP_987_08.hvl. An id from a neighbouring type falls outside 1 to 10.
        const int v = id - 1021 - 10 * type + 1;
        EXPECT_TRUE(v >= 1 && v <= 10) << c << "/" << type;
        char expected[40];  // room for any two ints, so the compiler sees no cut
        std::snprintf(expected, sizeof expected, "B_SP_%03d_%02d.hvl", 984 + type, v);
        EXPECT_EQ(NameOf(id), expected);
      }
    }
  }
}

TEST(OfficerVoiceTables, SpotRows) {
  EXPECT_EQ((std::vector<int>(g_battle_voice_table[0], g_battle_voice_table[0] + 12)),
            (std::vector<int>{906, 848, 849, 782, 698, 750, 806, 936, 1198, 1963, 3086, 1021}));
  EXPECT_EQ(g_battle_voice_table[13][10], 3112);
  EXPECT_EQ(g_battle_voice_table[14][0], 902);
  EXPECT_EQ(g_battle_voice_table[21][11], 967);
  EXPECT_EQ(g_battle_voice_table[44][10], 810);
  EXPECT_EQ(g_single_combat_voice_table[24][10], 1001);
  EXPECT_EQ(g_single_combat_voice_table[28][10], 958);
  EXPECT_EQ(g_single_combat_voice_table[43][10], 1006);
  EXPECT_EQ(g_single_combat_voice_table[43][0], 1340);
  // The first slot of type 21 in categories 0 to 9. Ids repeat here, because several categories
  // share a recording.
  const int type21[10] = {964, 964, 965, 966, 966, 1161, 1166, 967, 967, 965};
  for (int c = 0; c < 10; ++c) EXPECT_EQ(g_tactic_voice_table[c][21][0], type21[c]) << c;
}

TEST(VoiceNames, FamiliesOrderAndFixedRows) {
  const std::vector<std::string> names = BuildVoiceNames();
  // The list starts at sound id 168, so an id's name is at id - 168. 3105 names cover the ids 168
  // to 3272.
  ASSERT_EQ(names.size(), 3105u);
  EXPECT_EQ(names[168 - 168], "SND\\VOICE\\Strategy\\EV02_00_00.hvl");
  EXPECT_EQ(names[920 - 168], "SND\\VOICE\\Battle\\B_RPT_998_01.hvl");
  EXPECT_EQ(names[963 - 168], "SND\\VOICE\\Battle\\B_SP_289_01.hvl");
  EXPECT_EQ(names[3272 - 168], "SND\\VOICE\\Strategy\\S_WR_03_997_02.hvl");
  int families = 0;
  for (const VoiceFamily& f : g_voice_families) {
    ++families;
    for (int id = f.first_id; id <= f.last_id; ++id) {
      EXPECT_TRUE(InFamily(id, f.prefix)) << id;
      // SND\VOICE is nine characters long, so the folder part must begin at index 9.
      EXPECT_EQ(names[id - 168].find(f.battle ? "\\Battle\\" : "\\Strategy\\"), 9u) << id;
      if (id > f.first_id) {
        // Names rise strictly within a family, which exposes a swapped or doubled entry; id - 169
        // is the name before. The first id is left out, as its predecessor belongs to no common
        // order.
        EXPECT_LT(names[id - 169], names[id - 168]) << id;
      }
    }
  }
  EXPECT_EQ(families, 40);
  // 14 types with 10 voices each fill the ids 1021 to 1160 without a gap.
  for (int t = 0; t < 14; ++t) {
    for (int v = 1; v <= 10; ++v) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "SND\\VOICE\\Battle\\B_SP_%03d_%02d.hvl", 984 + t, v);
      EXPECT_EQ(names[1021 + 10 * t + (v - 1) - 168], expected);
    }
  }
}

TEST(SoundIdTable, BankRowsAndVoiceRows) {
  EXPECT_EQ(GetSoundIdRow(-1), nullptr);
  // 3272 is the last id, the same end as in the voice name list.
  EXPECT_EQ(GetSoundIdRow(3273), nullptr);
  EXPECT_EQ(GetSoundIdRow(0)->cue, 1);
  EXPECT_EQ(GetSoundIdRow(12)->bank, 0);
  EXPECT_EQ(GetSoundIdRow(106)->cue, 4);
  EXPECT_EQ(GetSoundIdRow(124)->cue, 31);
  EXPECT_EQ(GetSoundIdRow(128)->bank, 6);
  // The ids 127 and 128 stand on either side of a change: 127 is plain, 128 is not.
  EXPECT_FALSE(GetSoundIdRow(128)->plain);
  EXPECT_EQ(GetSoundIdRow(167)->cue, 69);
  EXPECT_TRUE(GetSoundIdRow(127)->plain);
  // The first voice row. Voices are reached by path, and the bank is -1.
  EXPECT_EQ(GetSoundIdRow(168)->bank, -1);
  EXPECT_EQ(BgmStartSection(21), 8);
  EXPECT_EQ(BgmStartSection(35), 0);
  EXPECT_EQ(BgmStartSection(39), 7);
}

}  // namespace
