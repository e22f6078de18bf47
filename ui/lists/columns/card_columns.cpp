/*
 * Turns owned cards and card master records into list cells: the column rows pair a text function
 * with a comparison and a numeric value function. Small getters cast the listed CObject to its
 * card type, follow it to its troop branch or tactic record where needed, and fall back to an
 * empty text or a neutral number when a step finds nothing. The page arrays at the end of each
 * half then pick columns by their position in the table, so the row order and the index lists must
 * change together. The one piece of outside state is the compose base card, which has to be set
 * before the composable column shows anything.
 */
#include "ui/lists/columns/card_columns.h"

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/skin/display_texts.h"
#include "graphics/widgets/card_compose.h"
#include "platform/sj.h"
#include "ui/lists/columns/column_rows.h"
#include "ui/lists/columns/list_cells.h"
#include "ui/lists/columns/list_sort.h"

using namespace column_rows;

namespace {

namespace uc = gamedata::net_user_card;
namespace nc = gamedata::net_card;

// What a card refers to: its troop branch and tactic records.
const char* BranchName(const CHeika* h) { return h ? gamedata::ReadText<gamedata::heika::Name>(h->record()) : ""; }
// Id lookups give -1 for a missing record, where the matching name lookups give an empty text, so
// callers need no null check of their own.
int32_t BranchId(const CHeika* h) { return h ? gamedata::heika::Id::Get(h->record()) : -1; }
const char* TacticName(const CTactics* t) { return t ? gamedata::ReadText<gamedata::tactic::Name>(t->record()) : ""; }
const char* TacticDescription(const CTactics* t) {
  return t ? gamedata::ReadText<gamedata::tactic::Description>(t->record()) : "";
}
int32_t TacticId(const CTactics* t) { return t ? gamedata::tactic::Id::Get(t->record()) : -1; }
// The command points of a tactic: its cost field / 10, toward zero.
int32_t TacticCommand(const CTactics* t) { return t ? gamedata::tactic::Cost::Get(t->record()) / 10 : -1; }

// ------------------------------------------------------------ owned cards
const CNetUserCard* Card(const CObject* o) { return As<CNetUserCard>(o); }

int32_t CardId(const CObject* o) { return Field<CNetUserCard, uc::Identifier>(o); }
const char* CardName(const CObject* o) { return Card(o) ? GetUserCardName(Card(o)) : ""; }
const char* CardReading(const CObject* o) { return Card(o) ? GetUserCardReading(Card(o)) : ""; }
// Null instead of an empty text keeps a missing card distinguishable from a card whose reading is
// empty when readings are compared.
const char* CardReadingOrNull(const CObject* o) { return Card(o) ? GetUserCardReading(Card(o)) : nullptr; }

// Adapts a getter that needs a real card to the CObject signature the columns use. Being a
// template argument, the getter costs no stored state, and each instance below is a constant
// function pointer that can itself be passed to CompareByValue and NumberRow.
template <int (*Get)(const CNetUserCard*)>
int32_t CardValue(const CObject* o) {
  return Card(o) ? Get(Card(o)) : -1;
}
constexpr auto Cost = CardValue<GetUserCardCost>;
constexpr auto Level = CardValue<GetUserCardLevel>;
constexpr auto ExpInLevel = CardValue<GetUserCardExpInLevel>;
constexpr auto Leadership = CardValue<GetUserCardLeadership>;
constexpr auto War = CardValue<GetUserCardWar>;
constexpr auto Intelligence = CardValue<GetUserCardIntelligence>;
constexpr auto Troops = CardValue<GetUserCardTroops>;
constexpr auto Rarity = CardValue<GetUserCardRarity>;

const CHeika* CardBranch(const CObject* o) { return Card(o) ? GetHeika(GetUserCardHeika(Card(o))) : nullptr; }
const char* CardBranchName(const CObject* o) { return BranchName(CardBranch(o)); }
int32_t CardBranchId(const CObject* o) { return BranchId(CardBranch(o)); }

// A card whose master is missing has tactic 0, whose name is shown.
const CTactics* CardTactic(const CObject* o) { return Card(o) ? GetTactics(GetUserCardTacticId(Card(o))) : nullptr; }
int32_t CardTacticId(const CObject* o) { return TacticId(CardTactic(o)); }
int32_t CardCommand(const CObject* o) { return TacticCommand(CardTactic(o)); }
// The tactic is tested first because CardCommand gives -1 without one, which would otherwise be
// printed as a number. A cost field of 57 shows as 5.
const char* CardCommandText(const CObject* o) { return CardTactic(o) ? FormatIntTemp(CardCommand(o)) : ""; }

const char* RarityText(const CObject* o) {
  static const char* const kTexts[4] = {"C", "UC", "R", "SR"};
  const int32_t r = Rarity(o);
  // The range check also covers the -1 that Rarity gives for a missing card; 0 gives "C" and 3
  // gives "SR".
  return r >= 0 && r < 4 ? kTexts[r] : "";
}

// 1 when a recipe joins the card with the compose base card, 0 when none;
// -1 without a card or a base card.
int32_t ComposableValue(const CObject* o) {
  const CNetUserCard* card = Card(o);
  const CNetUserCard* base = g_compose_base_card;
  // The base card's record is tested as well, since its master index is read from it just below.
  if (!card || !base || !base->record()) return -1;
  // The base card's master index goes first and the listed card's second. The base is read anew on
  // each call, so a sort order made with this value holds only until the base card changes.
  return FindComposeResult(uc::MasterIndex::Get(base->record()), uc::MasterIndex::Get(card->record())) != -1 ? 1 : 0;
}
const char* ComposableText(const CObject* o) {
  const int32_t v = ComposableValue(o);
  return v < 0 ? "" : GetCircleCrossText(v);
}

// Card skill columns: kind k = row - 14.
bool HasSkillRecord(const CObject* o, int kind) { return Card(o) && GetSkill(CardSkillOfKind(kind)); }
// A missing card or skill record counts as 0, the same as a card without the skill, so the two
// sort together; SkillText tells them apart through HasSkillRecord.
int32_t CardHasSkill(const CObject* o, int kind) {
  if (!HasSkillRecord(o, kind)) return 0;
  const int skill = CardSkillOfKind(kind);
  // The skill may sit in any slot, and the first match ends the search, so a skill held twice
  // still gives 1.
  for (int slot = 0; slot < nc::kSkillSlots; ++slot) {
    if (GetUserCardSkill(Card(o), slot) == skill) return 1;
  }
  return 0;
}
// The kind is a template argument because a column holds plain function pointers: each skill
// column needs a function of its own that already knows its kind.
template <int K>
int32_t SkillValue(const CObject* o) {
  return CardHasSkill(o, K);
}
template <int K>
const char* SkillText(const CObject* o) {
  return HasSkillRecord(o, K) ? GetCircleBlankText(CardHasSkill(o, K)) : "";
}
template <int K>
constexpr ListColumn SkillRow(const char* title) {
  return CentredTitleRow(C, 40, title, SkillText<K>, CompareByValue<SkillValue<K>>, nullptr, SkillValue<K>);
}

// One getter supplies both the printed number and the value. The comparison is passed separately
// so that columns with an exported Compare function use that same function.
template <ListColumnValueFn V>
constexpr ListColumn NumberRow(int32_t width, const char* title, ListColumnCompareFn compare) {
  return CentredTitleRow(R, width, title, ValueText<CNetUserCard, V>, compare, nullptr, V);
}

}  // namespace

