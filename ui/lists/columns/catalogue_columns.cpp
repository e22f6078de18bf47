/*
 * Supplies the cell texts, sort values and orders behind three column tables: armies, secret plans
 * and technologies. Table rows tie together small functions that take an item and read its record
 * through Rec and Field, mostly answering "" or -1 when there is no record. Page arrays pick rows
 * by their position, so the row order is a contract between a table and its pages. The accessor
 * functions match ListColumnTableFn, so they can be passed to SortListByColumn, which runs a row's
 * compare functions. Secret plans also draw on the shared HisakuDevelopState table and on saved
 * progress.
 */
#include "ui/lists/columns/catalogue_columns.h"

#include "data/gamedata/game_data.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/place_rules.h"
#include "data/gamedata/record_fields.h"
#include "data/resources/game_config.h"
#include "foundation/ring_strings.h"
#include "foundation/sjis_string.h"
#include "foundation/text_format.h"
#include "graphics/skin/display_texts.h"
#include "platform/sj.h"
#include "ui/lists/columns/list_cells.h"
#include "ui/lists/selection_modes.h"

namespace {

using namespace gamedata;

// Folds a null item and an item without a record into one null result, so the readers below need a
// single test before they touch record bytes.
const uint8_t* Rec(const CObject* o) { return o ? o->record() : nullptr; }
// F supplies Get(record). The -1 for a missing record matters to sorting: the compare functions in
// list_sort.cpp treat negative numbers as missing, not as small values.
template <class F>
int32_t Field(const CObject* o) {
  const uint8_t* r = Rec(o);
  return r ? F::Get(r) : -1;
}
// Offset is the byte position of the text in the record and Room the bytes it may fill. Both must
// agree with the record layout, or the text is cut short or runs on into the next field.
template <int Offset, int Room>
const char* TextAt(const CObject* o) {
  const uint8_t* r = Rec(o);
  return r ? FieldText(r, Offset, Room) : "";
}
// Null instead of "" lets a text order tell a missing item from an empty text. Use it for
// comparing, not for cells, whose texts must never be null.
template <int Offset, int Room>
const char* TextAtOrNull(const CObject* o) {
  const uint8_t* r = Rec(o);
  return r ? FieldText(r, Offset, Room) : nullptr;
}
// V is a template argument because a ListColumnTextFn receives just the item, so the reader must
// be fixed at compile time. A null item gives an empty cell; any other item prints what V returns,
// including a -1.
template <ListColumnValueFn V>
const char* ValueText(const CObject* o) {
  return o ? FormatIntTemp(V(o)) : "";
}

constexpr int32_t L = LIST_ALIGN_LEFT, C = LIST_ALIGN_CENTRE, R = LIST_ALIGN_RIGHT, A = LIST_COLUMN_ASCENDING_FIRST;
// With a null reverse, CompareByListColumn negates compare for the descending order, which also
// moves missing items to the other end. Pass a reverse function when some rows must keep their
// place in both directions.
constexpr ListColumn Row(int32_t align, int32_t width, const char* title, ListColumnTextFn text,
                         ListColumnCompareFn compare, ListColumnCompareFn reverse, ListColumnValueFn value,
                         int32_t flags = 0, ListColumnStyleFn style = nullptr) {
  return {align, align, width, title, text, compare, reverse, value, style, flags};
}
// Its functions are all null, yet its width is not -1, so it does not count as an end row. Code
// that walks a table must test a function pointer before calling it; sorting by such a row leaves
// the list as it was.
constexpr ListColumn Blank(int32_t align, int32_t width, const char* title) {
  return {align, align, width, title, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
}
constexpr ListColumn kEndRow = {0, 0, -1, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0};
// The page arrays are declared without a size in the header, so this closing set is what tells
// other code where an array stops.
#define END_PAGE \
  ListColumnSet { nullptr, "", nullptr }

// ---------------------------------------------------------------- armies
using ArmyId = Bits<0, 0, 10, true>;
using ArmyTarget = Bits<44, 14, 21, true>;
// The cast is unchecked: items given to the army functions must really be CGunzei objects.
const CGunzei* Army(const CObject* o) { return static_cast<const CGunzei*>(o); }
// Null covers an army without a record. The person found may still lack a record of its own, so
// callers test p->record() as well.
const CPerson* Commander(const CObject* o) {
  const uint8_t* r = Rec(o);
  return r ? GetPerson(gunzei::Commander::Get(r)) : nullptr;
}
const char* CommanderName(const CObject* o) {
  const CPerson* p = Commander(o);
  return p && p->record() ? GetPersonName(p) : "";
}
// The text lives in a ring slot and is overwritten once the ring wraps, so copy it to keep it. An
// army with a record but no commander shows the suffix alone.
const char* ArmyNameText(const CObject* o) {
  if (!Rec(o)) return "";
  char* s = g_ring_strings.Next();
  FormatTextN(128, s, "%s勢"_sj, CommanderName(o));
  return s;
}
int32_t ArmyIdValue(const CObject* o) { return Field<ArmyId>(o); }
// Takes the id from the person's own record instead of the number stored in the army, so a
// commander number that leads to no record yields -1.
int32_t CommanderValue(const CObject* o) {
  const CPerson* p = Commander(o);
  return p && p->record() ? person::Id::Get(p->record()) : -1;
}
int32_t UnitCount(const CObject* o) { return Rec(o) ? GetGunzeiUnitCount(Army(o)) : -1; }
int32_t Troops(const CObject* o) { return Rec(o) ? GetGunzeiTroops(Army(o)) : -1; }
int32_t Wounded(const CObject* o) { return Rec(o) ? GetGunzeiSecondTotal(Army(o)) : -1; }
const CDistrict* ArmyDistrict(const CObject* o) { return Rec(o) ? GetDistrict(Field<gunzei::District>(o)) : nullptr; }
// Gives the stored district number just when it resolves to a district; a dangling number counts
// as missing.
int32_t ArmyDistrictValue(const CObject* o) { return ArmyDistrict(o) ? Field<gunzei::District>(o) : -1; }
const char* CityNameOf(int index) {
  const CCity* c = GetCity(index);
  return c && c->record() ? ReadText<city::Name>(c->record()) : "";
}
// Like CityNameOf, goes through the city object, so an index without a city record becomes -1 and
// sorts as missing instead of by the raw index.
int32_t CityIdOf(int index) {
  const CCity* c = GetCity(index);
  return c && c->record() ? city::Id::Get(c->record()) : -1;
}
const char* ArmyCityText(const CObject* o) { return Rec(o) ? CityNameOf(Field<gunzei::City>(o)) : ""; }
int32_t ArmyCityValue(const CObject* o) { return Rec(o) ? CityIdOf(Field<gunzei::City>(o)) : -1; }
const char* ArmyTargetText(const CObject* o) { return Rec(o) ? CityNameOf(Field<ArmyTarget>(o)) : ""; }
int32_t ArmyTargetValue(const CObject* o) { return Rec(o) ? CityIdOf(Field<ArmyTarget>(o)) : -1; }
// Follows army to district to force. A break at any link, including a force number that GetForce
// does not find, gives -1.
int32_t ArmyForceValue(const CObject* o) {
  const CDistrict* d = ArmyDistrict(o);
  if (!d || !d->record()) return -1;
  const int f = district::Force::Get(d->record());
  return GetForce(f) ? f : -1;
}

}  // namespace

// The arguments are swapped to put the highest reading first. The army rows that use this have no
// reverse function, so a descending sort negates it: lowest reading first, missing commanders
// last.
int CompareCommander(const ListEntry* left, const ListEntry* right) {
  const CPerson* a = Commander(left->item);
  const CPerson* b = Commander(right->item);
  const bool miss_a = !a || !a->record(), miss_b = !b || !b->record();
  // Settled before the readings are fetched, since GetPersonNameReading must not be asked about a
  // missing person. Two missing commanders tie and keep their order.
  if (miss_a || miss_b) return miss_a ? (miss_b ? 0 : -1) : 1;
  return CompareStrings(GetPersonNameReading(b), GetPersonNameReading(a));
}

// The declared size is the row count plus the end row. Keep kArmyColumnCount in step with the
// rows: too few rows would still compile, leaving zeroed entries at the tail whose width 0 does
// not mark an end.
const ListColumn ArmyListColumns[kArmyColumnCount + 1] = {
    Row(L, 80, "軍勢"_sj, ArmyNameText, CompareCommander, nullptr, ArmyIdValue),
    Row(L, 100, "総大将"_sj, CommanderName, CompareCommander, nullptr, CommanderValue),
    Row(R, 40, "部隊"_sj, ValueText<UnitCount>, CompareByValueDescending<UnitCount>, nullptr, UnitCount),
    Row(R, 70, "兵力"_sj, ValueText<Troops>, CompareByValueDescending<Troops>, nullptr, Troops),
    Row(R, 70, "負傷兵"_sj, ValueText<Wounded>, CompareByValueDescending<Wounded>, nullptr, Wounded),
    Row(L, 140, "軍団"_sj, EmptyColumnText, CompareByValueDescending<ArmyDistrictValue>, nullptr, ArmyDistrictValue),
    Row(L, 80, "都市"_sj, ArmyCityText, CompareByValueDescending<ArmyCityValue>, nullptr, ArmyCityValue),
    Row(L, 80, "目標地点"_sj, ArmyTargetText, CompareByValueDescending<ArmyTargetValue>, nullptr, ArmyTargetValue),
    Row(L, 100, "通過都市"_sj, EmptyColumnText, CompareByValue<ArmyForceValue>, nullptr, ArmyForceValue),
    Row(L, 100, "現在地点"_sj, EmptyColumnText, CompareByValue<ArmyForceValue>, nullptr, ArmyForceValue),
    Row(C, 50, "勢力"_sj, RecordValidText, CompareRecordValid, nullptr, RecordValidValue),
    Row(R, 40, "勢力"_sj, ValueText<ArmyIdValue>, CompareRawField<ArmyIdValue>, nullptr, ArmyIdValue),
    kEndRow,
};

const ListColumn* ArmyColumnTable(int n) { return ColumnTableRow(ArmyListColumns, n); }

namespace {
// Numbers in a page list are positions in the table above, closed by -1. Here 0 is the army name
// row.
constexpr int kArmyState[] = {0, -1};
}  // namespace
const ListColumnSet kArmyPages[] = {{kArmyState, "状態"_sj, nullptr}, END_PAGE};

// ---------------------------------------------------------- secret plans
HisakuDevelopStateRecord HisakuDevelopState[20] = {
#define PLAN_STATE \
  { -1, 0, 0, 0, 0, 0, "", "", "" }
    PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE,
    PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE,
    PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE, PLAN_STATE,
#undef PLAN_STATE
};

namespace {

using PlanId = Bits<0, 0, 6, true>;
using PlanCommand = Bits<88, 0, 8, true>;
using PlanKind = Bits<88, 8, 8, false>;
// The plan texts lie back to back: the name fills bytes 4 to 12, the reading 13 to 22 and the
// description 23 to 67. Changing one room means checking the offset of the next text.
const char* PlanName(const CObject* o) { return TextAt<4, 9>(o); }
const char* PlanReading(const CObject* o) { return TextAtOrNull<13, 10>(o); }
const char* PlanReadingText(const CObject* o) { return TextAt<13, 10>(o); }
const char* PlanDescription(const CObject* o) { return TextAt<23, 45>(o); }
int32_t PlanNumber(const CObject* o) { return Field<hisaku::PlanNumber>(o); }
int32_t PlanIdValue(const CObject* o) { return Field<PlanId>(o); }
int32_t PlanCost(const CObject* o) { return Field<hisaku::Cost>(o); }
int32_t DevelopTime(const CObject* o) { return Field<hisaku::DevelopmentTime>(o); }
// Zero months and the -1 of a missing record both leave the cell blank.
const char* DevelopTimeText(const CObject* o) {
  const int v = DevelopTime(o);
  return o && v > 0 ? FormatMonthsText(v) : "";
}
int32_t PlanCommandValue(const CObject* o) { return Field<PlanCommand>(o); }
// Also false for a missing record, so functions that must tell a battle plan from no plan test Rec
// first, as KindValue and DurationKey do.
bool IsStrategy(const CObject* o) { return Rec(o) && Field<PlanKind>(o) != 0; }
int32_t Duration(const CObject* o) { return Field<hisaku::Value>(o); }
const char* DurationText(const CObject* o) {
  return IsStrategy(o) && Duration(o) > 0 ? FormatMonthsText(Duration(o)) : "";
}
// Battle plans have no duration to show, so they get a key that puts them behind the strategies in
// either direction. With strategies of 3 and 6 months and one battle plan, the ascending keys are
// 3, 6, 500000 and the descending ones 6, 3, 0. The large key has to stay above any real duration.
int32_t DurationKey(const CObject* o, bool descending) {
  if (!Rec(o)) return -1;
  return IsStrategy(o) ? Duration(o) : (descending ? 0 : 500000);
}
// Needs its own descending partner below, because negating this order would bring the battle plans
// to the front. Missing records come first here and last in the partner.
int HisakuDurationCompare(const ListEntry* l, const ListEntry* r) {
  return CompareRawValues(DurationKey(l->item, false), DurationKey(r->item, false));
}
int HisakuDurationCompareDescending(const ListEntry* l, const ListEntry* r) {
  return CompareRawValuesDescending(DurationKey(l->item, true), DurationKey(r->item, true));
}
// The numbers set the sort order: strategies 0, battle plans 1, no record -1.
int32_t KindValue(const CObject* o) { return Rec(o) ? (IsStrategy(o) ? 0 : 1) : -1; }
const char* KindText(const CObject* o) { return Rec(o) ? (IsStrategy(o) ? "戦略"_sj : "戦闘"_sj) : ""; }

// Required skills: how often each of skills 0..19 is named.
void SkillCounts(const CObject* o, int counts[20]) {
  // Cleared before the record test, so callers may read the counts even when there is no record.
  for (int s = 0; s < 20; ++s) counts[s] = 0;
  const uint8_t* r = Rec(o);
  if (!r) return;
  for (int k = 0; k < 3; ++k) {
    // Three 32-bit little-endian slots are read. A number outside 0..19 is skipped, which also
    // keeps the index inside counts; a repeated skill raises its count, so slots 2, 5, 2 give
    // counts[2] = 2 and counts[5] = 1.
    const int32_t s = static_cast<int32_t>(LoadLe32(r + hisaku::kRequiredSkills + 4 * k));
    if (s >= 0 && s < 20) ++counts[s];
  }
}
// Counts distinct skills, not filled slots: slots 2, 5, 2 give 2.
int32_t RequiredCount(const CObject* o) {
  if (!Rec(o)) return -1;
  int counts[20], n = 0;
  SkillCounts(o, counts);
  for (int c : counts) n += c > 0;
  return n;
}
// Lists the skills in ascending number as name×count, joined by a separator. Both the early return
// and the first join read the slot as Next() hands it out, so this relies on finding an empty
// string there.
const char* RequiredText(const CObject* o) {
  char* s = g_ring_strings.Next();
  if (!Rec(o)) return s;
  int counts[20];
  SkillCounts(o, counts);
  int len = 0;
  for (int k = 0; k < 20; ++k) {
    if (!counts[k]) continue;
    const CSkill* skill = GetSkill(k);
    const char* name = skill && skill->record() ? FieldText(skill->record(), 4, 132) : "";
    char entry[16];
    FormatTextN(static_cast<int>(sizeof(entry)), entry, "%s×%d"_sj, name, counts[k]);
    // The new text is built in a separate buffer because s is itself an input of the format;
    // writing straight into s would overwrite the text while it is being read.
    char joined[CRingStringBuffer::kSlotSize];
    // len is still 0 for the first entry, which picks the format without a separator.
    len = FormatTextN(CRingStringBuffer::kSlotSize, joined, len ? "%s／%s"_sj : "%s%s", s, entry);
    CopySjisStringN(joined, s, CRingStringBuffer::kSlotSize - 1);
  }
  return s;
}
// Packs the skills into one number, 7 bits each: skill number times 4, plus the count less one,
// capped at 3. Slots 2, 5, 2 give 9 for skill 2 and 20 for skill 5, so the key is 9 + 20 * 128 =
// 2569. Later skills land in higher bits, so the highest skill number weighs most.
int32_t RequiredKey(const CObject* o) {
  if (!Rec(o)) return -1;
  int counts[20];
  SkillCounts(o, counts);
  int32_t key = 0;
  int n = 0;
  // Four entries of 7 bits use 28 bits, so the key stays positive and cannot be mistaken for the
  // -1 of a missing one.
  for (int k = 0; k < 20 && n < 4; ++k) {
    if (!counts[k]) continue;
    const int c = counts[k] - 1 < 3 ? counts[k] - 1 : 3;
    key |= ((k * 4) | c) << (7 * n);
    ++n;
  }
  // A record that names no usable skill also counts as missing, instead of sharing key 0 with a
  // single use of skill 0.
  return n ? key : -1;
}
// Missing keys go last and the larger key first. The row has no reverse function, so a descending
// sort flips both.
int CompareRequired(const ListEntry* l, const ListEntry* r) {
  const int32_t a = RequiredKey(l->item), b = RequiredKey(r->item);
  if (a < 0 || b < 0) return a < 0 ? (b < 0 ? 0 : 1) : -1;
  return ThreeWay(b, a);
}

// HisakuDevelopState is indexed by plan number, not by plan id. The range test guards the array,
// and the functions below turn a null result into their own default.
const HisakuDevelopStateRecord* StateOf(const CObject* o) {
  const int n = PlanNumber(o);
  return Rec(o) && n >= 0 && n < 20 ? &HisakuDevelopState[n] : nullptr;
}
int32_t Owned(const CObject* o) { return StateOf(o) ? StateOf(o)->owned : -1; }
// Development in progress outranks the finished flag: 2 while developing, otherwise the developed
// field as stored.
int32_t DevelopValue(const CObject* o) {
  const auto* s = StateOf(o);
  return s ? (s->developing ? 2 : s->developed) : -1;
}
const char* DevelopText(const CObject* o) {
  const auto* s = StateOf(o);
  if (!s) return "";
  return s->developing ? "開発中"_sj : GetCircleCrossText(s->developed);
}
// Gives -1 just for a plan that is developed and not being developed again; a plan without a state
// gets 1 like an undeveloped one.
int32_t DevelopStyle(const CObject* o) {
  const auto* s = StateOf(o);
  return s && s->developed && !s->developing ? -1 : 1;
}
int32_t CostShortage(const CObject* o) { return StateOf(o) ? StateOf(o)->cost_shortage : -1; }
const char* CostShortageText(const CObject* o) { return StateOf(o) ? FormatShortageText(CostShortage(o)) : ""; }
// A shortage of 1 or more gives 1. Zero and the -1 of a missing state both give -1.
int32_t CostShortageStyle(const CObject* o) { return CostShortage(o) >= 1 ? 1 : -1; }
int32_t SkillShortage(const CObject* o) { return StateOf(o) ? StateOf(o)->skill_shortage : -1; }
int32_t SkillShortageStyle(const CObject* o) { return SkillShortage(o) >= 1 ? 1 : -1; }
const char* StateText1(const CObject* o) { return StateOf(o) ? StateOf(o)->first_text : ""; }
const char* StateText2(const CObject* o) { return StateOf(o) ? StateOf(o)->second_text : ""; }
const char* StateText3(const CObject* o) { return StateOf(o) ? StateOf(o)->third_text : ""; }
// Asks saved progress by plan id, whereas DevelopValue reads HisakuDevelopState by plan number, so
// the two columns can differ for one plan.
int32_t Developed(const CObject* o) { return Rec(o) ? (IsSavedProgressFlagSet(PlanIdValue(o)) ? 1 : 0) : -1; }
const char* DevelopedText(const CObject* o) { return Rec(o) ? GetCircleBlankText(Developed(o)) : ""; }
// The selection mode decides the source: saved progress, or the running game's progress block,
// where counters of 4 bytes start at byte 392. Plan 3 is read at 392 + 12 = 404. On the second
// path an id outside 0..19 gives 0, which keeps the read within the 20 counters.
int32_t Activations(const CObject* o) {
  if (!Rec(o)) return -1;
  const int id = PlanIdValue(o);
  if (IsSelectionSavedProgressMode()) return GetSavedProgressValue(id);
  return id >= 0 && id < 20 ? static_cast<int32_t>(LoadLe32(g_game_data.progress() + 392 + 4 * id)) : 0;
}

}  // namespace

// Page lists refer to these rows by position, so inserting or removing one shifts the numbers
// after it; add new rows before kEndRow and raise kSecretPlanColumnCount. Blank rows hold a
// position too.
const ListColumn HisakuListColumns[kSecretPlanColumnCount + 1] = {
    Row(L, 80, "秘策"_sj, PlanName, CompareByValue<PlanNumber>, nullptr, PlanNumber, A),
    Row(L, 90, "読み"_sj, PlanReadingText, CompareText<PlanReading>, nullptr, PlanNumber, A),
    Row(L, 440, "説明"_sj, PlanDescription, CompareByValue<PlanNumber>, nullptr, PlanNumber, A),
    Row(R, 50, "費用"_sj, ValueText<PlanCost>, CompareRawField<PlanCost>, nullptr, PlanCost),
    Row(R, 80, "開発期間"_sj, DevelopTimeText, CompareRawField<DevelopTime>, nullptr, DevelopTime),
    Row(R, 40, "必要特技"_sj, ValueText<RequiredCount>, CompareByValueDescending<RequiredCount>, nullptr,
        RequiredCount),
    Row(L, 200, "必要特技"_sj, RequiredText, CompareRequired, nullptr, RequiredKey),
    Row(R, 40, "消費采配"_sj, ValueText<PlanCommandValue>, CompareRawField<PlanCommandValue>, nullptr,
        PlanCommandValue),
    Row(R, 70, "効果期間"_sj, DurationText, HisakuDurationCompare, HisakuDurationCompareDescending, Duration),
    Row(C, 40, "ブースト"_sj, DurationText, CompareRawField<Duration>, nullptr, Duration),
    Row(R, 80, "献策特技"_sj, DurationText, CompareRawField<Duration>, nullptr, Duration),
    Row(L, 40, "種類"_sj, KindText, CompareByValue<KindValue>, nullptr, KindValue, A),
    Row(C, 80, "秘策"_sj, PlanName, CompareByValue<PlanNumber>, nullptr, PlanNumber, A),
    Blank(C, 80, "秘策"_sj),
    Row(R, 40, "所有"_sj, ValueText<Owned>, CompareByValue<Owned>, nullptr, Owned),
    Blank(R, 40, "所有"_sj),
    Row(C, 60, "開発"_sj, DevelopText, CompareByValue<DevelopValue>, nullptr, DevelopValue, 0, DevelopStyle),
    Blank(C, 60, "開発"_sj),
    Row(R, 110, "費用"_sj, ValueText<PlanCost>, CompareRawField<PlanCost>, nullptr, PlanCost),
    Row(R, 110, "費用"_sj, CostShortageText, CompareByValue<CostShortage>, nullptr, CostShortage, 0, CostShortageStyle),
    Row(C, 200, "必要特技"_sj, StateText1, CompareByValue<RequiredKey>, nullptr, RequiredKey),
    Row(C, 200, "必要特技"_sj, StateText2, CompareByValue<SkillShortage>, nullptr, SkillShortage, 0,
        SkillShortageStyle),
    Row(C, 370, "必要特技"_sj, StateText1, CompareByValue<RequiredKey>, nullptr, RequiredKey),
    Row(C, 370, "必要特技"_sj, StateText3, CompareByValue<SkillShortage>, nullptr, SkillShortage, 0,
        SkillShortageStyle),
    Row(R, 80, "開発期間"_sj, DevelopTimeText, CompareRawField<DevelopTime>, nullptr, DevelopTime),
    Blank(R, 80, "開発期間"_sj),
    Row(L, 440, "説明"_sj, PlanDescription, CompareByValue<PlanNumber>, nullptr, PlanNumber),
    Blank(L, 440, "説明"_sj),
    Row(R, 80, "効果期間"_sj, DurationText, HisakuDurationCompare, HisakuDurationCompareDescending, Duration),
    Blank(R, 80, "効果期間"_sj),
    Row(L, 40, "種類"_sj, KindText, CompareByValue<KindValue>, nullptr, KindValue, A),
    Blank(L, 40, "種類"_sj),
    Row(R, 50, "費用"_sj, ValueText<PlanCost>, CompareRawField<PlanCost>, nullptr, PlanCost),
    Blank(R, 50, "費用"_sj),
    Row(C, 50, "VALID", RecordValidText, CompareRecordValid, nullptr, RecordValidValue),
    Row(R, 40, "番号"_sj, ValueText<PlanIdValue>, CompareRawField<PlanIdValue>, nullptr, PlanIdValue),
    Row(C, 60, "開発済"_sj, DevelopedText, CompareByValue<Developed>, nullptr, Developed),
    Row(R, 80, "発動回数"_sj, ValueText<Activations>, CompareByValue<Activations>, nullptr, Activations),
    kEndRow,
};

const ListColumn* SecretPlanColumnTable(int n) { return ColumnTableRow(HisakuListColumns, n); }

namespace {
// These numbers index HisakuListColumns: 0 is the left-aligned name, 3 the cost, 4 the development
// time, 6 the skill text, 7 the command cost field and 8 the duration.
constexpr int kPlanFeatures[] = {0, 3, 4, 6, 7, 8, -1};
constexpr int kPlanDetail[] = {0, 1, 2, -1};
// Starts with row 12, the centred copy of the name, followed by duration (28) and description
// (26).
constexpr int kPlanEffect[] = {12, 28, 26, -1};
constexpr int kPlanState[] = {12, 30, 14, 16, 32, 20, 24, -1};
constexpr int kPlanShortage[] = {12, 18, 22, -1};
constexpr int kPlanEffectShort[] = {12, 26, -1};
constexpr int kPlanRelated[] = {0, 36, 37, -1};
}  // namespace

const ListColumnSet kSecretPlanPages1[] = {{kPlanFeatures, "特徴"_sj, nullptr},
                                           {kPlanDetail, "詳細"_sj, nullptr},
                                           {kPlanEffect, "効果"_sj, nullptr},
                                           END_PAGE};
const ListColumnSet kSecretPlanPages2[] = {
    {kPlanState, "状況"_sj, nullptr}, {kPlanShortage, "不足"_sj, nullptr}, {kPlanEffect, "効果"_sj, nullptr}, END_PAGE};
const ListColumnSet kSecretPlanPages3[] = {{kPlanEffectShort, "効果"_sj, nullptr}, END_PAGE};
const ListColumnSet kSecretPlanPages4[] = {{kPlanRelated, "関連"_sj, nullptr}, END_PAGE};

// ----------------------------------------------------------- technologies
namespace {
using TechId = Bits<0, 0, 6, true>;
using TechLine = Bits<192, 0, 3, true>;
int32_t TechIdValue(const CObject* o) { return Field<TechId>(o); }
// The texts are adjacent here as well: name at 4 to 12, reading at 13 to 23, description at 24 to
// 191, with the line value starting at byte 192.
const char* TechName(const CObject* o) { return TextAt<4, 9>(o); }
const char* TechReadingText(const CObject* o) { return TextAt<13, 11>(o); }
const char* TechReading(const CObject* o) { return TextAtOrNull<13, 11>(o); }
const char* TechDescription(const CObject* o) { return TextAt<24, 168>(o); }
int32_t TechLineValue(const CObject* o) { return Field<TechLine>(o); }
// Values 0, 1 and 2 share one label, while the column sorts by TechLineValue, so rows that read
// the same can still be ordered apart. An unlisted value shows a blank cell.
const char* TechLineText(const CObject* o) {
  const uint8_t* r = Rec(o);
  if (!r) return "";
  const int nibble = static_cast<int>(LoadLe32(r + 192) & 0xF);
  switch (nibble) {
    case 0:
    case 1:
    case 2:
      return "軍略"_sj;
    case 3:
      return "政略"_sj;
    case 4:
      return "固有"_sj;
    default:
      return "";
  }
}
}  // namespace

// CompareNothing reports a tie for every pair, and the sort is stable, so choosing such a column
// leaves the list in its current order in both directions.
const ListColumn TechnologyListColumns[kTechnologyColumnCount + 1] = {
    Row(L, 80, "技法"_sj, TechName, CompareByValue<TechIdValue>, nullptr, TechIdValue, A),
    Row(L, 140, "読み"_sj, TechReadingText, CompareText<TechReading>, nullptr, TechIdValue, A),
    Row(L, 60, "系統"_sj, TechLineText, CompareRawField<TechLineValue>, nullptr, TechLineValue, A),
    Row(R, 60, "費用"_sj, EmptyColumnText, CompareNothing, nullptr, NoColumnValue),
    Row(R, 60, "Lv", EmptyColumnText, CompareByValue<NoColumnValue>, nullptr, NoColumnValue),
    Row(L, 100, "必要技法"_sj, EmptyColumnText, CompareNothing, nullptr, NoColumnValue),
    Row(L, 600, "説明"_sj, TechDescription, CompareRawField<TechIdValue>, nullptr, TechIdValue, A),
    Row(L, 60, "状況"_sj, EmptyColumnText, CompareNothing, CompareNothing, NoColumnValue),
    Row(R, 60, "難易度"_sj, EmptyColumnText, CompareNothing, nullptr, NoColumnValue),
    Row(C, 40, "固有"_sj, EmptyColumnText, CompareNothing, nullptr, NoColumnValue),
    Row(R, 60, "Lv", EmptyColumnText, CompareByValue<NoColumnValue>, nullptr, NoColumnValue),
    Row(C, 50, "VALID", RecordValidText, CompareRecordValid, nullptr, RecordValidValue),
    Row(R, 40, "番号"_sj, ValueText<TechIdValue>, CompareRawField<TechIdValue>, nullptr, TechIdValue),
    kEndRow,
};

const ListColumn* TechnologyColumnTable(int n) { return ColumnTableRow(TechnologyListColumns, n); }

namespace {
// Positions in TechnologyListColumns; the same list serves a page in both technology page arrays.
constexpr int kTechFeatures[] = {0, 10, 2, 6, -1};
constexpr int kTechRelated[] = {0, 2, 6, -1};
}  // namespace
const ListColumnSet kTechnologyPages1[] = {{kTechFeatures, "特徴"_sj, nullptr}, END_PAGE};
const ListColumnSet kTechnologyPages2[] = {
    {kTechRelated, "関連"_sj, nullptr}, {kTechFeatures, "特徴"_sj, nullptr}, END_PAGE};
