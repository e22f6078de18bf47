// The parameter record of one application call of the game and the
// request struct built from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "online/rpc/value.h"

namespace online {

// Members stay absent unless a sender fills them: dt while its pointer is
// null, us and ut while their present flags are negative, pm, it, cn, ag
// and ev while negative, ch/cl and hh/hl while 0, ci while empty.
struct RpcParams {
  const void* dt_data = nullptr;
  int32_t dt_length = 0;
  char ci[17] = {};
  int32_t us = 0;
  int32_t us_present = -1;
  int32_t pm = -1;
  int32_t ut = 0;
  int32_t ut_present = -1;
  int64_t ch_cl = 0;
  int64_t hh_hl = 0;
  int32_t it = -1;
  int32_t cn = -1;
  int32_t ag = -1;
  int32_t ev = -1;
};

// Copies `text` into ci: at most 16 bytes, never splitting a double-byte
// character, then the terminator.
void SetRpcParamsCi(RpcParams* params, const char* text);

// The request's single parameter: one struct with fn, dt, us, pm, ut, ch,
// cl, hh, hl, it, cn, ag, ev, ci in this order, each only when present (the
// game's requests never carry fn).
rpc::Value MakeOrvexDataRequest(const RpcParams& params);
// The parameter of a call without arguments: one empty value.
inline rpc::Value MakeOrvexDummyRequest() { return rpc::Value(); }

// Method ids of the game's calls.
enum OrvexMethodId : int {
  kGetInitData = 10,
  kGetUserDataStatus = 20,
  kCreateUserData = 21,
  kGetUserData = 22,
  kGetUserData2 = 23,
  kGetUserDetailData = 24,
  kGetUserCustomize = 25,
  kChangeUserCustomize = 26,
  kDeleteActMatchFlag = 27,
  kGetUserCard = 30,
  kRemoveUserCard = 31,
  kGetUserItem = 32,
  kGetUserSecretPlan = 33,
  kGetUserParts = 34,
  kGetUserPlayPoint = 35,
  kGetUserQuestbayCoin = 36,
  kGetUserCardGet = 37,
  kGetUserDeck = 40,
  kGetUserDeckforEdit = 41,
  kEditUserDeck = 42,
  kGetUserHistory = 50,
  kGetUserHistoryDetail = 51,
  kMakeUserMatch = 60,
  kMakeUserMatchConfirm = 61,
  kReadyUserMatch = 62,
  kStartUserMatch = 63,
  kStartUserMatchConfirm = 64,
  kEndUserMatch = 65,
  kEndUserMatchConfirm = 66,
  kCancelUserMatch = 67,
  kGetIsExistUserMatch = 68,
  kGetMatchMenu = 70,
  kStartCpuMatch = 71,
  kEndCpuMatch = 72,
  kGetUserRanking = 80,
  kBuyItem = 90,
  kUseItem = 91,
  kSpendItem = 92,
  kComposeUserCard = 93,
  kUploadConnectInfo = 110,
  kReportHarassment = 111,
  kReportDisconnect = 112,
};

// Request blob sizes the senders require.
inline constexpr int32_t kCreateUserDataBytes = 272;
inline constexpr int32_t kCustomizeBytes = 8;
inline constexpr int32_t kRemoveUserCardBytes = 808;
inline constexpr int32_t kEditUserDeckBytes = 48;
inline constexpr int32_t kMatchRequestBytes = 72;
inline constexpr int32_t kMatchKeyBytes = 8;
inline constexpr int32_t kEndMatchRequestBytes = 296;
inline constexpr int32_t kRankingQueryBytes = 152;
inline constexpr int32_t kComposeHeadBytes = 16;
inline constexpr int32_t kComposeMaterialBytes = 8;
inline constexpr int32_t kConnectReportBytes = 384;
inline constexpr int32_t kDisconnectReportBytes = 8;

}  // namespace online