const char* UserCardTacticText(const CObject* card) { return TacticName(CardTactic(card)); }
const char* UserCardTacticDescription(const CObject* card) { return TacticDescription(CardTactic(card)); }

// Serves both the name and the reading column, so names are ordered by their reading and not by
// the characters they are written with.
int CompareUserCardReading(const ListEntry* l, const ListEntry* r) { return CompareText<CardReadingOrNull>(l, r); }
int CompareUserCardCost(const ListEntry* l, const ListEntry* r) { return CompareByValue<Cost>(l, r); }
int CompareUserCardLevel(const ListEntry* l, const ListEntry* r) { return CompareByValue<Level>(l, r); }
int CompareUserCardExpInLevel(const ListEntry* l, const ListEntry* r) { return CompareByValue<ExpInLevel>(l, r); }
int CompareUserCardLeadership(const ListEntry* l, const ListEntry* r) { return CompareByValue<Leadership>(l, r); }
int CompareUserCardRarity(const ListEntry* l, const ListEntry* r) { return CompareByValue<Rarity>(l, r); }
int CompareUserCardComposable(const ListEntry* l, const ListEntry* r) { return CompareByValue<ComposableValue>(l, r); }

int CardSkillOfKind(int kind) {
  static constexpr int kSkills[9] = {10, 11, 12, 13, 14, 15, 17, 18, 19};
  return kind >= 1 && kind <= 9 ? kSkills[kind - 1] : -1;
}

int CardSkillTextId(int skill) {
  for (int kind = 1; kind <= 9; ++kind) {
    // Searches CardSkillOfKind backwards instead of keeping a second table. Skill 17 is found at
    // kind 7 and gives 6302 + 7 = 6309; skill 16 matches no kind and falls through to 0.
    if (CardSkillOfKind(kind) == skill) return 6302 + kind;
  }
  return 0;
}

