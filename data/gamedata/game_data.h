// The game data object: every game record of the program in 38 fixed
// tables, the game header, the progress block and five single online
// records, in one static object (g_game_data). Tables are filled from the
// scenario file (scenario.h) and from service results (online_tables.h)
// and read through the getters below, which answer null outside a table's
// range (and, for counted tables, at or past the count). No getter may be
// used before LinkAll.
#pragma once

#include <cstdint>

#include "data/gamedata/game_objects.h"
#include "data/gamedata/record_layouts.h"

// Record wrappers, with their type codes.
class CCity : public CTypedObject<3> {};
class CCityType : public CTypedObject<5> {};
class CDistrict : public CTypedObject<10> {};
class CForce : public CTypedObject<6> {
 public:
  bool IsValid() const override;
  // The second record (184 bytes); record() is the main one (800 bytes).
  uint8_t* second() const { return m_second; }
  void AttachSecond(uint8_t* second) { m_second = second; }

 private:
  uint8_t* m_second = nullptr;
};
class CGunzei : public CTypedObject<13> {};
class CItem : public CTypedObject<12> {
 public:
  bool IsValid() const override;
};
class CButai : public CTypedObject<14> {};
class CKingdom : public CTypedObject<9> {};
class CPerson : public CTypedObject<2> {
 public:
  bool IsValid() const override;
};
class CRank : public CTypedObject<11> {
 public:
  bool IsValid() const override;
};
class CActionUnit : public CTypedObject<15> {};
class CHouse : public CTypedObject<16> {};
class CHouseDesign : public CTypedObject<17> {};
class CHisaku : public CTypedObject<18> {
 public:
  bool IsValid() const override;
};
class CHeika : public CTypedObject<19> {};
class CResult : public CTypedObject<20> {};
class CSingleCombatCard : public CTypedObject<21> {};
class CSkill : public CTypedObject<22> {};
class CTactics : public CTypedObject<23> {};
class CTechnology : public CTypedObject<24> {
 public:
  bool IsValid() const override;
};
class CNetUserCard : public CTypedObject<35> {};
class CNetUserItem : public CTypedObject<36> {};
class CNetUserHisaku : public CTypedObject<37> {};
class CNetUserParts : public CTypedObject<38> {};
class CNetUserCardGet : public CTypedObject<39> {};
class CNetHistory : public CTypedObject<43> {};
class CNetRanking : public CTypedObject<51> {};
class CNetCard : public CTypedObject<47> {};
class CNetItem : public CTypedObject<48> {};
class CNetParts : public CTypedObject<49> {};
class CNetCompose : public CTypedObject<50> {};
class CKaisouDataKind : public CTypedObject<28> {
 public:
  bool IsValid() const override;
};
class CKaisouData : public CTypedObject<27> {
 public:
  bool IsValid() const override;
};
class CPetition : public CTypedObject<30> {};
class CMakeName : public CTypedObject<25> {};
class CMakePerson : public CTypedObject<26> {
 public:
  // Officer 1000 + its index exists and is valid.
  bool IsValid() const override;
};
class CPersonBiography : public CTypedObject<31> {};
class CEventSaveData : public CTypedObject<29> {};

// The single online records.
class CNetEvent : public CSingleRecord<33, 528> {};
class CNetUser : public CSingleRecord<34, gamedata::net_user::kBytes> {};
class CNetUser2 : public CSingleRecord<34, 216> {};
class CNetDeck : public CSingleRecord<45, 288> {};
class CNetConfig : public CSingleRecord<52, gamedata::net_config::kBytes> {};

// The tables.
class CCityElement : public CRecordTable<CCity, 40, 128, 130, true> {};
class CCityTypeElement : public CRecordTable<CCityType, 5, 128, 132, true> {};
class CDistrictElement : public CRecordTable<CDistrict, 40, 64, 133, true> {};

// Forces keep two arrays: main records (block 135) and second records
// (block 136, read only together with 135).
class CForceElement : public CElement {
 public:
  static constexpr int kCapacity = 40;
  static constexpr int kRecordBytes = 800;
  static constexpr int kSecondBytes = 184;
  static constexpr size_t kArrayBytes = static_cast<size_t>(kCapacity) * kRecordBytes;
  static constexpr size_t kSecondArrayBytes = static_cast<size_t>(kCapacity) * kSecondBytes;

