/*
 * Reads typed fields at fixed byte offsets out of the raw blocks of the user record. An accessor
 * that takes an index checks it first, turns it into a byte offset and copies the value out
 * through At; a bad index yields the default without touching the block. Nothing is changed here,
 * and the returned pointers point into the record itself, so they are valid only as long as it is.
 */
#include "online/records/user_record_access.h"

namespace online {
namespace {

// The blocks are plain bytes, so memcpy avoids alignment and aliasing trouble. Values are taken in
// the machine's own byte order, and the offset is not checked here.
template <class T>
T At(const uint8_t* base, std::size_t offset) {
  T v;
  std::memcpy(&v, base + offset, sizeof v);
  return v;
}

bool SideOk(int side) { return side >= 0 && side <= 1; }
bool SlotOk(int slot) { return slot >= 0 && slot <= 5; }
// Call only after SideOk: a negative side would be cast to a huge offset.
std::size_t Side(int side) { return static_cast<std::size_t>(side) * kDetailSideBytes; }
// Side 1, unit 2 starts at 288 + 32 = 320. Six units fill the first 96 bytes of a side, and the
// side's own fields follow them.
std::size_t Unit(int side, int unit) { return Side(side) + static_cast<std::size_t>(unit) * kDetailUnitBytes; }

}  // namespace

int64_t GetDeckCardId(const OnlineUserRecord& r, int slot) {
  return SlotOk(slot) ? At<int64_t>(r.deck_for_edit, 8 * static_cast<std::size_t>(slot)) : -1;
}

int32_t GetBattleDetailFirstUserId(const OnlineUserRecord& r) { return At<int32_t>(r.battle_detail, 96); }

int32_t GetDetailStartReserves(const OnlineUserRecord& r, int side) {
  // Side 1 is read at 288 + 100 = 388.
  return SideOk(side) ? At<int32_t>(r.battle_detail, Side(side) + 100) : 0;
}
int32_t GetDetailReserves(const OnlineUserRecord& r, int side) {
  return SideOk(side) ? At<int32_t>(r.battle_detail, Side(side) + 104) : 0;
}
int32_t GetDetailSideValue(const OnlineUserRecord& r, int side) {
  return SideOk(side) ? At<int32_t>(r.battle_detail, Side(side) + 108) : 0;
}
int GetDetailLostOfficers(const OnlineUserRecord& r, int side) {
  return SideOk(side) ? r.battle_detail[Side(side) + 115] : 0;
}
int GetDetailSecretPlanUsed(const OnlineUserRecord& r, int side) {
  // The default is -1, so a stored 0 can be told from a bad side.
  return SideOk(side) ? At<int16_t>(r.battle_detail, Side(side) + 112) : -1;
}
const uint8_t* GetDetailSideRecord(const OnlineUserRecord& r, int side) {
  // The record starts 128 bytes into the side and can take up the remaining 160 of its 288 bytes.
  return SideOk(side) ? r.battle_detail + Side(side) + 128 : nullptr;
}
int32_t GetDetailUnitValue(const OnlineUserRecord& r, int side, int unit) {
  return SideOk(side) && SlotOk(unit) ? At<int32_t>(r.battle_detail, Unit(side, unit)) : 0;
}
int GetDetailUnitId(const OnlineUserRecord& r, int side, int unit) {
  return SideOk(side) && SlotOk(unit) ? At<int16_t>(r.battle_detail, Unit(side, unit) + 4) : -1;
}
int GetDetailUnitStartTroops(const OnlineUserRecord& r, int side, int unit) {
  // Read as unsigned, so counts above 32767 do not turn negative.
  return SideOk(side) && SlotOk(unit) ? At<uint16_t>(r.battle_detail, Unit(side, unit) + 6) : 0;
}
int32_t GetDetailUnitTroops(const OnlineUserRecord& r, int side, int unit) {
  return SideOk(side) && SlotOk(unit) ? At<int32_t>(r.battle_detail, Unit(side, unit) + 12) : 0;
}
int GetDetailUnitLost(const OnlineUserRecord& r, int side, int unit) {
  return SideOk(side) && SlotOk(unit) ? r.battle_detail[Unit(side, unit) + 9] : 0;
}

const uint8_t* GetBattleDetailSide(const OnlineUserRecord& r, int side) {
  // Sides in this block are 160 bytes apart, not 288 as in the battle detail.
  return SideOk(side) ? r.battle_result + static_cast<std::size_t>(side) * kSideRecordBytes : nullptr;
}

int GetMatchOwnOfficer(const OnlineUserRecord& r, int slot) {
  // Six 16-bit entries fill bytes 408 to 419; the 32-bit card values follow directly at 420.
  return SlotOk(slot) ? At<int16_t>(r.match_result, 408 + 2 * static_cast<std::size_t>(slot)) : 0;
}
int32_t GetMatchOwnCardValue(const OnlineUserRecord& r, int slot) {
  return SlotOk(slot) ? At<int32_t>(r.match_result, 420 + 4 * static_cast<std::size_t>(slot)) : 0;
}
int GetMatchOpponentOfficer(const OnlineUserRecord& r, int slot) {
  // The opponent's arrays repeat the own layout 40 bytes later: 448 for 408, and 460 for 420.
  return SlotOk(slot) ? At<int16_t>(r.match_result, 448 + 2 * static_cast<std::size_t>(slot)) : 0;
}
int32_t GetMatchOpponentCardValue(const OnlineUserRecord& r, int slot) {
  return SlotOk(slot) ? At<int32_t>(r.match_result, 460 + 4 * static_cast<std::size_t>(slot)) : 0;
}
int32_t GetMatchOpponentId(const OnlineUserRecord& r) { return At<int32_t>(r.match_result, kMatchOpponentId); }

}  // namespace online
