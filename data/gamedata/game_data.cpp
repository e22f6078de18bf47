/*
 * Holds the single game data object and the code that resets it, links it and looks records up in
 * it. Construction leaves the wrappers detached from zeroed records; LinkAll then attaches each
 * wrapper to its place in its table's array, and the getters hand out wrappers by index. Loading
 * and saving go straight to the arrays, so wrappers see new contents without being linked again.
 * Part masters have a second way in, by id, through a hash index that is rebuilt at the first
 * lookup after a reported change.
 */
#include "data/gamedata/game_data.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

using namespace gamedata;

// Constructed before main. C++ leaves its order against globals of other source files open, so
// their constructors must not read it.
CGameData g_game_data;

// The record arrays are the blocks of the scenario file and the save stream.
static_assert(CActionUnitElement::kArrayBytes == 78000);
static_assert(CButaiElement::kArrayBytes == 36400);
static_assert(CCityElement::kArrayBytes == 5120);
static_assert(CCityTypeElement::kArrayBytes == 640);
static_assert(CDistrictElement::kArrayBytes == 2560);
// 40 forces of 800 bytes make 32000, and 40 second records of 184 bytes make 7360. A changed
// capacity or record size stops the build here instead of shifting the data in existing files.
static_assert(CForceElement::kArrayBytes == 32000 && CForceElement::kSecondArrayBytes == 7360);
static_assert(CGunzeiElement::kArrayBytes == 3360);
static_assert(CHouseElement::kArrayBytes == 9600);
static_assert(CHouseDesignElement::kArrayBytes == 3680);
static_assert(CItemElement::kArrayBytes == 18000);
static_assert(CKingdomElement::kArrayBytes == 3552);
static_assert(CPersonElement::kArrayBytes == 396000);
static_assert(CRankElement::kArrayBytes == 8528);
static_assert(CResultElement::kArrayBytes == 15360);
static_assert(CSingleCombatCardElement::kArrayBytes == 544);
static_assert(CSkillElement::kArrayBytes == 2720);
static_assert(CTechnologyElement::kArrayBytes == 5368);
static_assert(CKaisouDataKindElement::kArrayBytes == 5600);
static_assert(CKaisouDataElement::kArrayBytes == 27840);
static_assert(CEventSaveDataElement::kArrayBytes == 1016);
static_assert(CPersonBiographyElement::kArrayBytes == 204800);
// The table declarations give record sizes as plain numbers while the field accessors follow the
// layouts. These checks tie the two together, so a layout cannot grow past the stride its table
// uses.
static_assert(CPersonElement::kRecordBytes == person::kBytes && CItemElement::kRecordBytes == item::kBytes &&
              CRankElement::kRecordBytes == rank::kBytes && CTacticsElement::kRecordBytes == tactic::kBytes &&
              CHisakuElement::kRecordBytes == hisaku::kBytes && CHeikaElement::kRecordBytes == heika::kBytes &&
              CNetCardElement::kRecordBytes == net_card::kBytes &&
              CNetHistoryElement::kRecordBytes == net_history::kBytes);
// The service's tables hold the records their layouts describe: the tools
// that count a blob's records divide by the layouts' sizes.
static_assert(CNetUserCardElement::kRecordBytes == net_user_card::kBytes &&
              CNetUserCardGetElement::kRecordBytes == net_user_card_get::kBytes &&
              CNetUserHisakuElement::kRecordBytes == net_user_hisaku::kBytes &&
              CNetComposeElement::kRecordBytes == net_compose::kBytes &&
              CNetPartsElement::kRecordBytes == net_parts::kBytes &&
              CNetUserPartsElement::kRecordBytes == net_user_parts::kBytes &&
              CNetItemElement::kRecordBytes == net_item::kBytes &&
              CNetRankingElement::kRecordBytes == net_ranking::kBytes);

// Validity of the record kinds.

