// The game's senders: each fills the parameter record of its method and
// starts the call. Blobs built by the scenes pass through unchanged; only
// their sizes are checked here.
#include <cstdio>
#include <cstring>

#include "foundation/err_log.h"
#include "online/document/app_requests.h"
#include "online/document/rpc_document.h"
#include "online/records/result_records.h"

namespace online {
namespace {

// The length logged is the caller's own, so a null blob can be logged with the very size the
// sender expects.
void LogBadRequest(int method_id, int32_t length) {
  char line[96];
  const char* name = GetMethodName(method_id);
  std::snprintf(line, sizeof line, "bad request blob for %s: %d bytes\n", name != nullptr ? name : "?", length);
  g_err_log.Write(line);
}

void FreeAppRecord(void* p) { DeleteResultRecord(static_cast<COrvexNetRecord*>(p)); }

}  // namespace

// The response kind becomes the call's state in StartCall, and OnResponse later picks the decoder
// by it.
int CRPCDocumentBase::SendMethod(int method_id) {
  return StartCall(GetMethodNameOf(method_id), GetResponseKindOf(method_id), method_id, MakeOrvexDummyRequest());
}

int CRPCDocumentBase::SendMethodWithParams(int method_id, const RpcParams& params) {
  return StartCall(GetMethodNameOf(method_id), GetResponseKindOf(method_id), method_id, MakeOrvexDataRequest(params));
}

// OnResponse has cleared both pending fields before this runs. A decoded record is parked there
// with its deleter until OnCallFinished takes it; a refused answer leaves them null, so the
// completion is posted without a record.
int COrvexRPCDocument::OnAppResponse(int kind, const rpc::Value& value) {
  COrvexNetRecord* record = nullptr;
  std::string why;
  if (CreateResultRecord(kind, value, &record, &why) != 1) {
    if (!why.empty()) {
      // OnResponse resets m_method_id only after this returns, so the id still names the answered
      // call.
      const char* name = GetMethodName(m_method_id.load(std::memory_order_acquire));
      LogRefusedAnswer(name != nullptr ? name : "call", why);
    }
    return 0;
  }
  m_pending_result = record;
  m_pending_free = &FreeAppRecord;
  return 1;
}

// For blobs of one fixed size: a shorter or longer one is refused before StartCall, so the
// document's state and queue stay as they were.
int COrvexRPCDocument::SendBlob(int method_id, const void* dt, int32_t length, int32_t expected) {
  if (dt == nullptr || length != expected) {
    LogBadRequest(method_id, length);
    return kCallBadRequest;
  }
  RpcParams params;
  params.dt_data = dt;
  params.dt_length = length;
  return SendMethodWithParams(method_id, params);
}

// A present flag of 0 is enough for us to be sent, so a user id of 0 or below still goes out.
int COrvexRPCDocument::SendUserId(int method_id, int32_t user_id) {
  RpcParams params;
  params.us = user_id;
  params.us_present = 0;
  return SendMethodWithParams(method_id, params);
}

int COrvexRPCDocument::SendGetInitData() { return SendMethod(kGetInitData); }
int COrvexRPCDocument::SendGetUserDataStatus() { return SendMethod(kGetUserDataStatus); }

// Does SendBlob's check itself because the record also needs ci, taken from login_id() and cut to
// 16 bytes; an empty id leaves ci out.
int COrvexRPCDocument::SendCreateUserData(const void* dt, int32_t length) {
  if (dt == nullptr || length != kCreateUserDataBytes) {
    LogBadRequest(kCreateUserData, length);
    return kCallBadRequest;
  }
  RpcParams params;
  params.dt_data = dt;
  params.dt_length = length;
  SetRpcParamsCi(&params, login_id().c_str());
  return SendMethodWithParams(kCreateUserData, params);
}

int COrvexRPCDocument::SendGetUserData() { return SendMethod(kGetUserData); }
int COrvexRPCDocument::SendGetUserData2(int32_t user_id) { return SendUserId(kGetUserData2, user_id); }
int COrvexRPCDocument::SendGetUserDetailData(int32_t user_id) { return SendUserId(kGetUserDetailData, user_id); }
int COrvexRPCDocument::SendChangeUserCustomize(const void* dt, int32_t length) {
  return SendBlob(kChangeUserCustomize, dt, length, kCustomizeBytes);
}
int COrvexRPCDocument::SendDeleteActMatchFlag() { return SendMethod(kDeleteActMatchFlag); }
int COrvexRPCDocument::SendGetUserCard(int32_t user_id) { return SendUserId(kGetUserCard, user_id); }
int COrvexRPCDocument::SendRemoveUserCard(const void* dt, int32_t length) {
  return SendBlob(kRemoveUserCard, dt, length, kRemoveUserCardBytes);
}
int COrvexRPCDocument::SendGetUserSecretPlan() { return SendMethod(kGetUserSecretPlan); }
int COrvexRPCDocument::SendGetUserParts() { return SendMethod(kGetUserParts); }
int COrvexRPCDocument::SendGetUserCardGet() { return SendMethod(kGetUserCardGet); }

// A negative deck reads as absent in MakeOrvexDataRequest, and the request then goes out without
// pm.
int COrvexRPCDocument::SendGetUserDeckforEdit(int32_t deck) {
  RpcParams params;
  params.pm = deck;
  return SendMethodWithParams(kGetUserDeckforEdit, params);
}

// Any non-zero flag is sent as 1. A flag of 0 is sent too, since ev is left out only when
// negative.
int COrvexRPCDocument::SendEditUserDeck(const void* dt, int32_t length, int flag) {
  if (dt == nullptr || length != kEditUserDeckBytes) {
    LogBadRequest(kEditUserDeck, length);
    return kCallBadRequest;
  }
  RpcParams params;
  params.dt_data = dt;
  params.dt_length = length;
  params.ev = flag != 0 ? 1 : 0;
  return SendMethodWithParams(kEditUserDeck, params);
}

int COrvexRPCDocument::SendGetUserHistory() { return SendMethod(kGetUserHistory); }

int COrvexRPCDocument::SendGetUserHistoryDetail(int32_t low, int32_t high) {
  RpcParams params;
  // The halves pass through uint32_t so that a negative low does not sign-extend over the high
  // half. A low of 2 and a high of 1 give 0x100000002, sent as hh 1 and hl 2; with both 0 neither
  // member is sent.
  params.hh_hl =
      static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low));
  return SendMethodWithParams(kGetUserHistoryDetail, params);
}

