/*
 * Turns petition records into list cells. Text functions build what is shown and integer functions
 * give the number a column sorts by, both reading the record's bit fields directly. The table ties
 * these functions to titles, widths and comparators, and the page array then picks rows from the
 * table by index. Formatted cells are written into slots taken from a shared string ring, so a
 * returned pointer should be used soon and not kept.
 */
#include "ui/lists/columns/petition_columns.h"

#include <cstdint>

#include "data/gamedata/game_data.h"
#include "foundation/ring_strings.h"
#include "foundation/text_format.h"
#include "platform/sj.h"
#include "ui/lists/columns/column_rows.h"
#include "ui/lists/columns/list_cells.h"
#include "ui/lists/columns/list_sort.h"

using namespace column_rows;

namespace {

// The petition record (68 bytes).
using PetitionId = gamedata::Bits<0, 0, 8, true>;
using Title = gamedata::Text<4, 28>;
using RaisedAbility = gamedata::Bits<32, 0, 3, false>;
using Gold = gamedata::Bits<36, 0, 16, true>;
using Food = gamedata::Bits<40, 0, 16, true>;
using Risk = gamedata::Bits<44, 0, 15, false>;
using RaiseAmount = gamedata::Bits<44, 16, 20, true>;
using LearnedSkill = gamedata::Bits<44, 21, 29, false>;
using FameGain = gamedata::Bits<48, 0, 8, true>;

constexpr auto Id = Field<CPetition, PetitionId>;
constexpr auto TitleText = TextOf<CPetition, Title>;

constexpr auto RiskValue = Field<CPetition, Risk>;
// A level outside 0..2 shows as blank, yet the column still sorts by the raw number.
const char* RiskText(const CObject* o) {
  if (!RecordOf<CPetition>(o)) return "";
  switch (RiskValue(o)) {
    case 0:
      return "なし"_sj;
    case 1:
      return "やや高い"_sj;
    case 2:
      return "かなり高い"_sj;
    default:
      return "";
  }
}

const CSkill* Skill(const CObject* o) {
  return RecordOf<CPetition>(o) ? GetSkill(Field<CPetition, LearnedSkill>(o)) : nullptr;
}
// The skill and its record are both tested, so a petition without a usable skill gives a blank
// cell here and -1 in SkillValue, below id 0.
const char* SkillText(const CObject* o) {
  const CSkill* s = Skill(o);
  return s && s->record() ? gamedata::FieldText(s->record(), 4, 5) : "";
}
int32_t SkillValue(const CObject* o) {
  const CSkill* s = Skill(o);
  return s && s->record() ? gamedata::skill::Id::Get(s->record()) : -1;
}

constexpr auto Fame = Field<CPetition, FameGain>;
// The plus sign is a literal in the format, so zero and negative gains must be stopped first; a
// gain of 5 gives "+5".
const char* FameText(const CObject* o) {
  if (!RecordOf<CPetition>(o) || Fame(o) <= 0) return "";
  char* s = g_ring_strings.Next();
  FormatTextN(CRingStringBuffer::kSlotSize, s, "+%d", Fame(o));
  return s;
}

// Gold when it is above 0, else food when it is above 0. The gold value is
// its low 16 bits x 65536, as a 64-bit product held at INT32_MAX.
const char* CostText(const CObject* o) {
  if (!RecordOf<CPetition>(o)) return "";
  const int32_t gold = Field<CPetition, Gold>(o);
  const int32_t food = Field<CPetition, Food>(o);
  // Leaving here when neither is positive lets the else branch below rely on food being above 0,
  // and a blank cell takes no ring slot.
  if (gold <= 0 && food <= 0) return "";
  char* s = g_ring_strings.Next();
  if (gold > 0) {
    FormatTextN(CRingStringBuffer::kSlotSize, s, "金%d"_sj, gold);
  } else {
    FormatTextN(CRingStringBuffer::kSlotSize, s, "兵糧%d"_sj, food);
  }
  return s;
}
int32_t CostValue(const CObject* o) {
  if (!RecordOf<CPetition>(o)) return -1;
  const int32_t gold = Field<CPetition, Gold>(o);
  const int32_t food = Field<CPetition, Food>(o);
  if (gold > 0) {
    // The factor puts gold costs above food costs up to 65535: 1 gold gives 65536 and 300 gold
    // gives 19660800. 32768 would give 2147483648, one more than INT32_MAX, hence the wide product
    // and the cap.
    const int64_t v = static_cast<int64_t>(gold & 0xFFFF) * 65536;
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
  }
  return food > 0 ? food : -1;
}

const char* RaiseText(const CObject* o) {
  static const char* const kAbilities[4] = {"統率"_sj, "武力"_sj, "知力"_sj, "政治"_sj};
  if (!RecordOf<CPetition>(o)) return "";
  const int32_t amount = Field<CPetition, RaiseAmount>(o);
  const int32_t ability = Field<CPetition, RaisedAbility>(o);
  // The ability indexes kAbilities, so it must be within 0..3 before the format call. Ability 1
  // with amount 3 gives "武力＋3".
  if (amount <= 0 || ability < 0 || ability > 3) return "";
  char* s = g_ring_strings.Next();
  FormatTextN(CRingStringBuffer::kSlotSize, s, "%s%s%d", kAbilities[ability], "＋"_sj, amount);
  return s;
}

}  // namespace

// A row's position is its column number, which kPetitionFeatures uses, so moving a row means
// changing that list too. The raised ability column sorts by petition id, not by the amount shown.
const ListColumn PetitionListColumns[kPetitionColumnCount + 1] = {
    Row(L, 240, "陳情"_sj, TitleText, CompareByValue<Id>, nullptr, Id, A),
    Row(L, 100, "負傷の危険"_sj, RiskText, CompareByValue<RiskValue>, nullptr, RiskValue),
    Row(L, 80, "修得特技"_sj, SkillText, CompareByValue<SkillValue>, CompareByValueDescending<SkillValue>, SkillValue,
        A),
    Row(R, 40, "名声"_sj, FameText, CompareByValue<Fame>, nullptr, Fame, A),
    Row(L, 90, "費用"_sj, CostText, CompareByValue<CostValue>, nullptr, CostValue),
    Row(L, 80, "上昇能力"_sj, RaiseText, CompareByValue<Id>, nullptr, Id, A),
    Row(C, 50, "VALID", RecordValidText, CompareRecordValid, nullptr, RecordValidValue),
    Row(R, 40, "番号"_sj, ValueText<CPetition, Id>, CompareRawField<Id>, nullptr, Id),
    kEndRow,
};

const ListColumn* PetitionColumnTable(int n) { return ColumnTableRow(PetitionListColumns, n); }

namespace {
// Display order differs from table order: title, cost, risk, raised ability, skill, fame. Rows 6
// and 7 are left off the page, and -1 ends the list.
constexpr int kPetitionFeatures[] = {0, 4, 1, 5, 2, 3, -1};
}  // namespace
const ListColumnSet kPetitionPages[] = {{kPetitionFeatures, "特徴"_sj, nullptr}, kEndPage};