bool CForce::IsValid() const { return record() != nullptr && force::Ruler::Get(record()) != -1; }
// Byte 4 of the record decides, so a zeroed record is invalid. The null test must come first,
// because a wrapper detached by a reset has no record to read. Rank, hisaku, technology and kaisou
// kind use the same test.
bool CItem::IsValid() const { return record() != nullptr && record()[4] != 0; }
// Either name alone is enough; an officer with both names empty counts as an unused record.
bool CPerson::IsValid() const {
  return record() != nullptr && (HasText<person::FamilyName>(record()) || HasText<person::GivenName>(record()));
}
bool CRank::IsValid() const { return record() != nullptr && record()[4] != 0; }
bool CHisaku::IsValid() const { return record() != nullptr && record()[4] != 0; }
bool CTechnology::IsValid() const { return record() != nullptr && record()[4] != 0; }
bool CKaisouDataKind::IsValid() const { return record() != nullptr && record()[4] != 0; }
// Only a mark of 255 means empty. Unlike the kinds tested on byte 4, a record with mark 0 counts
// as in use.
bool CKaisouData::IsValid() const {
  return record() != nullptr && static_cast<uint32_t>(kaisou_data::EmptyMark::Get(record())) != 0xFFu;
}

bool CMakePerson::IsValid() const {
  if (record() == nullptr) return false;
  // After linking the record holds its own index.
  const CPerson* officer = GetPerson(1000 + make_person::Index::Get(record()));
  // Linked indices run 0..299, so the officers asked for are 1000..1299, inside the table of 1500.
  // The answer therefore rests on the officer's own check, which is false while the officer table
  // is unlinked.
  return officer != nullptr && officer->IsValid();
}

// Forces.

void CForceElement::Link() {
  // One index serves both arrays: force 2 gets the main record at byte 1600 and the second record
  // at byte 368. The wrapper points into the arrays, so edits through it are what WriteSave
  // stores.
  for (int i = 0; i < kCapacity; ++i) {
    m_items[i].Attach(Record(i));
    m_items[i].AttachSecond(SecondRecord(i));
  }
}

// A failure on block 135 returns before block 136 is tried. When only block 136 fails the result
// is also 0, but the main records have been read by then, so 0 does not mean that the table is
// unchanged.
int CForceElement::LoadScenarioBlock(CLnkFile* file) {
  if (ReadTableBlock(file, 135, m_records, kArrayBytes) != 1) return 0;
  return ReadTableBlock(file, 136, m_second, kSecondArrayBytes) == 1 ? 1 : 0;
}

// Main records go first, then second records. ReadSave takes them in the same order with the same
// sizes, so the two methods must change together.
void CForceElement::WriteSave(CSaveDataFile* file) {
  WriteSaveRecords(file, m_records, kArrayBytes);
  WriteSaveRecords(file, m_second, kSecondArrayBytes);
}

void CForceElement::ReadSave(CSaveDataFile* file) {
  ReadSaveRecords(file, m_records, kArrayBytes);
  ReadSaveRecords(file, m_second, kSecondArrayBytes);
}

// Both pointers of a force are cleared, since the second one is held by CForce itself and is not
// covered by Attach. Link must run again before the records can be reached through wrappers.
void CForceElement::ResetTable() {
  for (CForce& f : m_items) {
    f.Attach(nullptr);
    f.AttachSecond(nullptr);
  }
  std::memset(m_records, 0, sizeof(m_records));
  std::memset(m_second, 0, sizeof(m_second));
}

// Action units.

void CActionUnitElement::WriteEmptyRecord(uint8_t* record) {
  // Clearing all 60 bytes first matters for the tail: the stores below cover words 0..6, bytes
  // 0..27, and bytes 28..59 keep the zeroes.
  std::memset(record, 0, kRecordBytes);
  StoreLe32(record, 0x0007FFFFu);
  // Words 1..5 are bytes 4..23, which leaves word 6 to start at byte 24.
  for (int w = 1; w <= 5; ++w) StoreLe32(record + 4 * w, 0xFFFFFFFFu);
  StoreLe32(record + 24, 0x00003FFFu);
}

// Works on the arrays alone, so it may run before the wrappers are linked, as it does during
// construction.
void CActionUnitElement::SetEmptyPattern() {
  for (int i = 0; i < kCapacity; ++i) WriteEmptyRecord(Record(i));
}

// Officer making.

