// One officer entry of the battle setup record: the officer and troops a
// battle unit is made from (168 bytes, the record's file layout).
#pragma once

#include <cstdint>

namespace battle {

struct BtlSetupOfficer {
  int32_t m_in_use = 0;
  int32_t m_officer_id = -1;
  char m_given_name[5] = {};
  char m_family_name[5] = {};
  char m_name_reading[25] = {};
  uint8_t m_pad = 0;
  int32_t m_face_id = 0;
  int32_t m_tactic_id = 0;
  int32_t m_routed_branch = 0;
  int32_t m_unit_branch = 0;
  int32_t m_troops = 0;
  int32_t m_wounded = 0;
  int32_t m_vitality_percent = 0;
  int32_t m_leadership = 0;
  int32_t m_war = 0;
  int32_t m_intelligence = 0;
  int32_t m_duel_inclination = 0;
  int32_t m_skill[20] = {};

  bool HasSkill(int s) const { return s >= 0 && s < 20 && m_skill[s] != 0; }
  // Clears the entry; the tactic id and the routed branch keep their values
  // (defined with the setup record).
  void Init();
};
static_assert(sizeof(BtlSetupOfficer) == 168);

// Per-side technology levels of the setup record (0 = not held).
struct BtlTechnologyLevels {
  int32_t level[2][22] = {};
};

// A side's bonus from technology t: 0 at level 0, else base + step * (L -
// 1) of the technology record, 0 when negative or the record is missing.
// Side 2 or more counts as side 0; t = -1 gives 0.
int32_t GetTechnologyBonus(const BtlTechnologyLevels& levels, int side, int technology);

}  // namespace battle
