// The officer rules: membership, effective abilities, names, relations and
// the forms of address between two officers. Wrapper arguments are non-null
// unless said otherwise; an officer id argument is looked up with GetPerson,
// and a referenced record that does not exist gives the neutral answer
// (-1, 0, null or the empty text).
#pragma once

#include <cstdint>

#include "data/gamedata/game_data.h"

// Membership and places.
int GetPersonForce(const CPerson* officer);    // through his district; -1 none
int GetPersonRulerId(const CPerson* officer);  // ruler of that force; -1 none
bool IsPersonServing(const CPerson* officer);
bool IsPersonFree(const CPerson* officer);
bool IsPersonNotYetAppeared(const CPerson* officer);
bool IsPersonUndiscovered(const CPerson* officer);
bool IsPersonPrisoner(const CPerson* officer);
bool IsPersonDead(const CPerson* officer);
bool IsPersonOfUserForce(const CPerson* officer);
bool IsPersonRuler(const CPerson* officer);
bool IsPersonDistrictLeader(const CPerson* officer);
bool IsPersonCityGovernor(const CPerson* officer);
int GetPersonCityIndex(const CPerson* officer);  // 0..39 or -1
CCity* GetPersonCity(const CPerson* officer);
CActionUnit* GetPersonActionUnit(const CPerson* officer);
CGunzei* GetPersonGunzei(const CPerson* officer);
bool IsPersonInActionUnit(const CPerson* officer);

// Abilities. The effective value: base + growth, halved when injured, at
// least 1, then the rank bonus and the best item bonus added.
enum PersonAbility : int { kLeadership = 0, kWar = 1, kIntelligence = 2, kPolitics = 3 };
int GetPersonLeadership(const CPerson* officer);
int GetPersonWar(const CPerson* officer);
int GetPersonIntelligence(const CPerson* officer);
int GetPersonPolitics(const CPerson* officer);
int GetPersonAbility(const CPerson* officer, int ability);
int GetPersonRawIntelligence(const CPerson* officer);  // base + growth
// The largest bonus of the ability among all 300 items he owns; at least 0.
int GetPersonItemBonus(const CPerson* officer, int ability);
// His own flag of skill min(max(s, 0), 19), or an owned item granting s.
bool PersonHasSkill(const CPerson* officer, int skill);
// Troops he may command; -1 without a force.
int GetPersonCommandTroops(const CPerson* officer);
// 0 raise, 1 unchanged, 2 cut, -1 not applicable (no force or not
// serving); *amount the change in units of tuning constant 267.
int GetPersonTreatment(const CPerson* officer, int* amount);
// Years since his service-year field; -1 for rulers and officers without a
// force.
int GetPersonServiceYears(const CPerson* officer);

// Names. GetPersonName: family name then given name in the next scratch
// string; each read within its field.
char* GetPersonName(const CPerson* officer);
const char* GetPersonNameReading(const CPerson* officer);
// The biography of the make-person record's biography; "" outside 0..199.
const char* GetPersonMakeRecordBiography(const CMakePerson* maker);

// Relations.
int GetAffinityDistance(const CPerson* a, const CPerson* b);
bool IsPersonLiked(const CPerson* officer, int id);
bool IsPersonDisliked(const CPerson* officer, int id);
bool IsParentOf(int id, const CPerson* officer);
bool IsParentOrChild(const CPerson* officer, int id);
bool IsSiblingOf(const CPerson* officer, int id);
bool IsSwornSiblingOf(const CPerson* officer, int id);
bool IsSpouseOf(const CPerson* officer, int id);
bool IsSameLineage(const CPerson* officer, int id);
bool IsPersonMale(const CPerson* officer);
bool IsSameForce(const CPerson* a, const CPerson* b);     // null-safe
bool IsAtLeastAsOld(const CPerson* a, const CPerson* b);  // null-safe
bool IsYoungerThan(const CPerson* a, const CPerson* b);   // null-safe
// The standing of a towards b that message texts use to choose forms of
// address; 0 for null arguments or a = b.
bool IsPersonSuperiorTo(const CPerson* a, const CPerson* b);
bool IsPersonInferiorTo(const CPerson* a, const CPerson* b);

// The officer's age: the current year + 1 - his birth year; -1 for null or
// an age below 1.
int PersonAgeValue(const CPerson* officer);

// The biography text of the officer id in the low 12 bits (signed) of the
// record's first word: a message chosen by id range, the edited officer's
// own biography for 1000..1149, else "". Messages come from the source set
// below; without one that branch answers "".
using OfficerBiographySource = const char* (*)(int32_t message_id);
void SetOfficerBiographySource(OfficerBiographySource source);  // null removes it
const char* GetOfficerBiographyText(const CObject* record);
// The message id of an officer id's biography; -1 when it has none.
int32_t OfficerBiographyMessageId(int32_t id);
