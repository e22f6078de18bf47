/*
 * Answers questions about an officer by reading his record and following the indexes stored in it
 * to districts, forces, cities, units, ranks and items. Force membership goes through the
 * district, and the ruler, troop and form-of-address rules build on that one lookup. No officer
 * record is changed here. The state kept between calls is one callback for biography messages, so
 * SetOfficerBiographySource has to run before those texts can appear; GetPersonName also takes a
 * slot from the shared ring strings.
 */
#include "data/gamedata/person_rules.h"

#include <cstdlib>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/calendar.h"
#include "data/gamedata/person_edit_manager.h"
#include "foundation/ring_strings.h"
#include "foundation/sjis_string.h"

using namespace gamedata;

namespace {

const uint8_t* Rec(const CPerson* officer) { return officer->record(); }
int IdOf(const CPerson* officer) { return person::Id::Get(Rec(officer)); }
int StatusOf(const CPerson* officer) { return person::Status::Get(Rec(officer)); }

// Signed, so that a stored 0xFFFFFFFF reads as -1 and compares equal to the "no officer" id.
int32_t WordAt(const uint8_t* record, int offset) { return static_cast<int32_t>(LoadLe32(record + offset)); }

// The force the officer belongs to, or null.
CForce* ForceOf(const CPerson* officer) { return GetForce(GetPersonForce(officer)); }

// The ruler is recorded on the force, not on the officer, so an officer whose district or force is
// missing is no ruler here.
bool IsRulerOfExistingForce(const CPerson* officer) {
  const CForce* force = ForceOf(officer);
  return force != nullptr && force::Ruler::Get(force->record()) == IdOf(officer);
}

}  // namespace

// Membership and places.

int GetPersonForce(const CPerson* officer) {
  // The officer's record holds a district and no force; moving a district to another force
  // therefore moves its officers with it.
  const CDistrict* district = GetDistrict(person::District::Get(Rec(officer)));
  return district != nullptr ? district::Force::Get(district->record()) : -1;
}

int GetPersonRulerId(const CPerson* officer) {
  const CForce* force = ForceOf(officer);
  return force != nullptr ? force::Ruler::Get(force->record()) : -1;
}

bool IsPersonServing(const CPerson* officer) { return StatusOf(officer) == person::kServing; }
bool IsPersonFree(const CPerson* officer) { return StatusOf(officer) == person::kFree; }
bool IsPersonNotYetAppeared(const CPerson* officer) { return StatusOf(officer) == person::kNotYetAppeared; }
bool IsPersonUndiscovered(const CPerson* officer) { return StatusOf(officer) == person::kUndiscovered; }
bool IsPersonPrisoner(const CPerson* officer) { return StatusOf(officer) == person::kPrisoner; }
bool IsPersonDead(const CPerson* officer) { return StatusOf(officer) == person::kDead; }

bool IsPersonOfUserForce(const CPerson* officer) {
  const CForce* force = ForceOf(officer);
  return force != nullptr && force::PlayerFlag::Get(force->record()) != 0;
}

bool IsPersonRuler(const CPerson* officer) { return IsRulerOfExistingForce(officer); }

bool IsPersonDistrictLeader(const CPerson* officer) {
  const CDistrict* district = GetDistrict(person::District::Get(Rec(officer)));
  return district != nullptr && district::Leader::Get(district->record()) == IdOf(officer);
}

bool IsPersonCityGovernor(const CPerson* officer) {
  // The city may come from the unit or army he is in, so a governor in the field is compared with
  // the governor of that unit's city.
  const CCity* city = GetPersonCity(officer);
  return city != nullptr && city::Governor::Get(city->record()) == IdOf(officer);
}

// One location number covers three ranges: 0..39 is a city itself, 1300 numbers from
// kFirstActionUnitLocation are action units, and 42 from kFirstArmyLocation are armies. The last
// two take the city stored in the unit or army.
int GetPersonCityIndex(const CPerson* officer) {
  const int loc = person::Location::Get(Rec(officer));
  int city_index = -1;
  if (loc >= 0 && loc <= 39) return loc;
  if (loc >= person::kFirstActionUnitLocation && loc <= person::kFirstActionUnitLocation + 1299) {
    const CActionUnit* unit = GetActionUnit(loc - person::kFirstActionUnitLocation);
    if (unit != nullptr) city_index = action_unit::City::Get(unit->record());
  } else if (loc >= person::kFirstArmyLocation && loc <= person::kFirstArmyLocation + 41) {
    const CGunzei* army = GetGunzei(loc - person::kFirstArmyLocation);
    if (army != nullptr) city_index = gunzei::City::Get(army->record());
  }
  // A city index read from a unit or army record may lie outside the cities, so it is checked
  // again before it is returned.
  return city_index >= 0 && city_index <= 39 ? city_index : -1;
}

