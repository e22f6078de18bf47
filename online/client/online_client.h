// The online client: the login chain to the game service, driven by the
// commands 150-155 posted to the frame window and by the document's
// WM_RPC_* messages, and the error notices of its steps. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/client/online_messages.h"
#include "online/client/online_user_record.h"
#include "online/document/rpc_document.h"
#include "online/records/result_records.h"
#include "platform/window_types.h"

namespace online {

// Login option bits.
inline constexpr int kOptionArea1 = 0x01;
inline constexpr int kOptionFirstEntry = 0x02;
inline constexpr int kOptionSkipUpdates = 0x10;
inline constexpr int kOptionSkipNotices = 0x20;
inline constexpr int kOptionStoredCredentials = 0x40;

// Owns the record of one WM_RPC_COMPLETED message, whatever its kind, and
// frees it when it goes.
class CNetData {
 public:
  CNetData(uintptr_t wParam, intptr_t lParam) : wParam_(wParam), lParam_(lParam) {}
  virtual ~CNetData();
  CNetData(const CNetData&) = delete;
  CNetData& operator=(const CNetData&) = delete;
  CNetFaultData* fault() const;
  CNetNegotiationData* negotiation() const;
  CNetAuthData* authentication() const;
  CNetLoginData* login() const;
  // The result record of a game method (kinds 5 and above).
  COrvexNetRecord* app() const;

 private:
  uintptr_t wParam_;
  intptr_t lParam_;
};

class COrvexNet {
 public:
  COrvexNet();
  virtual ~COrvexNet();

  COrvexRPCDocument m_document;
  OnlineVector<ServerEntry> m_servers;
  OnlineVector<int32_t> m_wn;
  OnlineVector<UpdateItem> m_update_items;
  int m_update_position = 0;
  std::string m_pending_script;
  OnlineUserRecord* m_user = nullptr;
  int m_login_options = 0;
  int m_step_flags = 1;
  // The tick of the step's last sign of life: its start, or a WM_RPC_*
  // handler or a step command starting or returning (the step time-out
  // measures from it).
  uint32_t m_last_rpc_tick = 0;
  platform::WindowHandle m_window = platform::WindowHandle::kNone;
  // The update-progress window is open (through OnlineUi).
  bool m_patch_open = false;
  int64_t m_patch_total = 0;

  void FinishFailed() { m_step_flags = 1; }
  void FinishSucceeded() { m_step_flags = 3; }
  void PostCommand(int id);
  void FilterServerEntries();
  int ChooseServerEntry() const;
  int AskApplyUpdate();
  void ShowLoginRejected();
  void ShowNoticeTexts(const std::vector<std::string>& texts);
  void OnNegotiationResult(CNetNegotiationData* record, bool ok, CNetFaultData* fault);
  void OnAuthenticationResult(CNetAuthData* record, bool ok, CNetFaultData* fault);
  void OnLoginResult(CNetLoginData* record, bool ok, CNetFaultData* fault);
  // Copies an accepted result into the user record or the game's tables
  // (app_results.cpp).
  void OnAppRpcResult(int kind, bool ok, COrvexNetRecord* record, CNetFaultData* fault);
  void ClosePatchWindow();
};

// The one client (made on first use).
COrvexNet& GetOrvexNet();
// Tests: a new client (its document takes the transport factory of now).
void ResetOnlineClientForTesting();

// 0 when either text is null or `a` is empty; else 1 as soon as a byte of
// `b` is below `a`'s at the same place (not a lexicographic order).
int IsLabelBefore(const char* a, const char* b);

// Entry points the shell calls.
void InitOnlineClient();
void SetOnlineLoginOptions(int options);
int RunOnlineLogin(int options);
int OnlineLogin(int options);
void OnlineLogout();
void TickRpcDocument();
// Pumps frames until the step is finished; 1 when it succeeded.
int RunOnlineStep();

void OnlineStepConnect();
void OnlineStepOpenSession();
void OnlineStepNegotiate();
void OnlineStepAuthenticate();
void OnlineStepLogin();
void OnlineStepDownload();

intptr_t OnRpcHostResolved(uintptr_t wParam);
intptr_t OnRpcNotify(uintptr_t wParam);
intptr_t OnRpcNotifyText(uintptr_t wParam);
intptr_t OnRpcCompleted(uintptr_t wParam, intptr_t lParam);
intptr_t OnRpcHttpStatus(uintptr_t wParam);
intptr_t OnRpcHttpError(uintptr_t wParam);
intptr_t OnRpcPatchEvent(uintptr_t wParam, intptr_t lParam);

// Routes WM_COMMAND 150-155 and 0xB001-0xB007 to the handlers above;
// false for any other message.
bool DispatchOnlineMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result = nullptr);

// The error notices.
void ShowStepError(int step);
void ShowUnknownRpcError(int code);
void ShowConnectError(int code);
void ShowWinInetError(int code);
void ShowHttpStatusError(int status);
void ShowServerResultError(int result);
void ShowRpcFailure(int code);
// An answer of the wrong shape: the failed call's notice with the invalid
// answer code (12152), as for a malformed one (the document logged why).
void ShowRefusedAnswer();
void OnlineFatalExit();

// The step time-out: a running step that has seen no WM_RPC_* message and
// run no step command for this long finishes failed, whatever it waits for
// (the host lookup, an exchange, or a posted answer nobody dispatches).
inline constexpr uint32_t kOnlineStepTimeoutMs = 120000;

}  // namespace online
