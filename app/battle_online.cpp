/*
 * Connects the battle to the online manager and the online service. The transport moves raw bytes
 * over the manager's connection and remembers a loss until Transport() finds the connection closed
 * and resets it. Service calls count as successful only when they answer 1, and their data is read
 * separately from the user record or the game data; getters that need the user record have a
 * fallback for when there is none. The setup writer stands apart: it fills a record its caller has
 * prepared and ignores a side, slot or index out of range.
 */
#include "app/battle_online.h"

#include <cstdio>
#include <cstring>

#include "battle/state.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/err_log.h"
#include "foundation/sjis_string.h"
#include "online/client/online_client.h"
#include "online/client/service_calls.h"
#include "online/document/app_requests.h"
#include "online/manager/online_manager.h"
#include "online/records/user_record_access.h"
#include "ui/widgets/ui_trace.h"

namespace {

// The deck the battle asks the service for.
constexpr int32_t kBattleDeck = 0;
// A side's player names: ten of 20 bytes, one per commander slot.
constexpr int kPlayerNameBytes = 20;
constexpr int kCommanderSlots = 10;
// The display name the battle shows: at most 20 bytes.
constexpr int kDisplayNameBytes = 20;

const online::OnlineUserRecord* User() { return online::GetOrvexNet().m_user; }

int32_t OpponentId() {
  const online::OnlineUserRecord* user = User();
  // Without a user record the id is 0, and the disconnect report and the held computer match then
  // carry that 0.
  return user != nullptr ? online::GetMatchOpponentId(*user) : 0;
}

bool ValidSide(int side) { return side >= 0 && side < battle::kSetupSides; }

}  // namespace

bool OnlineManagerTransport::Send(const uint8_t* bytes, std::size_t size) {
  if (lost_) return false;
  COnlineManager* m = GET_ONLINE_MANAGER();
  const long sent = m->NetSend(static_cast<uint32_t>(size), bytes, m->m_connection);
  // Only a negative count marks the connection lost. A short send, say 40 of 64 bytes, returns
  // false but leaves later sends possible.
  if (sent < 0) lost_ = true;
  return sent == static_cast<long>(size);
}

std::size_t OnlineManagerTransport::Receive(uint8_t* buffer, std::size_t capacity) {
  if (lost_) return 0;
  COnlineManager* m = GET_ONLINE_MANAGER();
  const long got = m->NetReceive(static_cast<uint32_t>(capacity), buffer, m->m_connection);
  // Tested before the cast below, because -1 turned into a size_t would be a huge byte count. A
  // count of 0 is passed on without marking a loss.
  if (got < 0) {
    lost_ = true;
    return 0;
  }
  return static_cast<std::size_t>(got);
}

battle::LockstepTransport* ShellBattleOnline::Transport() {
  const COnlineManager* m = GET_ONLINE_MANAGER();
  if (!m->IsRunning() || m->m_socket_open == 0) {
    // Clearing the flag while there is no connection lets the next one start fresh. A loss on a
    // connection that still counts as open stays remembered.
    transport_.Reset();
    return nullptr;
  }
  return &transport_;
}

void ShellBattleOnline::OnOutOfStep(int32_t turn, int32_t local, int32_t peer, battle::BattleWorld&) {
  char line[96];
  // The checksums are cast because %08x takes an unsigned value; -1 is logged as ffffffff.
  std::snprintf(line, sizeof line, "out of step at turn %d: %08x against %08x\n", turn, static_cast<uint32_t>(local),
                static_cast<uint32_t>(peer));
  g_err_log.Write(line);
}

void ShellBattleOnline::OnPeerCommand(const battle::BtlCommand& command) { TraceBattle("received", command.m_type); }