// A row's position is its column number, which the index lists below rely on: inserting a row
// shifts all later numbers, and the skill rows must stay at 15 to 23 in kind order. Branch and
// tactic columns sort by id, not by the text shown, so the tactic name and its description give
// the same order.
const ListColumn UserCardListColumns[kUserCardColumnCount + 1] = {
    CentredTitleRow(L, 100, "武将"_sj, CardName, CompareUserCardReading, nullptr, CardId, A),
    CentredTitleRow(L, 120, "読み"_sj, CardReading, CompareUserCardReading, nullptr, CardId, A),
    NumberRow<Cost>(30, "ｺｽﾄ"_sj, CompareUserCardCost),
    NumberRow<Level>(20, "Lv", CompareUserCardLevel),
    NumberRow<ExpInLevel>(40, "経験"_sj, CompareUserCardExpInLevel),
    NumberRow<Leadership>(40, "統率"_sj, CompareUserCardLeadership),
    NumberRow<War>(40, "武力"_sj, CompareByValue<War>),
    NumberRow<Intelligence>(40, "知力"_sj, CompareByValue<Intelligence>),
    CentredTitleRow(L, 40, "兵科"_sj, CardBranchName, CompareByValue<CardBranchId>, nullptr, CardBranchId, A),
    NumberRow<Troops>(50, "兵力"_sj, CompareByValue<Troops>),
    CentredTitleRow(L, 100, "戦法"_sj, UserCardTacticText, CompareByValue<CardTacticId>, nullptr, CardTacticId),
    CentredTitleRow(R, 40, "采配"_sj, CardCommandText, CompareByValue<CardCommand>, nullptr, CardCommand),
    CentredTitleRow(L, 480, "説明"_sj, UserCardTacticDescription, CompareByValue<CardTacticId>, nullptr, CardTacticId),
    CentredTitleRow(C, 50, "ﾚｱﾘﾃｨ"_sj, RarityText, CompareUserCardRarity, nullptr, Rarity),
    CentredTitleRow(C, 80, "特殊合成"_sj, ComposableText, CompareUserCardComposable, nullptr, ComposableValue),
    SkillRow<1>("豪傑"_sj),
    SkillRow<2>("一騎"_sj),
    SkillRow<3>("神速"_sj),
    SkillRow<4>("水練"_sj),
    SkillRow<5>("遠射"_sj),
    SkillRow<6>("攻城"_sj),
    SkillRow<7>("冷静"_sj),
    SkillRow<8>("軍師"_sj),
    SkillRow<9>("鬼謀"_sj),
    kEndRow,
};

const ListColumn* UserCardColumnTable(int n) { return ColumnTableRow(UserCardListColumns, n); }

namespace {
// Column numbers in display order. Column 0 is a real column, so the lists end with -1.
constexpr int kCardRelated1[] = {0, 13, 2, 5, 6, 7, 3, 9, 8, 10, 11, -1};
// Brings level and experience directly after the name.
constexpr int kCardRelated3[] = {0, 3, 4, 13, 2, 5, 6, 7, 9, 8, 10, 11, -1};
// Puts the composable column second and leaves out the tactic columns.
constexpr int kCardRelated4[] = {0, 14, 13, 3, 4, 2, 5, 6, 7, 9, 8, -1};
constexpr int kCardAbilities[] = {0, 1, 13, 2, 5, 6, 7, 9, 8, 10, -1};
constexpr int kCardTactic[] = {0, 10, 11, 12, -1};
constexpr int kCardSkills[] = {0, 15, 16, 17, 18, 19, 20, 21, 22, 23, -1};
constexpr int kCardState[] = {0, 3, 4, 5, 6, 7, -1};
}  // namespace

// Holds the shared pages together with the end marker, so it must come last in an array. A page
// added here appears in all five arrays below.
#define CARD_PAGES                                                                                            \
  {kCardAbilities, "能力"_sj, nullptr}, {kCardTactic, "戦法"_sj, nullptr}, {kCardSkills, "特技"_sj, nullptr}, \
      {kCardState, "状態"_sj, nullptr}, kEndPage
const ListColumnSet kUserCardPagesRelated1[] = {{kCardRelated1, "関連"_sj, nullptr}, CARD_PAGES};
// Uses the same index list as the first variant, so a change to kCardRelated1 alters both.
const ListColumnSet kUserCardPagesRelated2[] = {{kCardRelated1, "関連"_sj, nullptr}, CARD_PAGES};
const ListColumnSet kUserCardPagesRelated3[] = {{kCardRelated3, "関連"_sj, nullptr}, CARD_PAGES};
const ListColumnSet kUserCardPagesRelated4[] = {{kCardRelated4, "関連"_sj, nullptr}, CARD_PAGES};
// Without the leading page the positions move down by one: the skill page is 2 here but 3 in the
// arrays above.
const ListColumnSet kUserCardPages[] = {CARD_PAGES};
#undef CARD_PAGES

