// The column table of petition records (CPetition): an officer's request
// with its cost, risk and reward.
#pragma once

#include "ui/lists/columns/list_column.h"

inline constexpr int kPetitionColumnCount = 8;
extern const ListColumn PetitionListColumns[kPetitionColumnCount + 1];
const ListColumn* PetitionColumnTable(int n);
extern const ListColumnSet kPetitionPages[];
