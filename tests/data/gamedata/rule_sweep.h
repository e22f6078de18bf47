// Runs every getter over its whole range and every rule on every record it
// finds, for the integration test and the fuzz targets: whatever the
// tables hold, nothing may fault (the sanitizers watch). Returns a checksum
// of the answers so that the work is not optimised away.
#pragma once

#include <cstdint>
#include <cstring>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/calendar.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/item_rules.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/person_edit_manager.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/place_rules.h"
#include "data/gamedata/seeded_random.h"
#include "data/gamedata/tactic_rules.h"

namespace orvex::test {

// Adds answers as unsigned numbers (hostile data gives any int).
template <class... T>
uint64_t Sum(T... values) {
  // Each value is widened with its sign and then made unsigned, so negative answers wrap modulo
  // 2^64 instead of risking signed overflow, which the sanitizers would report as a fault of the
  // sweep. Sum(-1, 2) is 1. The leading zero also gives an empty call a result.
  return (uint64_t{0} + ... + static_cast<uint64_t>(static_cast<int64_t>(values)));
}

inline uint64_t SweepText(const char* text) {
  // Null adds 1 and an empty string adds 0, so the checksum tells them apart. For other text,
  // strlen reads up to the terminator, which lets a sanitizer notice a string that runs out of its
  // buffer.
  if (text == nullptr) return 1;
  return std::strlen(text);
}

// A unit with fixed answers for the tactic formulas, which reach their units through the
// TacticUnit interface. Values are returned as given, without clamping, so negative strength or
// troops can be fed in.
struct SweepUnit final : TacticUnit {
  int side, war, intelligence, troops;
  uint32_t cell;
  SweepUnit(int s, int w, int i, int t, uint32_t c) : side(s), war(w), intelligence(i), troops(t), cell(c) {}
  int GetSide() const override { return side; }
  int GetStrength() const override { return war; }
  int GetIntelligence() const override { return intelligence; }
  int GetTroops() const override { return troops; }
  uint32_t GetLeaderCellFlags() const override { return cell; }
};

// The officer rules on one officer; `pairs` officers from 0 are also taken
// as the second officer of every relation rule.
inline uint64_t SweepOfficer(const CPerson* p, int pairs) {
  uint64_t sum = 0;
  // Starting at 0 gives the sum a defined value even if the treatment rule leaves amount
  // unwritten.
  int amount = 0;
  // Receives the facilities of the officer's unit. Its contents do not enter the sum; the returned
  // count does.
  int v[3];
  sum += Sum(GetPersonForce(p), GetPersonRulerId(p), GetPersonCityIndex(p));
  sum += IsPersonServing(p) + IsPersonFree(p) + IsPersonNotYetAppeared(p) + IsPersonUndiscovered(p) +
         IsPersonPrisoner(p) + IsPersonDead(p) + IsPersonOfUserForce(p) + IsPersonRuler(p) + IsPersonDistrictLeader(p) +
         IsPersonCityGovernor(p) + IsPersonInActionUnit(p) + IsPersonMale(p);
  sum += (GetPersonCity(p) != nullptr) + (GetPersonActionUnit(p) != nullptr) + (GetPersonGunzei(p) != nullptr);
  sum += Sum(GetPersonLeadership(p), GetPersonWar(p), GetPersonIntelligence(p), GetPersonPolitics(p),
             GetPersonRawIntelligence(p));
  // Tries the ids -1, 12 and 25: one below zero, one inside and one above the range 0 to 19 that
  // the skill sweep covers.
  for (int s = -1; s <= 25; s += 13) sum += PersonHasSkill(p, s);
  sum += Sum(GetPersonCommandTroops(p), GetPersonTreatment(p, &amount), amount);
  sum += Sum(GetPersonServiceYears(p), PersonAgeValue(p));
  sum += SweepText(GetPersonName(p)) + SweepText(GetPersonNameReading(p)) + SweepText(GetOfficerBiographyText(p));
  sum += Sum(FindSwornBrother(p));
  // An officer outside any action unit has a null unit, and the facility rule must not be called
  // with that.
  if (const CActionUnit* unit = GetPersonActionUnit(p)) sum += Sum(GetActionUnitFacilities(unit, v));
  for (int id = 0; id < pairs; ++id) {
    const CPerson* q = GetPerson(id);
    // A null record ends the round before the rules that take q. No validity test is made, so
    // empty second officers go through the relation rules too, as does p paired with itself when
    // its id is below pairs.
    if (q == nullptr) continue;
    sum += Sum(GetAffinityDistance(p, q));
    sum += IsPersonLiked(p, id) + IsPersonDisliked(p, id) + IsParentOf(id, p) + IsParentOrChild(p, id) +
           IsSiblingOf(p, id) + IsSwornSiblingOf(p, id) + IsSpouseOf(p, id) + IsSameLineage(p, id) + IsSameForce(p, q) +
           IsAtLeastAsOld(p, q) + IsYoungerThan(p, q) + IsPersonSuperiorTo(p, q) + IsPersonInferiorTo(p, q);
  }
  return sum;
}

// Every getter over its range; the rules on every valid record.
inline uint64_t SweepGameData(int pairs) {
  uint64_t sum = 0;
  int v[3];
  // Starts one below the first index and ends one past the last, 1499, so that both edges of the
  // getter are tried. Officers have to pass IsValid as well, which keeps the costly pair loop of
  // SweepOfficer to records in use; the records below need just be non-null where their rules run.
  for (int i = -1; i <= 1500; ++i) {
    const CPerson* p = GetPerson(i);
    if (p != nullptr && p->IsValid()) sum += SweepOfficer(p, pairs);
  }
  // One index serves four getters. Where it lies outside a table, the getter's null skips that
  // part, so the limit has to suit the largest of them.
  for (int i = -1; i <= 40; ++i) {
    if (const CCity* c = GetCity(i)) sum += Sum(GetCityForceIndex(c));
    if (const CDistrict* d = GetDistrict(i))
      sum += SweepText(GetDistrictLeaderName(d)) + SweepText(GetDistrictLeaderReading(d));
    if (const CForce* f = GetForce(i)) {
      sum += f->IsValid() + SweepText(GetForceRulerName(f)) + SweepText(GetForceRulerReading(f));
      // Reaches past both ends of the counters 0 to 39, where the answer is 0.
      for (int o = -1; o <= 40; ++o) sum += Sum(GetForceRelationCounter(f, o), GetForceRelationCounter2(f, o));
    }
    if (const CHouseDesign* d = GetHouseDesign(i)) sum += d->IsValid();
  }
  for (int i = -1; i <= 42; ++i) {
    if (const CGunzei* g = GetGunzei(i)) {
      sum += Sum(GetGunzeiForceIndex(g), GetGunzeiUnitCount(g), GetGunzeiTroops(g), GetGunzeiSecondTotal(g));
      sum += SweepText(GetGunzeiCommanderName(g));
    }
  }
  for (int i = -1; i <= 1300; ++i) {
    if (const CActionUnit* u = GetActionUnit(i)) sum += Sum(GetActionUnitFacilities(u, v));
    if (const CButai* b = GetButai(i)) sum += b->IsValid();
  }
  for (int i = -1; i <= 480; ++i) {
    if (const CHouse* h = GetHouse(i)) sum += SweepText(GetHouseDesignName(h));
  }
  for (int i = -1; i <= 300; ++i) {
    if (const CItem* item = GetItem(i)) sum += item->IsValid();
    if (const CMakePerson* m = GetMakePersonElement()->Item(i))
      sum += m->IsValid() + SweepText(GetPersonMakeRecordBiography(m));
  }
  for (int i = -1; i <= 82; ++i) {
    if (const CRank* r = GetRank(i)) sum += r->IsValid();
  }
  for (int i = -1; i <= 37; ++i) sum += GetKingdom(i) != nullptr;
  for (int i = -1; i <= 20; ++i) {
    if (const CSkill* s = GetSkill(i)) sum += IsBattleSkill(s) + IsSkillOutsideBattleRange(s);
    if (const CHisaku* h = GetHisaku(i)) sum += h->IsValid();
  }
  for (int i = -1; i <= 22; ++i) {
    if (const CTechnology* t = GetTechnology(i)) {
      // The remainder picks the addition and keeps the sign of type: types -1 to 5 give -1, 0, 1,
      // 2, 0, 1, 2. Type -1 is thus tried with a negative addition index as well.
      for (int type = -1; type <= 5; ++type) sum += Sum(GetTechnologyRequirement(type, type % 3, t));
    }
  }
  // Two plausible units on opposite sides, one of them with cell flags set, and a third with
  // negative strength and troops to push the formulas past normal input.
  const SweepUnit a(0, 90, 120, 8000, 0), b(1, 70, 60, 5000, 0x4000), c(0, -5, 0, -1, 0);
  for (int i = -1; i <= 69; ++i) {
    if (const CTactics* t = GetTactics(i)) {
      // The odd unit c stands on the receiving side of the effect and on the acting side of the
      // damage, so both positions see negative values.
      sum += Sum(ComputeTacticEffect(a, t, b), ComputeTacticEffect(a, t, c), ComputeTacticDamage(a, t, b),
                 ComputeTacticDamage(c, t, a), GetTacticLeadershipModifier(t));
      for (int k = 0; k < 10; ++k) sum += Sum(GetTacticModifier(t, k));
    }
  }
  for (int i = -1; i <= 5; ++i) sum += GetHeika(i) != nullptr;
  for (int i = -1; i <= 8; ++i) sum += GetSingleCombatCard(i) != nullptr;
  for (int i = -1; i <= 200; ++i) sum += GetPersonBiography(i) != nullptr;
  // The month and year come from header and progress data that may hold anything, so the season
  // and the square root must cope with negative input too.
  sum += Sum(GetGameMonth(), GetGameYear(), GetGameSeason(GetGameMonth()));
  sum += Sum(SeededRandom(99, 1, 2, 3, 4), IntSqrt(GetGameYear()));
  return sum;
}

// Every reader of the online tables.
inline uint64_t SweepOnlineTables() {
  uint64_t sum = 0;
  // The same index goes to all the card, item, parts and compose getters, and each result is
  // tested for null before its readers run.
  for (int i = -1; i <= 1000; ++i) {
    if (const CNetCard* card = GetNetCard(i))
      sum += SweepText(GetNetCardName(card)) + SweepText(GetNetCardBiography(card));
    if (const CNetUserCard* c = GetNetUserCard(i)) {
      sum += Sum(GetUserCardOfficerId(c), GetUserCardLeadership(c), GetUserCardWar(c), GetUserCardIntelligence(c),
                 GetUserCardHeika(c), GetUserCardTacticId(c), GetUserCardTroops(c), GetUserCardCost(c),
                 GetUserCardRarity(c), GetUserCardLevel(c), GetUserCardLevelExp(c), GetUserCardExpInLevel(c),
                 GetUserCardLevelSpan(c));
      // Slots -1 to 5 include a negative one, which the skill reader has to answer without help
      // from the caller.
      for (int s = -1; s <= 5; ++s) sum += Sum(GetUserCardSkill(c, s));
      sum += SweepText(GetUserCardName(c)) + SweepText(GetUserCardReading(c)) + SweepText(GetUserCardTacticName(c)) +
             SweepText(GetUserCardTacticText(c)) + SweepText(GetUserCardBiography(c));
    }
    sum += (GetNetItem(i) != nullptr) + (GetNetParts(i) != nullptr) + (GetNetCompose(i) != nullptr);
    // Takes the bare index, with no record looked up first, so -1 and 1000 test the range check
    // inside the rule.
    sum += IsCardObtained(GetNetUserCardGetElement(), i);
  }
  for (int i = -1; i <= 256; ++i) sum += GetNetUserHisaku(i) != nullptr;
  for (int i = -1; i <= 20; ++i) {
    if (const CNetHistory* h = GetNetHistory(i)) {
      sum += SweepText(GetNetHistoryName(h)) + SweepText(GetNetHistoryDate(h)) + SweepText(GetNetHistoryResultText(h));
    }
  }
  for (int i = -1; i <= 100; ++i) {
    if (const CNetRanking* r = GetNetRanking(i)) sum += SweepText(GetNetRankingName(r));
  }
  // The date and the top rank belong to the ranking table as a whole, so they are read once, also
  // when no single ranking was found above.
  sum += SweepText(GetNetRankingDate(GetNetRankingElement())) + Sum(GetNetRankingElement()->GetTopEntryRank());
  sum += SweepText(GetNetUserNameShort(&g_game_data.m_net_user));
  for (int i = -1; i <= 6; ++i) sum += Sum(GetNetUserSlotValue(&g_game_data.m_net_user, i));
  // Nine values, -1, 499, 999 and so on up to 3999: below zero, then just under each multiple of
  // 500.
  for (int x = -1; x <= 4000; x += 500) sum += Sum(GetCardLevelForExp(x));
  return sum;
}

}  // namespace orvex::test
