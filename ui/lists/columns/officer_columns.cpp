/*
 * Turns officer records into list cells: for each column it supplies a text, a sort order and a
 * numeric value. Small extractors read one field or follow one id to a related record, and the row
 * builders bind them to the comparison templates to fill OfficerListColumns. Page arrays then pick
 * columns by their position in that table, and the page sets group those arrays under titles. A
 * missing record flows through as -1, an empty text or a null reading, which the comparison rules
 * treat as missing. Selection-record mode and the foreign test can mask a cell, and the text and
 * value extractors of masked columns must agree on this.
 */
#include "ui/lists/columns/officer_columns.h"

#include <algorithm>

#include "data/gamedata/calendar.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/person_edit_manager.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/place_rules.h"
#include "data/gamedata/record_fields.h"
#include "data/resources/game_config.h"
#include "foundation/ring_strings.h"
#include "foundation/text_format.h"
#include "graphics/skin/display_texts.h"
#include "platform/sj.h"
#include "ui/lists/columns/list_cells.h"
#include "ui/lists/selection_modes.h"

namespace {

using namespace gamedata;
namespace pf = gamedata::person;

// The cast is unchecked, so these functions may be given only CPerson objects. Null passes through
// as null.
const CPerson* P(const CObject* o) { return static_cast<const CPerson*>(o); }
const uint8_t* Rec(const CObject* o) { return o ? o->record() : nullptr; }
// Reads one field, with -1 standing for a null object or a null record. CompareValues takes values
// below 0 as missing, so such items sort last without a special case in the column.
template <class F>
int32_t Field(const CObject* o) {
  const uint8_t* r = Rec(o);
  return r ? F::Get(r) : -1;
}
// Gives an empty text instead of null, so the result can go straight into a cell or be tested with
// *text. Sorting needs the null of the OrNull variants below, since CompareTexts recognises a
// missing item by null.
template <class F>
const char* TextOf(const CObject* o) {
  const uint8_t* r = Rec(o);
  return r ? ReadText<F>(r) : "";
}
int32_t Id(const CObject* o) { return Field<pf::Id>(o); }
const char* Dash() { return "－"_sj; }
const char* NumberText(int32_t v) { return FormatIntTemp(v); }

// True for a person whose status is kHidden or whose id lies in 1300 to 1349, both ends included.
// A null item gives false, so callers that go on to use the person must test for null themselves.
bool Foreign(const CObject* o) {
  const uint8_t* r = Rec(o);
  if (!r) return false;
  const int id = pf::Id::Get(r);
  return pf::Status::Get(r) == pf::kHidden || (id >= 1300 && id <= 1349);
}
// Applies only in selection-record mode; outside it no person counts as hidden, whatever the
// reveal state. Callers blank the cell and return -1 as the value.
bool Hidden(const CObject* o) { return o && IsSelectionRecordMode() && !IsPersonRevealed(Id(o)); }

// Negative ids mean no reference and are answered here, before the lookup.
const CPerson* Ref(int id) { return id >= 0 ? GetPerson(id) : nullptr; }
// The name and the reading of a reference fail differently on purpose: the name falls back to an
// empty text for the cell, the reading to null so that CompareTexts puts the item last.
const char* RefName(int id) {
  const CPerson* p = Ref(id);
  return p ? GetPersonName(p) : "";
}
const char* RefReading(int id) {
  const CPerson* p = Ref(id);
  return p ? GetPersonNameReading(p) : nullptr;
}
// Loads a 32-bit little-endian value at a byte offset. It serves the id arrays (spouses, liked,
// disliked), where the caller adds 4 bytes per slot to the start of the array.
int32_t Word(const CObject* o, int offset) {
  const uint8_t* r = Rec(o);
  return r ? static_cast<int32_t>(LoadLe32(r + offset)) : -1;
}

// ---- names ----
const char* FullName(const CObject* o) { return o && Rec(o) ? GetPersonName(P(o)) : ""; }
const char* Reading(const CObject* o) { return TextOf<pf::Reading>(o); }
// Null here means no record, while a record with an empty reading returns an empty text.
// CompareTextNonEmpty treats both as missing; CompareText keeps the empty text as a real value.
const char* ReadingOrNull(const CObject* o) { return Rec(o) ? ReadText<pf::Reading>(Rec(o)) : nullptr; }
const char* CourtesyReadingOrNull(const CObject* o) { return Rec(o) ? ReadText<pf::CourtesyReading>(Rec(o)) : nullptr; }
const char* FamilyName(const CObject* o) { return TextOf<pf::FamilyName>(o); }
const char* GivenName(const CObject* o) { return TextOf<pf::GivenName>(o); }
const char* Courtesy(const CObject* o) { return TextOf<pf::CourtesyName>(o); }
const char* CourtesyReading(const CObject* o) { return TextOf<pf::CourtesyReading>(o); }
// Joins family and courtesy name. Without a courtesy name the family name alone would be left, so
// the full name is shown instead. The joined text lives in a ring buffer slot, so the caller must
// not free it or hold on to it for long.
const char* FamilyCourtesy(const CObject* o) {
  if (!Rec(o)) return "";
  if (!*Courtesy(o)) return FullName(o);
  char* s = g_ring_strings.Next();
  FormatTextN(CRingStringBuffer::kSlotSize, s, "%s%s", FamilyName(o), Courtesy(o));
  return s;
}
// Reading the first character needs no null test, because Courtesy gives an empty text for an item
// without a record.
const char* CourtesyOrGiven(const CObject* o) { return *Courtesy(o) ? Courtesy(o) : GivenName(o); }
const char* CourtesyOrFull(const CObject* o) { return *Courtesy(o) ? Courtesy(o) : FullName(o); }

// ---- personal data ----
const char* SexText(const CObject* o) {
  // A hidden person's sex stays blank, and SexValue returns -1 for the same case, so the sort
  // position does not reveal what the cell conceals.
  if (!o || Hidden(o)) return "";
  const int s = Field<pf::Sex>(o);
  return s == 0 ? "男"_sj : s == 1 ? "女"_sj : "";
}
int32_t SexValue(const CObject* o) { return !o || Hidden(o) ? -1 : Field<pf::Sex>(o); }
int32_t Appearance(const CObject* o) { return Field<pf::AppearanceYear>(o); }
int32_t Birth(const CObject* o) { return Field<pf::BirthYear>(o); }
int32_t Death(const CObject* o) { return Field<pf::DeathYear>(o); }
const char* AppearanceText(const CObject* o) { return o ? NumberText(Appearance(o)) : ""; }
const char* BirthText(const CObject* o) { return o ? NumberText(Birth(o)) : ""; }
const char* DeathText(const CObject* o) { return o ? NumberText(Death(o)) : ""; }
int32_t DeathCause(const CObject* o) { return Field<pf::DeathCause>(o); }
// Only cause 0 has a text; other causes leave the cell blank, although the column still sorts by
// the stored number.
const char* DeathCauseText(const CObject* o) { return o && DeathCause(o) == 0 ? "自然死"_sj : ""; }

// ---- abilities ----
template <int (*Effective)(const CPerson*)>
int32_t EffectiveValue(const CObject* o) {
  // Foreign and hidden persons both become -1. VALUE_ROWS pairs this with two comparisons that
  // each put missing values last, so these persons stay at the bottom in either direction.
  if (!o || Foreign(o) || Hidden(o)) return -1;
  return Effective(P(o));
}
// The order of the tests matters: null goes first because the getter would receive it, and foreign
// comes before hidden, so a person who is both shows a dash and not a blank.
template <int (*Effective)(const CPerson*)>
const char* EffectiveText(const CObject* o) {
  if (!o) return "";
  if (Foreign(o)) return Dash();
  if (Hidden(o)) return "";
  return NumberText(Effective(P(o)));
}
// Gives a plain record field the signature of the ability getters, so the base ability columns can
// reuse EffectiveValue and EffectiveText with their masking. The record is read without a test and
// must exist.
template <class F>
int BaseOf(const CPerson* p) {
  return F::Get(p->record());
}
int32_t TacticId(const CObject* o) { return Field<pf::Tactic>(o); }
const CTactics* TacticOf(const CObject* o) { return Rec(o) ? GetTactics(TacticId(o)) : nullptr; }
const CHeika* HeikaOf(const CObject* o) { return Rec(o) ? GetHeika(Field<pf::Heika>(o)) : nullptr; }

const char* HeikaText(const CObject* o) {
  if (!o) return "";
  if (Foreign(o)) return Dash();
  if (Hidden(o)) return "";
  const CHeika* h = HeikaOf(o);
  return h && h->record() ? FieldText(h->record(), 4, 5) : "";
}
// Returns the id held by the person, but only when it resolves to a CHeika; an id that leads
// nowhere sorts as missing, like the masked cases.
int32_t HeikaValue(const CObject* o) {
  if (!o || Foreign(o) || Hidden(o) || !HeikaOf(o)) return -1;
  return Field<pf::Heika>(o);
}
const char* TacticText(const CObject* o) {
  if (!o) return "";
  if (Foreign(o)) return Dash();
  if (Hidden(o)) return "";
  const CTactics* t = TacticOf(o);
  return t && t->record() ? ReadText<tactic::Name>(t->record()) : "";
}
// The key is the id stored in the tactic's own record. The description column sorts by this value
// too, so both columns give the same order.
int32_t TacticValue(const CObject* o) {
  if (!o || Foreign(o) || Hidden(o)) return -1;
  const CTactics* t = TacticOf(o);
  return t && t->record() ? tactic::Id::Get(t->record()) : -1;
}
const char* TacticDescription(const CObject* o) {
  if (!o || Foreign(o) || Hidden(o)) return "";
  const CTactics* t = TacticOf(o);
  return t && t->record() ? ReadText<tactic::Description>(t->record()) : "";
}
// The stored cost is divided by 10 with integer division, so a cost of 30 gives 3 and 35 gives 3
// as well.
int32_t CommandPoints(const CObject* o) {
  if (!o || Foreign(o) || Hidden(o)) return -1;
  const CTactics* t = TacticOf(o);
  return t && t->record() ? tactic::Cost::Get(t->record()) / 10 : -1;
}
const char* CommandPointsText(const CObject* o) {
  if (!o) return "";
  if (Foreign(o)) return Dash();
  if (Hidden(o)) return "";
  const int32_t v = CommandPoints(o);
  // An officer whose tactic does not resolve gets a blank cell, not the -1 that CommandPoints uses
  // as its missing value.
  return v < 0 && !TacticOf(o) ? "" : NumberText(v);
}

int32_t Bravery(const CObject* o) { return Field<pf::Valour>(o); }
// The stored value counts from 0 and is shown from 1, so a stored 2 appears as 3. The column sorts
// by the stored value, which gives the same order.
const char* BraveryText(const CObject* o) { return o ? NumberText(Bravery(o) + 1) : ""; }
// The dash does not depend on the item. Its row uses NoColumnValue, so the column has no person
// data to sort by.
const char* SalaryText(const CObject*) { return "－"_sj; }
const CRank* RankOf(const CObject* o) { return Rec(o) ? GetRank(Field<pf::Rank>(o)) : nullptr; }
const char* RankText(const CObject* o) {
  const CRank* r = RankOf(o);
  return r && r->record() ? ReadText<rank::Name>(r->record()) : "";
}
// The first byte of the rank record is read as signed, so a byte of 0xFF becomes -1 and sorts as
// missing.
int32_t RankValue(const CObject* o) {
  const CRank* r = RankOf(o);
  return r && r->record() ? static_cast<int8_t>(r->record()[0]) : -1;
}
const char* RankGradeText(const CObject* o) {
  const CRank* r = RankOf(o);
  return r && r->record() ? NumberText(rank::CourtGrade::Get(r->record())) : "";
}
int32_t RankGradeValue(const CObject* o) {
  const CRank* r = RankOf(o);
  return r && r->record() ? rank::CourtGrade::Get(r->record()) : -1;
}

// ---- status ----
int32_t Status(const CObject* o) { return Field<pf::Status>(o); }
const char* StatusText(const CObject* o) {
  if (!Rec(o)) return "";
  const CPerson* p = P(o);
  // Posts take precedence over the plain status, and only for serving persons. The tests run from
  // the highest post down, so a ruler who also governs a city is shown as ruler.
  if (IsPersonServing(p)) {
    if (IsPersonRuler(p)) return "君主"_sj;
    if (IsPersonDistrictLeader(p)) return "都督"_sj;
    if (IsPersonCityGovernor(p)) return "太守"_sj;
  }
  // Reached by persons without a post and by those not serving. Codes 0, 1, 5 and 6 share the
  // dash; a code outside 0 to 6 leaves the cell blank.
  switch (Status(o)) {
    case 0:
    case 1:
    case 5:
    case 6:
      return Dash();
    case 2:
      return "在野"_sj;
    case 3:
      return "一般"_sj;
    case 4:
      return "捕虜"_sj;
    default:
      return "";
  }
}
// Answers one yes/no question per test number, from ruler at 0 down to not yet appeared at 7. The
// numbering is the precedence used by CompareSocialStatusDir, so reordering the cases changes the
// sort. An item without a record answers no to each test.
int StatusRank(const CObject* o, int test) {
  if (!Rec(o)) return 0;
  const CPerson* p = P(o);
  switch (test) {
    case 0:
      return IsPersonRuler(p);
    case 1:
      return IsPersonDistrictLeader(p);
    case 2:
      return IsPersonCityGovernor(p);
    case 3:
      return IsPersonServing(p);
    case 4:
      return IsPersonPrisoner(p);
    case 5:
      return IsPersonFree(p);
    case 6:
      return IsPersonUndiscovered(p);
    default:
      return IsPersonNotYetAppeared(p);
  }
}
// The first test on which the two persons differ decides, and later tests are not looked at. Only
// the sign matters for the order.
int CompareSocialStatusDir(const ListEntry* l, const ListEntry* r, bool descending) {
  for (int t = 0; t < 8; ++t) {
    const int a = StatusRank(l->item, t), b = StatusRank(r->item, t);
    // The weight halves with each test: a difference at test 0 gives 128 or -128, one at test 7
    // gives 1 or -1. If only the left person is a ruler, ascending yields 128 and places the left
    // one later; descending yields -128 and places the ruler first. The row lacks the
    // ascending-first flag, so a first click starts with descending.
    if (a != b) return ThreeWay(descending ? b : a, descending ? a : b) * (128 >> t);
  }
  return 0;
}
int CompareSocialStatus(const ListEntry* l, const ListEntry* r) { return CompareSocialStatusDir(l, r, false); }
int CompareSocialStatusDescending(const ListEntry* l, const ListEntry* r) { return CompareSocialStatusDir(l, r, true); }
int32_t Affinity(const CObject* o) { return Field<pf::Affinity>(o); }
const char* AffinityText(const CObject* o) { return o ? NumberText(Affinity(o)) : ""; }

// ---- references ----
int32_t Lineage(const CObject* o) { return Field<pf::Lineage>(o); }
const char* LineageText(const CObject* o) { return RefName(Lineage(o)); }
const char* LineageReading(const CObject* o) { return RefReading(Lineage(o)); }
// Filters a parent id down to one that may be shown. Ids 1400 to 1499 are suppressed even if they
// resolve, so 1399 can pass and 1400 becomes -1. The cell text is made from the filtered id, so
// text and sort key go blank together.
int32_t ParentValue(const CObject* o, int id) {
  if (!o || Hidden(o) || (id >= 1400 && id <= 1499) || !Ref(id)) return -1;
  return id;
}
int32_t Father(const CObject* o) { return ParentValue(o, Field<pf::Father>(o)); }
int32_t Mother(const CObject* o) { return ParentValue(o, Field<pf::Mother>(o)); }
const char* FatherText(const CObject* o) { return RefName(Father(o)); }
const char* MotherText(const CObject* o) { return RefName(Mother(o)); }
// The spouse ids sit side by side, 4 bytes each: k = 2 reads at kSpouses + 8. Callers keep k
// within 0 to 2, as nothing here checks it.
int32_t Spouse(const CObject* o, int k) { return Word(o, pf::kSpouses + 4 * k); }
// Returns the id only when it resolves to a person, so a dangling id counts as missing in the
// value just as it gives a blank name in the cell.
template <int K>
int32_t SpouseK(const CObject* o) {
  return Ref(Spouse(o, K)) ? Spouse(o, K) : -1;
}
template <int K>
const char* SpouseText(const CObject* o) {
  return RefName(Spouse(o, K));
}
template <int K>
const char* SpouseReading(const CObject* o) {
  return RefReading(Spouse(o, K));
}
// Counts the slots whose id resolves to a person, not those that are merely filled. No record
// gives -1, which keeps it apart from a real count of 0.
int32_t SpouseCount(const CObject* o) {
  if (!Rec(o)) return -1;
  int n = 0;
  for (int k = 0; k < 3; ++k) n += Ref(Spouse(o, k)) != nullptr;
  return n;
}
const char* SpouseCountText(const CObject* o) { return o ? NumberText(SpouseCount(o)) : ""; }
// Builds the list of names in one ring buffer slot, with two spaces between names and empty slots
// skipped. It relies on the slot starting out as an empty text, because an empty slot is how the
// loop knows it is at the first name.
const char* AllSpousesText(const CObject* o) {
  char* s = g_ring_strings.Next();
  for (int k = 0; k < 3; ++k) {
    const char* name = RefName(Spouse(o, k));
    if (!*name) continue;
    if (!*s) {
      FormatTextN(CRingStringBuffer::kSlotSize, s, "%s", name);
    } else {
      // The text so far is copied out first, because formatting s into itself would read from the
      // buffer being overwritten.
      char prev[CRingStringBuffer::kSlotSize];
      FormatTextN(CRingStringBuffer::kSlotSize, prev, "%s", s);
      FormatTextN(CRingStringBuffer::kSlotSize, s, "%s  %s", prev, name);
    }
  }
  return s;
}
// Adds up the ids, with -1 for each slot that does not resolve: spouses 10 and 20 and one empty
// slot give 10 + 20 - 1 = 29, and no spouse gives -3. Different sets can share a sum, so it does
// not identify the spouses; the row's two comparisons work without it.
int32_t AllSpousesValue(const CObject* o) {
  if (!Rec(o)) return -1;
  int32_t sum = 0;
  for (int k = 0; k < 3; ++k) sum += Ref(Spouse(o, k)) ? Spouse(o, k) : -1;
  return sum;
}
// Orders by number of spouses and breaks ties by the reading of the first slot. With 2 on the left
// and 1 on the right, ThreeWay(1, 2) is -1 and the left one stays in front.
int CompareAllSpouses(const ListEntry* l, const ListEntry* r) {
  const int a = SpouseCount(l->item), b = SpouseCount(r->item);
  if (a != b) return ThreeWay(b, a);  // more spouses first
  return CompareReferenced<SpouseReading<0>>(l, r);
}
// Not a plain negation of the forward order, since persons without a spouse must stay at the end
// in both directions. Counts 0, 1 and 3 come out as 3, 1, 0 forward and as 1, 3, 0 here.
int CompareAllSpousesDescending(const ListEntry* l, const ListEntry* r) {
  const int a = SpouseCount(l->item), b = SpouseCount(r->item);
  if ((a <= 0) != (b <= 0)) return a <= 0 ? 1 : -1;  // none last
  if (a != b) return ThreeWay(a, b);                 // fewer first
  return CompareReferencedDescending<SpouseReading<0>>(l, r);
}
int32_t Sworn(const CObject* o) { return Field<pf::SwornGroup>(o); }
// The sworn group is itself a person id, which is why it can be resolved like any other reference.
int32_t SwornValue(const CObject* o) { return Ref(Sworn(o)) ? Sworn(o) : -1; }
const char* SwornText(const CObject* o) { return RefName(Sworn(o)); }
const char* SwornReading(const CObject* o) { return RefReading(Sworn(o)); }
// Both lists hold five ids of 4 bytes each; k runs from 0 to 4 and is not checked.
int32_t Liked(const CObject* o, int k) { return Word(o, pf::kLiked + 4 * k); }
int32_t Disliked(const CObject* o, int k) { return Word(o, pf::kDisliked + 4 * k); }
template <int K>
int32_t LikedK(const CObject* o) {
  return Ref(Liked(o, K)) ? Liked(o, K) : -1;
}
template <int K>
const char* LikedText(const CObject* o) {
  return RefName(Liked(o, K));
}
template <int K>
const char* LikedReading(const CObject* o) {
  return RefReading(Liked(o, K));
}
template <int K>
int32_t DislikedK(const CObject* o) {
  return Ref(Disliked(o, K)) ? Disliked(o, K) : -1;
}
template <int K>
const char* DislikedText(const CObject* o) {
  return RefName(Disliked(o, K));
}
template <int K>
const char* DislikedReading(const CObject* o) {
  return RefReading(Disliked(o, K));
}
// Counts filled slots by a non-negative id, without resolving it. This differs from SpouseCount:
// an id that leads to no person is counted here although its name cell stays blank.
int32_t LikedCount(const CObject* o) {
  if (!Rec(o)) return -1;
  int n = 0;
  for (int k = 0; k < 5; ++k) n += Liked(o, k) >= 0;
  return n;
}
int32_t DislikedCount(const CObject* o) {
  if (!Rec(o)) return -1;
  int n = 0;
  for (int k = 0; k < 5; ++k) n += Disliked(o, k) >= 0;
  return n;
}
const char* LikedCountText(const CObject* o) { return o ? NumberText(LikedCount(o)) : ""; }
const char* DislikedCountText(const CObject* o) { return o ? NumberText(DislikedCount(o)) : ""; }

// ---- voice ----
int32_t Voice(const CObject* o) { return Field<pf::SpeechTone>(o); }
// Maps a voice to its tone through VoiceToneTable, so voice 14 gives tone 8. The limit of 44
// matches the last index of that table: larger voices fall back to tone 0, and a missing voice
// stays -1.
int32_t Tone(const CObject* o) {
  const int v = Voice(o);
  return v < 0 ? -1 : v > 44 ? 0 : VoiceToneTable[v];
}
const char* ToneText(const CObject* o) { return o ? GetVoiceTypeShortText(Tone(o)) : ""; }
const char* VoiceText(const CObject* o) { return o ? GetVoiceTypeText(Voice(o)) : ""; }
int32_t Duty(const CObject* o) { return Field<pf::Duty>(o); }
// Shown one higher than stored, as with BraveryText; sorting uses the stored number.
const char* DutyText(const CObject* o) { return o ? NumberText(Duty(o) + 1) : ""; }
const char* ZeroText(const CObject*) { return "0"; }
int32_t ZeroValue(const CObject*) { return 0; }
int32_t ServiceYears(const CObject* o) { return Rec(o) ? GetPersonServiceYears(P(o)) : -1; }
const char* ServiceYearsText(const CObject* o) {
  if (!o) return "";
  const int v = ServiceYears(o);
  // -1 serves both for a missing record and for a getter result of -1, and both show as a dash.
  return v == -1 ? Dash() : NumberText(v);
}

// ---- places ----
const CDistrict* DistrictOf(const CObject* o) { return Rec(o) ? GetDistrict(Field<pf::District>(o)) : nullptr; }
const char* DistrictText(const CObject* o) {
  const CDistrict* d = DistrictOf(o);
  return d ? GetDistrictLeaderName(d) : "";
}
const char* DistrictReading(const CObject* o) {
  const CDistrict* d = DistrictOf(o);
  return d ? GetDistrictLeaderReading(d) : nullptr;
}
// Hands out the stored district id only if it resolves. ForceValue, FacilityValue and RefusedValue
// follow the same pattern, so an unresolved id never becomes a sort key.
int32_t DistrictValue(const CObject* o) { return DistrictOf(o) ? Field<pf::District>(o) : -1; }
int32_t Location(const CObject* o) { return Field<pf::Location>(o); }
const char* CityName(const CCity* c) { return c && c->record() ? ReadText<city::Name>(c->record()) : ""; }
// The name shown is that of the city derived from the person, while the column sorts by the raw
// Location field. Persons with the same city name can therefore be apart in the sorted list.
const char* LocationText(const CObject* o) { return Rec(o) ? CityName(GetCity(GetPersonCityIndex(P(o)))) : ""; }
const CHouse* HouseOf(const CObject* o) { return Rec(o) ? GetHouse(Field<pf::Facility>(o)) : nullptr; }
const char* FacilityText(const CObject* o) {
  const CHouse* h = HouseOf(o);
  return h ? GetHouseDesignName(h) : "";
}
int32_t FacilityValue(const CObject* o) { return HouseOf(o) ? Field<pf::Facility>(o) : -1; }
// The cell shows the name of the facility's design, so sorting uses the design as well. Two
// facilities of the same design compare as equal, although FacilityValue returns different ids for
// them.
int32_t FacilityDesign(const CObject* o) {
  const CHouse* h = HouseOf(o);
  return h && h->record() ? house::Design::Get(h->record()) : -1;
}
int CompareFacility(const ListEntry* l, const ListEntry* r) {
  return CompareValues(FacilityDesign(l->item), FacilityDesign(r->item));
}
int CompareFacilityDescending(const ListEntry* l, const ListEntry* r) {
  return CompareValuesDescending(FacilityDesign(l->item), FacilityDesign(r->item));
}
int32_t Acted(const CObject* o) { return Field<pf::HasActed>(o); }
const char* ActedText(const CObject* o) { return o ? GetCircleCrossText(Acted(o)) : ""; }
const CForce* RefusedForce(const CObject* o) { return Rec(o) ? GetForce(Field<pf::RefusedForce>(o)) : nullptr; }
const char* RefusedText(const CObject* o) {
  const CForce* f = RefusedForce(o);
  return f ? GetForceRulerName(f) : "";
}
const char* RefusedReading(const CObject* o) {
  const CForce* f = RefusedForce(o);
  return f ? GetForceRulerReading(f) : nullptr;
}
int32_t RefusedValue(const CObject* o) { return RefusedForce(o) ? Field<pf::RefusedForce>(o) : -1; }
int32_t Injury(const CObject* o) { return Field<pf::Injury>(o); }
const char* InjuryText(const CObject* o) {
  const int v = Injury(o);
  return v == 1 ? "負傷"_sj : v == 2 ? "病気"_sj : "";
}
// A bare three-way comparison without the missing-last rule: ascending gives -1, 0, 1, 2, so
// missing items come first. The row has no reverse comparison, so descending is its negation and
// starts with the ill, then the injured.
int CompareInjury(const ListEntry* l, const ListEntry* r) { return ThreeWay(Injury(l->item), Injury(r->item)); }
int32_t Grade(const CObject* o) { return Field<pf::Grade>(o); }
const char* GradeText(const CObject* o) {
  // The grade is the index into the letters: 0 is C and 3 is S. The range test on return keeps -1
  // and larger values from reading outside the array.
  static const char* const kLetters[4] = {"Ｃ"_sj, "Ｂ"_sj, "Ａ"_sj, "Ｓ"_sj};
  const int g = Grade(o);
  return g >= 0 && g < 4 ? kLetters[g] : "";
}
// When the 3-bit mode taken from the game progress is 2, the age is withheld and the cell shows a
// dash. AgeValue below skips this mode test, which is the difference between the two age columns.
int32_t Age(const CObject* o) {
  if (!Rec(o)) return -1;
  const int mode = Bits<0, 19, 21, true>::Get(g_game_data.progress());
  return mode == 2 ? -1 : PersonAgeValue(P(o));
}
const char* AgeText(const CObject* o) {
  if (!o) return "";
  const int v = Age(o);
  return v < 0 ? Dash() : NumberText(v);
}
int32_t AgeValue(const CObject* o) { return o ? PersonAgeValue(P(o)) : -1; }
const char* AgeValueText(const CObject* o) {
  if (!o) return "";
  const int v = AgeValue(o);
  return v < 0 ? Dash() : NumberText(v);
}
// Goes through 300 item slots on each call and counts those owned by this person. The column's
// comparison calls it once for each side, so sorting repeats the walk many times; costly work
// added to this loop would be multiplied accordingly.
int32_t ItemCount(const CObject* o) {
  if (!Rec(o)) return -1;
  const int id = Id(o);
  int n = 0;
  for (int i = 0; i < 300; ++i) {
    const CItem* it = GetItem(i);
    if (it && it->record() && item::Owner::Get(it->record()) == id) ++n;
  }
  return n;
}
const char* ItemCountText(const CObject* o) { return o ? NumberText(ItemCount(o)) : ""; }
int32_t CommandTroops(const CObject* o) { return Rec(o) ? GetPersonCommandTroops(P(o)) : -1; }
const char* CommandTroopsText(const CObject* o) {
  if (!o) return "";
  const int v = CommandTroops(o);
  return v == -1 ? Dash() : NumberText(v);
}
const char* BiographyText(const CObject* o) { return o ? GetOfficerBiographyText(o) : ""; }
const CForce* ForceOf(const CObject* o) { return Rec(o) ? GetForce(GetPersonForce(P(o))) : nullptr; }
const char* ForceText(const CObject* o) {
  const CForce* f = ForceOf(o);
  return f ? GetForceRulerName(f) : "";
}
const char* ForceReading(const CObject* o) {
  const CForce* f = ForceOf(o);
  return f ? GetForceRulerReading(f) : nullptr;
}
int32_t ForceValue(const CObject* o) { return ForceOf(o) ? GetPersonForce(P(o)) : -1; }

// Adapts a yes/no test to a column value: 1, 0, or -1 without a record. The record is tested
// before the call, and the tests below depend on that, as several of them read p->record()
// directly.
template <bool (*Test)(const CPerson*)>
int32_t FlagValue(const CObject* o) {
  return Rec(o) ? (Test(P(o)) ? 1 : 0) : -1;
}
template <bool (*Test)(const CPerson*)>
const char* FlagText(const CObject* o) {
  return Rec(o) ? GetCircleCrossText(Test(P(o))) : "";
}
bool InForce(const CPerson* p) { return GetPersonForce(p) != -1; }
bool ForeignTest(const CPerson* p) { return IsPersonForeignTribe(p); }
bool NaturalDeath(const CPerson* p) { return pf::DeathCause::Get(p->record()) == 0; }
bool Male(const CPerson* p) { return pf::Sex::Get(p->record()) == 0; }
bool Female(const CPerson* p) { return pf::Sex::Get(p->record()) == 1; }
// Needs all of these at once: the flag of skill 18 in the record, serving, not being the ruler,
// and a raw intelligence of at least 90. An intelligence of 89 fails whatever the rest says.
bool Strategist(const CPerson* p) {
  return pf::Id::Get(p->record()) >= 0 && LoadLe32(p->record() + pf::kSkillFlags + 4 * 18) != 0 && !IsPersonRuler(p) &&
         IsPersonServing(p) && GetPersonRawIntelligence(p) >= 90;
}
// The group is identified by the id of one of its members, so the eldest is the person whose group
// id equals their own id.
bool EldestSworn(const CPerson* p) { return pf::SwornGroup::Get(p->record()) == pf::Id::Get(p->record()); }
bool HasSworn(const CPerson* p) { return pf::SwornGroup::Get(p->record()) >= 0; }
// Looks for a non-negative id only. SpouseCount also wants the id to resolve, so the two can
// disagree on an id that leads nowhere.
bool HasSpouse(const CPerson* p) {
  for (int k = 0; k < 3; ++k) {
    if (static_cast<int32_t>(LoadLe32(p->record() + pf::kSpouses + 4 * k)) >= 0) return true;
  }
  return false;
}
// Locations 2048 to 2089, both included, mean the person is with an army; that is a range of 42
// values.
bool InArmy(const CPerson* p) {
  const int loc = pf::Location::Get(p->record());
  return loc >= 2048 && loc <= 2089;
}

// Adds the four ability getters directly, without the foreign and hidden masking of
// EffectiveValue. Abilities of 90, 80, 70 and 60 give 300 here and 90 in AbilityMax.
int32_t AbilitySum(const CObject* o) {
  if (!Rec(o)) return -1;
  const CPerson* p = P(o);
  return GetPersonLeadership(p) + GetPersonWar(p) + GetPersonIntelligence(p) + GetPersonPolitics(p);
}
int32_t AbilityMax(const CObject* o) {
  if (!Rec(o)) return -1;
  const CPerson* p = P(o);
  return std::max({GetPersonLeadership(p), GetPersonWar(p), GetPersonIntelligence(p), GetPersonPolitics(p)});
}
const char* AbilitySumText(const CObject* o) { return o ? NumberText(AbilitySum(o)) : ""; }
const char* AbilityMaxText(const CObject* o) { return o ? NumberText(AbilityMax(o)) : ""; }
const char* DashText(const CObject* o) { return o ? Dash() : ""; }
const char* DashAlways(const CObject*) { return "－"_sj; }
int32_t Face(const CObject* o) { return Field<pf::Face>(o); }
const char* FaceText(const CObject* o) { return o ? NumberText(Face(o)) : ""; }
// Follows a chain: person to force, the force's Province field to a kingdom, then that kingdom's
// id. A break at any step gives -1. The column built on it shows no text and uses this only for
// ordering.
int32_t KingdomValue(const CObject* o) {
  const CForce* f = ForceOf(o);
  if (!f || !f->record()) return -1;
  const CKingdom* k = GetKingdom(force::Province::Get(f->record()));
  return k && k->record() ? kingdom::Id::Get(k->record()) : -1;
}
const CCity* OwnCity(const CObject* o) { return Rec(o) ? GetPersonCity(P(o)) : nullptr; }
int32_t OwnCityValue(const CObject* o) {
  const CCity* c = OwnCity(o);
  return c && c->record() ? city::Id::Get(c->record()) : -1;
}
// The getter also reports an amount through its second argument; only the returned code is used
// here.
int32_t Treatment(const CObject* o) {
  int amount = 0;
  return Rec(o) ? GetPersonTreatment(P(o), &amount) : -1;
}
// Code 1 is deliberately blank, while other codes, including the -1 of a missing record, show a
// dash.
const char* TreatmentText(const CObject* o) {
  if (!o) return "";
  switch (Treatment(o)) {
    case 0:
      return "感謝"_sj;
    case 1:
      return "";
    case 2:
      return "不満"_sj;
    default:
      return Dash();
  }
}
// Ids 1000 to 1299 belong to new officers. Compatible relies on the same range when it turns an id
// into an index, and Foreign claims the ids from 1300 on, so these limits must move together.
bool NewOfficer(const CPerson* p) {
  const int id = pf::Id::Get(p->record());
  return id >= 1000 && id <= 1299;
}
// Twin of FlagText that uses the circle/blank marking in place of circle/cross, for columns where
// a no should leave the cell quiet.
template <bool (*Test)(const CPerson*)>
const char* BlankText(const CObject* o) {
  return Rec(o) ? GetCircleBlankText(Test(P(o))) : "";
}
// Only a negative stored change counts, and it is returned as a positive number: -30 gives 30,
// while 30 gives 0. The check for a record comes first so that the -1 of a missing field is not
// taken for an increase of 1.
int32_t SalaryIncrease(const CObject* o) {
  if (!Rec(o)) return -1;
  const int change = Field<pf::SalaryChange>(o);
  return change < 0 ? -change : 0;
}
const char* SalaryIncreaseText(const CObject* o) { return o ? NumberText(SalaryIncrease(o)) : ""; }
const CGunzei* ArmyOf(const CObject* o) { return Rec(o) ? GetPersonGunzei(P(o)) : nullptr; }
// Three states: 1 when the army's commander id is this person's id, 0 for another member of the
// army, -1 when there is no army. The text leaves the last case blank.
int32_t ArmyCommanderFlag(const CObject* o) {
  const CGunzei* g = ArmyOf(o);
  return g && g->record() ? (gunzei::Commander::Get(g->record()) == Id(o) ? 1 : 0) : -1;
}
const char* ArmyCommanderText(const CObject* o) {
  const int v = ArmyCommanderFlag(o);
  return v < 0 ? "" : GetCircleBlankText(v);
}
const char* ArmyText(const CObject* o) {
  const CGunzei* g = ArmyOf(o);
  return g ? GetGunzeiCommanderName(g) : "";
}
int32_t ArmyValue(const CObject* o) {
  const CGunzei* g = ArmyOf(o);
  return g && g->record() ? Bits<0, 0, 10, true>::Get(g->record()) : -1;
}
// Units are looked up by the officer's own id, so that id doubles as the unit index.
const CButai* UnitOf(const CObject* o) { return Rec(o) ? GetButai(Id(o)) : nullptr; }
int32_t UnitTroops(const CObject* o) {
  const CButai* b = UnitOf(o);
  return b && b->record() ? butai::Troops::Get(b->record()) : -1;
}
const char* UnitTroopsText(const CObject* o) {
  return UnitOf(o) && UnitOf(o)->record() ? NumberText(UnitTroops(o)) : "";
}
int32_t UnitBranch(const CObject* o) {
  const CButai* b = UnitOf(o);
  return b && b->record() ? butai::Branch::Get(b->record()) : -1;
}
const char* UnitBranchText(const CObject* o) {
  // The branch is tested for -1 first, so a person without a unit causes no lookup with a negative
  // id.
  const CHeika* h = UnitBranch(o) >= 0 ? GetHeika(UnitBranch(o)) : nullptr;
  return h && h->record() ? FieldText(h->record(), 4, 5) : "";
}
int32_t SwornHead(const CObject* o) { return Rec(o) ? FindSwornBrother(P(o)) : -1; }
const char* SwornHeadText(const CObject* o) { return RefName(SwornHead(o)); }
// New officers keep this value in a separate element indexed from 0, so id 1000 uses item 0 and id
// 1299 uses item 299. The range must be tested before the subtraction is used as an index.
int32_t Compatible(const CObject* o) {
  const int id = Id(o);
  if (!Rec(o) || id < 1000 || id > 1299) return -1;
  const CMakePerson* m = GetMakePersonElement()->Item(id - 1000);
  return m && m->record() ? make_person::Compatible::Get(m->record()) : -1;
}
const char* CompatibleText(const CObject* o) { return Compatible(o) >= 0 ? RefName(Compatible(o)) : ""; }
// The bound of 1500 is the length of g_officer_marks and must change with it. Outside the range,
// or without a record, the mark is -1.
int32_t Mark(const CObject* o) {
  const int id = Id(o);
  return Rec(o) && id >= 0 && id < 1500 ? g_officer_marks[id] : -1;
}
const char* MarkText(const CObject* o) { return Rec(o) ? GetCircleBlankText(Mark(o) > 0 ? 1 : 0) : ""; }
// Only ids 0 to 899 can count as edited; the edit entry is not even looked up for others.
bool Edited(const CPerson* p) {
  const int id = pf::Id::Get(p->record());
  return id >= 0 && id < 900 && GetEditPerson(id) != nullptr;
}

// Skill columns: s = row - 116; spare columns use skill 20 + k.
template <int S>
int32_t SkillValue(const CObject* o) {
  if (!Rec(o) || Foreign(o) || Hidden(o)) return -1;
  // Splits the skills in two: numbers below 20 have their own flag in the person record, while 20
  // and above can come only from an owned item.
  if (S >= 20) {
    // Only item-granted skills count; the own flags end at 19.
    if (IsSelectionRecordMode()) return 0;
    // Stops at the first item that belongs to this person and grants the skill, so owning several
    // such items still gives 1.
    const int id = Id(o);
    for (int i = 0; i < 300; ++i) {
      const CItem* it = GetItem(i);
      if (it && it->record() && item::Owner::Get(it->record()) == id && item::GrantedSkill::Get(it->record()) == S) {
        return 1;
      }
    }
    return 0;
  }
  // Selection-record mode reads the 32-bit flag straight from the record, at 4 bytes per skill
  // (skill 3 is at kSkillFlags + 12). Otherwise PersonHasSkill decides.
  if (IsSelectionRecordMode()) return LoadLe32(Rec(o) + pf::kSkillFlags + 4 * S) != 0 ? 1 : 0;
  return PersonHasSkill(P(o), S) ? 1 : 0;
}
template <int S>
const char* SkillText(const CObject* o) {
  if (!o) return "";
  if (Foreign(o)) return Dash();
  if (Hidden(o)) return "";
  // SkillValue repeats the foreign and hidden tests. They are still needed above, because its
  // single -1 cannot tell a dash from a blank.
  return GetCircleBlankText(SkillValue<S>(o));
}
int32_t Loyalty(const CObject* o) { return Field<pf::Loyalty>(o); }
const char* LoyaltyText(const CObject* o) { return o ? NumberText(Loyalty(o)) : ""; }
const char* IdText(const CObject* o) { return o ? NumberText(Id(o)) : ""; }
int32_t Captured(const CObject* o) { return Rec(o) ? pf::Captured::Get(Rec(o)) : -1; }
const char* CapturedText(const CObject* o) {
  const int c = Captured(o);
  if (c < 0) return "";
  // Shows the distance from the stored value to the current progress value: 200 now and 197 stored
  // gives 3. The column sorts by the stored value, so ascending order puts the largest shown
  // number first.
  return NumberText(S16<0>::Get(g_game_data.progress()) - c);
}
int32_t RulerId(const CObject* o) { return Rec(o) ? GetPersonRulerId(P(o)) : -1; }
const char* RulerText(const CObject* o) { return RefName(RulerId(o)); }

// Row builders.
constexpr int32_t L = LIST_ALIGN_LEFT, C = LIST_ALIGN_CENTRE, R = LIST_ALIGN_RIGHT, A = LIST_COLUMN_ASCENDING_FIRST;
// Fills both alignment fields from one argument. A null reverse is allowed: SortListByColumn then
// negates the forward comparison, which also moves missing items from the end to the front.
constexpr ListColumn Row(int32_t align, int32_t width, const char* title, ListColumnTextFn text,
                         ListColumnCompareFn compare, ListColumnCompareFn reverse, ListColumnValueFn value,
                         int32_t flags = 0) {
  return {align, align, width, title, text, compare, reverse, value, nullptr, flags};
}
// Each name column built with this sorts by the full name reading and not by the text it shows, so
// the family name and given name columns give the same order. Empty readings go last in both
// directions.
#define NAME_ROW(w, t, text) \
  Row(L, w, t, text, CompareTextNonEmpty<ReadingOrNull>, CompareTextNonEmptyDescending<ReadingOrNull>, Id, A)
// Expands to three arguments in the order Row expects: compare, reverse, value. It must stay a
// macro argument list, and v must be usable as a template argument.
#define VALUE_ROWS(v) CompareByValue<v>, CompareByValueDescending<v>, v
// Shows the name of a referenced record but sorts by its reading, so the reading function has to
// return null, not an empty text, when the reference is missing.
#define REF_ROW(w, t, text, reading, value) \
  Row(L, w, t, text, CompareReferenced<reading>, CompareReferencedDescending<reading>, value, A)
// CompareFlag only asks whether the value is above 0, so a no and a missing record tie. YESNO_ROW
// compares the values themselves and keeps 0 and -1 apart.
#define FLAG_ROW(w, t, test, flags) \
  Row(C, w, t, FlagText<test>, CompareFlag<FlagValue<test>>, nullptr, FlagValue<test>, flags)
#define YESNO_ROW(t, test) Row(R, 40, t, FlagText<test>, CompareByValue<FlagValue<test>>, nullptr, FlagValue<test>)
#define SKILL_ROW(t, s) Row(C, 40, t, SkillText<s>, VALUE_ROWS(SkillValue<s>))

}  // namespace

