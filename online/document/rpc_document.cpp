/*
 * Runs the service session on top of the library's call object, with one call in flight at a time.
 * StartCall stores the method, its parameters and the call's state, then sends or queues them;
 * Tick sends the queued call once the document is idle and starts keep-alives. Completions come
 * back through OnResponse, which uses the state to pick a decoder, returns to idle and lets
 * OnCallFinished post the record to the window. The state and method id are atomics, and the
 * prepared call and the hosts sit behind mutexes. Transport failures and bad statuses also lead
 * back to idle.
 */
#include "online/document/rpc_document.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/err_log.h"
#include "foundation/sjis_string.h"
#include "online/client/online_messages.h"
#include "online/document/online_alloc.h"
#include "online/records/result_records.h"
#include "online/settings/profile_store.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"

namespace online {
namespace {

// The document whose host lookup is running, shared by all documents in the process: a lookup
// starts only while this is null.
std::atomic<CRPCDocumentBase*> g_resolving{nullptr};

constexpr int32_t kExchangeTimeoutMs = 30000;

bool IsSuccessStatus(int status) { return status >= 200 && status <= 206; }

const char* SessionCallName(int state) {
  switch (state) {
    case kStateNegotiation:
      return ".negotiation";
    case kStateAuthentication:
      return ".authentication";
    case kStateLogin:
      return ".login";
    default:
      return "keep-alive";
  }
}

}  // namespace

// After the 32-bit tick count has wrapped, now is below then, and the ticks up to the wrap are
// added to those since: then 0xFFFFFFF0 and now 0x10 give 15 + 16 = 31.
uint32_t ElapsedTicks(uint32_t now, uint32_t then) { return now >= then ? now - then : (0xFFFFFFFFu - then) + now; }

// ---------------------------------------------------------------------------
// CXMLDocumentBase

CXMLDocumentBase::CXMLDocumentBase() = default;
CXMLDocumentBase::~CXMLDocumentBase() { Shutdown(); }

void CXMLDocumentBase::OnCompleted(const rpc::Value& value, int status, bool is_result) {
  OnResponse(value, status, is_result);
}

rpc::SessionInfo CXMLDocumentBase::MakeInfo(const char* path, bool exchange_option, int retry, int timeout) {
  rpc::SessionInfo info;
  info.host = GetRpcHost();
  info.port = GetRpcPort();
  info.path = path;
  info.use_proxy = GetUseProxy();
  info.proxy_server = GetProxyServer();
  info.proxy_user = GetProxyUser();
  info.proxy_password = GetProxyPassword();
  if (exchange_option) {
    info.option_ids = {rpc::kOptionExchangeTimeout};
    info.option_values = {kExchangeTimeoutMs};
  }
  info.retry_count = retry;
  info.timeout_ms = timeout;
  return info;
}

void CXMLDocumentBase::ClearPreparedCall() {
  std::lock_guard<std::mutex> lock(m_prepared_mutex);
  m_method_name = nullptr;
  m_params = rpc::Value();
}

// Returns 1 when the library took the request and 0 otherwise. The caller has to store the
// prepared call and set the state first, and has to undo both on 0, as StartCall and Tick do.
int CXMLDocumentBase::Send() {
  // A pending library error refuses the send; a running exchange is waited
  // for a little (the library then refuses the send if it still runs).
  if (LastError() != 0) return 0;
  // At most ten pauses of 100 ms, so a caller can be held for about a second.
  for (int i = 0; i < 10 && IsBusy(); ++i) platform::Clock::SleepMs(100);
  rpc::Request request;
  {
    std::lock_guard<std::mutex> lock(m_prepared_mutex);
    request.method_name = m_method_name != nullptr ? m_method_name : "";
    request.param = m_params;
  }
  if (!IsReady()) return 0;
  // Has to come before MakeInfo, which reads the proxy values that BeforeSend may just have
  // reloaded.
  BeforeSend();
  m_sent = CallObject::Send(request, MakeInfo(GetRpcPath(), true, GetRetryCount(), GetTimeout()));
  if (m_sent) m_last_send_tick.store(platform::Clock::NowMs(), std::memory_order_release);
  return m_sent ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CRPCDocumentBase

CRPCDocumentBase::CRPCDocumentBase() = default;

CRPCDocumentBase::~CRPCDocumentBase() {
  DeletePatchScript();
  Shutdown();
  CRPCDocumentBase* self = this;
  // A lookup slot held by this document is given back, while one held by another document stays.
  g_resolving.compare_exchange_strong(self, nullptr);
}

std::string CRPCDocumentBase::host() const {
  std::lock_guard<std::mutex> lock(m_host_mutex);
  return m_host;
}

std::string CRPCDocumentBase::redirect_host() const {
  std::lock_guard<std::mutex> lock(m_host_mutex);
  return m_redirect_host;
}

uint16_t CRPCDocumentBase::redirect_port() const {
  std::lock_guard<std::mutex> lock(m_host_mutex);
  return m_redirect_port;
}

void CRPCDocumentBase::BeforeSend() {
  if (CRPCBaseProxySettings* settings = GetProxySettings()) settings->Load();
  // The revision the service sees is the patch level installed now.
  if (IsReady()) SetAppIdentity(GetAppName(), GetAppVersion(), GetAppRevision());
}

uint16_t CRPCDocumentBase::GetPort() {
  {
    std::lock_guard<std::mutex> lock(m_host_mutex);
    if (m_redirect_port != 0) return m_redirect_port;
  }
  CRPCBaseProxySettings* settings = GetProxySettings();
  if (settings == nullptr) return 80;
  const ProfileStore store(settings->GetProductKey(), settings->GetCompanyKey());
  return static_cast<uint16_t>(store.ReadInt(settings->GetSectionName(), "HTTPServer", 80) & 0xFFFF);
}

int CRPCDocumentBase::GetUseProxy() { return GetProxySettings() ? GetProxySettings()->use_proxy() : 0; }
std::string CRPCDocumentBase::GetProxyServer() {
  return GetProxySettings() ? GetProxySettings()->proxy_server() : std::string();
}
std::string CRPCDocumentBase::GetProxyUser() {
  return GetProxySettings() ? GetProxySettings()->proxy_user() : std::string();
}
std::string CRPCDocumentBase::GetProxyPassword() {
  return GetProxySettings() ? GetProxySettings()->proxy_password() : std::string();
}

int CRPCDocumentBase::GetAppRevision() {
  CRPCBaseProxySettings* settings = GetProxySettings();
  if (settings == nullptr) return 0;
  const ProfileStore store(settings->GetProductKey(), settings->GetCompanyKey());
  return store.ReadInt(GetPatchLevelSection(), "0", 0);
}

// The entry's name is the sub code in decimal, so sub code 12 is read from entry 12. A result of 0
// stands for a stored 0 as well as for no entry.
int CRPCDocumentBase::GetComponentPatchLevel(int /*product*/, int sub_code) {
  CRPCBaseProxySettings* settings = GetProxySettings();
  if (settings == nullptr) return 0;
  const ProfileStore store(settings->GetProductKey(), settings->GetCompanyKey());
  return store.ReadInt(GetPatchLevelSection(), std::to_string(sub_code).c_str(), 0);
}

// Appends to out without clearing it, and adds levels below 1 as well; one such level is enough to
// make the result false.
bool CRPCDocumentBase::GetPatchLevels(std::vector<PatchLevel>* out, bool all) {
  CRPCBaseProxySettings* settings = GetProxySettings();
  if (settings == nullptr) return false;
  const ProfileStore store(settings->GetProductKey(), settings->GetCompanyKey());
  bool ok = true;
  auto add = [&](const std::string& name) {
    const int level = store.ReadInt(GetPatchLevelSection(), name.c_str(), 0);
    out->push_back(PatchLevel{GetProductCode(), ParseInteger(name.c_str()), level});
    if (level < 1) ok = false;
  };
  if (all) {
    int index = 0;
    std::string name;
    while (store.NextDwordValueName(GetPatchLevelSection(), &index, &name) == 1) add(name);
  } else {
    add(GetSubCodeText());
  }
  return ok;
}

int CRPCDocumentBase::HasPatchLevels() {
  std::vector<PatchLevel> levels;
  return GetPatchLevels(&levels, true) ? 1 : 0;
}

// Sends at once from idle, or queues when a keep-alive or a still running exchange is in the way;
// one call can wait, and a second is refused with kCallBusy. The name is kept as a bare pointer,
// so its text has to outlive the call.
int CRPCDocumentBase::StartCall(const char* name, int state, int method_id, rpc::Value request) {
  const int now = m_state.load(std::memory_order_acquire);
  if ((now != kStateIdle && now != kStateKeepAlive) || m_queued_state != 0) return kCallBusy;
  if (now == kStateKeepAlive || IsBusy()) {
    m_queued_method_name = name;
    m_queued_state = state;
    m_queued_method_id = method_id;
    m_queued_params = std::move(request);
    return kCallQueued;
  }
  {
    std::lock_guard<std::mutex> lock(m_prepared_mutex);
    m_method_name = name;
    m_params = std::move(request);
  }
  // State and method id are set before Send because the completion can arrive before Send returns,
  // and OnResponse drops a completion that finds the document idle.
  m_method_id.store(method_id, std::memory_order_release);
  m_state.store(state, std::memory_order_release);
  if (Send() == 1) return kCallSent;
  m_state.store(kStateIdle, std::memory_order_release);
  m_method_id.store(0, std::memory_order_release);
  ClearPreparedCall();
  return kCallRefused;
}

int CRPCDocumentBase::SendNegotiation() {
  const int now = m_state.load(std::memory_order_acquire);
  if ((now != kStateIdle && now != kStateKeepAlive) || m_queued_state != 0) return kCallBusy;
  std::vector<PatchLevel> levels;
  if (!GetPatchLevels(&levels, true)) return kCallNoPatchLevels;
  return StartCall(".negotiation", kStateNegotiation, 0, MakeNegotiationRequest(levels));
}

int CRPCDocumentBase::SendAuthentication(const char* id, const char* password) {
  // Tested before m_login_id is replaced, so a call refused as busy leaves the id of the earlier
  // one in place.
  const int now = m_state.load(std::memory_order_acquire);
  if ((now != kStateIdle && now != kStateKeepAlive) || m_queued_state != 0) return kCallBusy;
  std::vector<PatchLevel> levels;
  if (!GetPatchLevels(&levels, true)) return kCallNoPatchLevels;
  m_login_id = id != nullptr ? id : "";
  return StartCall(".authentication", kStateAuthentication, 0, MakeAuthenticationRequest(id, password, levels));
}

int CRPCDocumentBase::SendLogin(const char* ac, const std::vector<int32_t>& wn) {
  return StartCall(".login", kStateLogin, 0, MakeLoginRequest(ac, wn));
}

int CRPCDocumentBase::SendAppCall(int method_id, int32_t fn, const void* dt, std::size_t dt_size) {
  return StartCall(GetMethodNameOf(method_id), GetResponseKindOf(method_id), method_id,
                   MakeAppCallRequest(fn, dt, dt_size));
}

int CRPCDocumentBase::Register() {
  BeforeSend();
  m_sent = CallObject::Register(MakeInfo(GetRegisterPath(), true, GetRetryCount(), GetTimeout()));
  if (m_sent) m_last_send_tick.store(platform::Clock::NowMs(), std::memory_order_release);
  return m_sent ? 1 : 0;
}

int CRPCDocumentBase::Unregister() {
  BeforeSend();
  if (!IsReady()) return 1;
  m_sent = CallObject::Unregister(MakeInfo(GetUnregisterPath(), false, 1, 0));
  return m_sent ? 1 : 0;
}

int CRPCDocumentBase::KeepAliveExchange() {
  BeforeSend();
  if (!IsReady()) return 1;
  m_sent = CallObject::KeepAlive(MakeInfo(GetKeepAlivePath(), true, 1, 0));
  if (m_sent) m_last_send_tick.store(platform::Clock::NowMs(), std::memory_order_release);
  return m_sent ? 1 : 0;
}

// Other errors stay set and go on blocking Send and Tick.
void CRPCDocumentBase::ResetRpcTimeoutError() {
  if (LastError() == rpc::kNetTimeout) ResetLastError();
}

// To be called regularly. Does nothing while a call is out, an error is pending or the session is
// unregistered; otherwise a queued call goes first, and a keep-alive starts only when both the
// last send and the last activity are long enough ago.
void CRPCDocumentBase::Tick() {
  if (!IsRegistered() || m_state.load(std::memory_order_acquire) != kStateIdle || LastError() != 0) return;
  if (m_queued_state != 0) {
    if (IsBusy()) return;
    {
      std::lock_guard<std::mutex> lock(m_prepared_mutex);
      m_method_name = m_queued_method_name;
      // Copied, not moved: the queued parameters are needed again when Send refuses.
      m_params = m_queued_params;
    }
    m_method_id.store(m_queued_method_id, std::memory_order_release);
    m_state.store(m_queued_state, std::memory_order_release);
    if (Send() == 1) {
      m_queued_state = 0;
      m_queued_method_name = nullptr;
      m_queued_method_id = 0;
      m_queued_params = rpc::Value();
    } else {
      // Stays queued for a later tick.
      m_state.store(kStateIdle, std::memory_order_release);
      m_method_id.store(0, std::memory_order_release);
      ClearPreparedCall();
    }
    return;
  }
  const uint32_t now = platform::Clock::NowMs();
  if (ElapsedTicks(now, m_last_send_tick.load(std::memory_order_acquire)) < kKeepAlivePeriodMs) return;
  if (ElapsedTicks(now, m_last_activity_tick.load(std::memory_order_acquire)) < kIdleTimeoutMs) return;
  if (IsBusy()) {
    m_last_activity_tick.store(now, std::memory_order_release);
    return;
  }
  // Set before the exchange so that a call started meanwhile is queued by StartCall; id 0 keeps
  // the answer from being taken for an application one.
  m_method_id.store(0, std::memory_order_release);
  m_state.store(kStateKeepAlive, std::memory_order_release);
  if (KeepAliveExchange() == 0) m_state.store(kStateIdle, std::memory_order_release);
}

// Handles at most one window message per step, so that the thread that waits still serves its
// window.
void CRPCDocumentBase::WaitStep() {
  platform::PlatformMessage message{};
  if (platform::PeekMessage(&message)) {
    platform::TranslateMessage(message);
    platform::DispatchMessage(message);
  }
  platform::Clock::SleepMs(100);
}

void CRPCDocumentBase::CloseSession() {
  if (!IsRegistered()) return;
  // The queue is dropped before the waits, because WaitStep dispatches messages and a Tick reached
  // from there would otherwise send the queued call.
  m_queued_method_name = nullptr;
  m_queued_state = 0;
  m_queued_method_id = 0;
  m_queued_params = rpc::Value();
  if (m_state.load(std::memory_order_acquire) != kStateIdle) {
    const uint32_t start = platform::Clock::NowMs();
    while (IsBusy() && ElapsedTicks(platform::Clock::NowMs(), start) < kSyncTimeoutMs) WaitStep();
  }
  if (Unregister() == 0) return;
  const uint32_t start = platform::Clock::NowMs();
  while (!(cancel_seen() && !IsBusy()) && ElapsedTicks(platform::Clock::NowMs(), start) < kSyncTimeoutMs) {
    WaitStep();
  }
}

void CRPCDocumentBase::StartHostResolution() {
  CRPCDocumentBase* expected = nullptr;
  // One lookup at a time for the whole process; a call made during another returns without
  // reporting through OnHostResolved.
  if (!g_resolving.compare_exchange_strong(expected, this)) return;
  std::string name = redirect_host();
  if (name.empty()) {
    const auto hosts = GetHostList();
    if (m_host_index >= 0 && static_cast<std::size_t>(m_host_index) < hosts.size()) name = hosts[m_host_index];
  }
  const bool started = Resolve(name, [this, name](int code, int count, const platform::Ipv4Address* list) {
    int result = code;
    if (code == 0) {
      // Stays at 11001 unless an address with a non-zero first octet turns up; the first such
      // address is taken.
      result = 11001;
      for (int i = 0; i < count; ++i) {
        if (list[i][0] == 0) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", list[i][0], list[i][1], list[i][2], list[i][3]);
        std::lock_guard<std::mutex> lock(m_host_mutex);
        m_host = text;
        result = 0;
        break;
      }
    } else if (code == 11004) {
      std::lock_guard<std::mutex> lock(m_host_mutex);
      // This code counts as success too: the name itself then becomes the host.
      m_host = name;
      result = 0;
    }
    // Freed before OnHostResolved so that the handler can start the next lookup.
    g_resolving.store(nullptr, std::memory_order_release);
    OnHostResolved(result);
  });
  if (!started) {
    g_resolving.store(nullptr, std::memory_order_release);
    OnHostResolved(11003);
  }
}

// Drops a redirect and moves to the next entry of the list; with two hosts the index goes 0, 1 and
// back to 0, and the step back returns 0 to say that the list was used up.
int CRPCDocumentBase::NextHost() {
  {
    std::lock_guard<std::mutex> lock(m_host_mutex);
    if (!m_redirect_host.empty()) {
      m_redirect_host.clear();
      m_redirect_port = 0;
    }
  }
  ++m_host_index;
  if (m_host_index < GetHostCount()) return 1;
  m_host_index = 0;
  return 0;
}

// Clears the cancel mark, so that a cancel seen later belongs to what follows this notice. 303
// carries text and 302 a new host; other codes are passed on bare.
int CRPCDocumentBase::OnRedirectNotice(int code, const std::string& text) {
  m_cancel_seen.store(0, std::memory_order_release);
  if (code == 303) return OnNotifyText(text);
  if (code == 302) return OnRedirect(text);
  return OnNotify(code);
}

// The text is taken to start with the scheme's seven characters. A rest of alpha:8080/x gives host
// alpha and port 8080; alpha alone gives port 80.
int CRPCDocumentBase::OnRedirect(const std::string& text) {
  // The text after "http://", up to the first "/", split at the first ":".
  std::string rest = text.size() > 7 ? text.substr(7) : std::string();
  const std::size_t slash = rest.find('/');
  if (slash != std::string::npos) rest.resize(slash);
  const std::size_t colon = rest.find(':');
  std::string host = rest;
  int port = 80;
  if (colon != std::string::npos && colon != 0) {
    host = rest.substr(0, colon);
    port = ParseInteger(rest.c_str() + colon + 1);
  } else if (colon == 0) {
    host = rest;  // a colon first: no port is split off
  }
  {
    std::lock_guard<std::mutex> lock(m_host_mutex);
    m_redirect_host = host;
    m_redirect_port = static_cast<uint16_t>(port);
  }
  return OnNotify(302);
}

int CRPCDocumentBase::OnCancel() {
  m_cancel_seen.store(1, std::memory_order_release);
  return 0;
}

int CRPCDocumentBase::OnTransportFailure(int /*code*/) {
  m_state.store(kStateIdle, std::memory_order_release);
  return 0;
}

// Ends the call for good and bad statuses alike. On success the answer has to pass through
// OnResponse first, since that one ignores completions once the state is idle.
int CRPCDocumentBase::OnHttpStatus(int status) {
  m_state.store(kStateIdle, std::memory_order_release);
  if (!IsSuccessStatus(status)) {
    m_last_activity_tick.store(platform::Clock::NowMs(), std::memory_order_release);
    ClearPreparedCall();
  }
  return 0;
}

namespace {
template <class T>
void FreeRecord(void* p) {
  DeleteOnline(static_cast<T*>(p));
}

// Decodes value into a new record and hands it out together with its matching deleter. On false,
// out and free_fn are untouched and no record is left allocated.
template <class T>
bool Build(const rpc::Value& value, void** out, void (**free_fn)(void*)) {
  if (value.IsEmpty()) return false;
  T* record = NewOnline<T>();
  if (record == nullptr) return false;
  if (!record->Read(value)) {
    FreeRecord<T>(record);
    return false;
  }
  *out = record;
  *free_fn = &FreeRecord<T>;
  return true;
}
}  // namespace

int CRPCDocumentBase::OnFault(const rpc::Value& value) {
  return Build<CNetFaultData>(value, &m_pending_result, &m_pending_free) ? 1 : 0;
}
int CRPCDocumentBase::OnNegotiationResponse(const rpc::Value& value) {
  return Build<CNetNegotiationData>(value, &m_pending_result, &m_pending_free) ? 1 : 0;
}
int CRPCDocumentBase::OnAuthenticationResponse(const rpc::Value& value) {
  return Build<CNetAuthData>(value, &m_pending_result, &m_pending_free) ? 1 : 0;
}
int CRPCDocumentBase::OnLoginResponse(const rpc::Value& value) {
  return Build<CNetLoginData>(value, &m_pending_result, &m_pending_free) ? 1 : 0;
}
int CRPCDocumentBase::OnAppResponse(int /*kind*/, const rpc::Value& /*value*/) {
  // The base document keeps no application records (COrvexRPCDocument does).
  return 0;
}

// Takes the state and method id of the running call, decodes by them and reports the end. A fault
// takes precedence over the kind of call, so an application call that fails also yields a
// CNetFaultData.
int CRPCDocumentBase::OnResponse(const rpc::Value& value, int status, bool is_result) {
  const int state = m_state.load(std::memory_order_acquire);
  if (state == kStateIdle) return 0;  // a late or foreign completion
  if (!IsSuccessStatus(status)) {
    m_state.store(kStateIdle, std::memory_order_release);
    ClearPreparedCall();
    return OnHttpError(status);
  }
  // Cleared so that a refused answer is reported without a record instead of with the previous
  // one.
  m_pending_result = nullptr;
  m_pending_free = nullptr;
  const int method_id = m_method_id.load(std::memory_order_acquire);
  const bool app = IsResponseKindOf(state, method_id);
  // A well-formed answer of the wrong shape leaves no record (the client
  // shows the failed call's notice) and one line naming the call.
  int built = 1;
  if (!is_result) {
    built = OnFault(value);
  } else if (app) {
    OnAppResponse(state, value);  // it logs its own refusals
  } else if (state == kStateNegotiation) {
    built = OnNegotiationResponse(value);
  } else if (state == kStateAuthentication) {
    built = OnAuthenticationResponse(value);
  } else if (state == kStateLogin) {
    built = OnLoginResponse(value);
  } else {
    return 0;  // a keep-alive result: the status notice ends it
  }
  if (built == 0) {
    const char* name = app ? GetMethodName(method_id) : SessionCallName(state);
    LogRefusedAnswer(name != nullptr ? name : "call",
                     std::string(is_result ? "not its answer's shape: " : "a fault without its code and text: ") +
                         rpc::Describe(value));
  }
  m_method_id.store(0, std::memory_order_release);
  ClearPreparedCall();
  // Idle before OnCallFinished, so that a handler of the completion can start the next call
  // without getting kCallBusy. The local state still tells it what ended.
  m_state.store(kStateIdle, std::memory_order_release);
  return OnCallFinished(state, is_result);
}

// ---------------------------------------------------------------------------
// COrvexRPCDocument

COrvexRPCDocument::COrvexRPCDocument() = default;
// Run here as well as in the base destructors: only at this level do virtual calls made during
// Shutdown still reach the overrides of this class.
COrvexRPCDocument::~COrvexRPCDocument() { Shutdown(); }

void COrvexRPCDocument::SetWindow(platform::WindowHandle window) {
  m_window.store(window, std::memory_order_release);
  SetAppIdentity(GetAppName(), GetAppVersion(), GetAppRevision());
  m_host_index = 0;
}

void COrvexRPCDocument::SetArea(int area) {
  if (area != 0 && area != 1) return;
  // A change between areas ends the old session first. m_area is stored afterwards because
  // CloseSession resets it to -1.
  if (m_area != -1 && m_area != area) CloseSession();
  m_area = area;
}

void COrvexRPCDocument::CloseSession() {
  m_area = -1;
  CRPCDocumentBase::CloseSession();
}

void COrvexRPCDocument::EnsurePatchLevel() {
  // Only a level that is not stored at all is set to 1: a stored 0 stays and
  // the login reports it.
  CRPCBaseProxySettings* settings = GetProxySettings();
  ProfileStore store(settings->GetProductKey(), settings->GetCompanyKey());
  constexpr int kMissing = INT32_MIN;
  if (store.ReadInt(GetPatchLevelSection(), GetSubCodeText(), kMissing) != kMissing) return;
  store.WriteInt(GetPatchLevelSection(), GetSubCodeText(), 1);
}

// Method id 0 marks session calls and keep-alives, which are thereby not treated as application
// answers.
bool COrvexRPCDocument::IsResponseKindOf(int state, int method_id) {
  return method_id != 0 && GetResponseKind(method_id) <= state;
}

std::vector<std::string> COrvexRPCDocument::GetHostList() {
  const ProfileStore store(m_proxy_settings.GetProductKey(), m_proxy_settings.GetCompanyKey());
  return {store.ReadString(m_proxy_settings.GetSectionName(), "ServiceHost", "127.0.0.1")};
}

// Reports the one sub code of this product whatever the second argument says. A level below 1 is
// listed but makes the result false, which SendNegotiation turns into kCallNoPatchLevels.
bool COrvexRPCDocument::GetPatchLevels(std::vector<PatchLevel>* out, bool /*all*/) {
  const int level = GetInstalledPatchLevel(GetSubCode());
  out->push_back(PatchLevel{GetProductCode(), GetSubCode(), level});
  char line[64];
  std::snprintf(line, sizeof line, "CheckProductInfo PL=%d\n", level);
  g_err_log.Write(line);
  return level >= 1;
}

void COrvexRPCDocument::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  platform::PostMessage(m_window.load(std::memory_order_acquire), message, wParam, lParam);
}

// Codes from 100 to 505 go out as HTTP statuses, others as errors: 404 is a status, 12029 an
// error.
void COrvexRPCDocument::PostStatus(int code) {
  Post(code >= 100 && code <= 505 ? WM_RPC_HTTP_STATUS : WM_RPC_HTTP_ERROR, static_cast<uintptr_t>(code), 0);
}

int COrvexRPCDocument::OnTransportFailure(int code) {
  m_state.store(kStateIdle, std::memory_order_release);
  ClearPreparedCall();
  PostStatus(code);
  return 0;
}

int COrvexRPCDocument::OnHttpStatus(int status) {
  CRPCDocumentBase::OnHttpStatus(status);
  if (!IsSuccessStatus(status)) PostStatus(status);
  return 0;
}

int COrvexRPCDocument::OnHttpError(int status) {
  m_state.store(kStateIdle, std::memory_order_release);
  Post(WM_RPC_HTTP_STATUS, static_cast<uintptr_t>(status), 0);
  return 0;
}

// Hands the record to the window: once the post is accepted, the receiver owns it and has to free
// it, for which FreeCompletionRecord fits.
int COrvexRPCDocument::OnCallFinished(int state, bool is_result) {
  void* record = m_pending_result;
  void (*free_fn)(void*) = m_pending_free;
  m_pending_result = nullptr;
  m_pending_free = nullptr;
  // The low 16 bits hold the state and bit 16 the result flag: state 5 gives 0x10005 for a result
  // and 5 for a fault.
  const uintptr_t wParam = static_cast<uintptr_t>(state & 0xFFFF) | (static_cast<uintptr_t>(is_result ? 1 : 0) << 16);
  // A refused post destroys its payload.
  if (!platform::PostMessage(m_window.load(std::memory_order_acquire), WM_RPC_COMPLETED, wParam,
                             reinterpret_cast<intptr_t>(record)) &&
      record != nullptr && free_fn != nullptr) {
    free_fn(record);
  }
  return 0;
}

int COrvexRPCDocument::OnNotify(int code) {
  Post(WM_RPC_NOTIFY, static_cast<uintptr_t>(code), 0);
  return 0;
}

int COrvexRPCDocument::OnNotifyText(const std::string& text) {
  // The window gets its own copy, to be released with delete[] by the receiver; after a refused
  // post it stays with the unique_ptr, which frees it.
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  if (platform::PostMessage(m_window.load(std::memory_order_acquire), WM_RPC_NOTIFY_TEXT,
                            reinterpret_cast<uintptr_t>(copy.get()), 0)) {
    copy.release();
  }
  return 0;
}

int COrvexRPCDocument::OnHostResolved(int code) {
  Post(WM_RPC_HOST_RESOLVED, static_cast<uintptr_t>(code), 0);
  return 0;
}

// The message carries no deleter, so the record's type is worked out from wParam as OnCallFinished
// packed it. A null record is accepted, as refused answers are posted without one.
void FreeCompletionRecord(uintptr_t wParam, intptr_t lParam) {
  void* record = reinterpret_cast<void*>(lParam);
  if (record == nullptr) return;
  // Faults have one record type whatever call they ended, so this test has to come before the
  // switch on the state.
  if ((wParam >> 16) == 0) {
    DeleteOnline(static_cast<CNetFaultData*>(record));
    return;
  }
  switch (wParam & 0xFFFF) {
    case kStateNegotiation:
      DeleteOnline(static_cast<CNetNegotiationData*>(record));
      break;
    case kStateAuthentication:
      DeleteOnline(static_cast<CNetAuthData*>(record));
      break;
    case kStateLogin:
      DeleteOnline(static_cast<CNetLoginData*>(record));
      break;
    default:
      if ((wParam & 0xFFFF) >= 5) DeleteResultRecord(static_cast<COrvexNetRecord*>(record));
      break;
  }
}

}  // namespace online
