/*
 * Reads facts about cities, districts, forces, armies, action units and houses from their records,
 * following stored indexes to the officer, troop unit or design concerned. Cities and armies find
 * their force through their district, as officers do. Names and readings are delegated to the
 * officer rules, and the army totals share one walk over the unit slots. No record is changed.
 */
#include "data/gamedata/place_rules.h"

#include "data/gamedata/person_rules.h"

using namespace gamedata;

namespace {
int32_t WordAt(const uint8_t* record, int offset) { return static_cast<int32_t>(LoadLe32(record + offset)); }

int PerForceEntry(const CForce* force, int table, int other) {
  // An index outside the table reads as 0, which a caller can't tell from a stored 0.
  if (other < 0 || other >= force::kPerForceEntries) return 0;
  return WordAt(force->record(), table + 4 * other);
}
}  // namespace

int GetCityForceIndex(const CCity* city) {
  const CDistrict* district = GetDistrict(city::District::Get(city->record()));
  return district != nullptr ? district::Force::Get(district->record()) : -1;
}

const char* GetDistrictLeaderName(const CDistrict* district) {
  const CPerson* leader = GetPerson(district::Leader::Get(district->record()));
  // A missing leader gives null, unlike the ruler and commander names below, which give the empty
  // text; callers must test for it.
  return leader != nullptr ? GetPersonName(leader) : nullptr;
}

const char* GetDistrictLeaderReading(const CDistrict* district) {
  const CPerson* leader = GetPerson(district::Leader::Get(district->record()));
  return leader != nullptr ? GetPersonNameReading(leader) : nullptr;
}

const char* GetForceRulerName(const CForce* force) {
  const CPerson* ruler = GetPerson(force::Ruler::Get(force->record()));
  return ruler != nullptr ? GetPersonName(ruler) : "";
}

const char* GetForceRulerReading(const CForce* force) {
  const CPerson* ruler = GetPerson(force::Ruler::Get(force->record()));
  return ruler != nullptr ? GetPersonNameReading(ruler) : "";
}

int GetForceRelationCounter(const CForce* force, int other) { return PerForceEntry(force, force::kCounters1, other); }
int GetForceRelationCounter2(const CForce* force, int other) { return PerForceEntry(force, force::kCounters2, other); }

int GetGunzeiForceIndex(const CGunzei* army) {
  const CDistrict* district = GetDistrict(gunzei::District::Get(army->record()));
  return district != nullptr ? district::Force::Get(district->record()) : -1;
}

const char* GetGunzeiCommanderName(const CGunzei* army) {
  const CPerson* commander = GetPerson(gunzei::Commander::Get(army->record()));
  return commander != nullptr ? GetPersonName(commander) : "";
}

namespace {
template <class Fn>
void ForEachTroopUnit(const CGunzei* army, Fn fn) {
  for (int k = 0; k < gunzei::kUnitCount; ++k) {
    // Slots whose number finds no unit are skipped, so the count and both totals cover the same
    // units.
    if (const CButai* unit = GetButai(WordAt(army->record(), gunzei::kUnits + 4 * k))) fn(unit->record());
  }
}
}  // namespace

int GetGunzeiUnitCount(const CGunzei* army) {
  int n = 0;
  ForEachTroopUnit(army, [&](const uint8_t*) { ++n; });
  return n;
}

int GetGunzeiTroops(const CGunzei* army) {
  int sum = 0;
  ForEachTroopUnit(army, [&](const uint8_t* unit) { sum += butai::Troops::Get(unit); });
  return sum;
}

int GetGunzeiSecondTotal(const CGunzei* army) {
  int sum = 0;
  ForEachTroopUnit(army, [&](const uint8_t* unit) { sum += butai::SecondStrength::Get(unit); });
  return sum;
}

// Fills out from the front and returns how many entries were set; the rest stay -1. For kind 6,
// officers in the first and third slots only give out = {first, third, -1} and 2. The array has
// three entries, so kOfficerCount must not exceed 3.
int GetActionUnitFacilities(const CActionUnit* unit, int out[3]) {
  out[0] = out[1] = out[2] = -1;
  int n = 0;
  const int kind = action_unit::Kind::Get(unit->record());
  if (kind == 6) {
    for (int k = 0; k < action_unit::kOfficerCount; ++k) {
      if (const CPerson* officer = GetPerson(WordAt(unit->record(), action_unit::kOfficers + 4 * k))) {
        out[n++] = person::Facility::Get(officer->record());
      }
    }
  } else if (kind >= 0 && kind <= 10 && kind != 5) {
    if (const CPerson* officer = GetPerson(WordAt(unit->record(), action_unit::kOfficers))) {
      out[0] = person::Facility::Get(officer->record());
      n = 1;
    }
  }
  return n;
}

const char* GetHouseDesignName(const CHouse* house) {
  const CHouseDesign* design = GetHouseDesign(house::Design::Get(house->record()));
  return design != nullptr ? ReadText<house_design::Name>(design->record()) : "";
}