bool ShellBattleOnline::RunReportDisconnect(int32_t code) {
  // Zeroed first, so the bytes after the 4-byte id and the 2-byte code go out as 0.
  uint8_t report[online::kDisconnectReportBytes] = {};
  const int32_t opponent = OpponentId();
  // Only the low 16 bits of the code are sent: 65537 would go out as 1.
  const int16_t reason = static_cast<int16_t>(code);
  std::memcpy(report, &opponent, 4);
  std::memcpy(report + 4, &reason, 2);
  return online::RunReportDisconnect(report, sizeof report) == 1;
}

bool ShellBattleOnline::RunStartCpuMatch() {
  if (online::RunStartCpuMatch() != 1) return false;
  cpu_match_held_ = true;
  cpu_match_id_ = OpponentId();
  return true;
}

bool ShellBattleOnline::RunEndCpuMatch() {
  int32_t won = 0;
  if (world_ != nullptr) {
    const battle::BattleState& s = world_->state();
    const int side = battle::GetPlayerSide(s);
    // A win needs the player's own flag set and the other side's clear, so both set or both clear
    // counts as 0. The side is checked first because it indexes m_winner, where 1 - side is the
    // opponent.
    if (side >= 0 && side < 2 && s.m_winner[side] != 0 && s.m_winner[1 - side] == 0) won = 1;
  }
  // The hold is dropped before the request, so HasCpuMatchId() answers false afterwards even when
  // the service refuses.
  cpu_match_held_ = false;
  cpu_match_id_ = 0;
  return online::RunEndCpuMatch(won) == 1;
}

bool ShellBattleOnline::RunEndUserMatch(const uint8_t* request, std::size_t size) {
  // Remembered for IsEndConfirmed(). Both end calls write the same flag, so a failed confirm
  // cancels an earlier success.
  end_answered_ = online::RunEndUserMatch(request, static_cast<int32_t>(size)) == 1;
  return end_answered_;
}

bool ShellBattleOnline::RunEndUserMatchConfirm() {
  end_answered_ = online::RunEndUserMatchConfirm() == 1;
  return end_answered_;
}

bool ShellBattleOnline::IsEndConfirmed() {
  const online::OnlineUserRecord* user = User();
  if (!end_answered_ || user == nullptr) return false;
  // One non-zero byte is enough to count as a result; an array of zeros reads as not confirmed.
  for (uint8_t b : user->battle_result) {
    if (b != 0) return true;
  }
  return false;
}

bool ShellBattleOnline::RunGetUserDeckforEdit() { return online::RunGetUserDeckforEdit(kBattleDeck) == 1; }

bool ShellBattleOnline::RunGetUserSecretPlan() { return online::RunGetUserSecretPlan() == 1; }

int32_t ShellBattleOnline::GetDeckCardId(int slot) {
  const online::OnlineUserRecord* user = User();
  if (user == nullptr) return -1;
  // The mask keeps the low 32 bits of the id: 0x100000007 gives 7.
  return static_cast<int32_t>(static_cast<uint64_t>(online::GetDeckCardId(*user, slot)) & 0xFFFFFFFFu);
}

int32_t ShellBattleOnline::GetChosenSecretPlan() { return GetNetUserHisakuElement()->selected_plan(); }

int ShellBattleOnline::GetOwnedSecretPlanCount() { return GetNetUserHisakuElement()->count(); }

int32_t ShellBattleOnline::GetOwnedSecretPlan(int index) {
  const CNetUserHisaku* plan = GetNetUserHisaku(index);
  if (plan == nullptr || !plan->IsValid()) return -1;
  return gamedata::net_user_hisaku::PlanId::Get(plan->record());
}

int32_t ShellBattleOnline::GetUserRankPoints() {
  return gamedata::net_user::RankPoints::Get(g_game_data.m_net_user.data());
}

bool ShellBattleOnline::RunStartUserMatch(const battle::CouncilConfirmation& confirmation) {
  // The struct's bytes are sent as they lie in memory, so changing its fields or padding changes
  // the message.
  return online::RunStartUserMatch(&confirmation, static_cast<int32_t>(sizeof confirmation)) == 1;
}

