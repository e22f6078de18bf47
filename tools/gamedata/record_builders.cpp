/*
 * Fills fixed-size record images field by field, checking each value before it is stored. A setter
 * that cannot store its value leaves the bytes alone and records a message, so chained calls carry
 * on and the caller checks ok() once at the end. The Blank functions and the action unit
 * constructor provide starting records whose links or pattern differ from plain zeros.
 */
#include "tools/gamedata/record_builders.h"

#include <cstring>

#include "data/gamedata/game_data.h"

namespace gamedata_tools {

RecordBuilder::RecordBuilder(const char* kind, size_t size) : kind_(kind), bytes_(size, '\0') {}

RecordBuilder& RecordBuilder::SetByte(size_t offset, uint8_t value) {
  if (offset < bytes_.size()) {
    bytes_[offset] = static_cast<char>(value);
  } else {
    Refuse("byte offset", static_cast<int64_t>(offset));
  }
  return *this;
}

RecordBuilder& RecordBuilder::SetLe32(size_t offset, uint32_t value) {
  // All four bytes must fit: a 16-byte record takes offsets up to 12, aligned or not.
  if (offset + 4 <= bytes_.size()) {
    gamedata::StoreLe32(data() + offset, value);
  } else {
    Refuse("word offset", static_cast<int64_t>(offset));
  }
  return *this;
}

void RecordBuilder::Refuse(const char* name, int64_t value) {
  // The first refusal wins, so the message points at the earliest bad value in a chain.
  if (!error_.empty()) return;
  error_ = std::string(kind_) + ": " + name + " refuses " + std::to_string(value);
}

void RecordBuilder::SetText(const char* name, int offset, int room, std::string_view text, bool nul_optional) {
  // With room 8, a text may have 7 bytes, or 8 when the terminating NUL is optional. A NUL inside
  // the text is refused, as it would end the text early.
  const size_t need = text.size() + (nul_optional ? 0 : 1);
  if (need > static_cast<size_t>(room) || text.find('\0') != std::string_view::npos) {
    if (error_.empty()) {
      error_ = std::string(kind_) + ": " + name + " refuses a text of " + std::to_string(text.size()) +
               " bytes (room " + std::to_string(room) + ")";
    }
    return;
  }
  // Clearing the whole room first keeps the tail of a longer earlier text from surviving.
  std::memset(data() + offset, 0, static_cast<size_t>(room));
  std::memcpy(data() + offset, text.data(), text.size());
}

void RecordBuilder::SetListWord(const char* name, int offset, int count, int k, int64_t value) {
  // The value arrives as 64 bits so that the range is tested before narrowing. The message shows
  // the value even when k was at fault.
  if (k < 0 || k >= count || value < INT32_MIN || value > INT32_MAX) {
    Refuse(name, value);
    return;
  }
  gamedata::StoreLe32(data() + offset + 4 * k, static_cast<uint32_t>(value));
}

void RecordBuilder::SetListByte(const char* name, int offset, int count, int k, int64_t value, bool is_signed) {
  // The same byte holds -128..127 or 0..255, depending on the field.
  const int64_t lo = is_signed ? -128 : 0;
  const int64_t hi = is_signed ? 127 : 255;
  if (k < 0 || k >= count || value < lo || value > hi) {
    Refuse(name, value);
    return;
  }
  data()[offset + k] = static_cast<uint8_t>(value);
}

// Links are set to -1 because 0 is a usable table index, so a zeroed record would point at entry
// 0.
PersonBuilder PersonBuilder::Blank(int id) {
  PersonBuilder b;
  b.Id(id).Rank(-1).Lineage(-1).Father(-1).Mother(-1).SwornGroup(-1);
  b.District(-1).Location(-1).Facility(-1).RefusedForce(-1).Heika(-1).Tactic(-1);
  for (int k = 0; k < gd::person::kSpouseCount; ++k) b.Spouse(k, -1);
  for (int k = 0; k < gd::person::kLikeCount; ++k) b.Liked(k, -1).Disliked(k, -1);
  return b;
}

GunzeiBuilder GunzeiBuilder::Blank() {
  GunzeiBuilder b;
  b.Commander(-1).District(-1).City(-1);
  for (int k = 0; k < gd::gunzei::kUnitCount; ++k) b.Unit(k, -1);
  return b;
}

ActionUnitBuilder::ActionUnitBuilder() : RecordBuilder("action unit", gd::action_unit::kBytes) {
  CActionUnitElement::WriteEmptyRecord(data());
}

ItemBuilder ItemBuilder::Blank() {
  ItemBuilder b;
  b.BonusAbility(-1).GrantedSkill(-1).Owner(-1);
  return b;
}

}  // namespace gamedata_tools
