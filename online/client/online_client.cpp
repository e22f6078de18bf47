/*
 * Drives the online login as a chain of short steps linked by window messages. RunOnlineLogin
 * starts the connect step and RunOnlineStep then ticks the document until the step flags report an
 * end or the time runs out. DispatchOnlineMessage hands each answer to its handler, which posts
 * the command for the next step or finishes: connect, negotiate, authenticate, log in, with a
 * download branch for updates. Options, server list, user record and flags are shared through the
 * single COrvexNet, and InitOnlineClient must have given it a window and a user record first.
 */
#include "online/client/online_client.h"

#include <cstring>

#include "data/messages/message_request.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "online/client/online_ui.h"
#include "online/document/online_alloc.h"
#include "platform/clock.h"
#include "platform/frame_window.h"
#include "platform/message_queue.h"
#include "platform/win_constants.h"

namespace online {
namespace {

// Owns the one client, which GetOrvexNet creates on first use. References obtained from there
// become invalid when ResetOnlineClientForTesting destroys it.
std::unique_ptr<COrvexNet>& Holder() {
  static std::unique_ptr<COrvexNet> net;
  return net;
}

// The pc value a server entry must carry to belong to the area chosen in the login options.
int ServerCode(const COrvexNet& net) { return (net.m_login_options & kOptionArea1) ? 1028001 : 1028000; }

// Restarts the time that RunOnlineStep measures against its timeout.
void NoteRpcMessage() { GetOrvexNet().m_last_rpc_tick = platform::Clock::NowMs(); }

// Marks a handler or a step as the login's latest sign of life, both when
// it starts and when it returns (a modal dialog inside it may take long).
struct StepActivity {
  StepActivity() { NoteRpcMessage(); }
  ~StepActivity() { NoteRpcMessage(); }
  StepActivity(const StepActivity&) = delete;
  StepActivity& operator=(const StepActivity&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// CNetData

CNetData::~CNetData() { FreeCompletionRecord(wParam_, lParam_); }

// A zero high word means failure, and lParam is then read as fault data while the other accessors
// return null. For example, 0x00000011 is a failed kind 17 and 0x00010011 a successful one.
CNetFaultData* CNetData::fault() const {
  return (wParam_ >> 16) == 0 ? reinterpret_cast<CNetFaultData*>(lParam_) : nullptr;
}
CNetNegotiationData* CNetData::negotiation() const {
  return (wParam_ >> 16) != 0 && (wParam_ & 0xFFFF) == kStateNegotiation
             ? reinterpret_cast<CNetNegotiationData*>(lParam_)
             : nullptr;
}
CNetAuthData* CNetData::authentication() const {
  return (wParam_ >> 16) != 0 && (wParam_ & 0xFFFF) == kStateAuthentication ? reinterpret_cast<CNetAuthData*>(lParam_)
                                                                            : nullptr;
}
CNetLoginData* CNetData::login() const {
  return (wParam_ >> 16) != 0 && (wParam_ & 0xFFFF) == kStateLogin ? reinterpret_cast<CNetLoginData*>(lParam_)
                                                                   : nullptr;
}

// ---------------------------------------------------------------------------
// COrvexNet

COrvexNet::COrvexNet() = default;

COrvexNet::~COrvexNet() {
  // The record came from OnlineAlloc, so it has to go back through OnlineFree and not through
  // delete.
  if (m_user != nullptr) OnlineFree(m_user);
}

COrvexNet& GetOrvexNet() {
  auto& net = Holder();
  if (!net) net = std::make_unique<COrvexNet>();
  return *net;
}

void ResetOnlineClientForTesting() { Holder().reset(); }

// Posting instead of calling lets the current handler return first; the next step starts when the
// message is dispatched.
void COrvexNet::PostCommand(int id) {
  platform::PostMessage(m_window, platform::WM_COMMAND, static_cast<uintptr_t>(id), 0);
}

// Keeps the entries of the chosen area. The list may end up empty, which OnlineStepLogin treats as
// a rejected login. With kOptionFirstEntry the list stays whole and its first entry is used.
void COrvexNet::FilterServerEntries() {
  if (m_servers.empty() || (m_login_options & kOptionFirstEntry)) return;
  const int code = ServerCode(*this);
  OnlineVector<ServerEntry> kept;
  for (const auto& entry : m_servers) {
    if (entry.pc == code) kept.push_back(entry);
  }
  m_servers = std::move(kept);
}

// Answers 1 when, at some position both labels have, the character of b is lower than that of a.
// "B2" against "B1" gives 1 at the second character, "A" against "AB" gives 0. Null labels and an
// empty a give 0.
int IsLabelBefore(const char* a, const char* b) {
  if (a == nullptr || b == nullptr || a[0] == '\0') return 0;
  for (int i = 0; a[i] != '\0' && b[i] != '\0'; ++i) {
    // Compared as signed, so bytes from 0x80 up rank below ASCII on every platform.
    if (static_cast<signed char>(b[i]) < static_cast<signed char>(a[i])) return 1;
  }
  return 0;
}

int COrvexNet::ChooseServerEntry() const {
  if (m_servers.size() <= 1 || (m_login_options & kOptionFirstEntry)) return 0;
  const int code = ServerCode(*this);
  std::string best;
  bool have = false;
  int index = 0;
  for (std::size_t i = 0; i < m_servers.size(); ++i) {
    if (m_servers[i].pc != code) continue;
    // The first matching entry is taken as it is, and later ones replace it when IsLabelBefore
    // says so. Matching labels C, A, B give index 1: A replaces C, and B does not replace A.
    // Without a match the index stays 0.
    if (!have || IsLabelBefore(best.c_str(), m_servers[i].et.c_str())) {
      best = m_servers[i].et;
      have = true;
      index = static_cast<int>(i);
    }
  }
  return index;
}

int COrvexNet::AskApplyUpdate() {
  GetOnlineUi().ShowNotice(6280, "", "");
  // Only an answer of 1 accepts the update; with any other the callers fail the login.
  return GetOnlineUi().AskYesNo(6282, "") == 1 ? 1 : 0;
}

void COrvexNet::ShowLoginRejected() {
  GetOnlineUi().ShowNotice((m_login_options & kOptionArea1) ? 6142 : 6141, "", "");
}

void COrvexNet::ShowNoticeTexts(const std::vector<std::string>& texts) { GetOnlineUi().ShowNoticeTexts(texts); }

// ---------------------------------------------------------------------------
// Entry points

void InitOnlineClient() {
  // Must precede the allocation of the user record below. An allocator that is already set is
  // kept.
  if (OnlineAllocator() == nullptr) SetOnlineAllocator(&g_memory_pool16);
  COrvexNet& net = GetOrvexNet();
  net.m_window = platform::GetFrameWindow();
  net.m_document.SetWindow(net.m_window);
  // Allocated once, so a second call keeps the stored id and password. Zeroing makes both start as
  // empty strings. If the allocation fails the pointer stays null, which the steps check for.
  if (net.m_user == nullptr) {
    net.m_user = static_cast<OnlineUserRecord*>(OnlineAlloc(sizeof(OnlineUserRecord)));
    if (net.m_user != nullptr) std::memset(net.m_user, 0, sizeof(OnlineUserRecord));
  }
}

void SetOnlineLoginOptions(int options) {
  COrvexNet& net = GetOrvexNet();
  net.m_login_options = options;
  // The document keeps its own copy of the area, so options should be changed through this
  // function to keep the two in agreement.
  net.m_document.SetArea(options & kOptionArea1);
}

int RunOnlineLogin(int options) {
  COrvexNet& net = GetOrvexNet();
  // Has to run before the connect step, which fails at once when the document has no patch levels.
  net.m_document.EnsurePatchLevel();
  SetOnlineLoginOptions(options);
  OnlineStepConnect();
  return RunOnlineStep();
}

int OnlineLogin(int options) { return RunOnlineLogin(options); }

void OnlineLogout() {
  COrvexNet& net = GetOrvexNet();
  // The lists give their storage back to the online allocator.
  OnlineVector<ServerEntry>().swap(net.m_servers);
  // Swapping with an empty temporary releases the capacity, which clear() would keep. The user
  // record is not touched, so the id and password outlast a logout.
  OnlineVector<int32_t>().swap(net.m_wn);
  OnlineVector<UpdateItem>().swap(net.m_update_items);
  net.m_pending_script.clear();
  net.m_document.CloseSession();
}

void TickRpcDocument() { GetOrvexNet().m_document.Tick(); }

int RunOnlineStep() {
  COrvexNet& net = GetOrvexNet();
  // Set before the first pass, since a stamp left from an earlier step could end this one
  // immediately.
  net.m_last_rpc_tick = platform::Clock::NowMs();
  // Bit 0 means finished and bit 1 succeeded: flags 3 return 1, flags 1 return 0. Bit 0 is tested
  // again before the timeout because the calls in between may have finished the step.
  while ((net.m_step_flags & 1) == 0) {
    TickRpcDocument();
    GetOnlineUi().PumpLoadingIndicator();
    GetOnlineUi().StepConnectAnime();
    // Every phase counts: a lookup, an exchange or a posted answer that
    // never comes ends the step as surely as a call that never completes.
    if ((net.m_step_flags & 1) == 0 &&
        ElapsedTicks(platform::Clock::NowMs(), net.m_last_rpc_tick) >= kOnlineStepTimeoutMs) {
      g_err_log.Write("online step timed out\n");
      net.FinishFailed();
    }
  }
  return (net.m_step_flags >> 1) & 1;
}

// ---------------------------------------------------------------------------
// Steps

void OnlineStepConnect() {
  const StepActivity activity;
  COrvexNet& net = GetOrvexNet();
  // Clears the result of the previous step; with bit 0 still set, RunOnlineStep would return at
  // once with the old answer.
  net.m_step_flags = 0;
  if (!net.m_document.HasPatchLevels()) {
    ShowHttpStatusError(501);
    net.FinishFailed();
    return;
  }
  // A document that is already registered needs no host lookup or new session and goes straight to
  // negotiation.
  if (net.m_document.IsRegistered()) {
    net.PostCommand(ID_ONLINE_NEGOTIATE);
  } else {
    net.m_document.StartHostResolution();
  }
}

void OnlineStepOpenSession() {
  const StepActivity activity;
  COrvexNet& net = GetOrvexNet();
  // Only an immediate failure is handled here; on other results the step stays open for a later
  // message.
  if (net.m_document.Register() == 0) {
    ShowStepError(0);
    net.FinishFailed();
  }
}

namespace {
// A sent or queued call leaves the step open, and its completion message carries on. Every other
// answer fails the step. The message about patch levels appears only if the caller asks for it,
// which the login step does not.
void ActOnSend(int answer, int step, bool patch_levels) {
  COrvexNet& net = GetOrvexNet();
  if (answer == kCallSent || answer == kCallQueued) return;
  if (answer == kCallNoPatchLevels && patch_levels) {
    ShowHttpStatusError(501);
  } else if (answer == kCallBusy) {
    ShowStepError(step);
  } else if (answer == kCallRefused) {
    OnlineFatalExit();
  }
  net.FinishFailed();
}
}  // namespace

void OnlineStepNegotiate() {
  const StepActivity activity;
  ActOnSend(GetOrvexNet().m_document.SendNegotiation(), 1, true);
}

void OnlineStepAuthenticate() {
  const StepActivity activity;
  COrvexNet& net = GetOrvexNet();
  if (net.m_user == nullptr) {
    net.FinishFailed();
    return;
  }
  OnlineUserRecord& user = *net.m_user;
  const bool stored = user.login_id[0] != '\0' && user.password[0] != '\0';
  // The dialog is skipped only if the option is set and both id and password are present. Handlers
  // that reject a login clear both, so the next attempt asks the user even with the option set.
  if (!((net.m_login_options & kOptionStoredCredentials) && stored)) {
    CertifyRequest request;
    request.preset_id = user.login_id;
    request.preset_password = user.password;
    // The cursor starts in the password field only when the id is known and the password is
    // missing.
    request.focus_field = (user.login_id[0] != '\0' && user.password[0] == '\0') ? kFocusPassword : kFocusId;
    const CertifyResult result = GetOnlineUi().RunCertifyDialog(request);
    // Leaving the dialog this way ends the login, and the stored id and password stay unchanged.
    if (result.result == -1) {
      net.FinishFailed();
      return;
    }
    SetLoginId(&user, result.id.c_str());
    SetLoginPassword(&user, result.password.c_str());
  }
  ActOnSend(net.m_document.SendAuthentication(user.login_id, user.password), 2, true);
}

void OnlineStepLogin() {
  const StepActivity activity;
  COrvexNet& net = GetOrvexNet();
  net.FilterServerEntries();
  // No entry for the chosen area is handled like refused credentials: they are cleared and the
  // user is asked again, while the step stays open.
  if (net.m_servers.empty()) {
    net.ShowLoginRejected();
    if (net.m_user != nullptr) ClearLoginIdAndPassword(net.m_user);
    net.PostCommand(ID_ONLINE_AUTHENTICATE);
    return;
  }
  const int index = net.m_servers.size() == 1 ? 0 : net.ChooseServerEntry();
  // Copied from the online allocator's vector into a plain one for SendLogin.
  const std::vector<int32_t> wn(net.m_wn.begin(), net.m_wn.end());
  // The index is within the list: it is not empty at this point, and ChooseServerEntry returns 0
  // or the position of a matching entry.
  ActOnSend(net.m_document.SendLogin(net.m_servers[static_cast<std::size_t>(index)].ac.c_str(), wn), 3, false);
}

// OnlineStepDownload: online/client/update_flow.cpp.

// ---------------------------------------------------------------------------
// Results

void COrvexNet::OnNegotiationResult(CNetNegotiationData* record, bool ok, CNetFaultData* fault) {
  // The checks run from the outside in: failed call, missing record, refusal by the server,
  // updates, notices. Only an answer that passes them all, or whose updates and notices are
  // skipped by option, leads on to authentication.
  if (!ok) {
    if (fault != nullptr) {
      if (fault->code > 0) {
        ShowHttpStatusError(fault->code);
      } else {
        ShowServerResultError(fault->code);
      }
    } else {
      ShowRefusedAnswer();
    }
    FinishFailed();
    return;
  }
  if (record == nullptr) {
    ShowRefusedAnswer();
    FinishFailed();
    return;
  }
  if (record->ok == 0) {
    std::vector<std::string> texts;
    record->CopyNotices(&texts);
    // A refusal without texts still gets one, the stock message 6153, so the notice is never
    // empty.
    if (texts.empty()) {
      MessageRequest request;
      PrepareMessageRequest(&request, 6153);
      const char* text = GetMessageText(&request);
      // Constructing a string from a null pointer is undefined, hence the empty fallback.
      texts.emplace_back(text != nullptr ? text : "");
    }
    ShowNoticeTexts(texts);
    FinishFailed();
    return;
  }
  if (!(m_login_options & kOptionSkipUpdates) && (record->HasForcedUpdate() || record->HasUpdate())) {
    // Copied into the client because the record is freed once OnRpcCompleted returns, before the
    // posted download step runs.
    record->CopyUpdateItems(&m_update_items);
    m_update_position = 0;
    if (!AskApplyUpdate()) {
      FinishFailed();
      return;
    }
    const int sub_code = m_document.GetSubCode();
    for (std::size_t i = 0; i < m_update_items.size(); ++i) {
      // A matching item supplies the script directly. The script is copied before the list is
      // cleared, since clearing destroys the item, and the loop must stop there. Without a match
      // the list stays filled and the position is 0 for the download step.
      if (m_update_items[i].sc == sub_code) {
        m_pending_script = m_update_items[i].ps;
        m_update_items.clear();
        break;
      }
    }
    PostCommand(ID_ONLINE_DOWNLOAD);
    return;
  }
  if (!(m_login_options & kOptionSkipNotices) && record->HasNotices()) {
    std::vector<std::string> texts;
    record->CopyNotices(&texts);
    ShowNoticeTexts(texts);
  }
  PostCommand(ID_ONLINE_AUTHENTICATE);
}

void COrvexNet::OnAuthenticationResult(CNetAuthData* record, bool ok, CNetFaultData* fault) {
  if (ok && record != nullptr) {
    // Both lists are taken over before the update check, because the login step reads them after
    // this record is gone.
    record->CopyServerEntries(&m_servers);
    record->CopyWnList(&m_wn);
    if (!(m_login_options & kOptionSkipUpdates) && (record->HasForcedUpdate() || record->HasUpdate())) {
      if (!AskApplyUpdate()) {
        FinishFailed();
        return;
      }
      const char* script = record->FindUpdateScript();
      // A missing script becomes an empty string, and the download step is still posted.
      m_pending_script = script != nullptr ? script : "";
      PostCommand(ID_ONLINE_DOWNLOAD);
      return;
    }
    if (!(m_login_options & kOptionSkipNotices) && !record->notices.empty()) {
      std::vector<std::string> texts;
      record->CopyNotices(&texts);
      ShowNoticeTexts(texts);
    }
    PostCommand(ID_ONLINE_LOGIN);
    return;
  }
  if (!ok && fault != nullptr) {
    if (fault->code > 0) {
      // -1002 gets the same message as a server list with no entry for the area. Other codes are
      // split by sign into HTTP statuses and server results.
      ShowHttpStatusError(fault->code);
    } else if (fault->code == -1002) {
      ShowLoginRejected();
    } else {
      ShowServerResultError(fault->code);
    }
    // Clearing them makes the authentication step open its dialog instead of resending what was
    // refused. The step is not finished, so the user can try again until the dialog is cancelled.
    if (m_user != nullptr) ClearLoginIdAndPassword(m_user);
    PostCommand(ID_ONLINE_AUTHENTICATE);
    return;
  }
  // Reached when the answer contradicts itself: success without a record, or failure without fault
  // data.
  ShowRefusedAnswer();
  FinishFailed();
}

// The last link of the chain: success here finishes the whole login. A fault leads back to
// authentication, as in OnAuthenticationResult, but -1002 has no message of its own here.
void COrvexNet::OnLoginResult(CNetLoginData* record, bool ok, CNetFaultData* fault) {
  if (ok && record != nullptr) {
    FinishSucceeded();
    return;
  }
  if (!ok && fault != nullptr) {
    if (fault->code > 0) {
      ShowHttpStatusError(fault->code);
    } else {
      ShowServerResultError(fault->code);
    }
    if (m_user != nullptr) ClearLoginIdAndPassword(m_user);
    PostCommand(ID_ONLINE_AUTHENTICATE);
    return;
  }
  ShowRefusedAnswer();
  FinishFailed();
}

// COrvexNet::OnAppRpcResult: app_results.cpp.

// ---------------------------------------------------------------------------
// Message handlers

intptr_t OnRpcHostResolved(uintptr_t wParam) {
  const StepActivity activity;
  COrvexNet& net = GetOrvexNet();
  const int code = static_cast<int>(wParam);
  if (code == 0) {
    net.PostCommand(ID_ONLINE_OPEN_SESSION);
  } else if ((code == 11001 || code == 11004) && net.m_document.NextHost()) {
    net.PostCommand(ID_ONLINE_LOGIN_START);
  } else {
    ShowConnectError(code);
    net.FinishFailed();
  }
  return 0;
}

intptr_t OnRpcNotify(uintptr_t wParam) {
  const StepActivity activity;
  COrvexNet& net = GetOrvexNet();
  const int code = static_cast<int>(wParam);
  // 302 starts the login over and 200 goes on to negotiation. With 503 or a recorded document
  // error, another host is tried if there is one; NextHost is not asked for other codes.
  if (code == 302) {
    net.PostCommand(ID_ONLINE_LOGIN_START);
  } else if (code == 200) {
    net.PostCommand(ID_ONLINE_NEGOTIATE);
  } else if ((code == 503 || net.m_document.LastError() != 0) && net.m_document.NextHost()) {
    net.PostCommand(ID_ONLINE_LOGIN_START);
  } else {
    ShowRpcFailure(code);
    net.FinishFailed();
  }
  return 0;
}

intptr_t OnRpcNotifyText(uintptr_t wParam) {
  const StepActivity activity;
  // Takes ownership of the text sent in wParam, which must come from new char[] and must not be
  // freed by the sender.
  std::unique_ptr<char[]> text(reinterpret_cast<char*>(wParam));
  COrvexNet& net = GetOrvexNet();
  net.m_pending_script = text ? text.get() : "";
  net.PostCommand(ID_ONLINE_DOWNLOAD);
  return 0;
}

intptr_t OnRpcCompleted(uintptr_t wParam, intptr_t lParam) {
  const StepActivity activity;
  COrvexNet& net = GetOrvexNet();
  // Frees the record when this function returns, so handlers have to copy whatever later steps
  // need.
  const CNetData data(wParam, lParam);
  const int kind = static_cast<int>(wParam & 0xFFFF);
  // The same test as a nonzero high word in the CNetData accessors, so exactly the failed answers
  // can carry fault data.
  const bool ok = wParam > 0xFFFF;
  // Kinds from 5 up are game methods; the login phases lie below. A low kind that matches no phase
  // is ignored and its record is simply freed.
  if (kind >= 5) {
    net.OnAppRpcResult(kind, ok, data.app(), data.fault());
  } else if (kind == kStateNegotiation) {
    net.OnNegotiationResult(data.negotiation(), ok, data.fault());
  } else if (kind == kStateAuthentication) {
    net.OnAuthenticationResult(data.authentication(), ok, data.fault());
  } else if (kind == kStateLogin) {
    net.OnLoginResult(data.login(), ok, data.fault());
  }
  return 0;
}

intptr_t OnRpcHttpStatus(uintptr_t wParam) {
  const StepActivity activity;
  COrvexNet& net = GetOrvexNet();
  const int code = static_cast<int>(wParam);
  ShowHttpStatusError(code);
  // 401 alone leads back to the dialog with cleared credentials; other statuses end the step.
  if (code == 401) {
    if (net.m_user != nullptr) ClearLoginIdAndPassword(net.m_user);
    net.PostCommand(ID_ONLINE_AUTHENTICATE);
  } else {
    net.FinishFailed();
  }
  return 0;
}

intptr_t OnRpcHttpError(uintptr_t wParam) {
  const StepActivity activity;
  ShowRpcFailure(static_cast<int>(wParam));
  GetOrvexNet().FinishFailed();
  return 0;
}

// OnRpcPatchEvent: online/client/update_flow.cpp.

bool DispatchOnlineMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) {
  intptr_t answer = 0;
  switch (message) {
    case WM_RPC_HOST_RESOLVED:
      answer = OnRpcHostResolved(wParam);
      break;
    case WM_RPC_NOTIFY:
      answer = OnRpcNotify(wParam);
      break;
    case WM_RPC_NOTIFY_TEXT:
      answer = OnRpcNotifyText(wParam);
      break;
    case WM_RPC_COMPLETED:
      answer = OnRpcCompleted(wParam, lParam);
      break;
    case WM_RPC_HTTP_STATUS:
      answer = OnRpcHttpStatus(wParam);
      break;
    case WM_RPC_HTTP_ERROR:
      answer = OnRpcHttpError(wParam);
      break;
    case WM_RPC_PATCH_EVENT:
      answer = OnRpcPatchEvent(wParam, lParam);
      break;
    case platform::WM_COMMAND:
      // The command id is in the low 16 bits of wParam.
      switch (static_cast<int>(wParam & 0xFFFF)) {
        case ID_ONLINE_OPEN_SESSION:
          OnlineStepOpenSession();
          break;
        case ID_ONLINE_LOGIN_START:
          // Starts over with options 0 and waits in a loop of its own. If an outer RunOnlineStep
          // is still waiting, it then finds the same finished flags and returns the same result.
          RunOnlineLogin(0);
          break;
        case ID_ONLINE_NEGOTIATE:
          OnlineStepNegotiate();
          break;
        case ID_ONLINE_AUTHENTICATE:
          OnlineStepAuthenticate();
          break;
        case ID_ONLINE_LOGIN:
          OnlineStepLogin();
          break;
        case ID_ONLINE_DOWNLOAD:
          OnlineStepDownload();
          break;
        default:
          return false;
      }
      break;
    default:
      return false;
  }
  // Callers that do not need the answer may pass null. The commands answer 0.
  if (result != nullptr) *result = answer;
  return true;
}

}  // namespace online