void CMakePersonElement::Link() {
  for (int i = 0; i < kCapacity; ++i) {
    uint8_t* record = Record(i);
    // Done at each link, so whatever these fields held is lost when LinkAll runs again.
    // CMakePerson::IsValid needs the index written here to find its officer.
    make_person::Index::Set(record, i);
    make_person::Compatible::Set(record, -1);
    m_items[i].Attach(record);
  }
}

// Ranking.

int32_t CNetRankingElement::GetTopEntryRank() const {
  // Record 0 is read directly and not through the counted getter, so the test for an empty table
  // has to be made here.
  if (m_count <= 0) return 0;
  return net_ranking::EntryNumber::Get(Record(0));
}

// The game data object.

CGameData::CGameData() { ResetToConstructedState(); }

// Serves the constructor and any later return to the same state. Each call goes through the
// member's own type, so tables with a ResetTable of their own (the parts tables, the ranking) also
// reset their extra state and take new stamps.
void CGameData::ResetToConstructedState() {
  m_city.ResetTable();
  m_city_type.ResetTable();
  m_district.ResetTable();
  m_force.ResetTable();
  m_gunzei.ResetTable();
  m_item.ResetTable();
  m_butai.ResetTable();
  m_kingdom.ResetTable();
  m_person.ResetTable();
  m_rank.ResetTable();
  m_action_unit.ResetTable();
  // Must follow the table's reset, which zeroes the records and would wipe the pattern.
  m_action_unit.SetEmptyPattern();
  m_house.ResetTable();
  m_house_design.ResetTable();
  m_hisaku.ResetTable();
  m_heika.ResetTable();
  m_result.ResetTable();
  m_single_combat_card.ResetTable();
  m_skill.ResetTable();
  m_tactics.ResetTable();
  m_technology.ResetTable();
  m_net_user_card.ResetTable();
  m_net_user_item.ResetTable();
  m_net_user_hisaku.ResetTable();
  m_net_user_parts.ResetTable();
  m_net_user_card_get.ResetTable();
  m_net_history.ResetTable();
  m_net_ranking.ResetTable();
  m_net_card.ResetTable();
  m_net_item.ResetTable();
  m_net_parts.ResetTable();
  m_net_compose.ResetTable();
  m_kaisou_data_kind.ResetTable();
  m_kaisou_data.ResetTable();
  m_petition.ResetTable();
  m_make_name.ResetTable();
  m_make_person.ResetTable();
  m_person_biography.ResetTable();
  m_event_save_data.ResetTable();
  m_net_event.Clear();
  m_net_user.Clear();
  m_net_user2.Clear();
  m_net_deck.Clear();
  m_net_config.Clear();
  std::memset(m_header, 0, sizeof(m_header));
  std::memset(m_progress, 0, sizeof(m_progress));
  // From here progress() falls back to the block itself, while progress_pointer() answers null
  // until LinkAll.
  m_progress_ptr = nullptr;
}

void CGameData::LinkAll() {
  // Only the pointer is set; the contents of the progress block and the header survive a relink.
  m_progress_ptr = m_progress;
  m_action_unit.Link();
  m_butai.Link();
  m_city.Link();
  m_city_type.Link();
  m_district.Link();
  m_force.Link();
  m_gunzei.Link();
  m_house.Link();
  m_house_design.Link();
  m_hisaku.Link();
  m_heika.Link();
  m_item.Link();
  m_kingdom.Link();
  m_person.Link();
  m_rank.Link();
  m_result.Link();
  m_single_combat_card.Link();
  m_skill.Link();
  m_tactics.Link();
  m_technology.Link();
  m_net_user_card.Link();
  m_net_user_item.Link();
  m_net_user_hisaku.Link();
  m_net_user_parts.Link();
  m_net_user_card_get.Link();
  m_net_history.Link();
  m_net_ranking.Link();
  m_net_card.Link();
  m_net_item.Link();
  m_net_parts.Link();
  m_net_compose.Link();
  m_kaisou_data_kind.Link();
  m_kaisou_data.Link();
  m_event_save_data.Link();
  m_person_biography.Link();
  m_petition.Link();
  m_make_name.Link();
  m_make_person.Link();
  // Whatever fills these four records must run after LinkAll, or its data is lost here.
  m_net_user.Clear();
  m_net_user2.Clear();
  m_net_deck.Clear();
  m_net_config.Clear();
}

