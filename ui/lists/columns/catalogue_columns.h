// The column tables of armies, secret plans and technologies (the rows the
// message engine prints), with their pages and titles.
#pragma once

#include <cstdint>

#include "ui/lists/columns/list_column.h"

inline constexpr int kArmyColumnCount = 12;
extern const ListColumn ArmyListColumns[kArmyColumnCount + 1];
const ListColumn* ArmyColumnTable(int n);
extern const ListColumnSet kArmyPages[];
// Missing commanders first; readings bytewise, highest first.
int CompareCommander(const ListEntry* left, const ListEntry* right);

inline constexpr int kSecretPlanColumnCount = 38;
extern const ListColumn HisakuListColumns[kSecretPlanColumnCount + 1];
const ListColumn* SecretPlanColumnTable(int n);
extern const ListColumnSet kSecretPlanPages1[];
extern const ListColumnSet kSecretPlanPages2[];
extern const ListColumnSet kSecretPlanPages3[];
extern const ListColumnSet kSecretPlanPages4[];

// The development state of plan numbers 0..19 (no screen changes it).
struct HisakuDevelopStateRecord {
  int32_t plan_id;
  int32_t owned;
  int32_t developed;
  int32_t developing;
  int32_t cost_shortage;
  int32_t skill_shortage;
  char first_text[64];
  char second_text[64];
  char third_text[128];
};
extern HisakuDevelopStateRecord HisakuDevelopState[20];

inline constexpr int kTechnologyColumnCount = 13;
extern const ListColumn TechnologyListColumns[kTechnologyColumnCount + 1];
const ListColumn* TechnologyColumnTable(int n);
extern const ListColumnSet kTechnologyPages1[];
extern const ListColumnSet kTechnologyPages2[];