CCity* GetPersonCity(const CPerson* officer) { return GetCity(GetPersonCityIndex(officer)); }

CActionUnit* GetPersonActionUnit(const CPerson* officer) {
  const int loc = person::Location::Get(Rec(officer));
  // The range test must pass before the base is subtracted, or a city location would turn into a
  // wrong unit index.
  if (!IsPersonInActionUnit(officer)) return nullptr;
  return GetActionUnit(loc - person::kFirstActionUnitLocation);
}

CGunzei* GetPersonGunzei(const CPerson* officer) {
  const int loc = person::Location::Get(Rec(officer));
  if (loc < person::kFirstArmyLocation || loc > person::kFirstArmyLocation + 41) return nullptr;
  return GetGunzei(loc - person::kFirstArmyLocation);
}

bool IsPersonInActionUnit(const CPerson* officer) {
  const int loc = person::Location::Get(Rec(officer));
  return loc >= person::kFirstActionUnitLocation && loc <= person::kFirstActionUnitLocation + 1299;
}

// Abilities.

int GetPersonItemBonus(const CPerson* officer, int ability) {
  const int id = IdOf(officer);
  const CItemElement* items = GetItemElement();
  // Starting at 0 means a negative bonus has no effect. Bonuses of several items do not add up:
  // items of 3 and 7 for the same ability give 7.
  int best = 0;
  for (int i = 0; i < CItemElement::kCapacity; ++i) {
    const uint8_t* item_record = items->Record(i);
    if (item::Owner::Get(item_record) != id || item::BonusAbility::Get(item_record) != ability) continue;
    const int bonus = item::Bonus::Get(item_record);
    if (bonus > best) best = bonus;
  }
  return best;
}

// The order of steps matters: injury halves only base and growth, and the rank and item bonuses
// are added afterwards in full. Base 70 and growth 5 give 75, injured 37; a rank bonus of 5 and a
// best item of 3 make 45.
int GetPersonAbility(const CPerson* officer, int ability) {
  const uint8_t* r = Rec(officer);
  int v = 0;
  switch (ability) {
    case kLeadership:
      v = person::BaseLeadership::Get(r) + person::GrowthLeadership::Get(r);
      break;
    case kWar:
      v = person::BaseWar::Get(r) + person::GrowthWar::Get(r);
      break;
    case kIntelligence:
      v = person::BaseIntelligence::Get(r) + person::GrowthIntelligence::Get(r);
      break;
    case kPolitics:
      v = person::BasePolitics::Get(r) + person::GrowthPolitics::Get(r);
      break;
    default:
      return 0;
  }
  int t = person::Injury::Get(r) != 0 ? v / 2 : v;
  if (t < 1) t = 1;
  if (const CRank* rank_wrapper = GetRank(person::Rank::Get(r))) {
    const int kind = rank::BonusKind::Get(rank_wrapper->record());
    // Rank bonus kind 1 serves leadership and war, kind 2 intelligence and politics, kind 3 all
    // four. The test relies on the order of PersonAbility, where the first pair is numbered 0 and
    // 1.
    const bool applies = ability <= kWar ? (kind == 1 || kind == 3) : (kind == 2 || kind == 3);
    if (applies) t += rank::Bonus::Get(rank_wrapper->record());
  }
  return t + GetPersonItemBonus(officer, ability);
}

int GetPersonLeadership(const CPerson* officer) { return GetPersonAbility(officer, kLeadership); }
int GetPersonWar(const CPerson* officer) { return GetPersonAbility(officer, kWar); }
int GetPersonIntelligence(const CPerson* officer) { return GetPersonAbility(officer, kIntelligence); }
int GetPersonPolitics(const CPerson* officer) { return GetPersonAbility(officer, kPolitics); }

