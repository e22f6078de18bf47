/*
 * Runs game-service methods as steps of the online client: a starter resets the step flags, sends
 * through the RPC document and returns, and its blocking twin then pumps frames until the flags
 * say finished. StartStep holds the shared path, so starters differ in step code, preparation and
 * Send call. Accepted answers arrive later through window messages and land in the user record or
 * the game's tables, where callers read them after a 1. The steps share one COrvexNet and its
 * flags, so only one can be under way. ConfirmMatchReady chains two twins after a matching.
 */
#include "online/client/service_calls.h"

#include <cstring>

#include "data/gamedata/game_data.h"
#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "online/client/online_ui.h"
#include "online/records/user_record_access.h"

namespace online {
namespace {

// Step codes of the notices (step × 100 + the document's state).
enum StepCode : int {
  // These numbers become part of the code the user sees: step 27 with the document in state 3
  // gives 27 * 100 + 3, shown as 02703. Renumbering a step changes its notices.
  kStepGetInitData = 5,
  kStepGetUserDataStatus = 6,
  kStepCreateUserData = 7,
  kStepGetUserData = 8,
  kStepGetUserData2 = 9,
  kStepGetUserDetailData = 10,
  kStepChangeUserCustomize = 12,
  kStepDeleteActMatchFlag = 13,
  kStepGetUserCard = 14,  // also getUserCardGet
  kStepRemoveUserCard = 15,
  kStepGetUserSecretPlan = 17,
  kStepGetUserParts = 18,
  kStepGetUserDeckforEdit = 23,
  kStepEditUserDeck = 24,
  kStepGetUserHistory = 25,
  kStepGetUserHistoryDetail = 26,
  kStepMakeUserMatch = 27,
  kStepMakeUserMatchConfirm = 28,
  kStepReadyUserMatch = 29,
  kStepStartUserMatch = 30,
  kStepStartUserMatchConfirm = 31,
  kStepEndUserMatch = 32,
  kStepEndUserMatchConfirm = 33,
  kStepCancelUserMatch = 34,
  kStepGetIsExistUserMatch = 35,
  kStepGetMatchMenu = 36,
  kStepStartCpuMatch = 37,
  kStepEndCpuMatch = 38,
  kStepGetUserRanking = 39,
  kStepSpendItem = 42,
  kStepComposeUserCard = 43,
  kStepUploadConnectInfo = 48,
  kStepReportDisconnect = 50,
};

// Clears the user-record block `Block` before the call, so that a failed
// call leaves it empty.
template <auto Block>
void ClearBefore() {
  // The block is a template argument, not a parameter, so that each instance is a plain function
  // that fits StartStep's `prepare` pointer. Before a user record exists there is nothing to clear
  // and the call still goes out.
  OnlineUserRecord* user = GetOrvexNet().m_user;
  if (user != nullptr) ClearUserBlock(user->*Block);
}

// StartStep calls `prepare` without a null check, so steps with nothing to clear pass this empty
// function.
void NoPreparation() {}

template <class Send>
void StartStep(int step, void (*prepare)(), Send send) {
  // Finishes the step itself only when the send fails; after queued or sent the flags stay 0 until
  // an answer handler or the step time-out finishes it.
  COrvexNet& net = GetOrvexNet();
  // A finished step leaves 1 or 3 here, which would make RunOnlineStep return the previous outcome
  // at once. The flags are shared, so a starter called while another step waits resets that step
  // too, and a busy answer then ends its wait as failed.
  net.m_step_flags = 0;
  prepare();
  const int answer = send(net.m_document);
  if (answer == kCallQueued || answer == kCallSent) return;
  if (answer == kCallRefused) {
    // HardExit can return when the end has already begun, so control may come back here and go on
    // to FinishFailed, which merely sets the same flag value again.
    OnlineFatalExit();
  } else {
    ShowStepError(step);
  }
  // No answer will follow a failed send; without this the twin would pump frames until the
  // 120-second time-out.
  net.FinishFailed();
}

// The user id (bytes 160..163) of the game's first or second user-data
// element, zeroed before getUserData / getUserData2.
template <class Record>
void ZeroUserId(Record* record) {
  // Wiping the old id keeps a failed call from leaving the previous user's id to be taken for the
  // new answer.
  std::memset(record->data() + 160, 0, 4);
}

}  // namespace

// `call` is pasted after `d.`, so it must be a member call on the document. Its arguments are
// captured by reference, which is enough because StartStep runs the lambda before it returns, and
// they are evaluated only after `prepare` has run. A `prepare` with a comma outside parentheses
// would be split into two macro arguments.
#define ORVEX_STEP(step, prepare, call) StartStep(step, prepare, [&](COrvexRPCDocument& d) { return d.call; })

void StartGetInitData() { ORVEX_STEP(kStepGetInitData, NoPreparation, SendGetInitData()); }
int RunGetInitData() {
  StartGetInitData();
  // If the starter has already failed, the flags are 1 and this reports failure without waiting
  // for an answer. The other twins rely on the same behaviour.
  return RunOnlineStep();
}

void StartGetUserDataStatus() { ORVEX_STEP(kStepGetUserDataStatus, NoPreparation, SendGetUserDataStatus()); }
int RunGetUserDataStatus() {
  StartGetUserDataStatus();
  return RunOnlineStep();
}

void StartCreateUserData(const void* machine, int32_t length) {
  ORVEX_STEP(kStepCreateUserData, NoPreparation, SendCreateUserData(machine, length));
}
int RunCreateUserData(const void* machine, int32_t length) {
  StartCreateUserData(machine, length);
  return RunOnlineStep();
}

void StartGetUserData() { ORVEX_STEP(kStepGetUserData, NoPreparation, SendGetUserData()); }
int RunGetUserData() {
  // The id is zeroed here and not in the starter, so a caller that uses StartGetUserData directly
  // keeps the old id until an answer is accepted. It has to come before the send, or it could wipe
  // the new id.
  ZeroUserId(&g_game_data.m_net_user);
  StartGetUserData();
  return RunOnlineStep();
}

void StartGetUserData2(int32_t user_id) { ORVEX_STEP(kStepGetUserData2, NoPreparation, SendGetUserData2(user_id)); }
int RunGetUserData2(int32_t user_id) {
  // This call works on the second element, so the id in m_net_user stays as it was.
  ZeroUserId(&g_game_data.m_net_user2);
  StartGetUserData2(user_id);
  return RunOnlineStep();
}

void StartGetUserDetailData(int32_t user_id) {
  ORVEX_STEP(kStepGetUserDetailData, NoPreparation, SendGetUserDetailData(user_id));
}
int RunGetUserDetailData(int32_t user_id) {
  StartGetUserDetailData(user_id);
  return RunOnlineStep();
}

void StartChangeUserCustomize(const void* value, int32_t length) {
  ORVEX_STEP(kStepChangeUserCustomize, NoPreparation, SendChangeUserCustomize(value, length));
}
int RunChangeUserCustomize(const void* value, int32_t length) {
  StartChangeUserCustomize(value, length);
  return RunOnlineStep();
}

void StartDeleteActMatchFlag() { ORVEX_STEP(kStepDeleteActMatchFlag, NoPreparation, SendDeleteActMatchFlag()); }
int RunDeleteActMatchFlag() {
  StartDeleteActMatchFlag();
  return RunOnlineStep();
}

void StartGetUserCard(int32_t user_id) { ORVEX_STEP(kStepGetUserCard, NoPreparation, SendGetUserCard(user_id)); }
int RunGetUserCard(int32_t user_id) {
  StartGetUserCard(user_id);
  return RunOnlineStep();
}

void StartRemoveUserCard(const void* cards, int32_t length) {
  ORVEX_STEP(kStepRemoveUserCard, NoPreparation, SendRemoveUserCard(cards, length));
}
int RunRemoveUserCard(const void* cards, int32_t length) {
  StartRemoveUserCard(cards, length);
  return RunOnlineStep();
}

void StartGetUserSecretPlan() { ORVEX_STEP(kStepGetUserSecretPlan, NoPreparation, SendGetUserSecretPlan()); }
int RunGetUserSecretPlan() {
  StartGetUserSecretPlan();
  return RunOnlineStep();
}

void StartGetUserParts() { ORVEX_STEP(kStepGetUserParts, NoPreparation, SendGetUserParts()); }
int RunGetUserParts() {
  StartGetUserParts();
  return RunOnlineStep();
}

// Shares step code 14 with StartGetUserCard, so a notice code from 1400 up does not tell which of
// the two failed.
void StartGetUserCardGet() { ORVEX_STEP(kStepGetUserCard, NoPreparation, SendGetUserCardGet()); }
int RunGetUserCardGet() {
  StartGetUserCardGet();
  return RunOnlineStep();
}

// Nothing is cleared first, so the record's deck block keeps the last accepted deck after a
// failure; only a 1 from the twin shows that it belongs to `deck`.
void StartGetUserDeckforEdit(int32_t deck) {
  ORVEX_STEP(kStepGetUserDeckforEdit, NoPreparation, SendGetUserDeckforEdit(deck));
}
int RunGetUserDeckforEdit(int32_t deck) {
  StartGetUserDeckforEdit(deck);
  return RunOnlineStep();
}

void StartEditUserDeck(const void* deck, int32_t length, int flag) {
  ORVEX_STEP(kStepEditUserDeck, NoPreparation, SendEditUserDeck(deck, length, flag));
}
int RunEditUserDeck(const void* deck, int32_t length, int flag) {
  StartEditUserDeck(deck, length, flag);
  return RunOnlineStep();
}

void StartGetUserHistory() { ORVEX_STEP(kStepGetUserHistory, NoPreparation, SendGetUserHistory()); }
int RunGetUserHistory() {
  StartGetUserHistory();
  return RunOnlineStep();
}

void StartGetUserHistoryDetail(int32_t low, int32_t high) {
  ORVEX_STEP(kStepGetUserHistoryDetail, NoPreparation, SendGetUserHistoryDetail(low, high));
}
int RunGetUserHistoryDetail(int32_t low, int32_t high) {
  StartGetUserHistoryDetail(low, high);
  return RunOnlineStep();
}

// The match_result block is shared with makeUserMatchConfirm. Starting either call wipes what the
// other stored, so anything still needed from it must be read before.
void StartMakeUserMatch(const void* request, int32_t length) {
  ORVEX_STEP(kStepMakeUserMatch, ClearBefore<&OnlineUserRecord::match_result>, SendMakeUserMatch(request, length));
}
int RunMakeUserMatch(const void* request, int32_t length) {
  StartMakeUserMatch(request, length);
  return RunOnlineStep();
}

void StartMakeUserMatchConfirm(const void* request, int32_t length, int32_t attempt) {
  ORVEX_STEP(kStepMakeUserMatchConfirm, ClearBefore<&OnlineUserRecord::match_result>,
             SendMakeUserMatchConfirm(request, length, attempt));
}
int RunMakeUserMatchConfirm(const void* request, int32_t length, int32_t attempt) {
  StartMakeUserMatchConfirm(request, length, attempt);
  return RunOnlineStep();
}

void StartReadyUserMatch() { ORVEX_STEP(kStepReadyUserMatch, NoPreparation, SendReadyUserMatch()); }
int RunReadyUserMatch() {
  StartReadyUserMatch();
  return RunOnlineStep();
}

void StartStartUserMatch(const void* value, int32_t length) {
  ORVEX_STEP(kStepStartUserMatch, ClearBefore<&OnlineUserRecord::match_key>, SendStartUserMatch(value, length));
}
int RunStartUserMatch(const void* value, int32_t length) {
  StartStartUserMatch(value, length);
  return RunOnlineStep();
}

// Clears the same match_key block as startUserMatch, so a key found after the confirmation did not
// survive from the earlier call.
void StartStartUserMatchConfirm() {
  ORVEX_STEP(kStepStartUserMatchConfirm, ClearBefore<&OnlineUserRecord::match_key>, SendStartUserMatchConfirm());
}
int RunStartUserMatchConfirm() {
  StartStartUserMatchConfirm();
  return RunOnlineStep();
}

void StartEndUserMatch(const void* report, int32_t length) {
  ORVEX_STEP(kStepEndUserMatch, ClearBefore<&OnlineUserRecord::battle_result>, SendEndUserMatch(report, length));
}
int RunEndUserMatch(const void* report, int32_t length) {
  StartEndUserMatch(report, length);
  return RunOnlineStep();
}

// Wipes the battle_result that endUserMatch may have filled; if the confirmation fails, the block
// stays empty instead of showing the older result.
void StartEndUserMatchConfirm() {
  ORVEX_STEP(kStepEndUserMatchConfirm, ClearBefore<&OnlineUserRecord::battle_result>, SendEndUserMatchConfirm());
}
int RunEndUserMatchConfirm() {
  StartEndUserMatchConfirm();
  return RunOnlineStep();
}

void StartCancelUserMatch() { ORVEX_STEP(kStepCancelUserMatch, NoPreparation, SendCancelUserMatch()); }
int RunCancelUserMatch() {
  StartCancelUserMatch();
  return RunOnlineStep();
}

void StartGetIsExistUserMatch(int32_t user_id) {
  ORVEX_STEP(kStepGetIsExistUserMatch, NoPreparation, SendGetIsExistUserMatch(user_id));
}
int RunGetIsExistUserMatch(int32_t user_id) {
  StartGetIsExistUserMatch(user_id);
  return RunOnlineStep();
}

void StartGetMatchMenu() { ORVEX_STEP(kStepGetMatchMenu, NoPreparation, SendGetMatchMenu()); }
int RunGetMatchMenu() {
  StartGetMatchMenu();
  return RunOnlineStep();
}

void StartStartCpuMatch() { ORVEX_STEP(kStepStartCpuMatch, NoPreparation, SendStartCpuMatch()); }
int RunStartCpuMatch() {
  StartStartCpuMatch();
  return RunOnlineStep();
}

void StartEndCpuMatch(int32_t value) { ORVEX_STEP(kStepEndCpuMatch, NoPreparation, SendEndCpuMatch(value)); }
int RunEndCpuMatch(int32_t value) {
  StartEndCpuMatch(value);
  return RunOnlineStep();
}

void StartGetUserRanking(const void* query, int32_t length) {
  ORVEX_STEP(kStepGetUserRanking, NoPreparation, SendGetUserRanking(query, length));
}
int RunGetUserRanking(const void* query, int32_t length) {
  StartGetUserRanking(query, length);
  return RunOnlineStep();
}

void StartSpendItem(int32_t item) { ORVEX_STEP(kStepSpendItem, NoPreparation, SendSpendItem(item)); }
int RunSpendItem(int32_t item) {
  StartSpendItem(item);
  return RunOnlineStep();
}

void StartComposeUserCard(const void* request, int32_t length) {
  ORVEX_STEP(kStepComposeUserCard, NoPreparation, SendComposeUserCard(request, length));
}
int RunComposeUserCard(const void* request, int32_t length) {
  StartComposeUserCard(request, length);
  return RunOnlineStep();
}

void StartUploadConnectInfo(const void* report, int32_t length) {
  ORVEX_STEP(kStepUploadConnectInfo, NoPreparation, SendUploadConnectInfo(report, length));
}
int RunUploadConnectInfo(const void* report, int32_t length) {
  StartUploadConnectInfo(report, length);
  return RunOnlineStep();
}

void StartReportDisconnect(const void* report, int32_t length) {
  ORVEX_STEP(kStepReportDisconnect, NoPreparation, SendReportDisconnect(report, length));
}
int RunReportDisconnect(const void* report, int32_t length) {
  StartReportDisconnect(report, length);
  return RunOnlineStep();
}

#undef ORVEX_STEP

// Both ways out end the loading indicator themselves, so a new early return must do so too.
int ConfirmMatchReady() {
  GetOnlineUi().BeginLoadingIndicator();
  if (RunReadyUserMatch() == 1) {
    GetOnlineUi().EndLoadingIndicator();
    return 1;
  }
  // The initialiser zeroes the whole report, so the bytes after the two copied values go out as 0.
  uint8_t report[kDisconnectReportBytes] = {};
  const OnlineUserRecord* user = GetOrvexNet().m_user;
  // readyUserMatch clears no block of the record, so the opponent's id from the matching can still
  // be read after it failed. Without a record the report carries 0.
  const int32_t opponent = user != nullptr ? GetMatchOpponentId(*user) : 0;
  const int16_t reason = 2;
  // memcpy packs the values in host byte order: the id in bytes 0 to 3, the reason in bytes 4 and
  // 5. On a little-endian machine opponent 1000 gives E8 03 00 00 02 00.
  std::memcpy(report, &opponent, 4);
  std::memcpy(report + 4, &reason, 2);
  // The result is ignored because the match is not ready either way. The twin blocks until this
  // step is finished, which keeps the stack buffer alive and the indicator up for the whole
  // report.
  RunReportDisconnect(report, sizeof report);
  GetOnlineUi().EndLoadingIndicator();
  return 0;
}

}  // namespace online
