/*
 * Defines the constant column tables of three record kinds and the page lists that pick columns
 * from them. A row joins a title and a width with three functions: one gives the cell text, one
 * compares two objects and one gives the value. These are templates instantiated on a record
 * field, so one field usually feeds all three. Each table ends with kEndRow. The page arrays hold
 * row indexes and end with -1, so inserting or moving a row means adjusting the arrays that point
 * past it.
 */
#include "ui/lists/columns/troop_columns.h"

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/skin/display_texts.h"
#include "platform/sj.h"
#include "ui/lists/columns/column_rows.h"
#include "ui/lists/columns/list_cells.h"
#include "ui/lists/columns/list_sort.h"

using namespace column_rows;
using gamedata::Bits;
using gamedata::S8;
using gamedata::Text;
using gamedata::U8;

namespace {
// The "番号" row of a catalogue table: "%d" of the id, raw order.
template <class W, ListColumnValueFn Id>
constexpr ListColumn NumberIdRow() {
  // The same Id accessor supplies the text, the order and the value, so what is shown and what is
  // sorted cannot drift apart.
  return Row(R, 40, "番号"_sj, ValueText<W, Id>, CompareRawField<Id>, nullptr, Id);
}
// Takes no record type: text, order and value come from shared record functions, which lets the
// three tables use the same row.
constexpr ListColumn ValidRow() {
  return Row(C, 50, "VALID", RecordValidText, CompareRecordValid, nullptr, RecordValidValue);
}
}  // namespace

// ----------------------------------------------------------- troop branches
namespace {

namespace hk = gamedata::heika;
constexpr auto HeikaId = Field<CHeika, hk::Id>;
constexpr auto HeikaName = TextOf<CHeika, hk::Name>;
constexpr auto HeikaReading = TextOf<CHeika, hk::Reading>;
constexpr auto HeikaReadingOrNull = TextOrNull<CHeika, hk::Reading>;
constexpr auto HeikaDescription = TextOf<CHeika, hk::Description>;

// Row for a numeric field: F drives the text, the value and the order, and the order goes through
// CompareByValue. HeikaRawRow differs only in ordering through CompareRawField, so choosing
// between the two chooses the sorting, not the look.
template <class F>
constexpr ListColumn HeikaNumberRow(int32_t width, const char* title) {
  return Row(R, width, title, ValueText<CHeika, Field<CHeika, F>>, CompareByValue<Field<CHeika, F>>, nullptr,
             Field<CHeika, F>);
}
template <class F>
constexpr ListColumn HeikaRawRow(int32_t width, const char* title) {
  return Row(R, width, title, ValueText<CHeika, Field<CHeika, F>>, CompareRawField<Field<CHeika, F>>, nullptr,
             Field<CHeika, F>);
}

}  // namespace

// The name and the description sort by id, not by their text; only the reading sorts by its own
// text, through the accessor variant made for the comparator. The array has one element more than
// kHeikaColumnCount for kEndRow, so a new row needs a higher count or the initializer no longer
// fits.
const ListColumn HeikaListColumns[kHeikaColumnCount + 1] = {
    Row(L, 40, "兵科"_sj, HeikaName, CompareByValue<HeikaId>, nullptr, HeikaId, A),
    Row(L, 60, "読み"_sj, HeikaReading, CompareText<HeikaReadingOrNull>, nullptr, HeikaId, A),
    HeikaNumberRow<hk::Attack>(60, "攻撃"_sj),
    HeikaNumberRow<hk::IndirectAttack>(100, "間接攻撃"_sj),
    HeikaNumberRow<hk::Destruction>(60, "破壊"_sj),
    HeikaNumberRow<hk::Defence>(60, "防御"_sj),
    HeikaNumberRow<hk::Mobility>(60, "機動"_sj),
    HeikaNumberRow<hk::Range>(40, "射程"_sj),
    HeikaRawRow<hk::TimeBefore>(60, "攻撃前"_sj),
    HeikaRawRow<hk::TimeAfter>(60, "攻撃後"_sj),
    Row(L, 340, "説明"_sj, HeikaDescription, CompareByValue<HeikaId>, nullptr, HeikaId, A),
    ValidRow(),
    NumberIdRow<CHeika, HeikaId>(),
    kEndRow,
};

const ListColumn* HeikaColumnTable(int n) { return ColumnTableRow(HeikaListColumns, n); }

