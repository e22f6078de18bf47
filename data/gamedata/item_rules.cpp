/*
 * Sorts skills into groups by id range and adds up technology requirements. Ids 18 and 19 satisfy
 * both skill tests.
 */
#include "data/gamedata/item_rules.h"

#include "data/gamedata/adjust_param.h"

using namespace gamedata;

bool IsBattleSkill(const CSkill* skill) {
  const int id = skill::Id::Get(skill->record());
  return id >= 10 && id <= 19;
}

bool IsSkillOutsideBattleRange(const CSkill* skill) {
  const int id = skill::Id::Get(skill->record());
  return (id >= 0 && id <= 9) || id == 18 || id == 19;
}

int GetTechnologyRequirement(int type, int slot, const CTechnology* technology) {
  const int base = type >= 0 && type <= 4 ? GetAdjustParamValue(287 + type) : 0;
  int addition = 0;
  if (slot == 0 || slot == 1) {
    addition = static_cast<int32_t>(LoadLe32(technology->record() + technology::kRequirementAdditions + 4 * slot));
  }
  // Adding as unsigned makes an overflowing sum wrap, where signed overflow would be undefined.
  return static_cast<int>(static_cast<uint32_t>(base) + static_cast<uint32_t>(addition));
}
