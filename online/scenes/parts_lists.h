// The customisation screen's rules: the three part categories, building a
// category's list from the owned parts (with the search that finds the
// worn part's sub-kind), the profile's worn-part fields and the record the
// service takes. The customisation view calls these; nothing here draws.
#pragma once

#include <array>
#include <cstdint>

#include "ui/lists/columns/list_column.h"

class CNetParts;
class CNetPartsElement;

namespace online {

inline constexpr int kPartsCategoryCount = 3;
inline constexpr int kPartsListCapacity = 1000;
inline constexpr int kCustomizeRecordBytes = 8;

enum PartsCategoryId { kPartsBackground = 0, kPartsAvatar = 1, kPartsPlate = 2 };

struct PartsCategoryInfo {
  int part_type;       // the part master's type byte
  int sub_kinds;       // colours, avatar kinds, or 1
  int profile_offset;  // the worn part's u16 in the profile
  int image_kind;      // the online image kind of its pictures
};
const PartsCategoryInfo& GetPartsCategoryInfo(int category);

// One category's list: its current sub-kind, the owned parts of the
// category, and the entries of the current sub-kind.
struct PartsListState {
  int sub_kind = 0;
  int owned_count = 0;
  int entry_count = 0;
  std::array<ListEntry, kPartsListCapacity> entries{};
};

// The part master of a part id, or null. Only the loaded records are read.
CNetParts* FindNetPartById(int32_t part_id);
int32_t GetPartId(const CNetParts* part);   // -1
int GetPartType(const CNetParts* part);     // -1
int GetPartSubKind(const CNetParts* part);  // -1
int GetPartImage(const CNetParts* part);    // -1

// The part masters by id: Find answers what FindNetPartById answers (the
// record at index id when it holds that id, else the first record that
// does, else null) through the part table's index of its ids
// (CNetPartsElement::PartWithId) instead of a walk of the table. It reads
// the table as it is at each lookup.
class PartIdIndex {
 public:
  PartIdIndex();
  CNetParts* Find(int32_t part_id) const;

 private:
  CNetPartsElement* table_;
};

// Builds the category's entries for its sub-kind, the worn part checked.
// With search, the sub-kind is the first that holds the worn part (0 when
// none does) and the owned count is taken. Answers the checked entry's
// index, 0 when none. Reads at most 1000 owned parts and appends at most
// 1000 entries, whatever counts the service gave.
int BuildPartsList(int category, bool search, int32_t worn_part, PartsListState& state);

// Whether the player owns a part of the category with this sub-kind.
bool OwnsPartOfSubKind(int category, int sub_kind);

// The worn part of a category in the 264-byte profile, and setting it.
uint16_t GetProfilePart(const uint8_t* profile, int category);
void SetProfilePart(uint8_t* profile, int category, uint16_t part_id);

// The customisation record: u16 plate, background, avatar, 0.
using CustomizeRecord = std::array<uint8_t, kCustomizeRecordBytes>;
static_assert(sizeof(CustomizeRecord) == 8);
CustomizeRecord BuildCustomizeRecord(uint16_t plate, uint16_t background, uint16_t avatar);

}  // namespace online
