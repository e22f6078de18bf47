/*
 * Copies downloaded card, item, history, ranking and profile data into the online tables, then
 * answers questions about it. An import checks lengths and counts before copying rows, and returns
 * false when it refuses the data. An owned card stores little itself: its getters follow its
 * master index to the card master and fall back to a default when there is none. Levels are worked
 * out from experience and the thresholds in the net config record, so that record must be imported
 * before levels or level-based stats are asked for.
 */
#include "data/gamedata/online_tables.h"

#include <algorithm>
#include <cstring>

#include "data/gamedata/person_rules.h"
#include "foundation/ring_strings.h"
#include "foundation/sjis_string.h"
#include "foundation/text/short_texts.h"
#include "platform/sj.h"

using namespace gamedata;

// Imports.

namespace {

// Checks come first, so a refused import leaves rows and count as they were. The limit is what
// bounds the copy, so it must not exceed the table's capacity. With n = 0 a null data pointer is
// accepted: the count becomes 0 and the old row bytes stay behind it.
template <class Table>
bool ImportRecords(Table* table, const void* data, size_t length, int32_t n, int32_t limit) {
  if (table == nullptr || n < 0 || n > limit) return false;
  const size_t bytes = static_cast<size_t>(n) * Table::kRecordBytes;
  if (length < bytes || (bytes != 0 && data == nullptr)) return false;
  if (bytes != 0) std::memcpy(table->records(), data, bytes);
  table->set_count(n);
  return true;
}

// Accepts input longer than the record and ignores the surplus. A size below the full record
// replaces just its leading bytes.
template <class Record>
bool CopyRecord(Record* record, size_t size, const void* data, size_t length) {
  if (data == nullptr || length < size) return false;
  std::memcpy(record->data(), data, size);
  return true;
}

// Row limit shared by the card, item, parts and compose imports; raising it requires arrays of at
// least that many records.
constexpr int32_t kTableLimit = 1000;

}  // namespace

bool ImportNetCards(CNetCardElement* table, const void* data, size_t length, int32_t n) {
  return ImportRecords(table, data, length, n, kTableLimit);
}
bool ImportNetItems(CNetItemElement* table, const void* data, size_t length, int32_t n) {
  return ImportRecords(table, data, length, n, kTableLimit);
}
bool ImportNetParts(CNetPartsElement* table, const void* data, size_t length, int32_t n) {
  return ImportRecords(table, data, length, n, kTableLimit);
}
bool ImportNetComposes(CNetComposeElement* table, const void* data, size_t length, int32_t n) {
  return ImportRecords(table, data, length, n, kTableLimit);
}
bool ImportNetComposes(CNetUserPartsElement* table, const void* data, size_t length, int32_t n) {
  return ImportRecords(table, data, length, n, kTableLimit);
}
bool ImportNetUserCards(CNetUserCardElement* table, const void* data, size_t length, int32_t n) {
  return ImportRecords(table, data, length, n, kTableLimit);
}
bool ImportNetUserCardGets(CNetUserCardGetElement* table, const void* data, size_t length, int32_t n) {
  return ImportRecords(table, data, length, n, kTableLimit);
}
bool ImportNetUserCardGets(CNetUserItemElement* table, const void* data, size_t length, int32_t n) {
  return ImportRecords(table, data, length, n, kTableLimit);
}

bool ImportNetUserHisaku(CNetUserHisakuElement* table, const void* data, size_t length, int32_t n,
                         int32_t selected_plan) {
  if (table == nullptr) return false;
  // Stored before the rows are checked, so the selected plan changes even when the rows are then
  // refused.
  table->set_selected_plan(selected_plan);
  return ImportRecords(table, data, length, n, CNetUserHisakuElement::kCapacity);
}

bool ImportNetHistory(CNetHistoryElement* table, const void* data, size_t length, int32_t n) {
  return ImportRecords(table, data, length, n, CNetHistoryElement::kCapacity);
}