bool ShellBattleOnline::RunStartUserMatchConfirm() { return online::RunStartUserMatchConfirm() == 1; }

bool ShellBattleOnline::HasMatchKey() {
  const online::OnlineUserRecord* user = User();
  return user != nullptr && user->match_key[0] != 0;
}

int32_t ShellBattleOnline::GetOpponentUserId() { return OpponentId(); }

std::string ShellBattleOnline::GetUserDisplayName() {
  const char* name = reinterpret_cast<const char*>(g_game_data.m_net_user.data());
  // Zeroed and one byte longer than the copy limit, so a name that takes all 20 bytes is still
  // terminated.
  char out[kDisplayNameBytes + 1] = {};
  CopySjisStringBounded(name, out, name + kDisplayNameBytes, kDisplayNameBytes);
  return out;
}

void ShellBattleSetupWriter::SetCommonWord(int index, int32_t value) {
  if (index < 0 || index >= online::kSetupCommonWords) return;
  // With 22 technologies a side, index 25 is side 25 / 22 = 1, technology 25 % 22 = 3.
  setup_->m_technology_level[index / battle::kTechnologies][index % battle::kTechnologies] = value;
}

bool ShellBattleSetupWriter::FillOfficerEntry(int side, int slot, int master_index, int32_t experience,
                                              int32_t* troops) {
  if (!ValidSide(side) || slot < 0 || slot >= battle::kSetupEntries) return false;
  battle::BtlSetupOfficer* entry = &setup_->m_officers[side][0][slot];
  // A 0 from the filler means failure, and `troops` is then left untouched.
  if (battle::FillSetupOfficerEntry(entry, master_index, experience) == 0) return false;
  if (troops != nullptr) *troops = entry->m_troops;
  return true;
}

void ShellBattleSetupWriter::SetPlayerName(int side, int commander_slot, const char* name) {
  // Slots are numbered across both sides, ten to a side. Slot 13 on side 1 becomes 3, whose name
  // starts at byte 60; slot 13 on side 0 stays 13 and is refused below.
  const int n = commander_slot - side * kCommanderSlots;
  if (!ValidSide(side) || n < 0 || n >= kCommanderSlots || name == nullptr) return;
  char* field = setup_->m_side_name[side] + n * kPlayerNameBytes;
  // Clearing the field removes the tail of a longer earlier name, and the 19-byte limit below
  // keeps the last byte as terminator.
  std::memset(field, 0, kPlayerNameBytes);
  CopySjisStringBounded(name, field, nullptr, kPlayerNameBytes - 1);
}

void ShellBattleSetupWriter::SetCommanderFromFirstEntry(int side) {
  if (!ValidSide(side)) return;
  // Copies whatever id entry 0 of the first block holds, so that entry must be filled before this
  // call.
  setup_->m_commander_officer[side] = setup_->m_officers[side][0][0].m_officer_id;
}

void ShellBattleSetupWriter::SetHeadquartersStrength(int side, int32_t value) {
  if (ValidSide(side)) setup_->m_hq_strength[side] = value;
}

// The field is signed but the bits are kept: 65535 is stored as -1 and turns back into 65535 when
// cast to uint16_t.
void ShellBattleSetupWriter::SetSeedWord(uint16_t seed) { setup_->m_match_seed = static_cast<int16_t>(seed); }

void ShellBattleSetupWriter::SetBattleMode(int32_t mode) { setup_->m_battle_mode = mode; }

void ShellBattleSetupWriter::SetMapNumber(int32_t map) { setup_->m_map_no = map; }

ShellBattleOnline& GetShellBattleOnline() {
  static ShellBattleOnline online;
  return online;
}

void InstallShellBattleOnline(battle::BattleWorld* world) {
  // The world is set first, so whoever reaches the binding through the battle's default finds it
  // already bound. A later call only changes the world of the same instance.
  GetShellBattleOnline().SetWorld(world);
  battle::SetDefaultBattleOnline(&GetShellBattleOnline());
}