  void Link() override;
  int LoadScenarioBlock(CLnkFile* file) override;
  void WriteSave(CSaveDataFile* file) override;
  void ReadSave(CSaveDataFile* file) override;

  CForce* Item(int i) { return i >= 0 && i < kCapacity ? &m_items[i] : nullptr; }
  uint8_t* Record(int i) { return m_records + static_cast<size_t>(i) * kRecordBytes; }
  uint8_t* SecondRecord(int i) { return m_second + static_cast<size_t>(i) * kSecondBytes; }
  uint8_t* records() { return m_records; }
  uint8_t* second_records() { return m_second; }
  void ResetTable();

 private:
  CForce m_items[kCapacity];
  uint8_t m_records[kArrayBytes];
  uint8_t m_second[kSecondArrayBytes];
};

class CGunzeiElement : public CRecordTable<CGunzei, 42, 80, 138, true> {};
class CItemElement : public CRecordTable<CItem, 300, 60, 143, true> {};
class CButaiElement : public CRecordTable<CButai, 1300, 28, 129, true> {};
class CKingdomElement : public CRecordTable<CKingdom, 37, 96, 144, true> {};
class CPersonElement : public CRecordTable<CPerson, 1500, 264, 146, true> {};
class CRankElement : public CRecordTable<CRank, 82, 104, 147, true> {};

class CActionUnitElement : public CRecordTable<CActionUnit, 1300, 60, 128, true> {
 public:
  // Every record in the empty pattern: word 0 bits 0..18 set, words 1..5
  // -1, word 6 bits 0..13 set, all else zero.
  void SetEmptyPattern();
  static void WriteEmptyRecord(uint8_t* record);
};

class CHouseElement : public CRecordTable<CHouse, 480, 20, 141, true> {};
class CHouseDesignElement : public CRecordTable<CHouseDesign, 40, 92, 142, true> {};
class CHisakuElement : public CCountedTable<CHisaku, 256, 116, 140, true> {};
class CHeikaElement : public CCountedTable<CHeika, 256, 96, 139, true> {};
class CResultElement : public CRecordTable<CResult, 480, 32, 148, true> {};
class CSingleCombatCardElement : public CRecordTable<CSingleCombatCard, 8, 68, 150, true> {};
class CSkillElement : public CRecordTable<CSkill, 20, 136, 151, true> {};
class CTacticsElement : public CCountedTable<CTactics, 256, 168, 152, true> {};
class CTechnologyElement : public CRecordTable<CTechnology, 22, 244, 153, true> {};
class CNetUserCardElement : public CCountedTable<CNetUserCard, 1000, 24, 0, false> {};
class CNetUserItemElement : public CCountedTable<CNetUserItem, 1000, 8, 0, false> {};

class CNetUserHisakuElement : public CCountedTable<CNetUserHisaku, 256, 8, 0, false> {
 public:
  int32_t selected_plan() const { return m_selected_plan; }
  void set_selected_plan(int32_t plan) { m_selected_plan = plan; }
  void ResetTable() {
    CCountedTable::ResetTable();
    m_selected_plan = 0;
  }

 private:
  int32_t m_selected_plan = 0;
};

// A stamp for a table's contents, new at each change a table reports: no two
// changes anywhere in the process share one, so a value kept from one table
// state never matches a later state of any table.
uint64_t NextTableStamp();

// The owned parts. The customisation lists ask which sub-kinds are owned
// once per sub-kind: the stamp changes at an import, a reset, a relink or a
// change of count of any table of the class (and when one is made), and a
// record written in place (Record, records) must be followed by one of
// those. The stamp is the class's, kept outside the table's bytes: a table
// reset is byte for byte what a reset leaves, whatever was done before.
class CNetUserPartsElement : public CCountedTable<CNetUserParts, 1000, 16, 0, false> {
  using Base = CCountedTable<CNetUserParts, 1000, 16, 0, false>;