// Table accessors.

CActionUnitElement* GetActionUnitElement() { return &g_game_data.m_action_unit; }
// These accessors return addresses of members of a static object, so they are never null and stay
// the same through resets and relinks.
CButaiElement* GetButaiElement() { return &g_game_data.m_butai; }
CCityElement* GetCityElement() { return &g_game_data.m_city; }
CDistrictElement* GetDistrictElement() { return &g_game_data.m_district; }
CForceElement* GetForceElement() { return &g_game_data.m_force; }
CGunzeiElement* GetGunzeiElement() { return &g_game_data.m_gunzei; }
CHeikaElement* GetHeikaElement() { return &g_game_data.m_heika; }
CHisakuElement* GetHisakuElement() { return &g_game_data.m_hisaku; }
CHouseElement* GetHouseElement() { return &g_game_data.m_house; }
CHouseDesignElement* GetHouseDesignElement() { return &g_game_data.m_house_design; }
CItemElement* GetItemElement() { return &g_game_data.m_item; }
CKingdomElement* GetKingdomElement() { return &g_game_data.m_kingdom; }
CPersonElement* GetPersonElement() { return &g_game_data.m_person; }
CRankElement* GetRankElement() { return &g_game_data.m_rank; }
CSingleCombatCardElement* GetSingleCombatCardElement() { return &g_game_data.m_single_combat_card; }
CSkillElement* GetSkillElement() { return &g_game_data.m_skill; }
CTacticsElement* GetTacticsElement() { return &g_game_data.m_tactics; }
CTechnologyElement* GetTechnologyElement() { return &g_game_data.m_technology; }
CNetUserCardElement* GetNetUserCardElement() { return &g_game_data.m_net_user_card; }
CNetUserItemElement* GetNetUserItemElement() { return &g_game_data.m_net_user_item; }
CNetUserHisakuElement* GetNetUserHisakuElement() { return &g_game_data.m_net_user_hisaku; }
CNetUserPartsElement* GetNetUserPartsElement() { return &g_game_data.m_net_user_parts; }
CNetUserCardGetElement* GetNetUserCardGetElement() { return &g_game_data.m_net_user_card_get; }
CNetHistoryElement* GetNetHistoryElement() { return &g_game_data.m_net_history; }
CNetRankingElement* GetNetRankingElement() { return &g_game_data.m_net_ranking; }
CNetCardElement* GetNetCardElement() { return &g_game_data.m_net_card; }
CNetItemElement* GetNetItemElement() { return &g_game_data.m_net_item; }
CNetPartsElement* GetNetPartsElement() { return &g_game_data.m_net_parts; }
CNetComposeElement* GetNetComposeElement() { return &g_game_data.m_net_compose; }
CMakePersonElement* GetMakePersonElement() { return &g_game_data.m_make_person; }
CPersonBiographyElement* GetPersonBiographyElement() { return &g_game_data.m_person_biography; }

// Getters.

namespace {

// Leaves the range check to the table's Item and adds only the null-table case. The wrapper is
// returned whether or not its record is in use.
template <class Table>
auto* Plain(Table* table, int index) {
  return table != nullptr ? table->Item(index) : nullptr;
}

template <class Table>
auto* CountedUpTo(Table* table, int index, int last) {
  using W = typename Table::Wrapper;
  // The cap comes on top of the table's own count: with 100 tactics loaded, index 68 is answered
  // and 69 is not. Negative indices pass this test and are left to Counted. The cast gives both
  // returns one type, which the deduced return type requires.
  if (table == nullptr || index > last) return static_cast<W*>(nullptr);
  return table->Counted(index);
}

template <class Table>
auto* Counted(Table* table, int index) {
  return table != nullptr ? table->Counted(index) : nullptr;
}

}  // namespace