// The data is the player's own entry followed directly by the ranking rows, and the row count sits
// inside that entry.
bool ImportNetRanking(CNetRankingElement* table, const void* data, size_t length) {
  constexpr size_t kBlock = CNetRankingElement::kOwnEntryBytes;
  if (table == nullptr || data == nullptr || length < kBlock) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const int32_t n = net_ranking::OwnCount::Get(bytes);
  // A count outside 0 to the capacity does not fail the import: the own entry is still taken and
  // the existing rows are kept.
  const bool take_rows = n >= 0 && n <= CNetRankingElement::kCapacity;
  // Tested before the first copy, so data too short for its rows changes nothing.
  if (take_rows && length - kBlock < static_cast<size_t>(n) * CNetRankingElement::kRecordBytes) return false;
  std::memcpy(table->own_entry(), bytes, kBlock);
  // The result can be ignored, as the checks above already cover each reason for refusal.
  if (take_rows) ImportRecords(table, bytes + kBlock, length - kBlock, n, CNetRankingElement::kCapacity);
  return true;
}

bool ImportNetEvent(const void* data, size_t length) {
  return CopyRecord(&g_game_data.m_net_event, CNetEvent::kRecordBytes, data, length);
}
bool ImportNetConfig(const void* data, size_t length) {
  return CopyRecord(&g_game_data.m_net_config, CNetConfig::kRecordBytes, data, length);
}
bool ImportNetUser(const void* data, size_t length) {
  return CopyRecord(&g_game_data.m_net_user, CNetUser::kRecordBytes, data, length);
}
// Writes to the same record as ImportNetUser, but just its first kMatchEndBytes bytes; the rest of
// the profile keeps its values.
bool ImportNetUserMatchResult(const void* data, size_t length) {
  return CopyRecord(&g_game_data.m_net_user, net_user::kMatchEndBytes, data, length);
}
bool ImportNetUser2(const void* data, size_t length) {
  return CopyRecord(&g_game_data.m_net_user2, CNetUser2::kRecordBytes, data, length);
}
bool ImportNetDeck(const void* data, size_t length) {
  return CopyRecord(&g_game_data.m_net_deck, CNetDeck::kRecordBytes, data, length);
}

// Obtained cards.

CNetUserCardGet* FindObtainedCard(CNetUserCardGetElement* table, int master_index) {
  if (table == nullptr || master_index >= 1000) return nullptr;
  // The count is set separately from the array, so the scan is bounded by the capacity as well.
  // With duplicates the lowest row wins.
  for (int i = 0; i < table->count() && i < CNetUserCardGetElement::kCapacity; ++i) {
    if (net_user_card_get::MasterIndex::Get(table->Record(i)) == master_index) return table->Item(i);
  }
  return nullptr;
}

bool IsCardObtained(CNetUserCardGetElement* table, int master_index) {
  return FindObtainedCard(table, master_index) != nullptr;
}

// Card masters.

char* GetNetCardName(const CNetCard* card) {
  // The name is built in a slot of the shared string ring, not in storage owned by the card, so a
  // caller that keeps it for long should copy it.
  char* out = g_ring_strings.Next();
  const int room = CRingStringBuffer::kSlotSize - 1;
  const char* family = ReadText<net_card::FamilyName>(card->record());
  if (family[0] != '\0') AppendStringN(room, out, family);
  const char* given = ReadText<net_card::GivenName>(card->record());
  if (given[0] != '\0') AppendStringN(room, out, given);
  return out;
}

const char* GetNetCardBiography(const CNetCard* card) {
  // Only a source of -1 leads to the officer's biography; other values, or an unknown officer,
  // give an empty text and never null.
  if (net_card::BiographySource::Get(card->record()) != -1) return "";
  const CPerson* officer = GetPerson(net_card::OfficerId::Get(card->record()));
  return officer != nullptr ? GetOfficerBiographyText(officer) : "";
}

// Owned cards.