int COrvexRPCDocument::SendMakeUserMatch(const void* dt, int32_t length) {
  return SendBlob(kMakeUserMatch, dt, length, kMatchRequestBytes);
}

// Takes a blob of the same size as SendMakeUserMatch and adds attempt as cn, which is left out
// when negative.
int COrvexRPCDocument::SendMakeUserMatchConfirm(const void* dt, int32_t length, int32_t attempt) {
  if (dt == nullptr || length != kMatchRequestBytes) {
    LogBadRequest(kMakeUserMatchConfirm, length);
    return kCallBadRequest;
  }
  RpcParams params;
  params.dt_data = dt;
  params.dt_length = length;
  params.cn = attempt;
  return SendMethodWithParams(kMakeUserMatchConfirm, params);
}

int COrvexRPCDocument::SendReadyUserMatch() { return SendMethod(kReadyUserMatch); }
int COrvexRPCDocument::SendStartUserMatch(const void* dt, int32_t length) {
  return SendBlob(kStartUserMatch, dt, length, kMatchKeyBytes);
}
int COrvexRPCDocument::SendStartUserMatchConfirm() { return SendMethod(kStartUserMatchConfirm); }
int COrvexRPCDocument::SendEndUserMatch(const void* dt, int32_t length) {
  return SendBlob(kEndUserMatch, dt, length, kEndMatchRequestBytes);
}
int COrvexRPCDocument::SendEndUserMatchConfirm() { return SendMethod(kEndUserMatchConfirm); }
int COrvexRPCDocument::SendCancelUserMatch() { return SendMethod(kCancelUserMatch); }
int COrvexRPCDocument::SendGetIsExistUserMatch(int32_t user_id) { return SendUserId(kGetIsExistUserMatch, user_id); }
int COrvexRPCDocument::SendGetMatchMenu() { return SendMethod(kGetMatchMenu); }
int COrvexRPCDocument::SendStartCpuMatch() { return SendMethod(kStartCpuMatch); }
// SendUserId serves here because the value travels in the same member, us.
int COrvexRPCDocument::SendEndCpuMatch(int32_t value) { return SendUserId(kEndCpuMatch, value); }
int COrvexRPCDocument::SendGetUserRanking(const void* dt, int32_t length) {
  return SendBlob(kGetUserRanking, dt, length, kRankingQueryBytes);
}

int COrvexRPCDocument::SendSpendItem(int32_t item) {
  RpcParams params;
  params.it = item;
  return SendMethodWithParams(kSpendItem, params);
}

// The blob is a 16-byte head and then 8-byte materials, with the material count at offset 12 of
// the head. The length sent follows that count, so bytes beyond the counted materials stay behind.
int COrvexRPCDocument::SendComposeUserCard(const void* dt, int32_t length) {
  if (dt == nullptr || length < kComposeHeadBytes) {
    LogBadRequest(kComposeUserCard, length);
    return kCallBadRequest;
  }
  int32_t n;
  // Read with memcpy because the caller's blob need not be aligned for an int32_t.
  std::memcpy(&n, static_cast<const uint8_t*>(dt) + 12, 4);
  // n comes from the caller's blob: keep it within the bytes it gave.
  const int32_t most = (length - kComposeHeadBytes) / kComposeMaterialBytes;
  // A 40-byte blob has room for (40 - 16) / 8 = 3 materials: a count of 5 is cut to 3 and a count
  // of -1 becomes 0.
  if (n < 0 || n > most) {
    char line[96];
    std::snprintf(line, sizeof line, "composeUserCard: material count %d clamped to 0..%d\n", n, most);
    g_err_log.Write(line);
    n = n < 0 ? 0 : most;
  }
  RpcParams params;
  params.dt_data = dt;
  params.dt_length = kComposeHeadBytes + kComposeMaterialBytes * n;
  return SendMethodWithParams(kComposeUserCard, params);
}

int COrvexRPCDocument::SendUploadConnectInfo(const void* dt, int32_t length) {
  return SendBlob(kUploadConnectInfo, dt, length, kConnectReportBytes);
}
int COrvexRPCDocument::SendReportDisconnect(const void* dt, int32_t length) {
  return SendBlob(kReportDisconnect, dt, length, kDisconnectReportBytes);
}

}  // namespace online
