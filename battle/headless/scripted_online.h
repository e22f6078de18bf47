// A scripted online connection for headless runs and tests: the lockstep
// transport of another link (or none) and the service's answers as plain
// fields, with every call recorded in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/online_slot.h"

namespace battle::headless {

class ScriptedBattleOnline final : public BattleOnline {
 public:
  // The lockstep connection whose transport and out-of-step notice this
  // slot passes on (null: no transport).
  LockstepLink* link = nullptr;

  // Service answers.
  int report_failures = 0;  // the first n disconnection reports fail
  bool start_cpu_ok = true;
  bool end_cpu_ok = true;
  bool has_cpu_match = false;
  bool end_user_ok = true;
  // The end is confirmed by the end-match request itself (0), after that
  // many confirmation polls (n > 0), or never (-1).
  int confirm_after_polls = 0;
  bool confirm_ok = true;
  bool deck_ok = true;
  bool plans_ok = true;
  int32_t deck[6] = {-1, -1, -1, -1, -1, -1};
  int32_t chosen_plan = -1;
  std::vector<int32_t> owned_plans;
  int32_t rank_points = 0;
  std::string display_name;
  // The war council's match: the confirmation is taken (start_match_ok);
  // the match key is set by the confirmation itself (0), after that many
  // successful polls (n > 0), or never (-1); the polls succeed
  // (match_confirm_ok); the opponent's user id.
  bool start_match_ok = true;
  int match_key_after_polls = -1;
  bool match_confirm_ok = true;
  int32_t opponent_user_id = 0;
  // Set before the council runs: the key is there already.
  bool match_key = false;

  // What was called ("report 2", "end-user", "confirm", "start-match",
  // "start-match-confirm", ...), the last end-match request and the bytes of
  // the last confirmation.
  std::vector<std::string> calls;
  std::vector<uint8_t> end_request;
  std::vector<uint8_t> start_request;

  LockstepTransport* Transport() override { return link != nullptr ? link->Transport() : nullptr; }
  void OnOutOfStep(int32_t turn, int32_t local, int32_t peer, BattleWorld& world) override {
    if (link != nullptr) link->OnOutOfStep(turn, local, peer, world);
  }
  bool RunReportDisconnect(int32_t code) override;
  bool RunStartCpuMatch() override;
  bool RunEndCpuMatch() override;
  bool HasCpuMatchId() override { return has_cpu_match; }
  bool RunEndUserMatch(const uint8_t* request, std::size_t size) override;
  bool RunEndUserMatchConfirm() override;
  bool IsEndConfirmed() override { return confirmed_; }
  bool RunGetUserDeckforEdit() override;
  bool RunGetUserSecretPlan() override;
  int32_t GetDeckCardId(int slot) override { return slot >= 0 && slot < 6 ? deck[slot] : -1; }
  int32_t GetChosenSecretPlan() override { return chosen_plan; }
  int GetOwnedSecretPlanCount() override { return static_cast<int>(owned_plans.size()); }
  int32_t GetOwnedSecretPlan(int index) override {
    return index >= 0 && index < GetOwnedSecretPlanCount() ? owned_plans[static_cast<std::size_t>(index)] : -1;
  }
  int32_t GetUserRankPoints() override { return rank_points; }
  std::string GetUserDisplayName() override { return display_name; }
  bool RunStartUserMatch(const CouncilConfirmation& confirmation) override;
  bool RunStartUserMatchConfirm() override;
  bool HasMatchKey() override { return match_key; }
  int32_t GetOpponentUserId() override { return opponent_user_id; }

 private:
  int match_polls_ = 0;
  bool confirmed_ = false;
  int polls_ = 0;
  int reports_ = 0;
};

}  // namespace battle::headless
