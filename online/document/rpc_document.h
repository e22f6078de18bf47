// The session with the game service: one call at a time with at most one
// queued, the keep-alive, the host lookup and redirects, the session's end,
// and every event reported to the frame window as a posted WM_RPC_* message.
//
// CXMLDocumentBase turns the call class into a prepared call (method name
// and parameter) and the endpoint and proxy queries; CRPCDocumentBase adds
// the service's session protocol; COrvexRPCDocument is the game's document.
// Calls are started, queued, ticked and closed on the window thread; the
// answers arrive on the call class's threads, which only update the state
// words below and post a message.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "online/document/app_requests.h"
#include "online/document/session_calls.h"
#include "online/rpc/call_object.h"
#include "online/settings/proxy_settings.h"
#include "platform/window_types.h"

namespace online {

class CPatchScriptRequest;

// Call starters' answers.
inline constexpr int kCallQueued = 1;
inline constexpr int kCallSent = 0;
inline constexpr int kCallRefused = -1;
inline constexpr int kCallBusy = -2;
inline constexpr int kCallNoPatchLevels = -3;
inline constexpr int kCallBadRequest = -4;

// Document states.
inline constexpr int kStateIdle = 0;
inline constexpr int kStateNegotiation = 1;
inline constexpr int kStateAuthentication = 2;
inline constexpr int kStateLogin = 3;
inline constexpr int kStateKeepAlive = 4;

// elapsed(now, then) of the 32-bit tick: now - then, or (2^32 - 1 - then) +
// now once the tick wrapped.
uint32_t ElapsedTicks(uint32_t now, uint32_t then);

class CXMLDocumentBase : public rpc::CallObject {
 public:
  CXMLDocumentBase();
  ~CXMLDocumentBase() override;

 protected:
  // The call class's handlers, routed to the document's own.
  void OnCompleted(const rpc::Value& value, int status, bool is_result) override;
  void OnTransportError(int code) override { OnTransportFailure(code); }
  void OnNotice(int code, const std::string& text) override { OnRedirectNotice(code, text); }
  void OnCancelNotice() override { OnCancel(); }
  void OnStatusNotice(int status) override { OnHttpStatus(status); }

  // Sends the prepared call; 1 accepted, 0 refused (state idle, prepared
  // call cleared).
  virtual int Send();
  virtual void BeforeSend() {}
  virtual int OnRedirectNotice(int /*code*/, const std::string& /*text*/) { return 0; }
  virtual int OnCancel() { return 0; }
  virtual int OnResponse(const rpc::Value& /*value*/, int /*status*/, bool /*is_result*/) { return 0; }
  virtual int OnTransportFailure(int /*code*/) { return 0; }
  virtual int OnHttpStatus(int /*status*/) { return 0; }

  virtual std::string GetHost() = 0;
  virtual uint16_t GetPort() = 0;
  virtual const char* GetRegisterPath() = 0;
  virtual std::string GetRpcHost() { return GetHost(); }
  virtual uint16_t GetRpcPort() { return GetPort(); }
  virtual const char* GetRpcPath() = 0;
  virtual const char* GetUnregisterPath() = 0;
  virtual const char* GetKeepAlivePath() = 0;
  virtual int GetUseProxy() = 0;
  virtual std::string GetProxyServer() = 0;
  virtual std::string GetProxyUser() = 0;
  virtual std::string GetProxyPassword() = 0;
  virtual int GetRetryCount() = 0;
  virtual int GetTimeout() = 0;

  rpc::SessionInfo MakeInfo(const char* path, bool exchange_option, int retry, int timeout);
  void ClearPreparedCall();

  // The prepared call.
  const char* m_method_name = nullptr;
  rpc::Value m_params;
  bool m_sent = false;
  std::atomic<uint32_t> m_last_send_tick{0};
  std::atomic<uint32_t> m_last_activity_tick{0};
  std::mutex m_prepared_mutex;
};

class CRPCDocumentBase : public CXMLDocumentBase {
 public:
  CRPCDocumentBase();
  ~CRPCDocumentBase() override;

  int SendNegotiation();
  int SendAuthentication(const char* id, const char* password);
  int SendLogin(const char* ac, const std::vector<int32_t>& wn);
  // An application call carrying fn and dt only (tests).
  int SendAppCall(int method_id, int32_t fn, const void* dt, std::size_t dt_size);
  // A game method without arguments (one empty value) or with its
  // parameter record.
  virtual int SendMethod(int method_id);
  virtual int SendMethodWithParams(int method_id, const RpcParams& params);