// Indexed by voice, 0 to 44; several voices share a tone, for example 8, 14 and 29 all give 8.
// Tone holds the matching upper limit.
const int32_t VoiceToneTable[45] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 8, 14, 15, 3, 0, 2, 7, 6, 16,
                                    5, 1, 0, 7, 6, 6, 8, 7, 9, 3, 2,  9,  8,  3,  3, 9,  3,  1, 3, 1, 1, 4};
// One mark per officer id, starting at 0. Two columns display it, and a value above 0 shows as a
// circle.
int32_t g_officer_marks[1500] = {};

// Makes the file-local Foreign test available to other code under the type of the IsPerson tests.
bool IsPersonForeignTribe(const CPerson* officer) { return Foreign(officer); }

// Writes the colour only for injury codes 1 and 2 and otherwise leaves it untouched, so the caller
// must set a default beforehand. Selection-record mode leaves the rows in that default.
void OfficerRowColour(const CObject* item, int32_t* colour) {
  if (!colour || !Rec(item) || IsSelectionRecordMode()) return;
  const int injury = Injury(item);
  if (injury == 1 || injury == 2) *colour = 3;
}

const char* PersonFullNameText(const CObject* item) { return FullName(item); }
// These use the same templates as the ability columns of the table, so a foreign person's dash and
// a hidden person's blank match in both places.
const char* PersonLeadershipText(const CObject* item) { return EffectiveText<GetPersonLeadership>(item); }
const char* PersonWarText(const CObject* item) { return EffectiveText<GetPersonWar>(item); }
const char* PersonIntelligenceText(const CObject* item) { return EffectiveText<GetPersonIntelligence>(item); }
const char* PersonPoliticsText(const CObject* item) { return EffectiveText<GetPersonPolitics>(item); }
const char* PersonCityText(const CObject* item) { return CityName(OwnCity(item)); }

