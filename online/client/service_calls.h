// One starter and one blocking twin per game method. A starter clears the
// step flags, prepares the user record, sends and acts on the sender's
// answer: queued or sent → the answer finishes the step later; busy (or a
// request of the wrong size) → step error notice, finished failed; refused
// → the fatal exit, then finished failed. A twin is its starter and
// RunOnlineStep: 1 when the step succeeded.
#pragma once

#include <cstdint>

namespace online {

void StartGetInitData();
int RunGetInitData();
void StartGetUserDataStatus();
int RunGetUserDataStatus();
void StartCreateUserData(const void* machine, int32_t length);
int RunCreateUserData(const void* machine, int32_t length);
void StartGetUserData();
int RunGetUserData();
void StartGetUserData2(int32_t user_id);
int RunGetUserData2(int32_t user_id);
void StartGetUserDetailData(int32_t user_id);
int RunGetUserDetailData(int32_t user_id);
void StartChangeUserCustomize(const void* value, int32_t length);
int RunChangeUserCustomize(const void* value, int32_t length);
void StartDeleteActMatchFlag();
int RunDeleteActMatchFlag();
void StartGetUserCard(int32_t user_id);
int RunGetUserCard(int32_t user_id);
void StartRemoveUserCard(const void* cards, int32_t length);
int RunRemoveUserCard(const void* cards, int32_t length);
void StartGetUserSecretPlan();
int RunGetUserSecretPlan();
void StartGetUserParts();
int RunGetUserParts();
void StartGetUserCardGet();
int RunGetUserCardGet();
void StartGetUserDeckforEdit(int32_t deck);
int RunGetUserDeckforEdit(int32_t deck);
void StartEditUserDeck(const void* deck, int32_t length, int flag);
int RunEditUserDeck(const void* deck, int32_t length, int flag);
void StartGetUserHistory();
int RunGetUserHistory();
void StartGetUserHistoryDetail(int32_t low, int32_t high);
int RunGetUserHistoryDetail(int32_t low, int32_t high);
void StartMakeUserMatch(const void* request, int32_t length);
int RunMakeUserMatch(const void* request, int32_t length);
void StartMakeUserMatchConfirm(const void* request, int32_t length, int32_t attempt);
int RunMakeUserMatchConfirm(const void* request, int32_t length, int32_t attempt);
void StartReadyUserMatch();
int RunReadyUserMatch();
void StartStartUserMatch(const void* value, int32_t length);
int RunStartUserMatch(const void* value, int32_t length);
void StartStartUserMatchConfirm();
int RunStartUserMatchConfirm();
void StartEndUserMatch(const void* report, int32_t length);
int RunEndUserMatch(const void* report, int32_t length);
void StartEndUserMatchConfirm();
int RunEndUserMatchConfirm();
void StartCancelUserMatch();
int RunCancelUserMatch();
void StartGetIsExistUserMatch(int32_t user_id);
int RunGetIsExistUserMatch(int32_t user_id);
void StartGetMatchMenu();
int RunGetMatchMenu();
void StartStartCpuMatch();
int RunStartCpuMatch();
void StartEndCpuMatch(int32_t value);
int RunEndCpuMatch(int32_t value);
void StartGetUserRanking(const void* query, int32_t length);
int RunGetUserRanking(const void* query, int32_t length);
void StartSpendItem(int32_t item);
int RunSpendItem(int32_t item);
void StartComposeUserCard(const void* request, int32_t length);
int RunComposeUserCard(const void* request, int32_t length);
void StartUploadConnectInfo(const void* report, int32_t length);
int RunUploadConnectInfo(const void* report, int32_t length);
void StartReportDisconnect(const void* report, int32_t length);
int RunReportDisconnect(const void* report, int32_t length);

// After a successful matching: readyUserMatch inside the loading indicator;
// on failure a disconnect report {opponent's user id, int16 2, 0, 0}. 1 when
// ready.
int ConfirmMatchReady();

}  // namespace online