  // The per-frame work: the queued call and the keep-alive.
  virtual void Tick();
  virtual void CloseSession();
  void StartHostResolution();
  int NextHost();
  int Register();
  int Unregister();
  int KeepAliveExchange();
  int HasPatchLevels();
  int GetComponentPatchLevel(int product, int sub_code);
  void ResetRpcTimeoutError();

  // The update-script runner (online/update): starts a runner thread for
  // the script (1), or 0 while one still runs or when it cannot start. A
  // runner whose thread has ended is joined and replaced.
  int StartPatchScript(platform::WindowHandle window, uint32_t message, const char* script, const char* text_a,
                       const char* text_b);
  // Joins and destroys the runner.
  void DeletePatchScript();
  // Raises the running download's cancel flag when a runner exists.
  void CancelPatchScript();
  bool IsPatchScriptRunning() const;

  int state() const { return m_state.load(std::memory_order_acquire); }
  int method_id() const { return m_method_id.load(std::memory_order_acquire); }
  int queued_state() const { return m_queued_state; }
  std::string host() const;
  std::string redirect_host() const;
  uint16_t redirect_port() const;
  const std::string& login_id() const { return m_login_id; }
  bool cancel_seen() const { return m_cancel_seen.load(std::memory_order_acquire) != 0; }

  virtual const char* GetMethodNameOf(int method_id) = 0;
  virtual int GetResponseKindOf(int /*method_id*/) { return 5; }
  virtual bool IsResponseKindOf(int state, int method_id) { return GetResponseKindOf(method_id) == state; }
  virtual int GetProductCode() = 0;
  virtual std::vector<std::string> GetHostList() = 0;
  virtual int GetHostCount() = 0;
  virtual int GetSubCode() { return 0; }
  virtual const char* GetSubCodeText() { return "0"; }
  virtual const char* GetPatchLevelSection() { return "PL"; }
  virtual bool GetPatchLevels(std::vector<PatchLevel>* out, bool all);
  virtual CRPCBaseProxySettings* GetProxySettings() { return nullptr; }

  static constexpr uint32_t kKeepAlivePeriodMs = 600000;
  static constexpr uint32_t kIdleTimeoutMs = 30000;
  static constexpr uint32_t kSyncTimeoutMs = 30000;

 protected:
  void BeforeSend() override;
  int OnRedirectNotice(int code, const std::string& text) override;
  int OnCancel() override;
  int OnResponse(const rpc::Value& value, int status, bool is_result) override;
  int OnTransportFailure(int code) override;
  int OnHttpStatus(int status) override;

  std::string GetHost() override { return host(); }
  uint16_t GetPort() override;
  const char* GetRegisterPath() override { return "ps-register"; }
  const char* GetRpcPath() override { return "ps-rpc"; }
  const char* GetUnregisterPath() override { return "ps-unregister"; }
  const char* GetKeepAlivePath() override { return "ps-keepalive"; }
  int GetUseProxy() override;
  std::string GetProxyServer() override;
  std::string GetProxyUser() override;
  std::string GetProxyPassword() override;
  int GetRetryCount() override { return 5; }
  int GetTimeout() override { return 5000; }
  virtual int GetAppVersion() { return 1; }
  virtual int GetAppRevision();
  virtual const char* GetAppName() = 0;

  // Completion handlers of the session calls and the hooks of the game.
  virtual int OnFault(const rpc::Value& value);
  virtual int OnNegotiationResponse(const rpc::Value& value);
  virtual int OnAuthenticationResponse(const rpc::Value& value);
  virtual int OnLoginResponse(const rpc::Value& value);
  virtual int OnAppResponse(int kind, const rpc::Value& value);
  virtual int OnCallFinished(int state, bool is_result) {
    (void)state;
    (void)is_result;
    return 0;
  }
  virtual int OnHttpError(int /*status*/) { return 0; }
  virtual int OnNotify(int /*code*/) { return 0; }
  virtual int OnNotifyText(const std::string& /*text*/) { return 0; }
  virtual int OnRedirect(const std::string& text);
  virtual int OnHostResolved(int /*code*/) { return 0; }

  // The record the finished call built, posted with its completion (owned
  // by the receiver from then on).
  void* m_pending_result = nullptr;
  void (*m_pending_free)(void*) = nullptr;

  std::atomic<int> m_state{kStateIdle};
  std::atomic<int> m_method_id{0};
  std::atomic<int> m_cancel_seen{1};
  std::string m_login_id;
  int m_host_index = 0;
  const char* m_queued_method_name = nullptr;
  rpc::Value m_queued_params;
  int m_queued_state = 0;
  int m_queued_method_id = 0;
  CPatchScriptRequest* m_patch_request = nullptr;

