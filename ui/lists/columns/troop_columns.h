// The column tables of troop branches (CHeika), tactics (CTactics) and
// skills (CSkill), with their pages and titles.
#pragma once

#include "ui/lists/columns/list_column.h"

inline constexpr int kHeikaColumnCount = 13;
extern const ListColumn HeikaListColumns[kHeikaColumnCount + 1];
const ListColumn* HeikaColumnTable(int n);
extern const ListColumnSet kHeikaPages[];

inline constexpr int kTacticsColumnCount = 23;
extern const ListColumn TacticsListColumns[kTacticsColumnCount + 1];
const ListColumn* TacticsColumnTable(int n);
extern const ListColumnSet kTacticsPages[];

inline constexpr int kSkillColumnCount = 6;
extern const ListColumn SkillListColumns[kSkillColumnCount + 1];
const ListColumn* SkillColumnTable(int n);
extern const ListColumnSet kSkillPages[];
