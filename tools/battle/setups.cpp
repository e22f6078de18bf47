/*
 * Builds the sample battles, each a setup record paired with the script that plays it, and the
 * bytes that go with them. SampleBattles starts each record from BaseRecord or from a copy of the
 * entry before, fills units through AddOfficers and then overrides single fields, so the order of
 * these steps matters. SetupFileBytes turns a record into file bytes. SamplePeerPackets encodes
 * lockstep packets, some of them from the orders of the online battle, whose script must be kept
 * in step by hand.
 */
#include "tools/battle/setups.h"

#include <cstdio>
#include <cstring>

#include "battle/lockstep.h"
#include "platform/sj.h"
#include "tools/gamedata/sample_content.h"

namespace battle_tools {

namespace {

using battle::BtlSetup;
using battle::BtlSetupOfficer;

// Gives the values the samples share; callers change fields afterwards. Zero and Init must come
// before the assignments, so that what is set here stands.
BtlSetup BaseRecord(int32_t map, int32_t mode, int16_t seed, int16_t months) {
  BtlSetup r;
  r.Zero();
  r.Init();
  r.m_magic = battle::kBtlSetupMagic;
  r.m_battle_mode = mode;
  r.m_map_no = map;
  r.m_match_seed = seed;
  r.m_progress_months = months;
  r.m_hq_strength[0] = r.m_hq_strength[1] = 3000;
  for (int32_t& g : r.m_gate_durability) g = 800;
  for (int side = 0; side < 2; ++side) {
    // Levels run 1, 2, 3 and repeat, with side 1 one step ahead: technology 0 is level 1 for side
    // 0 and level 2 for side 1.
    for (int t = 0; t < battle::kTechnologies; ++t) r.m_technology_level[side][t] = 1 + (t + side) % 3;
    // This is the id AddOfficers gives to the first entry of block 0, so that entry must be filled
    // for the commander to be among the units.
    r.m_commander_officer[side] = side * 100;
  }
  return r;
}

// `count` entries of block `block` of a side, with abilities that vary by
// entry and side so that no two units are alike, named as the sample's
// officers of their ids.
void AddOfficers(BtlSetup& r, int side, int block, int count, int salt) {
  for (int j = 0; j < count; ++j) {
    BtlSetupOfficer& e = r.m_officers[side][block][j];
    // Numbers the units of a side across blocks of six: entry 1 of block 2 is 13. The officer id
    // and the abilities build on it, so a block filled past six would repeat the ids of the next
    // one. The count is not checked against the block's size.
    const int n = block * 6 + j;
    e.m_in_use = 1;
    e.m_officer_id = side * 100 + n;
    // The names of the sample's person of that id, as the screens show them.
    const gamedata_tools::SampleOfficerName name = gamedata_tools::SampleOfficerNameOf(e.m_officer_id);
    // snprintf cuts a name that is too long for its field and still ends it with a NUL.
    std::snprintf(e.m_family_name, sizeof(e.m_family_name), "%s", name.family);
    std::snprintf(e.m_given_name, sizeof(e.m_given_name), "%s", name.given);
    std::snprintf(e.m_name_reading, sizeof(e.m_name_reading), "%s", name.reading);
    // Gives only branches 0 to 2; a battle that wants others must set them after this call. The
    // routed branch is kept equal.
    e.m_unit_branch = (n + salt) % 3;
    e.m_routed_branch = (n + salt) % 3;
    // Keeps the id in 0..68. Side 1, unit 13 with salt 9 gets (7 + 39 + 9) % 69 = 55.
    e.m_tactic_id = (side * 7 + n * 3 + salt) % 69;
    // Falls by 90 with each unit: the first of side 0 has 2000, and unit 13 of side 1 has 2000 -
    // 1170 + 40 = 870.
    e.m_troops = 2000 - 90 * n + 40 * side;
    e.m_vitality_percent = 100;
    // The remainders bound the abilities: leadership 55..94, war 50..94, intelligence 45..90 in
    // steps of 9.
    e.m_leadership = 55 + (5 * n + 3 * side + salt) % 40;
    e.m_war = 50 + (7 * n + salt) % 45;
    e.m_intelligence = 45 + 9 * ((n + side + salt) % 6);
    e.m_duel_inclination = (n + side) % 8;
  }
}

}  // namespace

std::vector<SampleBattle> SampleBattles() {
  std::vector<SampleBattle> out;
  {
    BtlSetup r = BaseRecord(45, 5, 4501, 3);
    r.m_secret_plan[0] = 14;
    r.m_secret_plan[1] = 12;
    AddOfficers(r, 0, 0, 6, 0);
    AddOfficers(r, 1, 0, 6, 1);
    // The script's setup line names the entry's own name with .btlsetup, so the two change
    // together, as do the mode line and the mode given to BaseRecord. The masks match the units:
    // 0x3f is six units of side 0, and side 1's begin at bit 16.
    out.push_back({"practice45", r,
                   "# A practice-style battle on map 45: six against six, both sides attack.\n"
                   "setup practice45.btlsetup\n"
                   "mode 5\n"
                   "commander 0\n"
                   "max-steps 5000\n"
                   "at 1 0 delayed attack 0x3f 16\n"
                   "at 1 1 delayed attack 0x3f0000 0\n"
                   "at 30 0 delayed move 0x30 @124,120\n"
                   "at 60 1 delayed attack 0x3f0000 4\n"
                   "at 90 0 delayed attack 0x3f 17\n",
                   ""});
  }
  {
    BtlSetup r = BaseRecord(46, 5, 4602, 11);
    AddOfficers(r, 0, 0, 6, 2);
    // The second block's two units are numbers 6 and 7 for AddOfficers, but the script orders them
    // as 0x300: in a mask each side's second block starts at bit 8, not at bit 6.
    AddOfficers(r, 0, 1, 2, 2);
    AddOfficers(r, 1, 0, 6, 3);
    AddOfficers(r, 1, 1, 2, 3);
    out.push_back({"siege46", r,
                   "# A siege on map 46: eight against eight, gates at 800; side 0 breaks in.\n"
                   "setup siege46.btlsetup\n"
                   "mode 5\n"
                   "commander 0\n"
                   "max-steps 5000\n"
                   "at 1 0 delayed attack 0x3f 34\n"
                   "at 1 0 delayed attack 0x300 35\n"
                   "at 1 1 delayed attack 0x3f0000 0\n"
                   "at 150 0 delayed attack 0x3f 33\n"
                   "at 150 0 delayed attack 0x300 32\n",
                   ""});
  }
  {
    // The practice battle the HUD is shown with: six cards against six,
    // the player's tactics costing 30, 60 and 90, the computer on side 1,
    // duels on. The player names are of 9 and 12 bytes and, on the
    // computer's side, the whole 20-byte field without its NUL.
    BtlSetup r = BaseRecord(46, 5, 4606, 6);
    r.m_secret_plan[0] = 14;
    r.m_secret_plan[1] = 12;
    // With salt 2 the six units of side 0 get tactics 2, 5, 8, 11, 14 and 17; another salt would
    // change the tactics on the player's cards.
    AddOfficers(r, 0, 0, 6, 2);
    AddOfficers(r, 1, 0, 6, 13);
    // The lengths are Shift-JIS bytes, two for each Japanese character and one for the A: 4 * 2 +
    // 1 = 9. memcpy adds no NUL, so a changed name needs its length changed too.
    std::memcpy(r.m_side_name[0], "東の将あA"_sj, 9);
    // The side's second player name starts kPlayerNameBytes into the same array.
    std::memcpy(r.m_side_name[0] + battle::kPlayerNameBytes, "北の城の主人"_sj, 12);
    std::memcpy(r.m_side_name[1], "西国の大名家の総大将"_sj, 20);
    out.push_back({"practice46-hud", r,
                   "# The practice battle through its screens: the war council confirmed with\n"
                   "# its preselected plan; after the opening two cards selected and bound to\n"
                   "# key 1, the key group chosen and sent by the mini-map's right click towards\n"
                   "# the castle, the plan button, and the delegation menu with group 0's\n"
                   "# movement automatic; once the first card's unit has the enemy in reach,\n"
                   "# its tactic. The computer plays side 1, duels run by themselves, and the\n"
                   "# battle plays to its end.\n"
                   "setup practice46-hud.btlsetup\n"
                   "mode 5\n"
                   "commander 0\n"
                   "ai 1 on\n"
                   "duels on\n"
                   "max-steps 6000\n"
                   "ui 5 click @council-ok\n"
                   "ui 110 click @card 0 0\n"
                   "ui 112 drag @card 0 1 @card 0 0\n"
                   "ui 114 key 0x31 ctrl\n"
                   "ui 115 key 0x31\n"
                   "ui 116 rclick @minimap 96,38\n"
                   "ui 120 click @button 256\n"
                   "ui 130 click @button 258\n"
                   "ui 135 click @button 20480\n"
                   "ui 300 click @tactic 0 0\n",
                   ""});
  }
  {
    BtlSetup r = BaseRecord(47, 5, 4703, 20);
    // The plans set here are the ones the script starts at 5, 12 for side 0 and 14 for side 1;
    // plan 15 at 40 is in the script alone.
    r.m_secret_plan[0] = 12;
    r.m_secret_plan[1] = 14;
    // Five units a side, hence the masks 0x1f and 0x1f0000 in the orders.
    AddOfficers(r, 0, 0, 5, 4);
    AddOfficers(r, 1, 0, 5, 5);
    out.push_back({"plans47", r,
                   "# Secret plans 12, 14 and 15 on map 47, each started by a plan command.\n"
                   "setup plans47.btlsetup\n"
                   "mode 5\n"
                   "commander 0\n"
                   "max-steps 5000\n"
                   "at 2 0 delayed attack 0x1f 16\n"
                   "at 2 1 delayed attack 0x1f0000 0\n"
                   "at 5 0 delayed plan 0 12\n"
                   "at 5 1 delayed plan 1 14\n"
                   "at 40 0 delayed plan 0 15\n",
                   ""});
  }
  {
    // Two units a side, masks 0x3 and 0x30000. No order here moves or attacks, so max-steps is set
    // to 10000, twice that of the other short scripts, to leave room for the end by time.
    BtlSetup r = BaseRecord(45, 0, 4504, 1);
    AddOfficers(r, 0, 0, 2, 6);
    AddOfficers(r, 1, 0, 2, 7);
    out.push_back({"mode0_timeup45", r,
                   "# Mode 0 on map 45 with stop orders only: the battle ends by time.\n"
                   "setup mode0_timeup45.btlsetup\n"
                   "mode 0\n"
                   "commander 0\n"
                   "max-steps 10000\n"
                   "at 1 0 immediate stop 0x3\n"
                   "at 1 1 immediate stop 0x30000\n"
                   "at 400 0 immediate stop 0x1\n",
                   ""});
  }
  {
    BtlSetup r = BaseRecord(46, 1, 4605, 30);
    r.m_secret_plan[0] = 14;
    r.m_secret_plan[1] = 12;
    for (int side = 0; side < 2; ++side) {
      // The main army is one block of six; the reinforcement army eight.
      AddOfficers(r, side, 0, 6, 8 + side);
      // Blocks 1 and 2 together make the reinforcement army, 6 + 2 units, which the script orders
      // as 0xff00 for side 0 and 0xff000000 for side 1.
      AddOfficers(r, side, 1, 6, 8 + side);
      AddOfficers(r, side, 2, 2, 8 + side);
    }
    // This script has no mode line; mode 1 stands only in the record. The attack and move at 1 and
    // 3 of side 1 are repeated as commands in SamplePeerPackets, so a change to either must be
    // made in both places.
    out.push_back({"online46", r,
                   "# An online battle on map 46, played by a pair: a main army of six and a\n"
                   "# reinforcement army of eight on each side.\n"
                   "setup online46.btlsetup\n"
                   "local-sides a: 0 b: 1\n"
                   "max-steps 5000\n"
                   "at 1 0 delayed attack 0x3f 16\n"
                   "at 1 1 delayed attack 0x3f0000 0\n"
                   "at 3 0 delayed move 0xff00 @126,118\n"
                   "at 3 1 delayed move 0xff000000 @126,118\n"
                   "at 50 0 delayed attack 0xff00 24\n"
                   "at 50 1 delayed attack 0xff000000 8\n",
                   ""});
  }
  {
    // The battle AI on both sides of the keep on map 14. Each side's last
    // two units are a type 3 and a type 4. The keep's headquarters is the
    // stronger and its main gate holds for minutes, while the side gate is
    // weak from the start (below 150), so the defender turns from the gate
    // strategy to the besieged one and back.
    BtlSetup r = BaseRecord(14, 5, 28, 14);
    r.m_hq_strength[0] = 3000;
    r.m_hq_strength[1] = 4000;
    // Only gates 0 and 1 are changed; the others keep the 800 from BaseRecord.
    r.m_gate_durability[0] = 140;
    r.m_gate_durability[1] = 2400;
    r.m_secret_plan[0] = 12;
    r.m_secret_plan[1] = 14;
    for (int side = 0; side < 2; ++side) {
      AddOfficers(r, side, 0, 6, 10 + side);
      AddOfficers(r, side, 1, 2, 10 + side);
      for (int j = 0; j < 2; ++j) {
        BtlSetupOfficer& e = r.m_officers[side][1][j];
        // Must follow AddOfficers, which would overwrite these branches and never gives 3 or 4
        // itself.
        e.m_unit_branch = e.m_routed_branch = 3 + j;
      }
    }
    out.push_back({"castle14", r,
                   "# The battle AI plays both sides on map 14 (no player commander): the\n"
                   "# defender's gate strategies, the weighted draws and the re-choices.\n"
                   "setup castle14.btlsetup\n"
                   "mode 5\n"
                   "commander none\n"
                   "ai 0 on\n"
                   "ai 1 on\n"
                   "max-steps 1000\n",
                   "ai/castle"});
  }
  {
    // castle14 with every defender's tactic cheap (below 60 in the sample
    // scenario), so that the attacker's first draw weighs strategy 6.
    BtlSetup r = out.back().setup;
    // The record is a copy of the last entry pushed, so this block has to stay directly behind
    // castle14; a battle put between them would become its base.
    r.m_match_seed = 7;
    for (int block = 0; block < 2; ++block) {
      for (int j = 0; j < 6; ++j) {
        const int n = block * 6 + j;
        // Spreads the ids with none above 55: units 0 to 7 get 0, 10, 20, 30, 40, 45, 55 and 2.
        // The loop also writes entries 2 to 5 of block 1, which castle14 did not fill.
        r.m_officers[1][block][j].m_tactic_id = 9 * (n % 7) + n % 5;
      }
    }
    out.push_back({"force6_14", r,
                   "# Forces strategy 6 for the attacker on map 14: the defender's tactics\n"
                   "# are all cheap, which weighs strategy 6 in the attacker's first draw.\n"
                   "setup force6_14.btlsetup\n"
                   "mode 5\n"
                   "commander none\n"
                   "ai 0 on\n"
                   "ai 1 on\n"
                   "max-steps 120\n",
                   "ai/force_6"});
  }
  {
    // The tutorial's own record is built by the runner.
    BtlSetup r = BaseRecord(45, 4, 0, 0);
    // No officers are added, and the script says "setup tutorial" instead of naming a file after
    // the entry.
    out.push_back({"tutorial45", r,
                   "# The tutorial on map 45 with advice on: the introduction's advice plays,\n"
                   "# then the player's three units are ordered against the enemy.\n"
                   "setup tutorial\n"
                   "advice on\n"
                   "commander 0\n"
                   "max-steps 5000\n"
                   "at 1 0 delayed attack 0x7 16\n"
                   "at 40 0 delayed move 0x1 @124,120\n"
                   "at 80 0 delayed attack 0x7 17\n",
                   "", false});
  }
  return out;
}

// The string has the full record size before writing, because WriteBtlSetup fills a buffer given
// by pointer and length and cannot grow it.
std::string SetupFileBytes(const battle::BtlSetup& setup) {
  std::string bytes(battle::kBtlSetupBytes, '\0');
  battle::WriteBtlSetup(setup, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

// Gives six packets: turns 1 to 5 of the online battle's orders for side 1, then one for turn 39
// that mixes many command kinds.
std::vector<std::string> SamplePeerPackets() {
  using battle::BtlCommand;
  // A packet carries the commands of its own turn and the two before, so each command shows up in
  // up to three packets: the attack of tick 1 in turns 1, 2 and 3, the move of tick 3 in turns 3,
  // 4 and 5.
  auto packet = [](const std::vector<BtlCommand>& commands, int32_t turn) {
    battle::LockstepPacket p;
    int n = 0;
    for (const BtlCommand& c : commands)
      if (c.m_tick >= turn - 2 && c.m_tick <= turn && n < battle::kPacketCommands) p.records[n++] = c;
    // The checksum record closes the list right behind the last command. The loop may already have
    // used kPacketCommands records, so the array needs room for one more.
    p.records[n] = {battle::kBtlCmdChecksum, turn, {0, 0, 0}};
    std::string bytes(battle::kLockstepPacketBytes, '\0');
    battle::EncodeLockstepPacket(p, reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
  };
  // Commands hold positions in 1/8192 of a cell, and the added half cell aims at the middle:
  // @126,118 becomes 1036288, 970752.
  constexpr int32_t kCell = 8192;
  // online46's "at 1 1 delayed attack 0x3f0000 0" and "at 3 1 delayed move
  // 0xff000000 @126,118".
  const std::vector<BtlCommand> scripted = {
      {battle::kBtlCmdAttack, 1, {0x3f0000, 0, 0}},
      {battle::kBtlCmdMove, 3, {static_cast<int32_t>(0xff000000u), 126 * kCell + kCell / 2, 118 * kCell + kCell / 2}}};
  std::vector<std::string> out;
  for (int32_t turn = 1; turn <= 5; ++turn) out.push_back(packet(scripted, turn));
  // All ticks lie in the window 37..39 of turn 39, the stop at 38 included. Commands are taken in
  // list order, and those past kPacketCommands are left out.
  const std::vector<BtlCommand> kinds = {{battle::kBtlCmdMove, 39, {0x30000, 100 * kCell, 100 * kCell}},
                                         {battle::kBtlCmdMoveAi, 39, {0x10000, 90 * kCell, 120 * kCell}},
                                         {battle::kBtlCmdAddWaypoint, 39, {0x10000, 80 * kCell, 80 * kCell}},
                                         {battle::kBtlCmdStop, 38, {0xff0000, 0, 0}},
                                         {battle::kBtlCmdAttack, 39, {0x70000, 2, 0}},
                                         {battle::kBtlCmdAttackAi, 39, {0x80000, 32, 0}},
                                         {battle::kBtlCmdLink, 39, {16, 0x60000, 0}},
                                         {battle::kBtlCmdGroup, 39, {0x7f0000, 0, 0}},
                                         {battle::kBtlCmdTactic, 39, {18, 0, 0}},
                                         {battle::kBtlCmdSecretPlan, 39, {1, 12, 0}},
                                         {battle::kBtlCmdDuelChallenge, 39, {17, 1, 0}},
                                         {battle::kBtlCmdGeneralRetreat, 39, {10, 0, 0}},
                                         {battle::kBtlCmdForfeit, 39, {1, 0, 0}}};
  out.push_back(packet(kinds, 39));
  return out;
}

}  // namespace battle_tools
