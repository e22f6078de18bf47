// The battle setup record: the two sides, their officers, the map, the
// mode, the seed values and the strengths a battle starts from. Its bytes
// are a file format (the first block of a replay file), read and written
// only through ReadBtlSetup/WriteBtlSetup, field by field, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "battle/units/setup_officer.h"

namespace battle {

inline constexpr uint32_t kBtlSetupMagic = 0x20120121;
inline constexpr int kSetupSides = 2;
inline constexpr int kSetupBlocks = 10;
inline constexpr int kSetupEntries = 6;
inline constexpr int kTechnologies = 22;
inline constexpr int kSideNameBytes = 200;
// One player name per commander slot (side * 10 + commander number).
inline constexpr int kPlayerNameBytes = 20;
inline constexpr std::size_t kBtlSetupBytes = 20792;
inline constexpr std::size_t kBtlSetupOfficerBytes = 168;
// The highest technology level a record may hold (a byte's range): the
// bonus, a percentage of base + step x (level - 1) with signed-byte base and
// step, stays within what the combat's arithmetic takes.
inline constexpr int32_t kMaxTechnologyLevel = 255;

struct BtlSetup {
  uint32_t m_magic = 0;
  int32_t m_secret_plan[2] = {};
  int32_t m_commander_officer[2] = {};
  int32_t m_technology_level[2][kTechnologies] = {};
  int32_t m_hq_strength[2] = {};
  int32_t m_map_no = 0;
  int32_t m_battle_mode = 0;
  int16_t m_match_seed = 0;
  int16_t m_progress_months = 0;
  BtlSetupOfficer m_officers[kSetupSides][kSetupBlocks][kSetupEntries];
  char m_side_name[2][kSideNameBytes] = {};
  int32_t m_gate_durability[4] = {};

  // Every entry Init, plans and commanders -1, technology, headquarters and
  // names 0; magic, map, mode, seeds and gates are the filler's.
  void Init();
  // Every byte 0 (the practice and tutorial fillers start from this).
  void Zero();
};

static_assert(sizeof(BtlSetup) == kBtlSetupBytes);
static_assert(sizeof(BtlSetupOfficer) == kBtlSetupOfficerBytes);
static_assert(offsetof(BtlSetup, m_magic) == 0);
static_assert(offsetof(BtlSetup, m_secret_plan) == 4);
static_assert(offsetof(BtlSetup, m_commander_officer) == 12);
static_assert(offsetof(BtlSetup, m_technology_level) == 20);
static_assert(offsetof(BtlSetup, m_hq_strength) == 196);
static_assert(offsetof(BtlSetup, m_map_no) == 204);
static_assert(offsetof(BtlSetup, m_battle_mode) == 208);
static_assert(offsetof(BtlSetup, m_match_seed) == 212);
static_assert(offsetof(BtlSetup, m_progress_months) == 214);
static_assert(offsetof(BtlSetup, m_officers) == 216);
static_assert(offsetof(BtlSetup, m_side_name) == 20376);
static_assert(offsetof(BtlSetup, m_gate_durability) == 20776);
static_assert(offsetof(BtlSetupOfficer, m_in_use) == 0);
static_assert(offsetof(BtlSetupOfficer, m_officer_id) == 4);
static_assert(offsetof(BtlSetupOfficer, m_given_name) == 8);
static_assert(offsetof(BtlSetupOfficer, m_family_name) == 13);
static_assert(offsetof(BtlSetupOfficer, m_name_reading) == 18);
static_assert(offsetof(BtlSetupOfficer, m_pad) == 43);
static_assert(offsetof(BtlSetupOfficer, m_face_id) == 44);
static_assert(offsetof(BtlSetupOfficer, m_tactic_id) == 48);
static_assert(offsetof(BtlSetupOfficer, m_routed_branch) == 52);
static_assert(offsetof(BtlSetupOfficer, m_unit_branch) == 56);
static_assert(offsetof(BtlSetupOfficer, m_troops) == 60);
static_assert(offsetof(BtlSetupOfficer, m_wounded) == 64);
static_assert(offsetof(BtlSetupOfficer, m_vitality_percent) == 68);
static_assert(offsetof(BtlSetupOfficer, m_leadership) == 72);
static_assert(offsetof(BtlSetupOfficer, m_war) == 76);
static_assert(offsetof(BtlSetupOfficer, m_intelligence) == 80);
static_assert(offsetof(BtlSetupOfficer, m_duel_inclination) == 84);
static_assert(offsetof(BtlSetupOfficer, m_skill) == 88);

// The record from exactly kBtlSetupBytes bytes; false (record untouched)
// for any other size.
bool ReadBtlSetup(const uint8_t* bytes, std::size_t size, BtlSetup* out);
// Writes the record's kBtlSetupBytes bytes; false when `capacity` is short.
bool WriteBtlSetup(const BtlSetup& setup, uint8_t* out, std::size_t capacity);

// True when a battle may open from the record; otherwise false with the
// reason in `why`.
bool ValidateBtlSetup(const BtlSetup& setup, std::string* why);

// Fills an entry from card master `card` with the owned card's experience
// (abilities: the card's base values + level - 1). 1, or 0 with the entry
// untouched when the card master does not exist.
int FillSetupOfficerEntry(BtlSetupOfficer* entry, int32_t card, int32_t experience);
// Fills an entry from officer `officer_id` with the given branch and
// troops. 1, or 0 when the officer does not exist (only the officer id is
// set then).
int FillSetupOfficerFromPerson(BtlSetupOfficer* entry, int32_t officer_id, int32_t unit_branch, int32_t troops);
// Family name then given name, each only when not empty, in the next
// scratch string.
char* GetSetupOfficerName(const BtlSetupOfficer& entry);

// The player name of commander slot `slot` (side * 10 + commander number):
// at most kPlayerNameBytes bytes up to the first NUL, a trailing lone
// lead byte cut. The field comes from the peer or the service and may be
// unterminated. Empty for a slot outside 0..19.
std::string GetSetupPlayerName(const BtlSetup& setup, int slot);

// Army of commander block `block` of side `side` (0..3).
inline int SetupArmyOf(int side, int block) { return side * 2 + (block != 0 ? 1 : 0); }

}  // namespace battle
