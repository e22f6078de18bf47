/*
 * Calls the service client's methods one after another and keeps a byte copy of the place where
 * each answer was stored. RunServiceSweep makes the calls, and DestinationOf turns a method name
 * into a block of the user record or rows of a game-data table. Both work on global state: later
 * requests are built from the ids, serials and rows that earlier answers left there, so the order
 * of the calls matters. Only a failed getUserData or getUserCard ends the run early.
 */
#include "tests/online/support/service_sweep.h"

#include <cstring>
#include <map>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "online/client/online_client.h"
#include "online/client/service_calls.h"
#include "online/document/app_requests.h"
#include "tests/support/sha256.h"

namespace orvex::test {
namespace {

using Bytes = std::vector<uint8_t>;
using online::OnlineUserRecord;

// Taking the array by reference lets the compiler deduce N, so the copy has the block's full size
// without a separate length.
template <std::size_t N>
Bytes Block(const uint8_t (&block)[N]) {
  return Bytes(block, block + N);
}

// Copies just the rows in use. The count is clamped to 0..kCapacity before it becomes a length: -1
// gives no bytes, and a count above the capacity gives kCapacity rows, so the copy stays inside
// the table.
template <class Table>
Bytes Rows(const Table* table) {
  const int n = table->count() < 0 ? 0 : (table->count() > Table::kCapacity ? Table::kCapacity : table->count());
  const uint8_t* first = table->Record(0);
  return Bytes(first, first + static_cast<std::size_t>(n) * Table::kRecordBytes);
}

template <class Record>
Bytes Single(const Record& record) {
  return Bytes(record.data(), record.data() + Record::kRecordBytes);
}

// The four bytes are in the machine's own order: 1 becomes 01 00 00 00 on a little-endian host.
Bytes Int32(int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

void Append(Bytes* out, const Bytes& more) { out->insert(out->end(), more.begin(), more.end()); }

// The eight counts of the getInitData tables, then CNetEvent and CNetConfig.
Bytes InitDestination() {
  Bytes out;
  Append(&out, Int32(GetAdjustParamElement()->count()));
  Append(&out, Int32(GetNetCardElement()->count()));
  Append(&out, Int32(GetNetItemElement()->count()));
  Append(&out, Int32(GetHisakuElement()->count()));
  Append(&out, Int32(GetTacticsElement()->count()));
  Append(&out, Int32(GetHeikaElement()->count()));
  Append(&out, Int32(GetNetPartsElement()->count()));
  Append(&out, Int32(GetNetComposeElement()->count()));
  Append(&out, Single(g_game_data.m_net_event));
  Append(&out, Single(g_game_data.m_net_config));
  return out;
}

// For a member that is not a byte array and so cannot go through Block. Without a user record the
// result is empty.
Bytes UserField(std::size_t offset, std::size_t size) {
  OnlineUserRecord* user = online::GetOrvexNet().m_user;
  if (user == nullptr) return {};
  const auto* p = reinterpret_cast<const uint8_t*>(user) + offset;
  return Bytes(p, p + size);
}

// Reads bytes 160 to 163 of the net user record, which is where getUserData's answer lands, so
// that call has to come first.
int32_t OwnUserId() {
  int32_t id = 0;
  std::memcpy(&id, g_game_data.m_net_user.data() + 160, 4);
  return id;
}

// The serial is the first 8 bytes of a card row. An index past the last card gives 8 zero bytes,
// so requests built from serials keep their size when the account has few cards.
Bytes CardSerial(int index) {
  const CNetUserCardElement* cards = GetNetUserCardElement();
  if (index >= cards->count()) return Bytes(8);
  return Bytes(cards->Record(index), cards->Record(index) + 8);
}

}  // namespace

std::vector<uint8_t> DestinationOf(const std::string& method) {
  OnlineUserRecord* user = online::GetOrvexNet().m_user;
  if (method == "getInitData") return InitDestination();
  if (method == "getUserData") return Single(g_game_data.m_net_user);
  if (method == "getUserData2") return Single(g_game_data.m_net_user2);
  // These three share the card table. The deck and compose calls also have a block of their own in
  // the user record, which goes in front of the rows.
  if (method == "getUserCard" || method == "composeUserCard" || method == "getUserDeckforEdit") {
    Bytes out;
    if (user != nullptr && method == "getUserDeckforEdit") Append(&out, Block(user->deck_for_edit));
    if (user != nullptr && method == "composeUserCard") Append(&out, Block(user->compose_result));
    Append(&out, Rows(GetNetUserCardElement()));
    return out;
  }
  if (method == "getUserSecretPlan" || method == "readyUserMatch") {
    Bytes out = Int32(GetNetUserHisakuElement()->selected_plan());
    Append(&out, Rows(GetNetUserHisakuElement()));
    return out;
  }
  if (method == "getUserParts") return Rows(GetNetUserPartsElement());
  if (method == "getUserCardGet") return Rows(GetNetUserCardGetElement());
  if (method == "getUserHistory") return Rows(GetNetHistoryElement());
  if (method == "getUserRanking") {
    const CNetRankingElement* r = GetNetRankingElement();
    Bytes out(r->own_entry(), r->own_entry() + CNetRankingElement::kOwnEntryBytes);
    Append(&out, Rows(r));
    return out;
  }
  // Whatever follows reads the user record, so one null test here covers it. The table-backed
  // methods above work without a record.
  if (user == nullptr) return {};
  if (method == "getUserDataStatus") return Block(user->data_status);
  if (method == "getUserDetailData") return Block(user->detail_data);
  if (method == "getUserHistoryDetail") return Block(user->battle_detail);
  if (method == "makeUserMatch" || method == "makeUserMatchConfirm") return Block(user->match_result);
  if (method == "startUserMatch" || method == "startUserMatchConfirm") return Block(user->match_key);
  if (method == "endUserMatch" || method == "endUserMatchConfirm" || method == "endCpuMatch") {
    return Block(user->battle_result);
  }
  if (method == "getIsExistUserMatch") return UserField(offsetof(OnlineUserRecord, open_match_flag), 4);
  if (method == "getMatchMenu") return Block(user->match_menu);
  if (method == "spendItem") return Block(user->item_result);
  return {};
}

std::vector<SweepLine> RunServiceSweep(const std::function<void(const SweepLine&)>& each) {
  std::vector<SweepLine> lines;
  // Makes one call and snapshots its destination straight away, since a later call may overwrite
  // the same table. The braces evaluate their parts from left to right, so call() has finished
  // before DestinationOf reads. Only a result of 1 counts as success.
  auto run = [&](const char* method, const std::function<int()>& call) {
    SweepLine line{method, call(), DestinationOf(method)};
    if (each) each(line);
    lines.push_back(line);
    return line.result == 1;
  };
  using namespace online;
  Bytes machine(kCreateUserDataBytes);
  // The 19 characters are copied without their terminator; the rest of the buffer is already zero.
  std::memcpy(machine.data(), "orvex online driver", 19);

  run("getUserDataStatus", [] { return RunGetUserDataStatus(); });
  run("createUserData", [&] { return RunCreateUserData(machine.data(), kCreateUserDataBytes); });
  run("getInitData", [] { return RunGetInitData(); });
  if (!run("getUserData", [] { return RunGetUserData(); })) return lines;
  const int32_t own = OwnUserId();
  run("getUserData2", [&] { return RunGetUserData2(own); });
  run("getUserDetailData", [&] { return RunGetUserDetailData(own); });
  const uint8_t customize[8] = {1, 0, 2, 0, 3, 0, 0, 0};
  run("changeUserCustomize", [&] { return RunChangeUserCustomize(customize, 8); });
  run("deleteActMatchFlag", [] { return RunDeleteActMatchFlag(); });
  if (!run("getUserCard", [&] { return RunGetUserCard(own); })) return lines;
  run("getUserSecretPlan", [] { return RunGetUserSecretPlan(); });
  run("getUserParts", [] { return RunGetUserParts(); });
  run("getUserCardGet", [] { return RunGetUserCardGet(); });
  run("getUserDeckforEdit", [] { return RunGetUserDeckforEdit(0); });
  // Serials of the getUserCard answer: the deck takes cards 0..5, the
  // composition card 6 with material 7, the removal card 8.
  Bytes deck;
  // Six serials of 8 bytes make 48. The length passed on is kEditUserDeckBytes, so that constant
  // must not exceed what is gathered here.
  for (int j = 0; j < 6; ++j) Append(&deck, CardSerial(j));
  run("editUserDeck", [&] { return RunEditUserDeck(deck.data(), kEditUserDeckBytes, 1); });
  // The request is 8 + 4 + 4 + 8 = 24 bytes: the card's serial, four zero bytes, a 32-bit 1 and
  // the material's serial. It is built before the removal is sent, so 6, 7 and 8 index the same
  // card list even though composeUserCard runs last.
  Bytes compose = CardSerial(6);
  Append(&compose, Bytes{0, 0, 0, 0});
  Append(&compose, Int32(1));
  Append(&compose, CardSerial(7));
  Bytes removal(kRemoveUserCardBytes);
  const Bytes gone = CardSerial(8);
  std::memcpy(removal.data(), gone.data(), 8);
  const int32_t one = 1;
  // Bytes 8 to 799 stay zero, and the buffer must hold at least 804 bytes.
  std::memcpy(removal.data() + 800, &one, 4);
  run("removeUserCard", [&] { return RunRemoveUserCard(removal.data(), kRemoveUserCardBytes); });
  run("composeUserCard", [&] { return RunComposeUserCard(compose.data(), static_cast<int32_t>(compose.size())); });
  run("getMatchMenu", [] { return RunGetMatchMenu(); });
  Bytes query(kRankingQueryBytes);
  run("getUserRanking", [&] { return RunGetUserRanking(query.data(), kRankingQueryBytes); });
  int32_t item = 0;
  // Takes the first 4 bytes of the first item row. With an empty table the call is still made,
  // with 0.
  if (GetNetItemElement()->count() > 0) std::memcpy(&item, GetNetItemElement()->Record(0), 4);
  run("spendItem", [&] { return RunSpendItem(item); });
  run("startCpuMatch", [] { return RunStartCpuMatch(); });
  run("endCpuMatch", [] { return RunEndCpuMatch(1); });
  run("getUserHistory", [] { return RunGetUserHistory(); });
  int32_t low = 0, high = 0;
  // The two halves of the first 8 bytes of the first history row pick the battle to ask for. They
  // stay 0 and 0 when the account has no history.
  if (GetNetHistoryElement()->count() > 0) {
    std::memcpy(&low, GetNetHistoryElement()->Record(0), 4);
    std::memcpy(&high, GetNetHistoryElement()->Record(0) + 4, 4);
  }
  run("getUserHistoryDetail", [&] { return RunGetUserHistoryDetail(low, high); });
  run("endUserMatchConfirm", [] { return RunEndUserMatchConfirm(); });
  Bytes match(kMatchRequestBytes);
  run("makeUserMatch", [&] { return RunMakeUserMatch(match.data(), kMatchRequestBytes); });
  run("makeUserMatchConfirm", [&] { return RunMakeUserMatchConfirm(match.data(), kMatchRequestBytes, 1); });
  run("getIsExistUserMatch", [] { return RunGetIsExistUserMatch(0); });
  run("readyUserMatch", [] { return RunReadyUserMatch(); });
  const uint8_t key[8] = {};
  run("startUserMatch", [&] { return RunStartUserMatch(key, 8); });
  run("startUserMatchConfirm", [] { return RunStartUserMatchConfirm(); });
  Bytes end(kEndMatchRequestBytes);
  // The own user id opens the request; the other bytes stay zero.
  std::memcpy(end.data(), &own, 4);
  run("endUserMatch", [&] { return RunEndUserMatch(end.data(), kEndMatchRequestBytes); });
  run("cancelUserMatch", [] { return RunCancelUserMatch(); });
  Bytes connect(kConnectReportBytes);
  run("UploadConnectInfo", [&] { return RunUploadConnectInfo(connect.data(), kConnectReportBytes); });
  const uint8_t disconnect[8] = {0, 0, 0, 0, 2, 0, 0, 0};
  run("ReportDisconnect", [&] { return RunReportDisconnect(disconnect, 8); });
  return lines;
}

std::string HexOf(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    // High half first: 0x3f gives "3f".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string Sha256Of(const std::vector<uint8_t>& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }

}  // namespace orvex::test
