// The program's online binding of the battle: the lockstep transport over
// the online manager's battle connection, the online service's calls the
// battle makes, and the battle setup writer the online match fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "battle/online_slot.h"
#include "battle/setup.h"
#include "online/match/battle_setup_writer.h"

namespace battle {
class BattleWorld;
}

// Whole messages over COnlineManager::NetSend/NetReceive on the manager's
// connection. A negative answer (the connection is lost) refuses every
// later send; receives then answer nothing.
class OnlineManagerTransport final : public battle::LockstepTransport {
 public:
  bool Send(const uint8_t* bytes, std::size_t size) override;
  std::size_t Receive(uint8_t* buffer, std::size_t capacity) override;
  bool lost() const { return lost_; }
  // A new connection: sends are tried again.
  void Reset() { lost_ = false; }

 private:
  bool lost_ = false;
};

class ShellBattleOnline final : public battle::BattleOnline {
 public:
  // `world` is the program's battle world: the computer match's end reports
  // whether its player won.
  explicit ShellBattleOnline(battle::BattleWorld* world = nullptr) : world_(world) {}
  void SetWorld(battle::BattleWorld* world) { world_ = world; }

  // The transport while the online manager's connection is open, else none.
  battle::LockstepTransport* Transport() override;
  // Logged only: "out of step at turn %d: %08x against %08x\n".
  void OnOutOfStep(int32_t turn, int32_t local, int32_t peer, battle::BattleWorld& world) override;
  // The UI trace's "battle received <type>" line.
  void OnPeerCommand(const battle::BtlCommand& command) override;

  // The disconnection report {the opponent's user id, the code, 0}.
  bool RunReportDisconnect(int32_t code) override;
  // Starts the computer match; on success this binding holds its id (the
  // opponent's user id, whom the computer replaces) until it ends.
  bool RunStartCpuMatch() override;
  // Ends the held computer match with 1 when the world's player won, else 0.
  bool RunEndCpuMatch() override;
  bool HasCpuMatchId() override { return cpu_match_held_; }
  bool RunEndUserMatch(const uint8_t* request, std::size_t size) override;
  bool RunEndUserMatchConfirm() override;
  // The last end call succeeded and the service sent the match's result
  // (the call clears the user record's battle result before it is made).
  bool IsEndConfirmed() override;
  bool RunGetUserDeckforEdit() override;
  bool RunGetUserSecretPlan() override;
  // The low word of the deck slot's card id: an index of the owned cards.
  int32_t GetDeckCardId(int slot) override;
  int32_t GetChosenSecretPlan() override;
  int GetOwnedSecretPlanCount() override;
  int32_t GetOwnedSecretPlan(int index) override;
  int32_t GetUserRankPoints() override;
  std::string GetUserDisplayName() override;
  // startUserMatch with the 8-byte confirmation, and startUserMatchConfirm.
  bool RunStartUserMatch(const battle::CouncilConfirmation& confirmation) override;
  bool RunStartUserMatchConfirm() override;
  // The user record's match key has a first byte other than 0.
  bool HasMatchKey() override;
  // The match result's opponent id in the user record.
  int32_t GetOpponentUserId() override;

  OnlineManagerTransport& transport() { return transport_; }

 private:
  battle::BattleWorld* world_;
  OnlineManagerTransport transport_;
  bool cpu_match_held_ = false;
  int32_t cpu_match_id_ = 0;
  bool end_answered_ = false;
};

// The online match's writer on a battle setup record, through the battle's
// fillers. The caller prepares the record (BtlSetup::Init) first.
class ShellBattleSetupWriter final : public online::BattleSetupWriter {
 public:
  explicit ShellBattleSetupWriter(battle::BtlSetup* setup) : setup_(setup) {}

  // Word `index` of the technology levels (side 0's 22, then side 1's).
  void SetCommonWord(int index, int32_t value) override;
  // Entry `slot` of the side's first block from the card master.
  bool FillOfficerEntry(int side, int slot, int master_index, int32_t experience, int32_t* troops) override;
  // The 20-byte name of commander slot side × 10 + n within the side's names.
  void SetPlayerName(int side, int commander_slot, const char* name) override;
  void SetCommanderFromFirstEntry(int side) override;
  void SetHeadquartersStrength(int side, int32_t value) override;
  void SetSeedWord(uint16_t seed) override;
  void SetBattleMode(int32_t mode) override;
  void SetMapNumber(int32_t map) override;

 private:
  battle::BtlSetup* setup_;
};

// The program's binding, installed as the battle's process default at
// start-up (bound to the program's battle world once it exists).
ShellBattleOnline& GetShellBattleOnline();
void InstallShellBattleOnline(battle::BattleWorld* world);