int GetPersonRawIntelligence(const CPerson* officer) {
  return person::BaseIntelligence::Get(Rec(officer)) + person::GrowthIntelligence::Get(Rec(officer));
}

bool PersonHasSkill(const CPerson* officer, int skill) {
  // The clamp keeps the flag read within the 20 flag words. The item test below compares the skill
  // number as it was passed.
  const int flag = skill < 0 ? 0 : (skill > 19 ? 19 : skill);
  if (WordAt(Rec(officer), person::kSkillFlags + 4 * flag) != 0) return true;
  const int id = IdOf(officer);
  const CItemElement* items = GetItemElement();
  for (int i = 0; i < CItemElement::kCapacity; ++i) {
    const uint8_t* item_record = items->Record(i);
    if (item::Owner::Get(item_record) == id && item::GrantedSkill::Get(item_record) == skill) return true;
  }
  return false;
}

// Leadership counts in steps of five, each worth 500 men: leadership 83 gives q = 16, and with a
// rank value of 2000 the sum is 2000 + 8000 + 5000 = 15000. A force of kind 3 doubles that to
// 30000, which is also the upper limit.
int GetPersonCommandTroops(const CPerson* officer) {
  const CForce* force = ForceOf(officer);
  if (GetPersonForce(officer) == -1) return -1;
  const int q = GetPersonLeadership(officer) / 5;
  const CRank* rank_wrapper = GetRank(person::Rank::Get(Rec(officer)));
  const int r = rank_wrapper != nullptr ? rank::TroopValue::Get(rank_wrapper->record()) : 0;
  int m = 1;
  int floor = 0;
  if (force != nullptr && force::Kind::Get(force->record()) == 3) {
    m = 2;
    // This floor equals the upper limit, so an officer of such a force gets exactly 30000 whatever
    // his leadership and rank.
    if (force::TroopFlag::Get(force->record()) != 0) floor = 30000;
  }
  int t = (r + 500 * q + 5000) * m;
  if (t < floor) t = floor;
  return t < 30000 ? t : 30000;
}

int GetPersonTreatment(const CPerson* officer, int* amount) {
  int dummy = 0;
  // Binding to a local when amount is null lets the branches below write the result without
  // testing the pointer again.
  int& out = amount != nullptr ? *amount : dummy;
  if (GetPersonForce(officer) == -1 || StatusOf(officer) != person::kServing) {
    out = 0;
    return -1;
  }
  const int b = person::SalaryChange::Get(Rec(officer));
  int u = GetAdjustParamValue(267);
  // Keeps the divisions below from dividing by zero when the constant is 0.
  if (u < 1) u = 1;
  if (b > 0) {
    out = b / u;
    return 0;
  }
  if (b == 0) {
    out = 0;
    return 1;
  }
  // The amount of a cut is reported as a positive number: with u = 100, a change of -250 gives
  // amount 2 and result 2. Division drops the remainder, so a change of -50 is still a cut but
  // with amount 0.
  out = -(b / u);
  return 2;
}

int GetPersonServiceYears(const CPerson* officer) {
  const CForce* force = ForceOf(officer);
  if (force == nullptr || force::Ruler::Get(force->record()) == IdOf(officer)) return -1;
  // The first year counts as one: an officer whose service began in the current year gets 1.
  return GetGameYear() + 1 - person::ServiceYear::Get(Rec(officer));
}

// Names.

char* GetPersonName(const CPerson* officer) {
  char* out = g_ring_strings.Next();
  // One byte of the slot stays free for the terminator. The slot is shared scratch space, so a
  // caller who keeps the name must copy it.
  const int room = CRingStringBuffer::kSlotSize - 1;
  const char* family = ReadText<person::FamilyName>(Rec(officer));
  if (family[0] != '\0') AppendStringN(room, out, family);
  const char* given = ReadText<person::GivenName>(Rec(officer));
  if (given[0] != '\0') AppendStringN(room, out, given);
  return out;
}

const char* GetPersonNameReading(const CPerson* officer) { return ReadText<person::Reading>(Rec(officer)); }

const char* GetPersonMakeRecordBiography(const CMakePerson* maker) {
  const int i = make_person::Index::Get(maker->record());
  const CPersonBiography* bio = GetPersonBiography(i);
  if (bio == nullptr || !bio->IsValid()) return "";
  return ReadText<biography::Body>(bio->record());
}

