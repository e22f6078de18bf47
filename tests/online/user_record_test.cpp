// The online user record: accessors with their defaults, block operations
// and the id and password fields.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "online/client/online_user_record.h"
#include "online/document/session_calls.h"
#include "online/records/user_record_access.h"

namespace online {
namespace {

// Pins the byte layout behind the user record's accessors. The tests fill a heap record with zeros
// or a marker byte, write raw values at literal offsets or call the block functions, and compare
// the result, so a field that moves shows up as a wrong number. Put copies with memcpy, which
// needs no alignment, and its template argument fixes how many bytes are written. The last test
// leaves the record and checks the start values of new array elements.
template <class T>
void Put(uint8_t* block, std::size_t offset, T v) {
  std::memcpy(block + offset, &v, sizeof v);
}

TEST(UserRecord, DeckAndMatchAccessors) {
  auto r = std::make_unique<OnlineUserRecord>();
  std::memset(r.get(), 0, sizeof *r);
  // The low half has its top bit set on purpose. If it were sign-extended while the halves are
  // joined, the upper half would turn into -1 and the slot number in it would be lost.
  for (int s = 0; s < 6; ++s) Put<int64_t>(r->deck_for_edit, 8 * s, (int64_t{s + 1} << 32) | 0x80000000u);
  EXPECT_EQ(GetDeckCardId(*r, 0), (int64_t{1} << 32) | 0x80000000u);
  EXPECT_EQ(GetDeckCardId(*r, 5), (int64_t{6} << 32) | 0x80000000u);
  EXPECT_EQ(GetDeckCardId(*r, 6), -1);  // both halves -1
  EXPECT_EQ(GetDeckCardId(*r, -1), -1);

  for (int s = 0; s < 6; ++s) {
    // Six 16-bit ids from 408 end at 420, where the six 32-bit values begin; the opponent's arrays
    // follow the same pattern at 448 and 460.
    Put<int16_t>(r->match_result, 408 + 2 * s, static_cast<int16_t>(s == 2 ? -1 : 300 + s));
    Put<int32_t>(r->match_result, 420 + 4 * s, 1000 + s);
    Put<int16_t>(r->match_result, 448 + 2 * s, static_cast<int16_t>(-2 - s));
    Put<int32_t>(r->match_result, 460 + 4 * s, -1000 - s);
  }
  Put<int32_t>(r->match_result, 388, 77);
  EXPECT_EQ(GetMatchOwnOfficer(*r, 0), 300);
  EXPECT_EQ(GetMatchOwnOfficer(*r, 2), -1);  // sign-extended
  EXPECT_EQ(GetMatchOwnOfficer(*r, 6), 0);
  EXPECT_EQ(GetMatchOwnCardValue(*r, 5), 1005);
  EXPECT_EQ(GetMatchOwnCardValue(*r, -1), 0);
  EXPECT_EQ(GetMatchOpponentOfficer(*r, 1), -3);
  EXPECT_EQ(GetMatchOpponentOfficer(*r, 6), 0);
  EXPECT_EQ(GetMatchOpponentCardValue(*r, 0), -1000);
  EXPECT_EQ(GetMatchOpponentCardValue(*r, 6), 0);
  EXPECT_EQ(GetMatchOpponentId(*r), 77);
}

TEST(UserRecord, BattleDetailAccessors) {
  auto r = std::make_unique<OnlineUserRecord>();
  std::memset(r.get(), 0, sizeof *r);
  for (int side = 0; side < 2; ++side) {
    // The sides lie 288 bytes apart. Six units of 16 bytes fill the first 96 bytes of each, and
    // the side's own fields start right there.
    uint8_t* s = r->battle_detail + 288 * side;
    for (int u = 0; u < 6; ++u) {
      Put<int32_t>(s, 16 * u, 10 * side + u);
      Put<int16_t>(s, 16 * u + 4, static_cast<int16_t>(u == 3 ? -5 : 100 + u));
      // 60000 does not fit a signed 16-bit number, so an accessor reading it as signed would
      // return a negative count.
      Put<uint16_t>(s, 16 * u + 6, static_cast<uint16_t>(60000 + u));
      s[16 * u + 9] = static_cast<uint8_t>(u & 1);
      Put<int32_t>(s, 16 * u + 12, 5000 * (side + 1) + u);
    }
    Put<int32_t>(s, 96, 900 + side);
    Put<int32_t>(s, 100, 11 + side);
    Put<int32_t>(s, 104, 21 + side);
    Put<int32_t>(s, 108, 31 + side);
    Put<int16_t>(s, 112, static_cast<int16_t>(side == 0 ? -1 : 7));
    // Also above the signed range: 201 has to come back as 201, not as -55.
    s[115] = static_cast<uint8_t>(200 + side);
  }
  EXPECT_EQ(GetBattleDetailFirstUserId(*r), 900);
  EXPECT_EQ(GetDetailStartReserves(*r, 1), 12);
  EXPECT_EQ(GetDetailReserves(*r, 0), 21);
  EXPECT_EQ(GetDetailSideValue(*r, 1), 32);
  EXPECT_EQ(GetDetailLostOfficers(*r, 1), 201);
  EXPECT_EQ(GetDetailSecretPlanUsed(*r, 0), -1);
  EXPECT_EQ(GetDetailSecretPlanUsed(*r, 1), 7);
  EXPECT_EQ(GetDetailSideRecord(*r, 1), r->battle_detail + 288 + 128);
  EXPECT_EQ(GetDetailUnitValue(*r, 1, 5), 15);
  EXPECT_EQ(GetDetailUnitId(*r, 0, 3), -5);
  EXPECT_EQ(GetDetailUnitStartTroops(*r, 1, 2), 60002);
  EXPECT_EQ(GetDetailUnitTroops(*r, 1, 4), 10004);
  EXPECT_EQ(GetDetailUnitLost(*r, 0, 1), 1);
  // Out of range: the stated defaults.
  EXPECT_EQ(GetDetailUnitId(*r, 0, 6), -1);
  EXPECT_EQ(GetDetailUnitTroops(*r, 2, 0), 0);
  EXPECT_EQ(GetDetailStartReserves(*r, 2), 0);
  EXPECT_EQ(GetDetailReserves(*r, -1), 0);
  EXPECT_EQ(GetDetailSideValue(*r, 2), 0);
  EXPECT_EQ(GetDetailLostOfficers(*r, 2), 0);
  EXPECT_EQ(GetDetailSecretPlanUsed(*r, 2), -1);
  EXPECT_EQ(GetDetailSideRecord(*r, 2), nullptr);
  EXPECT_EQ(GetDetailUnitValue(*r, 0, -1), 0);
  EXPECT_EQ(GetDetailUnitStartTroops(*r, 0, 6), 0);
  EXPECT_EQ(GetDetailUnitLost(*r, 2, 0), 0);
  EXPECT_EQ(GetBattleDetailSide(*r, 1), r->battle_result + 160);
  EXPECT_EQ(GetBattleDetailSide(*r, 2), nullptr);
}

TEST(UserRecord, BlockOperationsTouchOnlyTheirBlock) {
  auto r = std::make_unique<OnlineUserRecord>();
  std::memset(r.get(), 0xAB, sizeof *r);
  uint8_t from[488];
  // The values run from 1 to 255 and start again, so none is zero. The scan below relies on that:
  // a zero byte can only come from the cleared block.
  for (std::size_t i = 0; i < sizeof from; ++i) from[i] = static_cast<uint8_t>(i % 255 + 1);
  CopyUserBlock(r->match_result, from);
  EXPECT_EQ(std::memcmp(r->match_result, from, sizeof from), 0);
  EXPECT_EQ(r->match_menu[527], 0xAB);
  EXPECT_EQ(r->match_key[0], 0xAB);
  ClearUserBlock(r->battle_result);
  const auto* bytes = reinterpret_cast<const uint8_t*>(r.get());
  for (std::size_t i = 0; i < sizeof *r; ++i) {
    // battle_result covers the bytes 2036 to 2411 of the record; exactly these may be zero.
    const bool in = i >= 2036 && i < 2036 + 376;
    EXPECT_EQ(bytes[i] == 0, in) << i;
    // One stray zero is enough to fail, and stopping there avoids a message for each byte that
    // follows.
    if (bytes[i] == 0 && !in) break;
  }
  const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CopyMatchKey(r->item_result, key);
  EXPECT_EQ(std::memcmp(r->item_result, key, 8), 0);
  EXPECT_EQ(r->compose_result[0], 0xAB);
}

TEST(UserRecord, IdAndPassword) {
  auto r = std::make_unique<OnlineUserRecord>();
  std::memset(r.get(), 0x55, sizeof *r);
  // 21 letters are cut to 16 and the password's 23 characters to 20. The 0x55 filling would expose
  // a missing terminator, as the strings would then run on.
  SetLoginId(r.get(), "abcdefghijklmnopqrstu");
  SetLoginPassword(r.get(), "0123456789abcdefghijXYZ");
  EXPECT_EQ(std::string(r->login_id), "abcdefghijklmnop");
  EXPECT_EQ(std::string(r->password), "0123456789abcdefghij");
  ClearLoginIdAndPassword(r.get());
  const auto* bytes = reinterpret_cast<const uint8_t*>(r.get());
  // 17 bytes for the id and 21 for the password, terminators included, make the 38 that must be
  // cleared.
  for (int i = 0; i < 38; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[38], 0x55);  // the rest stays
}

TEST(UserRecord, GrowableArraysStartNewElementsAsSpecified) {
  GrowableArray<ServerEntry> servers;
  servers.resize(2);
  EXPECT_EQ(servers[1].pc, -1);
  EXPECT_EQ(servers[1].ax, -1);
  EXPECT_EQ(servers[1].st, -1);
  EXPECT_TRUE(servers[1].ac.empty() && servers[1].et.empty());
  // The sized constructor has to set up elements just as resize does. Here fr starts at 0 while
  // its neighbours start at -1, so filling the item with one value would be wrong.
  GrowableArray<UpdateItem> items(1);
  EXPECT_EQ(items[0].pc, -1);
  EXPECT_EQ(items[0].sc, -1);
  EXPECT_EQ(items[0].pl, -1);
  EXPECT_EQ(items[0].fr, 0);
  GrowableArray<int32_t> wn(3);
  EXPECT_EQ(wn[2], 0);
}

}  // namespace
}  // namespace online