 private:
  int StartCall(const char* name, int state, int method_id, rpc::Value request);
  void WaitStep();

  mutable std::mutex m_host_mutex;
  std::string m_host;
  std::string m_redirect_host;
  uint16_t m_redirect_port = 0;
};

class COrvexRPCDocument : public CRPCDocumentBase {
 public:
  COrvexRPCDocument();
  ~COrvexRPCDocument() override;

  void SetWindow(platform::WindowHandle window);
  void SetArea(int area);
  int area() const { return m_area; }
  void CloseSession() override;
  int GetInstalledPatchLevel(int sub_code) { return GetComponentPatchLevel(GetProductCode(), sub_code); }
  void EnsurePatchLevel();
  // Runs an update script that reports to the document's window with
  // WM_RPC_PATCH_EVENT; non-zero when started.
  int StartUpdateScript(const char* script);

  const char* GetMethodNameOf(int method_id) override { return GetMethodName(method_id); }
  int GetResponseKindOf(int method_id) override { return GetResponseKind(method_id); }
  bool IsResponseKindOf(int state, int method_id) override;
  int GetProductCode() override { return 1028001; }
  std::vector<std::string> GetHostList() override;
  int GetHostCount() override { return 1; }
  bool GetPatchLevels(std::vector<PatchLevel>* out, bool all) override;
  CRPCBaseProxySettings* GetProxySettings() override { return &m_proxy_settings; }
  int GetServerCodeArea0() { return 1028000; }
  int GetServerCodeArea1() { return 1028001; }

  // The game's senders (app_senders.cpp): 1 queued, 0 sent, -1 refused, -2
  // busy, kCallBadRequest for a blob of the wrong size.
  int SendGetInitData();
  int SendGetUserDataStatus();
  int SendCreateUserData(const void* dt, int32_t length);
  int SendGetUserData();
  int SendGetUserData2(int32_t user_id);
  int SendGetUserDetailData(int32_t user_id);
  int SendChangeUserCustomize(const void* dt, int32_t length);
  int SendDeleteActMatchFlag();
  int SendGetUserCard(int32_t user_id);
  int SendRemoveUserCard(const void* dt, int32_t length);
  int SendGetUserSecretPlan();
  int SendGetUserParts();
  int SendGetUserCardGet();
  int SendGetUserDeckforEdit(int32_t deck);
  int SendEditUserDeck(const void* dt, int32_t length, int flag);
  int SendGetUserHistory();
  int SendGetUserHistoryDetail(int32_t low, int32_t high);
  int SendMakeUserMatch(const void* dt, int32_t length);
  int SendMakeUserMatchConfirm(const void* dt, int32_t length, int32_t attempt);
  int SendReadyUserMatch();
  int SendStartUserMatch(const void* dt, int32_t length);
  int SendStartUserMatchConfirm();
  int SendEndUserMatch(const void* dt, int32_t length);
  int SendEndUserMatchConfirm();
  int SendCancelUserMatch();
  int SendGetIsExistUserMatch(int32_t user_id);
  int SendGetMatchMenu();
  int SendStartCpuMatch();
  int SendEndCpuMatch(int32_t value);
  int SendGetUserRanking(const void* dt, int32_t length);
  int SendSpendItem(int32_t item);
  int SendComposeUserCard(const void* dt, int32_t length);
  int SendUploadConnectInfo(const void* dt, int32_t length);
  int SendReportDisconnect(const void* dt, int32_t length);

 protected:
  const char* GetAppName() override { return "orvex"; }
  int OnTransportFailure(int code) override;
  int OnHttpStatus(int status) override;
  int OnHttpError(int status) override;
  int OnCallFinished(int state, bool is_result) override;
  int OnNotify(int code) override;
  int OnNotifyText(const std::string& text) override;
  int OnHostResolved(int code) override;
  // Builds the kind's result record (result_records.h).
  int OnAppResponse(int kind, const rpc::Value& value) override;

 private:
  int SendBlob(int method_id, const void* dt, int32_t length, int32_t expected);
  int SendUserId(int method_id, int32_t user_id);
  void Post(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void PostStatus(int code);

  std::atomic<platform::WindowHandle> m_window{platform::WindowHandle::kNone};
  CRPCProxySettings m_proxy_settings;
  int m_area = -1;
};

// Frees a WM_RPC_COMPLETED record by its message's wParam.
void FreeCompletionRecord(uintptr_t wParam, intptr_t lParam);

}  // namespace online
