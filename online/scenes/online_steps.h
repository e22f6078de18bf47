// The service steps the online scenes call, behind one seam: the program
// forwards each to the blocking step of the service client; tests install
// a scripted set that records the calls in order and fails a chosen one.
// Each returns 1 when the step succeeded. Window's thread only.
#pragma once

#include <cstdint>

namespace online {

class OnlineSteps {
 public:
  virtual ~OnlineSteps() = default;

  virtual void ResetRpcTimeoutError() = 0;
  virtual int Login(int options) = 0;
  virtual void Logout() = 0;
  virtual int RunGetInitData() = 0;
  virtual int RunGetUserDataStatus() = 0;
  virtual int RunCreateUserData(const void* request, int32_t length) = 0;
  virtual int RunGetUserData() = 0;
  virtual int RunGetUserData2(int32_t user_id) = 0;
  virtual int RunGetMatchMenu() = 0;
  virtual int RunDeleteActMatchFlag() = 0;
  virtual int RunGetUserCard(int32_t user_id) = 0;
  virtual int RunRemoveUserCard(const void* request, int32_t length) = 0;
  virtual int RunGetUserSecretPlan() = 0;
  virtual int RunGetUserHistory() = 0;
  virtual int RunGetUserHistoryDetail(int32_t low, int32_t high) = 0;

  // The detailed record, ranking and matching animation (the player's win
  // streak) scenes.
  virtual int RunGetUserDetailData(int32_t user_id) = 0;
  // The composition (a ComposeRequest) and the ranking (a RankingQuery).
  virtual int RunComposeUserCard(const void* request, int32_t length) = 0;
  virtual int RunGetUserRanking(const void* query, int32_t length) = 0;

  // The deck editor, card draw, collection and customisation scenes.
  virtual int RunGetUserDeckforEdit(int32_t deck) = 0;
  virtual int RunEditUserDeck(const void* deck, int32_t length, int flag) = 0;
  virtual int RunSpendItem(int32_t item) = 0;
  virtual int RunGetUserParts() = 0;
  virtual int RunGetUserCardGet() = 0;
  virtual int RunChangeUserCustomize(const void* value, int32_t length) = 0;
};

// The installed steps: the testing set when one is installed, else the
// service client's.
OnlineSteps& GetOnlineSteps();
// Null restores the service client's steps.
void SetOnlineStepsForTesting(OnlineSteps* steps);

}  // namespace online