 public:
  CNetUserPartsElement() { Changed(); }
  void Link() override {
    Base::Link();
    Changed();
  }
  void ResetTable() {
    Base::ResetTable();
    Changed();
  }
  void set_count(int32_t count) {
    Base::set_count(count);
    Changed();
  }
  static uint64_t stamp() { return s_stamp; }

 private:
  static void Changed() { s_stamp = NextTableStamp(); }
  static inline uint64_t s_stamp = 0;
};
class CNetUserCardGetElement : public CCountedTable<CNetUserCardGet, 1000, 8, 0, false> {};
class CNetHistoryElement : public CCountedTable<CNetHistory, 20, 176, 0, false> {};

class CNetRankingElement : public CCountedTable<CNetRanking, 100, 176, 0, false> {
 public:
  static constexpr int kOwnEntryBytes = gamedata::net_ranking::kOwnEntryBytes;
  uint8_t* own_entry() { return m_own_entry; }
  const uint8_t* own_entry() const { return m_own_entry; }
  // The entry number of entry 0; 0 when the count is 0 or less.
  int32_t GetTopEntryRank() const;
  void ResetTable() {
    CCountedTable::ResetTable();
    std::memset(m_own_entry, 0, sizeof(m_own_entry));
  }

 private:
  uint8_t m_own_entry[kOwnEntryBytes] = {};
};

class CNetCardElement : public CCountedTable<CNetCard, 1000, 79, 0, false> {};
class CNetItemElement : public CCountedTable<CNetItem, 1000, 152, 0, false> {};
// The part masters. The lists look a part up by its id, a thousand times
// per list: the table keeps an index of its ids, made at the first lookup
// after an import, a reset, a relink or a change of count. A record
// written in place (Record, records) must be followed by one of those.
class CNetPartsElement : public CCountedTable<CNetParts, 1000, 41, 0, false> {
  using Base = CCountedTable<CNetParts, 1000, 41, 0, false>;

 public:
  CNetPartsElement() { Changed(); }
  void Link() override {
    Base::Link();
    Changed();
  }
  void ResetTable() {
    Base::ResetTable();
    Changed();
  }
  void set_count(int32_t count) {
    Base::set_count(count);
    Changed();
  }
  // As the owned parts' (CNetUserPartsElement::stamp).
  static uint64_t stamp() { return s_stamp; }

  // The part master of a part id among the loaded records (index below
  // count and 1000): the record at index part_id when it holds that id
  // (the sample and the service keep part i at index i), else the first
  // record that does, else null. An unlinked record's id reads as -1.
  CNetParts* PartWithId(int32_t part_id);

 private:
  // Open addressing over twice the records there are: each id's record as
  // PartWithId answers it, -1 in an empty slot.
  static constexpr int kIdSlots = 2048;
  static_assert(kIdSlots >= 2 * 1000 && (kIdSlots & (kIdSlots - 1)) == 0);
  int IdSlot(int32_t part_id) const;
  void BuildIdIndex();
  void Changed() {
    m_id_index_built = false;
    s_stamp = NextTableStamp();
  }

  static inline uint64_t s_stamp = 0;
  bool m_id_index_built = false;
  int32_t m_slot_ids[kIdSlots] = {};
  int16_t m_slot_records[kIdSlots] = {};
};
class CNetComposeElement : public CCountedTable<CNetCompose, 1000, 16, 0, false> {};
class CKaisouDataKindElement : public CRecordTable<CKaisouDataKind, 100, 56, 157, true> {};
class CKaisouDataElement : public CRecordTable<CKaisouData, 120, 232, 156, true> {};
class CPetitionElement : public CRecordTable<CPetition, 100, 68, 159, false> {};
class CMakeNameElement : public CRecordTable<CMakeName, 400, 44, 155, false> {};

class CMakePersonElement : public CRecordTable<CMakePerson, 300, 4, 0, false> {
 public:
  // Rewrites record i to (i, all bits set) before linking wrapper i to it.
  void Link() override;
};

class CPersonBiographyElement : public CRecordTable<CPersonBiography, 200, 1024, 0, true> {};
class CEventSaveDataElement : public CRecordTable<CEventSaveData, 1, 1016, 134, true> {};