// ------------------------------------------------------------ card masters
namespace {

using NetCardId = gamedata::S32<0>;
const CNetCard* Master(const CObject* o) { return As<CNetCard>(o); }
int32_t MasterId(const CObject* o) { return Field<CNetCard, NetCardId>(o); }
const char* MasterName(const CObject* o) { return Master(o) ? GetNetCardName(Master(o)) : ""; }
constexpr auto MasterReading = TextOf<CNetCard, nc::Reading>;
constexpr auto MasterReadingOrNull = TextOrNull<CNetCard, nc::Reading>;
// Master values are read straight from record fields, while owned cards go through the GetUserCard
// functions.
constexpr auto MasterCost = Field<CNetCard, nc::Cost>;
constexpr auto MasterLeadership = Field<CNetCard, nc::Leadership>;
constexpr auto MasterWar = Field<CNetCard, nc::War>;
constexpr auto MasterIntelligence = Field<CNetCard, nc::Intelligence>;
constexpr auto MasterTroops = Field<CNetCard, nc::Troops>;
const CHeika* MasterBranch(const CObject* o) {
  return Master(o) ? GetHeika(nc::Heika::Get(Master(o)->record())) : nullptr;
}
const char* MasterBranchName(const CObject* o) { return BranchName(MasterBranch(o)); }
int32_t MasterBranchId(const CObject* o) { return BranchId(MasterBranch(o)); }
const CTactics* MasterTactic(const CObject* o) {
  return Master(o) ? GetTactics(nc::Tactic::Get(Master(o)->record())) : nullptr;
}
int32_t MasterTacticId(const CObject* o) { return TacticId(MasterTactic(o)); }
const char* MasterTacticDescription(const CObject* o) { return TacticDescription(MasterTactic(o)); }

// Unlike NumberRow it takes no comparison, because the order always follows from the getter V.
template <ListColumnValueFn V>
constexpr ListColumn MasterNumberRow(int32_t width, const char* title) {
  return CentredTitleRow(R, width, title, ValueText<CNetCard, V>, CompareByValue<V>, nullptr, V);
}
// Builds the name row in one place because the table holds it twice, as rows 0 and 10.
constexpr ListColumn MasterNameRow() {
  return CentredTitleRow(L, 100, "武将"_sj, MasterName, CompareText<MasterReadingOrNull>, nullptr, MasterId);
}

}  // namespace

const char* NetCardTacticText(const CObject* card) { return TacticName(MasterTactic(card)); }

// The numbering differs from the owned-card table: leadership is column 3 here and 5 there. Index
// lists therefore cannot be shared between the two tables.
const ListColumn NetCardListColumns[kNetCardColumnCount + 1] = {
    MasterNameRow(),
    CentredTitleRow(L, 140, "読み"_sj, MasterReading, CompareText<MasterReadingOrNull>, nullptr, MasterId),
    MasterNumberRow<MasterCost>(60, "コスト"_sj),
    MasterNumberRow<MasterLeadership>(60, "統率"_sj),
    MasterNumberRow<MasterWar>(60, "武力"_sj),
    MasterNumberRow<MasterIntelligence>(60, "知力"_sj),
    CentredTitleRow(L, 60, "兵科"_sj, MasterBranchName, CompareByValue<MasterBranchId>, nullptr, MasterBranchId),
    MasterNumberRow<MasterTroops>(80, "兵力"_sj),
    CentredTitleRow(L, 140, "戦法"_sj, NetCardTacticText, CompareByValue<MasterTacticId>, nullptr, MasterTacticId),
    CentredTitleRow(L, 520, "説明"_sj, MasterTacticDescription, CompareByValue<MasterTacticId>, nullptr,
                    MasterTacticId),
    MasterNameRow(),
    kEndRow,
};

const ListColumn* NetCardColumnTable(int n) { return ColumnTableRow(NetCardListColumns, n); }

namespace {
// Covers the name through the troop count; the tactic page repeats column 0 so that its rows still
// show whose tactic it is.
constexpr int kMasterAbilities[] = {0, 1, 2, 3, 4, 5, 6, 7, -1};
constexpr int kMasterTactic[] = {0, 8, 9, -1};
}  // namespace

const ListColumnSet kNetCardPages[] = {
    {kMasterAbilities, "能力"_sj, nullptr}, {kMasterTactic, "戦法"_sj, nullptr}, kEndPage};