// A row's position is its column number, and the page arrays below refer to it: 0 is the name, 15
// to 18 the abilities, 116 to 145 the skills 0 to 29. New rows belong at the end, just before the
// closing row of width -1; inserting one earlier shifts the numbers after it and breaks the pages.
// The array size is fixed by kOfficerColumnCount, so that constant must grow too.
const ListColumn OfficerListColumns[kOfficerColumnCount + 1] = {
    NAME_ROW(80, "武将"_sj, FullName),
    NAME_ROW(120, "読み"_sj, Reading),
    NAME_ROW(40, "姓"_sj, FamilyName),
    NAME_ROW(40, "名"_sj, GivenName),
    Row(L, 40, "字"_sj, Courtesy, CompareText<CourtesyReadingOrNull>, nullptr, Id, A),
    Row(L, 80, "字"_sj, FamilyCourtesy, CompareText<CourtesyReadingOrNull>, nullptr, Id, A),
    Row(L, 40, "字"_sj, CourtesyOrGiven, CompareText<CourtesyReadingOrNull>, nullptr, Id, A),
    NAME_ROW(120, "姓読み"_sj, Reading),
    NAME_ROW(120, "名読み"_sj, Reading),
    Row(L, 60, "字読み"_sj, CourtesyReading, CompareText<CourtesyReadingOrNull>, nullptr, Id, A),
    Row(C, 40, "性別"_sj, SexText, VALUE_ROWS(SexValue)),
    Row(R, 60, "登場年"_sj, AppearanceText, CompareRawFieldDescending<Appearance>, nullptr, Appearance),
    Row(R, 40, "生年"_sj, BirthText, CompareRawFieldDescending<Birth>, nullptr, Birth),
    Row(R, 40, "没年"_sj, DeathText, CompareRawFieldDescending<Death>, nullptr, Death),
    Row(L, 60, "死因"_sj, DeathCauseText, CompareByValue<DeathCause>, nullptr, DeathCause),
    Row(R, 40, "統率"_sj, EffectiveText<GetPersonLeadership>, VALUE_ROWS(EffectiveValue<GetPersonLeadership>)),
    Row(R, 40, "武力"_sj, EffectiveText<GetPersonWar>, VALUE_ROWS(EffectiveValue<GetPersonWar>)),
    Row(R, 40, "知力"_sj, EffectiveText<GetPersonIntelligence>, VALUE_ROWS(EffectiveValue<GetPersonIntelligence>)),
    Row(R, 40, "政治"_sj, EffectiveText<GetPersonPolitics>, VALUE_ROWS(EffectiveValue<GetPersonPolitics>)),
    Row(R, 40, "統率"_sj, EffectiveText<BaseOf<pf::BaseLeadership>>,
        VALUE_ROWS(EffectiveValue<BaseOf<pf::BaseLeadership>>)),
    Row(R, 40, "武力"_sj, EffectiveText<BaseOf<pf::BaseWar>>, VALUE_ROWS(EffectiveValue<BaseOf<pf::BaseWar>>)),
    Row(R, 40, "知力"_sj, EffectiveText<BaseOf<pf::BaseIntelligence>>,
        VALUE_ROWS(EffectiveValue<BaseOf<pf::BaseIntelligence>>)),
    Row(R, 40, "政治"_sj, EffectiveText<BaseOf<pf::BasePolitics>>,
        VALUE_ROWS(EffectiveValue<BaseOf<pf::BasePolitics>>)),
    Row(L, 40, "兵科"_sj, HeikaText, VALUE_ROWS(HeikaValue)),
    Row(L, 100, "戦法"_sj, TacticText, VALUE_ROWS(TacticValue)),
    Row(L, 480, "説明"_sj, TacticDescription, VALUE_ROWS(TacticValue)),
    Row(R, 40, "勇猛"_sj, BraveryText, CompareRawField<Bravery>, nullptr, Bravery),
    Row(R, 40, "俸禄"_sj, SalaryText, VALUE_ROWS(NoColumnValue)),
    Row(L, 80, "官爵"_sj, RankText, CompareByValue<RankValue>, nullptr, RankValue),
    Row(L, 40, "身分"_sj, StatusText, CompareSocialStatus, CompareSocialStatusDescending, Status),
    Row(R, 40, "相性"_sj, AffinityText, CompareRawField<Affinity>, nullptr, Affinity),
    REF_ROW(80, "血縁"_sj, LineageText, LineageReading, Lineage),
    Row(L, 80, "父親"_sj, FatherText, VALUE_ROWS(Father), A),
    Row(L, 80, "母親"_sj, MotherText, VALUE_ROWS(Mother), A),
    Row(R, 40, "配偶"_sj, SpouseCountText, CompareByValue<SpouseCount>, nullptr, SpouseCount),
    REF_ROW(100, "配偶者"_sj, SpouseText<0>, SpouseReading<0>, SpouseK<0>),
    REF_ROW(100, "配偶者"_sj, SpouseText<1>, SpouseReading<1>, SpouseK<1>),
    REF_ROW(100, "配偶者"_sj, SpouseText<2>, SpouseReading<2>, SpouseK<2>),
    Row(C, 280, "配偶者"_sj, AllSpousesText, CompareAllSpouses, CompareAllSpousesDescending, AllSpousesValue, A),
    REF_ROW(80, "義兄"_sj, SwornText, SwornReading, SwornValue),
    Row(R, 40, "親愛"_sj, LikedCountText, CompareByValue<LikedCount>, nullptr, LikedCount),
    REF_ROW(80, "親愛武将"_sj, LikedText<0>, LikedReading<0>, LikedK<0>),
    REF_ROW(80, "親愛武将"_sj, LikedText<1>, LikedReading<1>, LikedK<1>),
    REF_ROW(80, "親愛武将"_sj, LikedText<2>, LikedReading<2>, LikedK<2>),
    REF_ROW(80, "親愛武将"_sj, LikedText<3>, LikedReading<3>, LikedK<3>),
    REF_ROW(80, "親愛武将"_sj, LikedText<4>, LikedReading<4>, LikedK<4>),
    Row(R, 40, "嫌悪"_sj, DislikedCountText, CompareByValue<DislikedCount>, nullptr, DislikedCount),
    REF_ROW(80, "嫌悪武将"_sj, DislikedText<0>, DislikedReading<0>, DislikedK<0>),
    REF_ROW(80, "嫌悪武将"_sj, DislikedText<1>, DislikedReading<1>, DislikedK<1>),
    REF_ROW(80, "嫌悪武将"_sj, DislikedText<2>, DislikedReading<2>, DislikedK<2>),
    REF_ROW(80, "嫌悪武将"_sj, DislikedText<3>, DislikedReading<3>, DislikedK<3>),
    REF_ROW(80, "嫌悪武将"_sj, DislikedText<4>, DislikedReading<4>, DislikedK<4>),
    Row(L, 60, "口調"_sj, ToneText, CompareByValue<Tone>, nullptr, Tone),
    Row(L, 60, "音声"_sj, VoiceText, CompareByValue<Voice>, nullptr, Voice),
    Row(R, 30, "旗"_sj, EmptyColumnText, CompareNothing, nullptr, NoColumnValue),
    Row(R, 40, "義理"_sj, DutyText, CompareByValue<Duty>, nullptr, Duty),
    Row(R, 40, "忠誠"_sj, ZeroText, CompareNothing, nullptr, ZeroValue),
    Row(R, 40, "仕官"_sj, ServiceYearsText, VALUE_ROWS(ServiceYears)),
    REF_ROW(80, "軍団"_sj, DistrictText, DistrictReading, DistrictValue),
    Row(R, 100, "所在"_sj, LocationText, CompareByValue<Location>, nullptr, Location),
    Row(L, 60, "施設"_sj, FacilityText, CompareFacility, CompareFacilityDescending, FacilityValue),
    Row(C, 40, "行動済"_sj, ActedText, CompareFlag<Acted>, nullptr, Acted),
    Row(L, 120, "仕官拒否勢力"_sj, RefusedText, CompareReferenced<RefusedReading>,
        CompareReferencedDescending<RefusedReading>, RefusedValue),
    Row(C, 40, "傷病"_sj, InjuryText, CompareInjury, nullptr, Injury),
    Row(C, 40, "格付"_sj, GradeText, CompareByValue<Grade>, nullptr, Grade),
    Row(R, 40, "年齢"_sj, AgeText, VALUE_ROWS(Age)),
    Row(R, 40, "名品"_sj, ItemCountText, CompareByValue<ItemCount>, nullptr, ItemCount),
    Row(R, 80, "指揮兵力"_sj, CommandTroopsText, VALUE_ROWS(CommandTroops)),
    Row(L, 200, "列伝"_sj, BiographyText, CompareByValue<Id>, nullptr, Id),
    REF_ROW(80, "勢力"_sj, ForceText, ForceReading, ForceValue),
    FLAG_ROW(40, "USER", IsPersonOfUserForce, 0),
    FLAG_ROW(40, "君主"_sj, IsPersonRuler, A),
    FLAG_ROW(60, "軍団長"_sj, IsPersonDistrictLeader, 0),
    FLAG_ROW(40, "太守"_sj, IsPersonCityGovernor, 0),
    FLAG_ROW(40, "現役"_sj, IsPersonServing, 0),
    FLAG_ROW(40, "在野"_sj, IsPersonFree, 0),
    FLAG_ROW(60, "未登場"_sj, IsPersonNotYetAppeared, 0),
    FLAG_ROW(60, "未発見"_sj, IsPersonUndiscovered, 0),
    FLAG_ROW(40, "捕虜"_sj, IsPersonPrisoner, 0),
    FLAG_ROW(40, "死亡"_sj, IsPersonDead, 0),
    Row(R, 60, "４能力"_sj, AbilitySumText, CompareByValue<AbilitySum>, nullptr, AbilitySum),
    Row(R, 80, "最高能力"_sj, AbilityMaxText, CompareByValue<AbilityMax>, nullptr, AbilityMax),
    YESNO_ROW("病死"_sj, NaturalDeath),
    YESNO_ROW("男性"_sj, Male),
    YESNO_ROW("女性"_sj, Female),
    Row(R, 70, "見込"_sj, DashAlways, VALUE_ROWS(NoColumnValue)),
    Row(R, 40, "顔"_sj, FaceText, CompareRawField<Face>, nullptr, Face),
    YESNO_ROW("軍師"_sj, Strategist),
    YESNO_ROW("長兄"_sj, EldestSworn),
    YESNO_ROW("義兄弟"_sj, HasSworn),
    YESNO_ROW("配偶者"_sj, HasSpouse),
    YESNO_ROW("勢力"_sj, InForce),
    YESNO_ROW("異民族"_sj, ForeignTest),
    YESNO_ROW("出陣"_sj, InArmy),
    YESNO_ROW("一般"_sj, ForeignTest),
    Row(L, 80, "官爵"_sj, RankText, VALUE_ROWS(RankValue)),
    Row(L, 100, "国名"_sj, EmptyColumnText, VALUE_ROWS(KingdomValue), A),
    Row(L, 40, "所属"_sj, PersonCityText, VALUE_ROWS(OwnCityValue), A),
    Row(L, 40, "待遇"_sj, TreatmentText, VALUE_ROWS(Treatment)),
    Row(L, 80, "命令"_sj, DashAlways, VALUE_ROWS(NoColumnValue)),
    Row(L, 120, "目標"_sj, DashText, VALUE_ROWS(NoColumnValue)),
    Row(R, 40, "期間"_sj, ZeroText, VALUE_ROWS(ZeroValue)),
    Row(C, 60, "新武将"_sj, BlankText<NewOfficer>, CompareByValue<FlagValue<NewOfficer>>, nullptr,
        FlagValue<NewOfficer>),
    Row(R, 80, "実行期間"_sj, EmptyColumnText, CompareByValue<NoColumnValue>, nullptr, NoColumnValue),
    Row(R, 80, "加増俸禄"_sj, SalaryIncreaseText, CompareByValue<SalaryIncrease>, nullptr, SalaryIncrease),
    Row(C, 60, "総大将"_sj, ArmyCommanderText, CompareByValue<ArmyCommanderFlag>, nullptr, ArmyCommanderFlag),
    Row(L, 80, "軍勢"_sj, ArmyText, CompareByValue<ArmyValue>, nullptr, ArmyValue),
    Row(R, 50, "兵力"_sj, UnitTroopsText, CompareByValue<UnitTroops>, nullptr, UnitTroops),
    Row(L, 40, "兵科"_sj, UnitBranchText, CompareByValue<UnitBranch>, nullptr, UnitBranch),
    Row(L, 80, "義兄弟"_sj, SwornHeadText, VALUE_ROWS(SwornHead)),
    Row(L, 80, "相性武将"_sj, CompatibleText, VALUE_ROWS(Compatible)),
    Row(C, 60, "派遣済"_sj, MarkText, CompareByValue<Mark>, nullptr, Mark),
    Row(R, 40, "年齢"_sj, AgeValueText, CompareByValue<AgeValue>, nullptr, AgeValue),
    Row(L, 80, "字"_sj, CourtesyOrFull, CompareText<CourtesyReadingOrNull>, nullptr, Id, A),
    Row(R, 40, "位階"_sj, RankGradeText, CompareByValue<RankGradeValue>, nullptr, RankGradeValue),
    Row(C, 40, "編集"_sj, BlankText<Edited>, CompareByValue<FlagValue<Edited>>, nullptr, FlagValue<Edited>),
    SKILL_ROW("商才"_sj, 0),
    SKILL_ROW("耕作"_sj, 1),
    SKILL_ROW("名士"_sj, 2),
    SKILL_ROW("兵心"_sj, 3),
    SKILL_ROW("練兵"_sj, 4),
    SKILL_ROW("収集"_sj, 5),
    SKILL_ROW("人脈"_sj, 6),
    SKILL_ROW("監視"_sj, 7),
    SKILL_ROW("補修"_sj, 8),
    SKILL_ROW("弁舌"_sj, 9),
    SKILL_ROW("豪傑"_sj, 10),
    SKILL_ROW("一騎"_sj, 11),
    SKILL_ROW("神速"_sj, 12),
    SKILL_ROW("水練"_sj, 13),
    SKILL_ROW("遠射"_sj, 14),
    SKILL_ROW("攻城"_sj, 15),
    SKILL_ROW("兵器"_sj, 16),
    SKILL_ROW("冷静"_sj, 17),
    SKILL_ROW("軍師"_sj, 18),
    SKILL_ROW("鬼謀"_sj, 19),
    SKILL_ROW("予備"_sj, 20),
    SKILL_ROW("予備"_sj, 21),
    SKILL_ROW("予備"_sj, 22),
    SKILL_ROW("予備"_sj, 23),
    SKILL_ROW("予備"_sj, 24),
    SKILL_ROW("予備"_sj, 25),
    SKILL_ROW("予備"_sj, 26),
    SKILL_ROW("予備"_sj, 27),
    SKILL_ROW("予備"_sj, 28),
    SKILL_ROW("予備"_sj, 29),
    Row(C, 50, "VALID", RecordValidText, CompareRecordValid, nullptr, RecordValidValue),
    Row(R, 60, "素忠誠"_sj, LoyaltyText, VALUE_ROWS(Loyalty)),
    Row(R, 40, "番号"_sj, IdText, CompareRawField<Id>, nullptr, Id),
    Row(R, 40, "采配"_sj, CommandPointsText, VALUE_ROWS(CommandPoints)),
    Row(R, 60, "被捕縛"_sj, CapturedText, CompareByValue<Captured>, nullptr, Captured),
    Row(L, 80, "君主"_sj, RulerText, CompareTextNonEmpty<ReadingOrNull>, CompareTextNonEmptyDescending<ReadingOrNull>,
        RulerId, A),
    Row(C, 60, "選択済"_sj, MarkText, CompareByValue<Mark>, nullptr, Mark),
    {0, 0, -1, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

const ListColumn* OfficerColumnTable(int n) { return ColumnTableRow(OfficerListColumns, n); }

// ---- pages ----
namespace {
// Each array lists row numbers of OfficerListColumns from left to right and ends with -1; without
// the -1 a reader would run past the array. All of them start with 0, which keeps the name in the
// first column.
constexpr int kBasic[] = {0, 1, 69, 97, 29, 56, 15, 16, 17, 18, -1};
constexpr int kState[] = {0, 28, 67, 15, 16, 17, 18, 23, 63, 66, -1};
// Row 149, the command points, stands between the tactic's name and its description, out of
// numeric order, because the array order is the display order.
constexpr int kTactic[] = {0, 24, 149, 25, -1};
// The two skill pages split skills 0 to 19 evenly: rows 116 to 125 here and 126 to 135 on the
// next.
constexpr int kSkill1[] = {0, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, -1};
constexpr int kSkill2[] = {0, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, -1};
constexpr int kCommand[] = {0, 60, 99, 100, 101, -1};
constexpr int kPersonal[] = {0, 58, 95, 27, 98, 56, 57, 65, 10, 66, -1};
constexpr int kKin[] = {0, 32, 33, 38, 39, -1};
constexpr int kRelatedShort[] = {0, 105, 106, 69, 108, 24, 15, 16, 17, -1};
// Uses rows 19 to 22, the base abilities, where most other pages use the effective ones in rows 15
// to 18. The titles of both groups are the same, so only the number tells them apart.
constexpr int kRelatedBase[] = {0, 19, 20, 21, 22, 23, 24, 10, 32, 33, -1};
constexpr int kNameOnly[] = {0, -1};
constexpr int kPersonalA[] = {0, 1, 4, 9, 12, 13, 10, 53, 26, 55, -1};
constexpr int kAbility[] = {0, 23, 15, 16, 17, 18, -1};
constexpr int kKinLong[] = {0, 32, 33, 35, 109, 110, 41, 47, -1};
constexpr int kRelatedB[] = {0, 1, 102, 12, 13, 10, 23, 15, 16, 17, 18, -1};
constexpr int kKinShort[] = {0, 32, 33, -1};
constexpr int kSingle[] = {0, 1, 4, 9, 12, 13, 10, 15, 16, 17, 18, -1};
constexpr int kRelated3[] = {0, 69, 97, 23, 15, 16, 17, 18, 65, 11, 10, -1};
constexpr int kRelated4[] = {0, 1, 115, 15, 16, 17, 18, 23, 12, 13, 10, -1};
constexpr int kRelated5[] = {0, 1, 15, 16, 17, 18, 23, 12, 13, 10, -1};

const char* const kRelatedTitle = "関連"_sj;
// Builds one page from a row array, its title and a colour callback; a null callback means the
// page has no row colouring.
#define PAGE(rows, title, colour) \
  ListColumnSet { rows, title, colour }
// The null row array marks the end of a page set, so each set must close with it.
#define END_PAGE \
  ListColumnSet { nullptr, "", nullptr }
// Eight pages that share one colour callback. The expansion is a bare list without braces, so it
// can be joined with further pages in a set.
#define MAIN_PAGES(colour)                                                                                       \
  PAGE(kBasic, "基本"_sj, colour), PAGE(kState, "状態"_sj, colour), PAGE(kTactic, "戦法"_sj, colour),            \
      PAGE(kSkill1, "特技１"_sj, colour), PAGE(kSkill2, "特技２"_sj, colour), PAGE(kCommand, "命令"_sj, colour), \
      PAGE(kPersonal, "個人"_sj, colour), PAGE(kKin, "血縁"_sj, colour)
// Four closing pages for the sets without row colouring, which is why null is written in and not
// passed as a parameter.
#define TAIL_PAGES                                                                                             \
  PAGE(kTactic, "戦法"_sj, nullptr), PAGE(kSkill1, "特技１"_sj, nullptr), PAGE(kSkill2, "特技２"_sj, nullptr), \
      PAGE(kKin, "血縁"_sj, nullptr)

// The rows of the thirty single-command pages.
constexpr int kCmd1[] = {0, 105, 106, 69, 108, 24, 15, 16, 17, -1};
// These arrays share most of their columns and differ mainly in order: the ability or skills that
// lead the page come right after the name, here politics (18) and skills 0 and 2 (rows 116 and
// 118).
constexpr int kCmd2[] = {0, 18, 116, 118, 99, 15, 16, 17, 29, -1};
constexpr int kCmd3[] = {0, 18, 117, 118, 99, 15, 16, 17, 29, -1};
constexpr int kCmd4[] = {0, 15, 120, 119, 99, 16, 17, 18, 29, -1};
constexpr int kCmd5[] = {0, 17, 99, 15, 16, 18, 29, -1};
constexpr int kCmd6[] = {0, 17, 134, 135, 99, 15, 16, 18, 29, -1};
constexpr int kCmd7[] = {0, 15, 99, 16, 17, 18, 29, -1};
constexpr int kCmd8[] = {0, 16, 99, 15, 17, 18, 29, -1};
constexpr int kCmd9[] = {0, 17, 99, 15, 16, 18, 29, -1};
constexpr int kCmd10[] = {0, 18, 99, 15, 16, 17, 29, -1};
constexpr int kCmd11[] = {0, 17, 121, 122, 99, 15, 16, 18, 29, -1};
constexpr int kCmd12[] = {0, 85, 111, 56, 97, 69, 15, 16, 17, 18, 29, -1};
constexpr int kCmd13[] = {0, 16, 124, 123, 99, 15, 17, 18, 29, -1};
constexpr int kCmd14[] = {0, 17, 152, 99, 15, 16, 18, 29, -1};
constexpr int kCmd15[] = {0, 67, 15, 16, 17, 18, 99, 29, -1};
constexpr int kCmd16[] = {0, 67, 15, 16, 17, 23, 24, 99, 29, -1};
constexpr int kCmd17[] = {0, 29, 15, 16, 17, 18, 99, -1};
constexpr int kCmd18[] = {0, 103, 97, 15, 16, 17, 18, 99, 58, 29, -1};
constexpr int kCmd19[] = {0, 18, 125, 29, 15, 16, 17, 99, -1};
constexpr int kCmd20[] = {0, 98, 56, 104, 27, 15, 16, 17, 18, 58, -1};
constexpr int kCmd21[] = {0, 98, 56, 27, 15, 16, 17, 18, 58, -1};
constexpr int kCmd22[] = {0, 66, 15, 16, 17, 18, 56, 29, -1};
// Serves two commands, 23 and 24, so a change here affects both.
constexpr int kCmd23[] = {0, 80, 15, 16, 17, 18, 67, 56, 29, 28, 114, -1};
constexpr int kCmd25[] = {0, 69, 15, 16, 17, 18, 56, -1};
constexpr int kCmd26[] = {0, 80, 15, 16, 17, 18, 27, 98, 56, 97, 99, -1};
constexpr int kCmd27[] = {0, 15, 16, 17, 18, 65, -1};
constexpr int kCmd28[] = {0, 19, 20, 21, 22, 23, 24, 10, 32, 33, -1};
constexpr int kCmd29[] = {0, 29, 56, 15, 16, 17, 18, 23, 24, 60, 99, -1};
constexpr int kCmd30[] = {0, 80, 15, 16, 17, 18, -1};

// Produces a complete set of one page and its end marker, which is where the inner dimension of 2
// below comes from.
#define CMD_PAGE(rows) \
  { PAGE(rows, "関連"_sj, OfficerRowColour), END_PAGE }
// Ordered by command number, with command 1 at index 0. Entries must not be left out or swapped,
// as the position is the only link to the command; kCmd23 is therefore listed twice, to fill the
// place of command 24.
const ListColumnSet kCommandPages[kOfficerCommandPageCount][2] = {
    CMD_PAGE(kCmd1),  CMD_PAGE(kCmd2),  CMD_PAGE(kCmd3),  CMD_PAGE(kCmd4),  CMD_PAGE(kCmd5),  CMD_PAGE(kCmd6),
    CMD_PAGE(kCmd7),  CMD_PAGE(kCmd8),  CMD_PAGE(kCmd9),  CMD_PAGE(kCmd10), CMD_PAGE(kCmd11), CMD_PAGE(kCmd12),
    CMD_PAGE(kCmd13), CMD_PAGE(kCmd14), CMD_PAGE(kCmd15), CMD_PAGE(kCmd16), CMD_PAGE(kCmd17), CMD_PAGE(kCmd18),
    CMD_PAGE(kCmd19), CMD_PAGE(kCmd20), CMD_PAGE(kCmd21), CMD_PAGE(kCmd22), CMD_PAGE(kCmd23), CMD_PAGE(kCmd23),
    CMD_PAGE(kCmd25), CMD_PAGE(kCmd26), CMD_PAGE(kCmd27), CMD_PAGE(kCmd28), CMD_PAGE(kCmd29), CMD_PAGE(kCmd30),
};
}  // namespace

const ListColumnSet kOfficerMainPages[] = {MAIN_PAGES(OfficerRowColour), END_PAGE};
const ListColumnSet kOfficerRelatedShortPages[] = {PAGE(kRelatedShort, kRelatedTitle, OfficerRowColour),
                                                   PAGE(kTactic, "戦法"_sj, OfficerRowColour), END_PAGE};
const ListColumnSet kOfficerRelatedBasePages[] = {
    PAGE(kRelatedBase, kRelatedTitle, OfficerRowColour), PAGE(kTactic, "戦法"_sj, OfficerRowColour),
    PAGE(kSkill1, "特技１"_sj, OfficerRowColour), PAGE(kSkill2, "特技２"_sj, OfficerRowColour), END_PAGE};
// The main pages with a page in front that holds only the name column.
const ListColumnSet kOfficerRelatedFullPages[] = {PAGE(kNameOnly, kRelatedTitle, OfficerRowColour),
                                                  MAIN_PAGES(OfficerRowColour), END_PAGE};
const ListColumnSet kOfficerPersonalPages[] = {PAGE(kPersonalA, "個人"_sj, nullptr),
                                               PAGE(kAbility, "能力"_sj, nullptr),
                                               PAGE(kTactic, "戦法"_sj, nullptr),
                                               PAGE(kSkill1, "特技１"_sj, nullptr),
                                               PAGE(kSkill2, "特技２"_sj, nullptr),
                                               PAGE(kKinLong, "血縁"_sj, nullptr),
                                               END_PAGE};
const ListColumnSet kOfficerRelatedPages[] = {PAGE(kRelatedB, kRelatedTitle, nullptr), TAIL_PAGES, END_PAGE};
// Differs from kOfficerPersonalPages only in the kinship page, which here stops after father and
// mother.
const ListColumnSet kOfficerPersonal2Pages[] = {PAGE(kPersonalA, "個人"_sj, nullptr),
                                                PAGE(kAbility, "能力"_sj, nullptr),
                                                PAGE(kTactic, "戦法"_sj, nullptr),
                                                PAGE(kSkill1, "特技１"_sj, nullptr),
                                                PAGE(kSkill2, "特技２"_sj, nullptr),
                                                PAGE(kKinShort, "血縁"_sj, nullptr),
                                                END_PAGE};
const ListColumnSet kOfficerSinglePages[] = {PAGE(kSingle, kRelatedTitle, nullptr), END_PAGE};
const ListColumnSet kOfficerRelated3Pages[] = {PAGE(kRelated3, kRelatedTitle, nullptr), TAIL_PAGES, END_PAGE};
const ListColumnSet kOfficerRelated4Pages[] = {PAGE(kRelated4, kRelatedTitle, nullptr), TAIL_PAGES, END_PAGE};
const ListColumnSet kOfficerRelated5Pages[] = {PAGE(kRelated5, kRelatedTitle, nullptr), TAIL_PAGES, END_PAGE};
const ListColumnSet kOfficerNamePages[] = {PAGE(kNameOnly, kRelatedTitle, nullptr), END_PAGE};

// Commands count from 1, so command 1 returns entry 0. Zero, negative numbers and numbers above
// the page count give null, which the caller has to handle. The result points into a static table
// and must not be freed.
const ListColumnSet* OfficerCommandPages(int command) {
  return command >= 1 && command <= kOfficerCommandPageCount ? kCommandPages[command - 1] : nullptr;
}