CCity* GetCity(CCityElement* table, int index) { return Plain(table, index); }
CDistrict* GetDistrict(CDistrictElement* table, int index) { return Plain(table, index); }
CForce* GetForce(CForceElement* table, int index) { return Plain(table, index); }
CGunzei* GetGunzei(CGunzeiElement* table, int index) { return Plain(table, index); }
CItem* GetItem(CItemElement* table, int index) { return Plain(table, index); }
CButai* GetButai(CButaiElement* table, int index) { return Plain(table, index); }
CKingdom* GetKingdom(CKingdomElement* table, int index) { return Plain(table, index); }
// Not null means only that the index is in range: 1499 gets a wrapper even when that officer has
// no name, and 1500 gets null. Callers that need a real officer must also ask IsValid.
CPerson* GetPerson(CPersonElement* table, int index) { return Plain(table, index); }
CRank* GetRank(CRankElement* table, int index) { return Plain(table, index); }
CActionUnit* GetActionUnit(CActionUnitElement* table, int index) { return Plain(table, index); }
CHouse* GetHouse(CHouseElement* table, int index) { return Plain(table, index); }
CHouseDesign* GetHouseDesign(CHouseDesignElement* table, int index) { return Plain(table, index); }
CHisaku* GetHisaku(CHisakuElement* table, int index) { return CountedUpTo(table, index, kLastHisakuIndex); }
CHeika* GetHeika(CHeikaElement* table, int index) { return CountedUpTo(table, index, kLastHeikaIndex); }
CSingleCombatCard* GetSingleCombatCard(CSingleCombatCardElement* table, int index) { return Plain(table, index); }
CSkill* GetSkill(CSkillElement* table, int index) { return Plain(table, index); }
CTactics* GetTactics(CTacticsElement* table, int index) { return CountedUpTo(table, index, kLastTacticIndex); }
CTechnology* GetTechnology(CTechnologyElement* table, int index) { return Plain(table, index); }
// The count limits these tables as well as the capacity: with a count of 3, index 2 is answered
// and 3 is null.
CNetUserCard* GetNetUserCard(CNetUserCardElement* table, int index) { return Counted(table, index); }
CNetUserHisaku* GetNetUserHisaku(CNetUserHisakuElement* table, int index) { return Counted(table, index); }
CNetHistory* GetNetHistory(CNetHistoryElement* table, int index) { return Counted(table, index); }
CNetRanking* GetNetRanking(CNetRankingElement* table, int index) { return Counted(table, index); }
CNetCard* GetNetCard(CNetCardElement* table, int index) { return Counted(table, index); }
CNetItem* GetNetItem(CNetItemElement* table, int index) { return Counted(table, index); }
CNetParts* GetNetParts(CNetPartsElement* table, int index) { return Counted(table, index); }

namespace {

int32_t PartIdOf(const CNetParts& part) {
  return part.record() != nullptr ? gamedata::net_parts::PartId::Get(part.record()) : -1;
}

}  // namespace

namespace {
// Constant-initialised: the tables of g_game_data take stamps while the
// process's globals are constructed.
std::atomic<uint64_t> g_next_table_stamp{1};
}  // namespace

// Returns the value before the increment, so the first stamp is 1 and the initial 0 of the
// classes' stamps is never handed out. Relaxed order is enough because only uniqueness matters;
// the stamp does not publish other data between threads.
uint64_t NextTableStamp() { return g_next_table_stamp.fetch_add(1, std::memory_order_relaxed); }

// Returns the slot that holds the id or, failing that, the empty slot where it belongs. The
// unsigned product wraps by definition, also for negative ids, and its bits 16..26 pick the start:
// id 1 starts at slot 1591, id 2 at 1134. Collisions step to the next slot and wrap from 2047 to
// 0. The loop ends because at most 1000 of 2048 slots are filled.
int CNetPartsElement::IdSlot(int32_t part_id) const {
  int slot = static_cast<int>((static_cast<uint32_t>(part_id) * 2654435761u) >> 16) & (kIdSlots - 1);
  while (m_slot_records[slot] >= 0 && m_slot_ids[slot] != part_id) slot = (slot + 1) & (kIdSlots - 1);
  return slot;
}