namespace {
// Indexes into HeikaListColumns: 0 is the name, 1 the reading and 2 to 7 run from attack to range.
// The -1 ends the list.
constexpr int kHeikaFeatures[] = {0, 1, 2, 3, 4, 5, 6, 7, -1};
// Repeats the name (0) beside the description (10), so a row can still be identified on the second
// page.
constexpr int kHeikaDescription[] = {0, 10, -1};
}  // namespace
const ListColumnSet kHeikaPages[] = {
    {kHeikaFeatures, "特徴"_sj, nullptr}, {kHeikaDescription, "説明"_sj, nullptr}, kEndPage};

// ------------------------------------------------------------------ tactics
namespace {

namespace tc = gamedata::tactic;
// The target, shape and damage-source fields as signed values: a negative
// one shows nothing.
using TargetSide = Bits<80, 9, 11, true>;
using AreaShape = Bits<80, 12, 15, true>;
using WarChange = S8<96>;
using PowerChange = S8<98>;
using DefenceChange = S8<100>;
using MobilityChange = S8<101>;

constexpr auto TacticId = Field<CTactics, tc::Id>;
constexpr auto TacticName = TextOf<CTactics, tc::Name>;
constexpr auto TacticReading = TextOf<CTactics, tc::Reading>;
constexpr auto TacticReadingOrNull = TextOrNull<CTactics, tc::Reading>;
constexpr auto TacticDescription = TextOf<CTactics, tc::Description>;
constexpr auto Cost = Field<CTactics, tc::Cost>;
// Shows a tenth of the stored cost, with the remainder dropped: 25 shows as 2. The column still
// sorts by the undivided Cost, so 25 and 29 show the same number but differ for the comparator.
const char* CommandText(const CObject* o) { return RecordOf<CTactics>(o) ? FormatIntTemp(Cost(o) / 10) : ""; }
constexpr auto Target = Field<CTactics, TargetSide>;
// The value indexes kTexts directly, so the check for 0 to 3 has to come before the lookup: 1
// gives the second text, while -1 gives an empty cell. An object without a tactic record also
// gives an empty cell.
const char* TargetText(const CObject* o) {
  static const char* const kTexts[4] = {"味方"_sj, "敵"_sj, "全部"_sj, "自部隊"_sj};
  const int32_t v = Target(o);
  return RecordOf<CTactics>(o) && v >= 0 && v < 4 ? kTexts[v] : "";
}
constexpr auto Shape = Field<CTactics, AreaShape>;
// Only 0 and 1 have a text; other values leave the cell empty, as does an object without a record.
const char* ShapeText(const CObject* o) {
  if (!RecordOf<CTactics>(o)) return "";
  switch (Shape(o)) {
    case 0:
      return "自部隊"_sj;
    case 1:
      return "円状"_sj;
    default:
      return "";
  }
}
constexpr auto DamageSource = Field<CTactics, tc::DamageType>;
// Same pattern as ShapeText: a missing record is ruled out first, then 0 and 1 are named and the
// rest stays blank.
const char* DamageSourceText(const CObject* o) {
  if (!RecordOf<CTactics>(o)) return "";
  switch (DamageSource(o)) {
    case 0:
      return "武力"_sj;
    case 1:
      return "知力"_sj;
    default:
      return "";
  }
}
// Folds the stored field to 0 or 1, so a raw 3 counts as 1, and answers -1 for an object without a
// record. That keeps "no record" apart from "no" when CompareFlag orders the column.
int32_t Continuing(const CObject* o) {
  const uint8_t* r = RecordOf<CTactics>(o);
  return r ? (tc::Continuing::Get(r) != 0 ? 1 : 0) : -1;
}
// The record check keeps the -1 of Continuing from reaching GetCircleCrossText.
const char* ContinuingText(const CObject* o) { return RecordOf<CTactics>(o) ? GetCircleCrossText(Continuing(o)) : ""; }

template <class F>
constexpr ListColumn TacticRawRow(int32_t width, const char* title) {
  return Row(R, width, title, ValueText<CTactics, Field<CTactics, F>>, CompareRawField<Field<CTactics, F>>, nullptr,
             Field<CTactics, F>);
}
// A column the records carry no field for: empty, no value.
constexpr ListColumn UnusedRow(int32_t width, const char* title) {
  // Keeps its title and its place in the table, so the indexes of the rows after it stay as they
  // are.
  return Row(R, width, title, EmptyColumnText, CompareByValue<NoColumnValue>, nullptr, NoColumnValue);
}

}  // namespace