// The game data object. The tables are members in this order; the object's
// own slots act on all of them.
class CGameData : public CElement {
 public:
  static constexpr int kHeaderBytes = gamedata::header::kBytes;
  static constexpr int kProgressBytes = gamedata::progress::kBytes;

  CGameData();

  // LinkAll.
  void Link() override { LinkAll(); }
  // The City table's own; the object as a whole loads with LoadScenario.
  int LoadScenarioBlock(CLnkFile* file) override { return m_city.LoadScenarioBlock(file); }
  void WriteSave(CSaveDataFile* file) override;
  void ReadSave(CSaveDataFile* file) override;
  int AdvanceMonth() override;

  // Sets the progress pointer, links every table (make-person records
  // rewritten) and clears CNetUser, CNetUser2, CNetDeck and CNetConfig;
  // CNetEvent keeps its contents. May run any number of times.
  void LinkAll();

  // The state right after construction: wrappers detached, all records,
  // counts and both header blocks zero, action units in the empty pattern,
  // the progress pointer null.
  void ResetToConstructedState();

  uint8_t* header() { return m_header; }
  // The progress block as its readers reach it: through the progress
  // pointer once linked (the block itself before).
  uint8_t* progress() { return m_progress_ptr != nullptr ? m_progress_ptr : m_progress; }
  uint8_t* progress_pointer() const { return m_progress_ptr; }

  CCityElement m_city;
  CCityTypeElement m_city_type;
  CDistrictElement m_district;
  CForceElement m_force;
  CGunzeiElement m_gunzei;
  CItemElement m_item;
  CButaiElement m_butai;
  CKingdomElement m_kingdom;
  CPersonElement m_person;
  CRankElement m_rank;
  CActionUnitElement m_action_unit;
  CHouseElement m_house;
  CHouseDesignElement m_house_design;
  CHisakuElement m_hisaku;
  CHeikaElement m_heika;
  CResultElement m_result;
  CSingleCombatCardElement m_single_combat_card;
  CSkillElement m_skill;
  CTacticsElement m_tactics;
  CTechnologyElement m_technology;
  CNetUserCardElement m_net_user_card;
  CNetUserItemElement m_net_user_item;
  CNetUserHisakuElement m_net_user_hisaku;
  CNetUserPartsElement m_net_user_parts;
  CNetUserCardGetElement m_net_user_card_get;
  CNetHistoryElement m_net_history;
  CNetRankingElement m_net_ranking;
  CNetCardElement m_net_card;
  CNetItemElement m_net_item;
  CNetPartsElement m_net_parts;
  CNetComposeElement m_net_compose;
  CKaisouDataKindElement m_kaisou_data_kind;
  CKaisouDataElement m_kaisou_data;
  CPetitionElement m_petition;
  CMakeNameElement m_make_name;
  CMakePersonElement m_make_person;
  CPersonBiographyElement m_person_biography;
  CEventSaveDataElement m_event_save_data;

  CNetEvent m_net_event;
  CNetUser m_net_user;
  CNetUser2 m_net_user2;
  CNetDeck m_net_deck;
  CNetConfig m_net_config;

 private:
  uint8_t m_header[kHeaderBytes];
  uint8_t m_progress[kProgressBytes];
  uint8_t* m_progress_ptr = nullptr;
};

extern CGameData g_game_data;

// The tables of g_game_data.
CActionUnitElement* GetActionUnitElement();
CButaiElement* GetButaiElement();
CCityElement* GetCityElement();
CDistrictElement* GetDistrictElement();
CForceElement* GetForceElement();
CGunzeiElement* GetGunzeiElement();
CHeikaElement* GetHeikaElement();
CHisakuElement* GetHisakuElement();
CHouseElement* GetHouseElement();
CHouseDesignElement* GetHouseDesignElement();
CItemElement* GetItemElement();
CKingdomElement* GetKingdomElement();
CPersonElement* GetPersonElement();
CRankElement* GetRankElement();
CSingleCombatCardElement* GetSingleCombatCardElement();
CSkillElement* GetSkillElement();
CTacticsElement* GetTacticsElement();
CTechnologyElement* GetTechnologyElement();
CNetUserCardElement* GetNetUserCardElement();
CNetUserItemElement* GetNetUserItemElement();
CNetUserHisakuElement* GetNetUserHisakuElement();
CNetUserPartsElement* GetNetUserPartsElement();
CNetUserCardGetElement* GetNetUserCardGetElement();
CNetHistoryElement* GetNetHistoryElement();
CNetRankingElement* GetNetRankingElement();
CNetCardElement* GetNetCardElement();
CNetItemElement* GetNetItemElement();
CNetPartsElement* GetNetPartsElement();
CNetComposeElement* GetNetComposeElement();
CMakePersonElement* GetMakePersonElement();
CPersonBiographyElement* GetPersonBiographyElement();