void CNetPartsElement::BuildIdIndex() {
  // Must come before any IdSlot call. The arrays start as zeroes and 0 is a real record number, so
  // without this fill each slot would look taken and a search for another id would never end.
  std::fill(std::begin(m_slot_records), std::end(m_slot_records), static_cast<int16_t>(-1));
  // The clamp keeps the loop inside m_items whatever count was set.
  const int loaded = std::clamp(m_count, 0, kCapacity);
  for (int i = 0; i < loaded; ++i) {
    const int32_t id = PartIdOf(m_items[i]);
    const int slot = IdSlot(id);
    // The first record of an id stays, unless a later one sits at index id.
    if (m_slot_records[slot] >= 0 && id != i) continue;
    // With id 7 at indices 3, 7 and 9, record 3 takes the slot, record 7 replaces it because its
    // index equals the id, and record 9 is skipped.
    m_slot_ids[slot] = id;
    m_slot_records[slot] = static_cast<int16_t>(i);
  }
  m_id_index_built = true;
}

CNetParts* CNetPartsElement::PartWithId(int32_t part_id) {
  // Building here and not at each change means that several changes in a row cost one build. This
  // lookup may therefore write to the table.
  if (!m_id_index_built) BuildIdIndex();
  const int slot = IdSlot(part_id);
  // IdSlot stops only at a match or an empty slot, so a record number of 0 or more already proves
  // the id matches.
  return m_slot_records[slot] >= 0 ? &m_items[m_slot_records[slot]] : nullptr;
}
CNetCompose* GetNetCompose(CNetComposeElement* table, int index) { return Counted(table, index); }
CPersonBiography* GetPersonBiography(CPersonBiographyElement* table, int index) { return Plain(table, index); }

// Each one-argument form goes through its two-argument form, so range, count and cap rules live in
// one place.
CCity* GetCity(int index) { return GetCity(GetCityElement(), index); }
CDistrict* GetDistrict(int index) { return GetDistrict(GetDistrictElement(), index); }
CForce* GetForce(int index) { return GetForce(GetForceElement(), index); }
CGunzei* GetGunzei(int index) { return GetGunzei(GetGunzeiElement(), index); }
CItem* GetItem(int index) { return GetItem(GetItemElement(), index); }
CButai* GetButai(int index) { return GetButai(GetButaiElement(), index); }
CKingdom* GetKingdom(int index) { return GetKingdom(GetKingdomElement(), index); }
CPerson* GetPerson(int index) { return GetPerson(GetPersonElement(), index); }
CRank* GetRank(int index) { return GetRank(GetRankElement(), index); }
CActionUnit* GetActionUnit(int index) { return GetActionUnit(GetActionUnitElement(), index); }
CHouse* GetHouse(int index) { return GetHouse(GetHouseElement(), index); }
CHouseDesign* GetHouseDesign(int index) { return GetHouseDesign(GetHouseDesignElement(), index); }
CHisaku* GetHisaku(int index) { return GetHisaku(GetHisakuElement(), index); }
CHeika* GetHeika(int index) { return GetHeika(GetHeikaElement(), index); }
CSingleCombatCard* GetSingleCombatCard(int index) { return GetSingleCombatCard(GetSingleCombatCardElement(), index); }
CSkill* GetSkill(int index) { return GetSkill(GetSkillElement(), index); }
CTactics* GetTactics(int index) { return GetTactics(GetTacticsElement(), index); }
CTechnology* GetTechnology(int index) { return GetTechnology(GetTechnologyElement(), index); }
// After a reset the count is zero, so the counted kinds answer null even for index 0 until a count
// is set.
CNetUserCard* GetNetUserCard(int index) { return GetNetUserCard(GetNetUserCardElement(), index); }
CNetUserHisaku* GetNetUserHisaku(int index) { return GetNetUserHisaku(GetNetUserHisakuElement(), index); }
CNetHistory* GetNetHistory(int index) { return GetNetHistory(GetNetHistoryElement(), index); }
CNetRanking* GetNetRanking(int index) { return GetNetRanking(GetNetRankingElement(), index); }
CNetCard* GetNetCard(int index) { return GetNetCard(GetNetCardElement(), index); }
CNetItem* GetNetItem(int index) { return GetNetItem(GetNetItemElement(), index); }
CNetParts* GetNetParts(int index) { return GetNetParts(GetNetPartsElement(), index); }
CNetCompose* GetNetCompose(int index) { return GetNetCompose(GetNetComposeElement(), index); }
CPersonBiography* GetPersonBiography(int index) { return GetPersonBiography(GetPersonBiographyElement(), index); }