// Relations.

int GetAffinityDistance(const CPerson* a, const CPerson* b) {
  const int d = std::abs(person::Affinity::Get(Rec(a)) - person::Affinity::Get(Rec(b)));
  // Large differences fold back, as on a circle: 74 stays 74, 75 becomes 74 and 149 becomes 0. For
  // affinities within 0..149 the distance is thus 0..74.
  return d >= 75 ? 149 - d : d;
}

namespace {
// The id -1 is refused first; otherwise "no officer" would match a list entry that holds -1.
bool ListHolds(const CPerson* officer, int offset, int count, int id) {
  if (id == -1) return false;
  for (int k = 0; k < count; ++k) {
    if (WordAt(Rec(officer), offset + 4 * k) == id) return true;
  }
  return false;
}
}  // namespace

bool IsPersonLiked(const CPerson* officer, int id) {
  return ListHolds(officer, person::kLiked, person::kLikeCount, id);
}

bool IsPersonDisliked(const CPerson* officer, int id) {
  return ListHolds(officer, person::kDisliked, person::kLikeCount, id);
}

bool IsParentOf(int id, const CPerson* officer) {
  return id != -1 && (person::Father::Get(Rec(officer)) == id || person::Mother::Get(Rec(officer)) == id);
}

// Tests both directions. The second needs the other officer's record, so an id without an officer
// is false even if it is stored as a parent.
bool IsParentOrChild(const CPerson* officer, int id) {
  const CPerson* other = GetPerson(id);
  return other != nullptr && (IsParentOf(id, officer) || IsParentOf(IdOf(officer), other));
}

bool IsSiblingOf(const CPerson* officer, int id) {
  const CPerson* other = GetPerson(id);
  if (other == nullptr) return false;
  const int father = person::Father::Get(Rec(officer));
  const int mother = person::Mother::Get(Rec(officer));
  // One shared parent is enough. Unknown parents (-1) are left out, or two officers without
  // recorded parents would pass as siblings.
  return (father != -1 && father == person::Father::Get(Rec(other))) ||
         (mother != -1 && mother == person::Mother::Get(Rec(other)));
}

bool IsSwornSiblingOf(const CPerson* officer, int id) {
  const CPerson* other = GetPerson(id);
  if (other == nullptr) return false;
  const int group = person::SwornGroup::Get(Rec(officer));
  return group != -1 && group == person::SwornGroup::Get(Rec(other));
}

bool IsSpouseOf(const CPerson* officer, int id) {
  return GetPerson(id) != nullptr && ListHolds(officer, person::kSpouses, person::kSpouseCount, id);
}

bool IsSameLineage(const CPerson* officer, int id) {
  const CPerson* other = GetPerson(id);
  if (other == nullptr) return false;
  const int lineage = person::Lineage::Get(Rec(officer));
  return lineage != -1 && lineage == person::Lineage::Get(Rec(other));
}

bool IsPersonMale(const CPerson* officer) { return person::Sex::Get(Rec(officer)) == 0; }

bool IsSameForce(const CPerson* a, const CPerson* b) {
  if (a == nullptr || b == nullptr) return false;
  const int fa = GetPersonForce(a);
  const int fb = GetPersonForce(b);
  // The range test keeps two officers without a force, both -1, from counting as members of the
  // same one.
  return fa >= 0 && fa <= 39 && fb >= 0 && fb <= 39 && fa == fb;
}

// Officers without a usable age have the value -1, so they rank below anyone with an age and equal
// to each other.
bool IsAtLeastAsOld(const CPerson* a, const CPerson* b) {
  return a != nullptr && b != nullptr && PersonAgeValue(a) >= PersonAgeValue(b);
}

bool IsYoungerThan(const CPerson* a, const CPerson* b) { return a != nullptr && b != nullptr && !IsAtLeastAsOld(a, b); }