// Rows 14 and 19 are the two without a field. The description sorts by id like the name, and the
// cost, target, shape and damage source pair a text of their own with the raw field for sorting.
const ListColumn TacticsListColumns[kTacticsColumnCount + 1] = {
    Row(L, 100, "戦法"_sj, TacticName, CompareByValue<TacticId>, nullptr, TacticId, A),
    Row(L, 140, "読み"_sj, TacticReading, CompareText<TacticReadingOrNull>, nullptr, TacticId, A),
    Row(L, 480, "説明"_sj, TacticDescription, CompareByValue<TacticId>, nullptr, TacticId, A),
    Row(R, 80, "消費采配"_sj, CommandText, CompareRawField<Cost>, nullptr, Cost),
    Row(L, 60, "範囲"_sj, TargetText, CompareRawField<Target>, nullptr, Target),
    Row(L, 80, "範囲種類"_sj, ShapeText, CompareRawField<Shape>, nullptr, Shape),
    TacticRawRow<tc::VerticalRadius>(100, "範囲縦半径"_sj),
    TacticRawRow<tc::HorizontalRadius>(100, "範囲横半径"_sj),
    TacticRawRow<tc::AreaDistance>(80, "範囲距離"_sj),
    TacticRawRow<tc::LeadershipModifier>(40, "統率"_sj),
    TacticRawRow<WarChange>(40, "武力"_sj),
    TacticRawRow<PowerChange>(60, "戦闘力"_sj),
    TacticRawRow<DefenceChange>(40, "防御"_sj),
    TacticRawRow<MobilityChange>(60, "機動力"_sj),
    UnusedRow(40, "戦意"_sj),
    TacticRawRow<tc::TroopFactor>(40, "兵力"_sj),
    TacticRawRow<tc::BaseTime>(120, "基礎効果時間"_sj),
    TacticRawRow<tc::TimeCoefficient>(120, "効果時間係数"_sj),
    Row(L, 240, "ダメージ系統"_sj, DamageSourceText, CompareRawField<DamageSource>, nullptr, DamageSource),
    UnusedRow(80, "挟撃無効"_sj),
    Row(C, 40, "継続"_sj, ContinuingText, CompareFlag<Continuing>, nullptr, Continuing),
    ValidRow(),
    NumberIdRow<CTactics, TacticId>(),
    kEndRow,
};

const ListColumn* TacticsColumnTable(int n) { return ColumnTableRow(TacticsListColumns, n); }

namespace {
// The order here is the page's own: cost (3) is listed ahead of description (2), although the
// table has them the other way round. Rows from 4 on belong to the table but not to this page.
constexpr int kTacticFeatures[] = {0, 1, 3, 2, -1};
}  // namespace
const ListColumnSet kTacticsPages[] = {{kTacticFeatures, "特徴"_sj, nullptr}, kEndPage};

// ------------------------------------------------------------------- skills
namespace {

namespace sk = gamedata::skill;
using SkillName = Text<4, 5>;
using SkillReading = Text<9, 7>;
using SkillDescription = Text<16, 61>;
using SkillShortDescription = Text<77, 59>;

constexpr auto SkillId = Field<CSkill, sk::Id>;

}  // namespace

// Two rows share one title: row 2 is 600 wide and reads the long text, row 3 is 200 wide and reads
// the short one. Both sort by id through the descending comparator, unlike the description rows of
// the other two tables.
const ListColumn SkillListColumns[kSkillColumnCount + 1] = {
    Row(L, 40, "特技"_sj, TextOf<CSkill, SkillName>, CompareByValue<SkillId>, nullptr, SkillId, A),
    Row(L, 60, "読み"_sj, TextOf<CSkill, SkillReading>, CompareText<TextOrNull<CSkill, SkillReading>>, nullptr, SkillId,
        A),
    Row(L, 600, "説明"_sj, TextOf<CSkill, SkillDescription>, CompareRawFieldDescending<SkillId>, nullptr, SkillId),
    Row(L, 200, "説明"_sj, TextOf<CSkill, SkillShortDescription>, CompareRawFieldDescending<SkillId>, nullptr, SkillId),
    ValidRow(),
    NumberIdRow<CSkill, SkillId>(),
    kEndRow,
};

const ListColumn* SkillColumnTable(int n) { return ColumnTableRow(SkillListColumns, n); }

namespace {
// Uses the long description (2); the short one (3) is left out of this page.
constexpr int kSkillFeatures[] = {0, 1, 2, -1};
}  // namespace
const ListColumnSet kSkillPages[] = {{kSkillFeatures, "特技"_sj, nullptr}, kEndPage};