// Getters by index: the wrapper, or null outside the range (and at or past
// the count of a counted table). The one-argument forms use g_game_data's
// table.
CCity* GetCity(CCityElement* table, int index);
CDistrict* GetDistrict(CDistrictElement* table, int index);
CForce* GetForce(CForceElement* table, int index);
CGunzei* GetGunzei(CGunzeiElement* table, int index);
CItem* GetItem(CItemElement* table, int index);
CButai* GetButai(CButaiElement* table, int index);
CKingdom* GetKingdom(CKingdomElement* table, int index);
CPerson* GetPerson(CPersonElement* table, int index);
CRank* GetRank(CRankElement* table, int index);
CActionUnit* GetActionUnit(CActionUnitElement* table, int index);
CHouse* GetHouse(CHouseElement* table, int index);
CHouseDesign* GetHouseDesign(CHouseDesignElement* table, int index);
CHisaku* GetHisaku(CHisakuElement* table, int index);  // 0..19
CHeika* GetHeika(CHeikaElement* table, int index);     // 0..4
CSingleCombatCard* GetSingleCombatCard(CSingleCombatCardElement* table, int index);
CSkill* GetSkill(CSkillElement* table, int index);
CTactics* GetTactics(CTacticsElement* table, int index);  // 0..68
CTechnology* GetTechnology(CTechnologyElement* table, int index);
CNetUserCard* GetNetUserCard(CNetUserCardElement* table, int index);
CNetUserHisaku* GetNetUserHisaku(CNetUserHisakuElement* table, int index);
CNetHistory* GetNetHistory(CNetHistoryElement* table, int index);
CNetRanking* GetNetRanking(CNetRankingElement* table, int index);
CNetCard* GetNetCard(CNetCardElement* table, int index);
CNetItem* GetNetItem(CNetItemElement* table, int index);
CNetParts* GetNetParts(CNetPartsElement* table, int index);
CNetCompose* GetNetCompose(CNetComposeElement* table, int index);
CPersonBiography* GetPersonBiography(CPersonBiographyElement* table, int index);

CCity* GetCity(int index);
CDistrict* GetDistrict(int index);
CForce* GetForce(int index);
CGunzei* GetGunzei(int index);
CItem* GetItem(int index);
CButai* GetButai(int index);
CKingdom* GetKingdom(int index);
CPerson* GetPerson(int index);
CRank* GetRank(int index);
CActionUnit* GetActionUnit(int index);
CHouse* GetHouse(int index);
CHouseDesign* GetHouseDesign(int index);
CHisaku* GetHisaku(int index);
CHeika* GetHeika(int index);
CSingleCombatCard* GetSingleCombatCard(int index);
CSkill* GetSkill(int index);
CTactics* GetTactics(int index);
CTechnology* GetTechnology(int index);
CNetUserCard* GetNetUserCard(int index);
CNetUserHisaku* GetNetUserHisaku(int index);
CNetHistory* GetNetHistory(int index);
CNetRanking* GetNetRanking(int index);
CNetCard* GetNetCard(int index);
CNetItem* GetNetItem(int index);
CNetParts* GetNetParts(int index);
CNetCompose* GetNetCompose(int index);
CPersonBiography* GetPersonBiography(int index);

// The highest index the capped getters answer.
inline constexpr int kLastTacticIndex = 68;
inline constexpr int kLastHisakuIndex = 19;
inline constexpr int kLastHeikaIndex = 4;