// The tests run from strongest claim to weakest and the first that holds decides. This is not the
// negation of IsPersonInferiorTo: for officers of different lineages and forces with no other tie,
// both can be false.
bool IsPersonSuperiorTo(const CPerson* a, const CPerson* b) {
  if (a == nullptr || b == nullptr || a == b) return false;
  const int a_id = IdOf(a);
  const int b_id = IdOf(b);
  if (IsRulerOfExistingForce(a) && person::Rank::Get(Rec(a)) == 0) return true;
  if (person::Mother::Get(Rec(b)) == a_id) return true;
  // Compared as they stand: two officers without a lineage (-1) count as one.
  if (person::Lineage::Get(Rec(a)) == person::Lineage::Get(Rec(b)) && IsAtLeastAsOld(a, b)) return true;
  // Equal ages are decided by the group number: if both are 30, a passes only when the group bears
  // his own id, which marks him as the eldest.
  if (IsSwornSiblingOf(a, b_id) && IsAtLeastAsOld(a, b) &&
      (PersonAgeValue(a) != PersonAgeValue(b) || person::SwornGroup::Get(Rec(a)) == a_id)) {
    return true;
  }
  if (IsSpouseOf(a, b_id) && !IsPersonMale(b)) return true;
  if (IsSameForce(a, b) && IsRulerOfExistingForce(a)) return true;
  // Speech tone 16 makes a superior to b when no relation above has done so.
  return person::SpeechTone::Get(Rec(a)) == 16;
}

bool IsPersonInferiorTo(const CPerson* a, const CPerson* b) {
  if (a == nullptr || b == nullptr || a == b) return false;
  const int b_id = IdOf(b);
  // Comes before the test on b, so that of two rulers with rank 0 neither is inferior to the
  // other.
  if (IsRulerOfExistingForce(a) && person::Rank::Get(Rec(a)) == 0) return false;
  if (IsRulerOfExistingForce(b) && person::Rank::Get(Rec(b)) == 0) return true;
  if (IsParentOf(b_id, a)) return true;
  if (IsSwornSiblingOf(a, b_id) && (person::SwornGroup::Get(Rec(a)) == b_id || IsYoungerThan(a, b))) return true;
  return IsSpouseOf(a, b_id) && IsPersonMale(b);
}

int PersonAgeValue(const CPerson* officer) {
  if (officer == nullptr) return -1;
  // The birth year counts as age 1: born in 180, he is 21 in the year 200. A birth year of 201
  // gives 0 then, which becomes -1.
  const int age = GetGameYear() + 1 - person::BirthYear::Get(Rec(officer));
  return age < 1 ? -1 : age;
}

// Biographies.

namespace {
OfficerBiographySource g_biography_source = nullptr;
}  // namespace

void SetOfficerBiographySource(OfficerBiographySource source) { g_biography_source = source; }

// Each id range has its own offset into the messages; id 900, for example, gives 15787.
int32_t OfficerBiographyMessageId(int32_t id) {
  if (id >= 0 && id <= 799) return 15000 + id;
  if (id >= 800 && id <= 899) return 14950 + id;
  if (id >= 900 && id <= 999) return 14887 + id;
  if (id >= 1000 && id <= 1149) return -1;
  // Lies inside the 1150..1299 range and must be tested before it: 1225 gives 15867 here, while
  // 1232 falls through to the next line and gives 15934.
  if (id >= 1225 && id <= 1231) return 14642 + id;
  if (id >= 1150 && id <= 1299) return 14702 + id;
  if (id >= 1300 && id <= 1349) return 14480 + id;
  return -1;
}

const char* GetOfficerBiographyText(const CObject* record) {
  if (record == nullptr || record->record() == nullptr) return "";
  // The 12 bits are sign-extended, so 0xFFF is id -1, which has neither a message nor a made
  // officer.
  const int32_t id = ExtendBits(LoadLe32(record->record()), 12, true);
  const int32_t message = OfficerBiographyMessageId(id);
  if (message >= 0) {
    if (g_biography_source == nullptr) return "";
    const char* text = g_biography_source(message);
    return text != nullptr ? text : "";
  }
  // The edited officers' own biographies (any other id finds no record).
  if (!IsEditableOfficerId(id)) return "";
  CMakePersonElement* makers = GetMakePersonElement();
  // Maker record 0 belongs to id 1000. Ids 1150..1299 have messages and returned above, so the
  // index here is 0..149.
  const CMakePerson* maker = makers->Item(id - 1000);
  if (maker == nullptr || maker->record() == nullptr) return "";
  return GetPersonMakeRecordBiography(maker);
}
