/*
 * Checks edited-officer ids, bounds access to the 8-byte entries held by the global manager, and
 * finds an officer's sworn brother from the group number in his record.
 */
#include "data/gamedata/person_edit_manager.h"

using namespace gamedata;

CPersonEditManager g_person_edit_manager;

bool IsEditableOfficerId(int id) { return id >= 1000 && id < 1300; }

const uint8_t* GetEditPerson(int index) {
  const uint8_t* entries = g_person_edit_manager.edited().entries();
  if (entries == nullptr || index < 0 || index >= 900) return nullptr;
  return entries + static_cast<size_t>(index) * 8;
}

int FindSwornBrother(const CPerson* officer) {
  const int group = person::SwornGroup::Get(officer->record());
  if (group == -1) return -1;
  const int id = person::Id::Get(officer->record());
  // A group is numbered by its eldest member's id, so the other members need no search.
  if (group != id) return group;
  for (int other_id = 1000; other_id <= 1149; ++other_id) {
    const CPerson* other = GetPerson(other_id);
    if (other == nullptr || other == officer || !other->IsValid()) continue;
    if (person::SwornGroup::Get(other->record()) == group) return other_id;
  }
  return -1;
}
