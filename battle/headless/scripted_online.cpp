/*
 * Plays the online service from preset fields: a call logs its name in `calls`, then answers from
 * its flag or counter. Ending and starting a user match have two stages: the request returns
 * whether it was taken, and the confirmation or key follows at once or after enough polls. The
 * counters are not reset here, so they run on across matches.
 */
#include "battle/headless/scripted_online.h"

#include <cstring>

namespace battle::headless {

bool ScriptedBattleOnline::RunReportDisconnect(int32_t code) {
  calls.push_back("report " + std::to_string(code));
  // With report_failures 2, the counts 1 and 2 fail and 3 succeeds.
  return ++reports_ > report_failures;
}

bool ScriptedBattleOnline::RunStartCpuMatch() {
  calls.push_back("start-cpu");
  return start_cpu_ok;
}

bool ScriptedBattleOnline::RunEndCpuMatch() {
  calls.push_back("end-cpu");
  return end_cpu_ok;
}

bool ScriptedBattleOnline::RunEndUserMatch(const uint8_t* request, std::size_t size) {
  calls.push_back("end-user");
  end_request.assign(request, request + size);
  if (end_user_ok && confirm_after_polls == 0) confirmed_ = true;
  return end_user_ok;
}

bool ScriptedBattleOnline::RunEndUserMatchConfirm() {
  calls.push_back("confirm");
  // A failed poll is logged but not counted towards confirm_after_polls.
  if (!confirm_ok) return false;
  ++polls_;
  // Without the > 0 test, -1 (never) would confirm on the first poll.
  if (confirm_after_polls > 0 && polls_ >= confirm_after_polls) confirmed_ = true;
  return true;
}

bool ScriptedBattleOnline::RunGetUserDeckforEdit() {
  calls.push_back("deck");
  return deck_ok;
}

bool ScriptedBattleOnline::RunGetUserSecretPlan() {
  calls.push_back("plans");
  return plans_ok;
}

bool ScriptedBattleOnline::RunStartUserMatch(const CouncilConfirmation& confirmation) {
  calls.push_back("start-match");
  start_request.resize(sizeof confirmation);
  std::memcpy(start_request.data(), &confirmation, sizeof confirmation);
  if (start_match_ok && match_key_after_polls == 0) match_key = true;
  return start_match_ok;
}

bool ScriptedBattleOnline::RunStartUserMatchConfirm() {
  calls.push_back("start-match-confirm");
  if (!match_confirm_ok) return false;
  ++match_polls_;
  if (match_key_after_polls > 0 && match_polls_ >= match_key_after_polls) match_key = true;
  return true;
}

}  // namespace battle::headless
