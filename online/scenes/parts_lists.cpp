/*
 * Turns the owned parts into the lists of the customisation screen and moves worn-part ids in and
 * out of byte records. Both list building and the sub-kind ownership test read one per-thread
 * snapshot, which joins each owned record to its part master and is retaken when the stamp of
 * either table moves. A list is then one or more filtering passes over that snapshot, written into
 * the caller's PartsListState. The profile accessors take their offsets from the same category
 * table as the filter.
 */
#include "online/scenes/parts_lists.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"

namespace online {
namespace {

namespace parts = gamedata::net_parts;

// Indexed by PartsCategoryId, so the row order must follow the enum. The three profile offsets
// 134, 136 and 138 are neighbouring u16 fields.
constexpr PartsCategoryInfo kCategories[kPartsCategoryCount] = {
    {2, 8, 136, 1},  // backgrounds, by colour
    {3, 5, 138, 0},  // avatars, by kind
    {1, 1, 134, 3},  // plates
};
// The answer for a category out of range. Its offset of -1 is what makes the profile accessors do
// nothing, and its 0 sub-kinds leave a loop over them empty.
constexpr PartsCategoryInfo kNoCategory{-1, 0, -1, -1};

const uint8_t* RecordOf(const CNetParts* p) { return p != nullptr ? p->record() : nullptr; }

// Keeps a count from the tables within the fixed arrays here: -3 becomes 0 and 1200 becomes 1000.
int LoadedCount(int32_t count) { return std::clamp(count, 0, kPartsListCapacity); }

// The part masters of the owned parts (null where none) and the sub-kinds
// they hold by category. The screen builds a list at each sub-kind button
// and asks once per sub-kind which are owned: one walk of the owned parts
// answers them all until either table changes (the stamps it was taken
// at).
using OwnedParts = std::array<CNetParts*, kPartsListCapacity>;
constexpr int kSubKindValues = 256;  // a sub-kind is the master's byte
struct OwnedPartsView {
  bool taken = false;
  uint64_t owned_stamp = 0;
  uint64_t parts_stamp = 0;
  int count = 0;
  OwnedParts parts{};
  std::bitset<kSubKindValues> sub_kinds[kPartsCategoryCount];
};

// The snapshot is thread_local, so no lock guards it, and the reference returned is rewritten by a
// later call on the same thread once a stamp has changed. Callers should use it at once and not
// keep it.
const OwnedPartsView& OwnedPartsNow() {
  thread_local OwnedPartsView view;
  CNetUserPartsElement* owned = GetNetUserPartsElement();
  const uint64_t owned_stamp = owned->stamp();
  const uint64_t parts_stamp = GetNetPartsElement()->stamp();
  if (view.taken && view.owned_stamp == owned_stamp && view.parts_stamp == parts_stamp) return view;
  view.count = LoadedCount(owned->count());
  const PartIdIndex index;
  for (auto& bits : view.sub_kinds) bits.reset();
  for (int k = 0; k < view.count; ++k) {
    // An owned id without a master gives null here. The slot stays in place, and since GetPartType
    // answers -1 for null, which matches no category, no sub-kind bit is set for it.
    CNetParts* part = index.Find(gamedata::net_user_parts::PartId::Get(owned->Record(k)));
    view.parts[k] = part;
    const int type = GetPartType(part);
    for (int category = 0; category < kPartsCategoryCount; ++category) {
      if (type == kCategories[category].part_type)
        view.sub_kinds[category].set(static_cast<size_t>(GetPartSubKind(part)));
    }
  }
  // The stamps stored are those read before the walk, so a change made after that reading shows as
  // a difference at the next call.
  view.owned_stamp = owned_stamp;
  view.parts_stamp = parts_stamp;
  view.taken = true;
  return view;
}

// One pass over the owned parts for the current sub-kind. Answers the
// checked entry's index or -1.
int FillPass(const OwnedParts& parts, int owned, int category, bool count_owned, int32_t worn_part,
             PartsListState& state) {
  const PartsCategoryInfo& info = kCategories[category];
  state.entry_count = 0;
  int checked = -1;
  for (int k = 0; k < owned; ++k) {
    CNetParts* part = parts[k];
    if (part == nullptr || GetPartType(part) != info.part_type) continue;
    // Counted before the sub-kind filter, so owned_count covers the whole category. The caller
    // asks for it in one pass only, or parts would be counted once per sub-kind.
    if (count_owned) ++state.owned_count;
    if (GetPartSubKind(part) != state.sub_kind) continue;
    if (state.entry_count >= kPartsListCapacity) continue;
    const bool worn = GetPartId(part) == worn_part;
    if (worn && checked < 0) checked = state.entry_count;
    state.entries[state.entry_count++] = {part, 1, worn ? 1 : 0};
  }
  return checked;
}

}  // namespace

const PartsCategoryInfo& GetPartsCategoryInfo(int category) {
  return category >= 0 && category < kPartsCategoryCount ? kCategories[category] : kNoCategory;
}

CNetParts* FindNetPartById(int32_t part_id) {
  CNetPartsElement* table = GetNetPartsElement();
  const int loaded = LoadedCount(table->count());
  // The sample and the service keep part i at index i; look there first.
  if (part_id >= 0 && part_id < loaded && GetPartId(GetNetParts(part_id)) == part_id) return GetNetParts(part_id);
  for (int i = 0; i < loaded; ++i) {
    CNetParts* p = GetNetParts(i);
    if (GetPartId(p) == part_id) return p;
  }
  return nullptr;
}

PartIdIndex::PartIdIndex() : table_(GetNetPartsElement()) {}

CNetParts* PartIdIndex::Find(int32_t part_id) const { return table_->PartWithId(part_id); }

// These four getters answer -1 for a null part as well as for one without a record, so callers can
// pass a lookup result straight in.
int32_t GetPartId(const CNetParts* p) { return RecordOf(p) != nullptr ? parts::PartId::Get(RecordOf(p)) : -1; }
int GetPartType(const CNetParts* p) { return RecordOf(p) != nullptr ? parts::Kind::Get(RecordOf(p)) : -1; }
int GetPartSubKind(const CNetParts* p) { return RecordOf(p) != nullptr ? parts::SubKind::Get(RecordOf(p)) : -1; }
int GetPartImage(const CNetParts* p) { return RecordOf(p) != nullptr ? parts::Image::Get(RecordOf(p)) : -1; }

int BuildPartsList(int category, bool search, int32_t worn_part, PartsListState& state) {
  state.entries.fill({nullptr, 1, 0});
  state.entry_count = 0;
  if (category < 0 || category >= kPartsCategoryCount) return 0;
  const OwnedPartsView& view = OwnedPartsNow();
  const OwnedParts& parts = view.parts;
  const int owned = view.count;
  // Without search the caller's sub_kind and owned_count are kept, and only the entries are
  // rebuilt.
  if (!search) return std::max(FillPass(parts, owned, category, false, worn_part, state), 0);

  state.sub_kind = 0;
  state.owned_count = 0;
  const int sub_kinds = kCategories[category].sub_kinds;
  for (int sub = 0; sub < sub_kinds; ++sub) {
    state.sub_kind = sub;
    // Each pass overwrites the entries of the one before, so returning at the first hit leaves the
    // state holding exactly that sub-kind's list. For an avatar of sub-kind 3, passes 0 to 2
    // answer -1 and pass 3 ends the search.
    const int checked = FillPass(parts, owned, category, sub == 0, worn_part, state);
    if (checked >= 0) return checked;
  }
  // The last pass left the final sub-kind's entries behind, so sub-kind 0 is filled again to make
  // the list agree with state.sub_kind.
  state.sub_kind = 0;
  FillPass(parts, owned, category, false, worn_part, state);
  return 0;
}

bool OwnsPartOfSubKind(int category, int sub_kind) {
  if (category < 0 || category >= kPartsCategoryCount) return false;
  // std::bitset::test throws on an index out of range, so the range is checked first.
  if (sub_kind < 0 || sub_kind >= kSubKindValues) return false;
  return OwnedPartsNow().sub_kinds[category].test(static_cast<size_t>(sub_kind));
}

uint16_t GetProfilePart(const uint8_t* profile, int category) {
  const int at = GetPartsCategoryInfo(category).profile_offset;
  if (profile == nullptr || at < 0) return 0;
  // Low byte first: bytes 2 and 1 read as 2 + 256 = 258.
  return static_cast<uint16_t>(profile[at] | profile[at + 1] << 8);
}

void SetProfilePart(uint8_t* profile, int category, uint16_t part_id) {
  const int at = GetPartsCategoryInfo(category).profile_offset;
  if (profile == nullptr || at < 0) return;
  profile[at] = static_cast<uint8_t>(part_id);
  profile[at + 1] = static_cast<uint8_t>(part_id >> 8);
}

// The order is plate, background, avatar, which differs from the category order. Each id goes low
// byte first, and the last two bytes stay 0.
CustomizeRecord BuildCustomizeRecord(uint16_t plate, uint16_t background, uint16_t avatar) {
  return {static_cast<uint8_t>(plate),
          static_cast<uint8_t>(plate >> 8),
          static_cast<uint8_t>(background),
          static_cast<uint8_t>(background >> 8),
          static_cast<uint8_t>(avatar),
          static_cast<uint8_t>(avatar >> 8),
          0,
          0};
}

}  // namespace online
