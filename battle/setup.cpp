/*
 * Moves a battle's setup record between its fixed-size byte form and BtlSetup, checks its values,
 * and fills officer entries from the game's card and person tables. Reading and writing share one
 * codec, CodeSetup, which hands each entry to CodeOfficer, so a change of field order affects both
 * directions at once. ReadBtlSetup checks only the size, and ValidateBtlSetup then judges the
 * contents, so bytes need both before their values are used as indexes. The fill functions set
 * m_in_use last, after the other fields are in place.
 */
#include "battle/setup.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "battle/byte_codec.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/ring_strings.h"
#include "foundation/sjis_string.h"

namespace battle {

// Resets the entry to its defaults but carries the tactic and the routed branch across the reset.
void BtlSetupOfficer::Init() {
  const int32_t tactic = m_tactic_id;
  const int32_t routed = m_routed_branch;
  *this = BtlSetupOfficer();
  m_tactic_id = tactic;
  m_routed_branch = routed;
}

// This is a partial reset: the magic, map number, battle mode, seed, progress months and gate
// durability keep their values. Secret plan and commander officer become -1, unlike in Zero, which
// makes them 0.
void BtlSetup::Init() {
  for (auto& side : m_officers)
    for (auto& block : side)
      for (BtlSetupOfficer& e : block) e.Init();
  for (int s = 0; s < 2; ++s) {
    m_secret_plan[s] = -1;
    m_commander_officer[s] = -1;
    m_hq_strength[s] = 0;
    for (int t = 0; t < kTechnologies; ++t) m_technology_level[s][t] = 0;
  }
  std::memset(m_side_name, 0, sizeof(m_side_name));
}

// Covers every field that CodeSetup codes, so a field added to the record needs a line here as
// well.
void BtlSetup::Zero() {
  m_magic = 0;
  std::memset(m_secret_plan, 0, sizeof(m_secret_plan));
  std::memset(m_commander_officer, 0, sizeof(m_commander_officer));
  std::memset(m_technology_level, 0, sizeof(m_technology_level));
  std::memset(m_hq_strength, 0, sizeof(m_hq_strength));
  m_map_no = 0;
  m_battle_mode = 0;
  m_match_seed = 0;
  m_progress_months = 0;
  for (auto& side : m_officers)
    for (auto& block : side)
      for (BtlSetupOfficer& e : block) {
        // The assignment restores the entry's own defaults, and only the officer id is then forced
        // to 0.
        e = BtlSetupOfficer();
        e.m_officer_id = 0;
      }
  std::memset(m_side_name, 0, sizeof(m_side_name));
  std::memset(m_gate_durability, 0, sizeof(m_gate_durability));
}

namespace {

// One codec for both directions: `Io` is ByteReader or ByteWriter, and the
// field order below is the record's byte order.
template <typename Io, typename Officer>
void CodeOfficer(Io& io, Officer& e) {
  // The choice has to be made at compile time: when writing, the entry is const and an assignment
  // to `v` would not compile.
  auto i32 = [&io](auto& v) {
    if constexpr (std::is_same_v<Io, ByteReader>)
      v = io.I32();
    else
      io.I32(v);
  };
  auto bytes = [&io](auto& v) {
    if constexpr (std::is_same_v<Io, ByteReader>)
      io.Bytes(&v, sizeof(v));
    else
      io.Bytes(&v, sizeof(v));
  };
  i32(e.m_in_use);
  i32(e.m_officer_id);
  // Names and padding are copied as raw bytes, with no check for a terminator; ValidateBtlSetup
  // looks for the NUL later.
  bytes(e.m_given_name);
  bytes(e.m_family_name);
  bytes(e.m_name_reading);
  bytes(e.m_pad);
  i32(e.m_face_id);
  i32(e.m_tactic_id);
  i32(e.m_routed_branch);
  i32(e.m_unit_branch);
  i32(e.m_troops);
  i32(e.m_wounded);
  i32(e.m_vitality_percent);
  i32(e.m_leadership);
  i32(e.m_war);
  i32(e.m_intelligence);
  i32(e.m_duel_inclination);
  for (auto& s : e.m_skill) i32(s);
}

template <typename Io, typename Setup>
void CodeSetup(Io& io, Setup& r) {
  constexpr bool kRead = std::is_same_v<Io, ByteReader>;
  auto i32 = [&io](auto& v) {
    if constexpr (kRead)
      v = io.I32();
    else
      io.I32(v);
  };
  if constexpr (kRead)
    r.m_magic = io.U32();
  else
    io.U32(r.m_magic);
  for (auto& v : r.m_secret_plan) i32(v);
  for (auto& v : r.m_commander_officer) i32(v);
  for (auto& side : r.m_technology_level)
    for (auto& v : side) i32(v);
  for (auto& v : r.m_hq_strength) i32(v);
  i32(r.m_map_no);
  i32(r.m_battle_mode);
  // These two fields take 16 bits each, unlike the 32-bit fields around them; coding them with
  // `i32` would shift everything that follows.
  if constexpr (kRead) {
    r.m_match_seed = io.I16();
    r.m_progress_months = io.I16();
  } else {
    io.I16(r.m_match_seed);
    io.I16(r.m_progress_months);
  }
  for (auto& side : r.m_officers)
    for (auto& block : side)
      for (auto& e : block) CodeOfficer(io, e);
  // Both sides' name blocks go through as one run of bytes, side 0 first.
  io.Bytes(&r.m_side_name, sizeof(r.m_side_name));
  for (auto& v : r.m_gate_durability) i32(v);
}

bool HasNul(const char* field, std::size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace

// The size must match exactly, and the record is decoded into a local first, so `out` keeps its
// old contents on any failure.
bool ReadBtlSetup(const uint8_t* bytes, std::size_t size, BtlSetup* out) {
  if (bytes == nullptr || out == nullptr || size != kBtlSetupBytes) return false;
  BtlSetup r;
  ByteReader io(bytes, size);
  CodeSetup(io, r);
  // Comparing the final position with kBtlSetupBytes catches a codec whose fields no longer add up
  // to the record's size.
  if (!io.ok() || io.pos() != kBtlSetupBytes) return false;
  *out = r;
  return true;
}

// The buffer may be larger than the record, but the bytes written must come to exactly
// kBtlSetupBytes.
bool WriteBtlSetup(const BtlSetup& setup, uint8_t* out, std::size_t capacity) {
  if (out == nullptr || capacity < kBtlSetupBytes) return false;
  ByteWriter io(out, capacity);
  CodeSetup(io, setup);
  return io.ok() && io.pos() == kBtlSetupBytes;
}

// Stops at the first bad value and leaves a short reason in `why`, which may be null and is not
// touched when the record passes. The magic is not looked at here.
bool ValidateBtlSetup(const BtlSetup& r, std::string* why) {
  char text[128];
  auto refuse = [&](const char* reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  const int32_t mode = r.m_battle_mode;
  // Mode 3 is refused along with everything outside 0..5.
  if (mode != 0 && mode != 1 && mode != 2 && mode != 4 && mode != 5) return refuse("battle mode");
  if (r.m_map_no < 0 || r.m_map_no > 47) return refuse("map number");
  for (int s = 0; s < 2; ++s) {
    // -1, the value Init sets, is accepted alongside 0..19.
    if (r.m_secret_plan[s] < -1 || r.m_secret_plan[s] > 19) return refuse("secret plan");
    if (!HasNul(r.m_side_name[s], kSideNameBytes)) return refuse("side name");
    if (r.m_hq_strength[s] < 0) return refuse("headquarters strength");
    for (int32_t level : r.m_technology_level[s])
      if (level < 0 || level > kMaxTechnologyLevel) return refuse("technology level");
  }
  for (int32_t g : r.m_gate_durability)
    if (g < 0) return refuse("gate durability");
  for (int s = 0; s < 2; ++s) {
    // Block 0 forms the first army and all later blocks together the second; each may hold at most
    // 8 units.
    int army[2] = {};
    for (int k = 0; k < kSetupBlocks; ++k) {
      // A block counts towards the armies only if its first entry is in use. Used entries behind
      // an unused first one still have their values checked but are not counted.
      const bool takes_part = r.m_officers[s][k][0].m_in_use == 1;
      for (int j = 0; j < kSetupEntries; ++j) {
        const BtlSetupOfficer& e = r.m_officers[s][k][j];
        std::snprintf(text, sizeof(text), "officer %d/%d/%d: ", s, k, j);
        auto refuse_entry = [&](const char* what) { return refuse((std::string(text) + what).c_str()); };
        if (e.m_in_use != 0 && e.m_in_use != 1) return refuse_entry("in-use flag");
        // Names are checked before the in-use test, so even an unused entry needs its terminators,
        // while its numbers may hold anything.
        if (!HasNul(e.m_given_name, sizeof(e.m_given_name)) || !HasNul(e.m_family_name, sizeof(e.m_family_name)) ||
            !HasNul(e.m_name_reading, sizeof(e.m_name_reading)))
          return refuse_entry("name without its NUL");
        if (e.m_in_use == 0) continue;
        if (e.m_routed_branch < 0 || e.m_routed_branch > 4 || e.m_unit_branch < 0 || e.m_unit_branch > 4)
          return refuse_entry("troop branch");
        if (e.m_troops < 0 || e.m_troops > 1000000 || e.m_wounded < 0 || e.m_vitality_percent < 0 ||
            e.m_leadership < 0 || e.m_war < 0 || e.m_intelligence < 0)
          return refuse_entry("troops or strength");
        if (e.m_duel_inclination < 0 || e.m_duel_inclination > 7) return refuse_entry("duel inclination");
        for (int32_t flag : e.m_skill)
          if (flag != 0 && flag != 1) return refuse_entry("skill flag");
        if (takes_part) ++army[k != 0 ? 1 : 0];
      }
    }
    if (army[0] > 8 || army[1] > 8) return refuse("more than 8 units in an army");
    if (army[0] + army[1] > 16) return refuse("more than 16 units on a side");
  }
  return true;
}

namespace {

// A record's text into a name field: at most `room` - 1 bytes, never a
// double-byte character cut in two, then the NUL.
template <std::size_t N>
void CopyName(char (&field)[N], const char* text) {
  // Clearing the whole field first leaves zeros behind a short name, so equal names give equal
  // record bytes.
  std::memset(field, 0, N);
  CopySjisStringBounded(text, field, nullptr, static_cast<int>(N) - 1);
}

}  // namespace

// Returns 0 and leaves the entry untouched when it is null or the card has no record. Both
// branches come from the card's single value, and wounded and vitality start at 0 and 100.
int FillSetupOfficerEntry(BtlSetupOfficer* entry, int32_t card, int32_t experience) {
  using namespace gamedata;
  const CNetCard* master = GetNetCard(card);
  if (entry == nullptr || master == nullptr || master->record() == nullptr) return 0;
  const uint8_t* r = master->record();
  entry->m_officer_id = net_card::OfficerId::Get(r);
  CopyName(entry->m_given_name, ReadText<net_card::GivenName>(r));
  CopyName(entry->m_family_name, ReadText<net_card::FamilyName>(r));
  CopyName(entry->m_name_reading, ReadText<net_card::Reading>(r));
  entry->m_pad = 0;
  entry->m_face_id = net_card::FaceId::Get(r);
  entry->m_tactic_id = net_card::Tactic::Get(r);
  entry->m_routed_branch = entry->m_unit_branch = net_card::Heika::Get(r);
  entry->m_troops = net_card::Troops::Get(r);
  entry->m_wounded = 0;
  entry->m_vitality_percent = 100;
  // Level 1 adds nothing: a card with leadership 70 has 70 at level 1 and 73 at level 4. War and
  // intelligence rise by the same amount.
  const int level = GetCardLevelForExp(experience);
  entry->m_leadership = net_card::Leadership::Get(r) + level - 1;
  entry->m_war = net_card::War::Get(r) + level - 1;
  entry->m_intelligence = net_card::Intelligence::Get(r) + level - 1;
  entry->m_duel_inclination = net_card::DuelInclination::Get(r);
  for (int32_t& f : entry->m_skill) f = 0;
  for (int slot = 0; slot < net_card::kSkillSlots; ++slot) {
    // The byte is read as signed, so 0xFF becomes -1 and is skipped, as is anything from 20 up; a
    // skill listed twice just sets its flag again.
    const int s = static_cast<int8_t>(r[net_card::kSkills + slot]);
    if (s >= 0 && s < 20) entry->m_skill[s] = 1;
  }
  entry->m_in_use = 1;
  return 1;
}

// Unlike the card version, the caller chooses the unit's branch and troops, which are stored
// unchecked; the person's own branch goes only to m_routed_branch.
int FillSetupOfficerFromPerson(BtlSetupOfficer* entry, int32_t officer_id, int32_t unit_branch, int32_t troops) {
  using namespace gamedata;
  if (entry == nullptr) return 0;
  // The id is stored before the person is looked up, so a failed call still changes it, while
  // m_in_use and the other fields keep their old values.
  entry->m_officer_id = officer_id;
  const CPerson* officer = GetPerson(officer_id);
  if (officer == nullptr || !officer->IsValid()) return 0;
  const uint8_t* r = officer->record();
  CopyName(entry->m_given_name, ReadText<person::GivenName>(r));
  CopyName(entry->m_family_name, ReadText<person::FamilyName>(r));
  CopyName(entry->m_name_reading, GetPersonNameReading(officer));
  entry->m_pad = 0;
  entry->m_face_id = person::Face::Get(r);
  entry->m_tactic_id = person::Tactic::Get(r);
  entry->m_routed_branch = person::Heika::Get(r);
  entry->m_unit_branch = unit_branch;
  entry->m_troops = troops;
  entry->m_wounded = 0;
  entry->m_vitality_percent = 100;
  entry->m_leadership = GetPersonLeadership(officer);
  entry->m_war = GetPersonWar(officer);
  entry->m_intelligence = GetPersonIntelligence(officer);
  // A signed 3-bit field: a negative value counts as no inclination (the
  // record allows 0..7).
  const int32_t inclination = person::Grade::Get(r);
  entry->m_duel_inclination = inclination < 0 ? 0 : inclination;
  for (int s = 0; s < 20; ++s) entry->m_skill[s] = PersonHasSkill(officer, s) ? 1 : 0;
  entry->m_in_use = 1;
  return 1;
}

// Joins family name and given name, in that order, skipping an empty part. The result lives in a
// shared ring of slots that later calls reuse, so copy it if it must last, and do not free it.
char* GetSetupOfficerName(const BtlSetupOfficer& entry) {
  char* out = g_ring_strings.Next();
  out[0] = '\0';
  const int room = CRingStringBuffer::kSlotSize - 1;
  char part[26];
  CopyStringN(part, 5, entry.m_family_name);
  // The explicit NUL limits the part to one byte less than its field, whatever the field
  // contained.
  part[sizeof(entry.m_family_name) - 1] = '\0';
  if (part[0] != '\0') AppendStringN(room, out, part);
  CopyStringN(part, 5, entry.m_given_name);
  part[sizeof(entry.m_given_name) - 1] = '\0';
  if (part[0] != '\0') AppendStringN(room, out, part);
  return out;
}

// Slots run on from side 0 to side 1 with ten names each: slot 13 is side 1, fourth name, at
// offset 3 * kPlayerNameBytes. A slot out of range gives an empty string.
std::string GetSetupPlayerName(const BtlSetup& setup, int slot) {
  if (slot < 0 || slot >= kSetupSides * 10) return {};
  const char* field = setup.m_side_name[slot / 10] + (slot % 10) * kPlayerNameBytes;
  int n = 0;
  while (n < kPlayerNameBytes && field[n] != 0) {
    // A lead byte whose trail byte is missing (the NUL or the field's end)
    // ends the name.
    if (IsSjisLeadByte(static_cast<unsigned char>(field[n]))) {
      if (n + 1 >= kPlayerNameBytes || field[n + 1] == 0) break;
      n += 2;
    } else {
      ++n;
    }
  }
  // The length is passed explicitly because a name may fill its field and have no NUL of its own.
  return std::string(field, static_cast<std::size_t>(n));
}

}  // namespace battle