namespace {

// The step from an owned card to its master record. Null means the index has no master, and each
// getter then picks its own fallback.
const uint8_t* MasterOf(const CNetUserCard* card) {
  const CNetCard* master = GetNetCard(net_user_card::MasterIndex::Get(card->record()));
  return master != nullptr ? master->record() : nullptr;
}

const CNetCard* MasterCardOf(const CNetUserCard* card) {
  return GetNetCard(net_user_card::MasterIndex::Get(card->record()));
}

// Each level above the first adds one point to the master's value: a master value of 70 at level 4
// gives 4 + 70 - 1 = 73. Without a master the stat is 1.
template <class Field>
int CardStat(const CNetUserCard* card) {
  const uint8_t* m = MasterOf(card);
  return m != nullptr ? GetUserCardLevel(card) + Field::Get(m) - 1 : 1;
}

const char* TacticText(const CNetUserCard* card, bool description) {
  const uint8_t* m = MasterOf(card);
  if (m == nullptr) return "";
  const CTactics* tactic = GetTactics(net_card::Tactic::Get(m));
  if (tactic == nullptr) return "";
  return description ? ReadText<tactic::Description>(tactic->record()) : ReadText<tactic::Name>(tactic->record());
}

// The index is not checked here; callers must keep it within the threshold array.
int32_t Threshold(int i) {
  return static_cast<int32_t>(LoadLe32(g_game_data.m_net_config.data() + net_config::kThresholds + 4 * i));
}

// Subtracts as unsigned so that extreme stored values wrap instead of causing signed overflow.
int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

}  // namespace

int GetUserCardOfficerId(const CNetUserCard* card) {
  const uint8_t* m = MasterOf(card);
  return m != nullptr ? net_card::OfficerId::Get(m) : -1;
}

const char* GetUserCardName(const CNetUserCard* card) {
  const CNetCard* master = MasterCardOf(card);
  return master != nullptr ? GetNetCardName(master) : "";
}

const char* GetUserCardReading(const CNetUserCard* card) {
  const uint8_t* m = MasterOf(card);
  return m != nullptr ? ReadText<net_card::Reading>(m) : "";
}

int GetUserCardLeadership(const CNetUserCard* card) { return CardStat<net_card::Leadership>(card); }
int GetUserCardWar(const CNetUserCard* card) { return CardStat<net_card::War>(card); }
int GetUserCardIntelligence(const CNetUserCard* card) { return CardStat<net_card::Intelligence>(card); }

int GetUserCardHeika(const CNetUserCard* card) {
  const uint8_t* m = MasterOf(card);
  return m != nullptr ? net_card::Heika::Get(m) : 0;
}

int GetUserCardTacticId(const CNetUserCard* card) {
  const uint8_t* m = MasterOf(card);
  return m != nullptr ? net_card::Tactic::Get(m) : 0;
}

const char* GetUserCardTacticName(const CNetUserCard* card) { return TacticText(card, false); }
const char* GetUserCardTacticText(const CNetUserCard* card) { return TacticText(card, true); }

int GetUserCardTroops(const CNetUserCard* card) {
  const uint8_t* m = MasterOf(card);
  return m != nullptr ? net_card::Troops::Get(m) : 0;
}

// Falls back to 1 without a master, where troops and rarity fall back to 0.
int GetUserCardCost(const CNetUserCard* card) {
  const uint8_t* m = MasterOf(card);
  return m != nullptr ? net_card::Cost::Get(m) : 1;
}

// A missing master gives -1 whatever the slot, while a bad slot on a known card gives 0. The
// stored byte is signed, so 0xFF is also returned as -1.
int GetUserCardSkill(const CNetUserCard* card, int slot) {
  const uint8_t* m = MasterOf(card);
  if (m == nullptr) return -1;
  if (slot < 0 || slot >= net_card::kSkillSlots) return 0;
  return static_cast<int8_t>(m[net_card::kSkills + slot]);
}

