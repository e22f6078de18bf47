// Rules on skills and technologies. (Item and rank bonuses enter the
// officer rules, person_rules.h.)
#pragma once

#include "data/gamedata/game_data.h"

// Skill ids 10..19 are battle skills, 0..9 domestic ones.
bool IsBattleSkill(const CSkill* skill);
// The skills the details panels list: ids 0..9, 18 and 19.
bool IsSkillOutsideBattleRange(const CSkill* skill);
// Base requirement of the type (tuning constants 287..291 for types 0..4,
// else 0) plus the technology's addition of slot 0 or 1 (else 0).
int GetTechnologyRequirement(int type, int slot, const CTechnology* technology);
