// The online connection as the battle sees it: the lockstep transport and
// the online service's calls (disconnection reports, the computer match,
// the match's end and its confirmation, the deck and secret plans, the
// user record). Each world holds a slot; an empty slot uses the process
// default, which starts as NullBattleOnline (no connection, every service
// call fails) and which the application replaces once it has an online
// binding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "battle/lockstep.h"

namespace battle {

// The size of the end-match request: the winner's user id, four bytes 0,
// then the result record.
inline constexpr std::size_t kEndMatchRequestBytes = 296;

// What the war council sends with its confirmation of an online match:
// the opponent's user id and the chosen plan (the padding is always 0).
struct CouncilConfirmation {
  int32_t opponent_user_id = 0;
  int16_t plan = 0;
  uint8_t pad[2] = {0, 0};
};
static_assert(sizeof(CouncilConfirmation) == 8);

class BattleOnlineService {
 public:
  virtual ~BattleOnlineService() = default;
  // Reports the match's disconnection with a report code (1 out of step,
  // 2 no answer, 4 too much waiting); true when the service took it.
  virtual bool RunReportDisconnect(int32_t code) = 0;
  virtual bool RunStartCpuMatch() = 0;
  virtual bool RunEndCpuMatch() = 0;
  // The computer match's id is held (a battle that went on against the
  // computer ends that match instead of the user match).
  virtual bool HasCpuMatchId() = 0;
  virtual bool RunEndUserMatch(const uint8_t* request, std::size_t size) = 0;
  virtual bool RunEndUserMatchConfirm() = 0;
  // The service has confirmed the match's end.
  virtual bool IsEndConfirmed() = 0;
  virtual bool RunGetUserDeckforEdit() = 0;
  virtual bool RunGetUserSecretPlan() = 0;
  // The owned card id of deck slot 0..5 (an index of the owned cards).
  virtual int32_t GetDeckCardId(int slot) = 0;
  // The user's chosen secret plan and the owned plans in table order
  // (-1 for an owned-plan record that is not valid).
  virtual int32_t GetChosenSecretPlan() = 0;
  virtual int GetOwnedSecretPlanCount() = 0;
  virtual int32_t GetOwnedSecretPlan(int index) = 0;
  // The user record: rank points and display name (CP932).
  virtual int32_t GetUserRankPoints() = 0;
  virtual std::string GetUserDisplayName() = 0;
  // The war council's confirmation of the match, and the poll for the
  // opponent's: true when the service took the call.
  virtual bool RunStartUserMatch(const CouncilConfirmation& confirmation) = 0;
  virtual bool RunStartUserMatchConfirm() = 0;
  // The user record's match key is set: both sides have confirmed.
  virtual bool HasMatchKey() = 0;
  // The match's opponent user id; 0 when none is known.
  virtual int32_t GetOpponentUserId() = 0;
};

class BattleOnline : public LockstepLink, public BattleOnlineService {};

// No connection and no service.
class NullBattleOnline : public BattleOnline {
 public:
  LockstepTransport* Transport() override { return nullptr; }
  bool RunReportDisconnect(int32_t) override { return false; }
  bool RunStartCpuMatch() override { return false; }
  bool RunEndCpuMatch() override { return false; }
  bool HasCpuMatchId() override { return false; }
  bool RunEndUserMatch(const uint8_t*, std::size_t) override { return false; }
  bool RunEndUserMatchConfirm() override { return false; }
  bool IsEndConfirmed() override { return false; }
  bool RunGetUserDeckforEdit() override { return false; }
  bool RunGetUserSecretPlan() override { return false; }
  int32_t GetDeckCardId(int) override { return -1; }
  int32_t GetChosenSecretPlan() override { return -1; }
  int GetOwnedSecretPlanCount() override { return 0; }
  int32_t GetOwnedSecretPlan(int) override { return -1; }
  int32_t GetUserRankPoints() override { return 0; }
  std::string GetUserDisplayName() override { return {}; }
  bool RunStartUserMatch(const CouncilConfirmation&) override { return false; }
  bool RunStartUserMatchConfirm() override { return false; }
  bool HasMatchKey() override { return false; }
  int32_t GetOpponentUserId() override { return 0; }
};

// The process default (null restores NullBattleOnline).
void SetDefaultBattleOnline(BattleOnline* online);
BattleOnline* DefaultBattleOnline();

}  // namespace battle