int GetUserCardRarity(const CNetUserCard* card) {
  const uint8_t* m = MasterOf(card);
  return m != nullptr ? net_card::Rarity::Get(m) : 0;
}

const char* GetUserCardBiography(const CNetUserCard* card) {
  const CNetCard* master = MasterCardOf(card);
  return master != nullptr ? GetNetCardBiography(master) : "";
}

// Card levels.

int RankFromValue(int32_t points) {
  constexpr int32_t kPointsPerRank = 1000;
  constexpr int32_t kHighestRank = 29;
  if (points < 0) return 0;
  return std::min(points / kPointsPerRank, kHighestRank);
}

// Relies on thresholds in ascending order, since the loop stops at the first one not reached. With
// thresholds starting 100, 300, an experience of 250 gives level 2 and exactly 300 gives at least
// level 3.
int GetCardLevelForExp(int experience) {
  int level = 1;
  for (int i = 0; i < net_config::kThresholdCount; ++i) {
    if (experience < Threshold(i)) break;
    level = i + 2;
  }
  return level;
}

int GetUserCardLevel(const CNetUserCard* card) {
  return GetCardLevelForExp(net_user_card::Experience::Get(card->record()));
}

int GetUserCardLevelExp(const CNetUserCard* card) {
  int stored = net_user_card::StoredLevel::Get(card->record());
  // Uses the level stored in the card, not the one derived from experience; a stored 0 counts as
  // level 1.
  if (stored == 0) stored = 1;
  return Threshold((stored - 1) % 8);
}

// Level L starts at threshold L - 2, and level 1 starts at zero. With thresholds 100 and 300, an
// experience of 250 is level 2 and 150 points into it.
int GetUserCardExpInLevel(const CNetUserCard* card) {
  const int level = GetUserCardLevel(card);
  const int32_t experience = net_user_card::Experience::Get(card->record());
  if (level == 1) return experience;
  return Sub(experience, Threshold((level - 2) % 8));
}

// The distance between a level's two thresholds, the counterpart of GetUserCardExpInLevel: at
// level 2 with thresholds 100 and 300 it is 200.
int GetUserCardLevelSpan(const CNetUserCard* card) {
  const int level = GetUserCardLevel(card);
  if (level == 1) return Threshold(0);
  return Sub(Threshold((level - 1) % 8), Threshold((level - 2) % 8));
}

// History, ranking and profile.

char* GetNetHistoryName(const CNetHistory* record) {
  return EllipsizeText(ReadText<net_history::Name>(record->record()), 32);
}

char* GetNetHistoryDate(const CNetHistory* record) {
  return FormatRecordDate(ReadText<net_history::Date>(record->record()));
}

// 0 is a defeat, 1 a victory and 2 a draw; other codes give an empty text.
const char* GetNetHistoryResultText(const CNetHistory* record) {
  switch (net_history::Result::Get(record->record())) {
    case 0:
      return "敗北"_sj;
    case 1:
      return "勝利"_sj;
    case 2:
      return "引分"_sj;
    default:
      return "";
  }
}

char* GetNetRankingName(const CNetRanking* record) {
  return EllipsizeText(ReadText<net_ranking::Name>(record->record()), 12);
}

// Takes the table, not a row, because the date belongs to the player's own entry.
char* GetNetRankingDate(const CNetRankingElement* table) {
  return FormatRecordDate(ReadText<net_ranking::OwnDate>(table->own_entry()));
}

char* GetNetUserNameShort(const CNetUser* profile) {
  return EllipsizeText(ReadText<net_user::Name>(profile->data()), 12);
}

// Slots are signed little-endian 32-bit values, so index 2 starts 8 bytes past kSlots. A stored -1
// looks the same as a bad index.
int GetNetUserSlotValue(const CNetUser* profile, int index) {
  if (index < 0 || index >= net_user::kSlotCount) return -1;
  return static_cast<int32_t>(LoadLe32(profile->data() + net_user::kSlots + 4 * index));
}
