// The officer column table (153 rows) and its pages.
#pragma once

#include <cstdint>

#include "ui/lists/columns/list_column.h"

class CPerson;

inline constexpr int kOfficerColumnCount = 153;
extern const ListColumn OfficerListColumns[kOfficerColumnCount + 1];
const ListColumn* OfficerColumnTable(int n);

// Page arrays, each ended by its end set.
extern const ListColumnSet kOfficerMainPages[];
extern const ListColumnSet kOfficerRelatedShortPages[];
extern const ListColumnSet kOfficerRelatedBasePages[];
extern const ListColumnSet kOfficerRelatedFullPages[];
extern const ListColumnSet kOfficerPersonalPages[];
extern const ListColumnSet kOfficerRelatedPages[];
extern const ListColumnSet kOfficerPersonal2Pages[];
extern const ListColumnSet kOfficerSinglePages[];
extern const ListColumnSet kOfficerRelated3Pages[];
extern const ListColumnSet kOfficerRelated4Pages[];
extern const ListColumnSet kOfficerRelated5Pages[];
extern const ListColumnSet kOfficerNamePages[];
// The one-page arrays of the single-command lists (commands 1..30).
inline constexpr int kOfficerCommandPageCount = 30;
const ListColumnSet* OfficerCommandPages(int command);

// Voice 0..44 -> tone 0..16.
extern const int32_t VoiceToneTable[45];
// The officer mark table of rows 111 and 152: one entry per officer id.
extern int32_t g_officer_marks[1500];

void OfficerRowColour(const CObject* item, int32_t* colour);
bool IsPersonForeignTribe(const CPerson* officer);

// Rows other subsystems call directly.
const char* PersonFullNameText(const CObject* item);
const char* PersonLeadershipText(const CObject* item);
const char* PersonWarText(const CObject* item);
const char* PersonIntelligenceText(const CObject* item);
const char* PersonPoliticsText(const CObject* item);
const char* PersonCityText(const CObject* item);
