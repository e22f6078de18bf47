/*
 * Downloads one file and accepts it only if its size and CRC-32 match the expected values.
 * SetExpected must come before Start, which splits the URL, loads the proxy settings and hands the
 * transfer to FileDownload. From then on the handlers run on the worker thread: they limit the
 * size, post progress and check the finished file. The outcome reaches other threads through
 * atomics, with the state stored after the error kind and value that belong to it.
 */
#include "online/http/http_file.h"

#include <unistd.h>

#include <mutex>

#include "foundation/sjis_string.h"
#include "online/http/crc32.h"
#include "online/settings/proxy_settings.h"
#include "platform/message_queue.h"

namespace online {
namespace {

// Held while the hook runs as well as while it is set, so a hook must not set another hook from
// inside its own call.
std::mutex g_hook_mutex;
std::function<void(const std::string&)> g_verify_hook;

// "@" and brackets are left out, so a URL with user information or a bracketed IPv6 address is
// refused.
bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

}  // namespace

void SetHttpFileVerifyHookForTesting(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_verify_hook = std::move(hook);
}

CHTTPSessionInfo::CHTTPSessionInfo(std::string host, uint16_t port, std::string path, int use_proxy,
                                   std::string proxy_server, std::string proxy_user, std::string proxy_password)
    : m_host(std::move(host)),
      m_port(port),
      m_path(std::move(path)),
      m_use_proxy(use_proxy),
      m_proxy_server(std::move(proxy_server)),
      m_proxy_user(std::move(proxy_user)),
      m_proxy_password(std::move(proxy_password)) {}

void CHTTPSessionInfo::copy_options(std::vector<int32_t>* ids, std::vector<int32_t>* values) const {
  if (ids != nullptr) *ids = m_option_ids;
  if (values != nullptr) *values = m_option_values;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char c : name) {
    // As unsigned values, bytes from 0x80 up are not taken for control bytes, so non-ASCII names
    // pass even where char is signed.
    const auto b = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

bool SplitDownloadUrl(const std::string& url, DownloadUrl* out) {
  static constexpr char kScheme[] = "http://";
  if (url.compare(0, sizeof kScheme - 1, kScheme) != 0) return false;
  const std::string rest = url.substr(sizeof kScheme - 1);
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  std::string host = rest.substr(0, slash);
  DownloadUrl parts;
  parts.path = rest.substr(slash + 1);
  const std::size_t colon = host.rfind(':');
  // A colon at position 0 is not split off; it stays in the host and fails the character check
  // below.
  if (colon != std::string::npos && colon > 0) {
    const int port = ParseInteger(host.c_str() + colon + 1);
    if (port < 1 || port > 65535) return false;
    parts.port = static_cast<uint16_t>(port);
    host.resize(colon);
  }
  if (host.empty()) return false;
  for (const char c : host) {
    if (!IsHostChar(c)) return false;
  }
  for (const char c : parts.path) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return false;
  }
  parts.host = std::move(host);
  const std::size_t last = parts.path.rfind('/');
  // A path that is empty or ends in "/" gives an empty name, which the next check refuses. A query
  // is not cut off: "a/b?x=1" gives the name "b?x=1".
  parts.name = last == std::string::npos ? parts.path : parts.path.substr(last + 1);
  if (!IsPlainFileName(parts.name)) return false;
  *out = std::move(parts);
  return true;
}

CHttpFile::CHttpFile() : http::FileDownload(0x301) {}

CHttpFile::~CHttpFile() {
  // The worker must not call into this object's handlers once it is gone.
  StopAndWait();
}

void CHttpFile::SetTarget(platform::WindowHandle window, uint32_t message) {
  m_window = window;
  m_message = message;
}

// The state is stored last with release order, so a thread that reads it through state() also sees
// this kind and value.
void CHttpFile::Fail(int kind, int value) {
  m_error_kind.store(kind, std::memory_order_release);
  m_error_value.store(value, std::memory_order_release);
  m_state.store(kHttpFileError, std::memory_order_release);
}

int CHttpFile::Start(const char* url, const char* folder, const char* text, int32_t value) {
  DownloadUrl parts;
  if (url == nullptr || !SplitDownloadUrl(url, &parts)) {
    Fail(http::kErrorKindBadRequest, 0);
    return 0;
  }
  if (m_expected_size < 0) {
    // Without a size to stop at, no transfer starts.
    Fail(http::kErrorKindBadRequest, 0);
    return 0;
  }
  // Set before the start, because the worker reads this path in its handlers.
  m_local_path = folder != nullptr ? std::string(folder) + "/" + parts.name : parts.name;
  CRPCProxySettings proxy;
  proxy.Load();
  m_cancelled.store(0, std::memory_order_release);
  const CHTTPSessionInfo info(parts.host, parts.port, parts.path, proxy.use_proxy(), proxy.proxy_server(),
                              proxy.proxy_user(), proxy.proxy_password());
  if (!StartDownload(info, m_local_path, text != nullptr ? text : "", value)) {
    Fail(http::kErrorKindNetwork, http::kNetConnectionAborted);
    return 0;
  }
  return 1;
}

void CHttpFile::Cancel() {
  // Set first, so that progress messages stop even before the transfer has ended.
  m_cancelled.store(1, std::memory_order_release);
  CancelDownload();
}

void CHttpFile::Post(int code, intptr_t value) {
  if (m_window == platform::WindowHandle::kNone || m_cancelled.load(std::memory_order_acquire) != 0) return;
  platform::PostMessage(m_window, m_message, static_cast<uintptr_t>(code), value);
}

// A status outside 200 to 206, redirects included, is refused and comes back through OnError with
// that status. A total of 0 means no declared length; the transfer then goes on and OnProgress
// alone limits its size.
int CHttpFile::OnResponse(int status, int32_t total) {
  if (status < 200 || status > 206) return -1;
  if (total > m_expected_size) {
    // A declared length past the expected size: stopped before any byte.
    m_oversized.store(true, std::memory_order_release);
    return -1;
  }
  m_state.store(kHttpFileStarted, std::memory_order_release);
  if (total != 0) m_total.store(total, std::memory_order_release);
  Post(9, total);
  return 0;
}

int CHttpFile::OnProgress(uint32_t bytes) {
  // A body longer than the file it should be is stopped here: the check
  // after the transfer reports it as a size mismatch.
  if (m_expected_size < 0 || bytes > static_cast<uint32_t>(m_expected_size)) {
    m_oversized.store(true, std::memory_order_release);
    return -1;
  }
  const auto total = static_cast<uint32_t>(m_total.load(std::memory_order_acquire));
  // Messages are spaced by at least the step. With 4096 and a total of 9000, blocks ending at
  // 3000, 5000 and 9000 post at 5000 and at 9000, the latter only because it equals the total.
  // Without a declared length that last message is left out.
  if (bytes - m_last_reported < static_cast<uint32_t>(m_progress_step)) {
    if (bytes == total) Post(10, static_cast<intptr_t>(bytes));
    return 0;
  }
  m_last_reported = bytes;
  Post(10, static_cast<intptr_t>(bytes));
  return 0;
}

// Reads the file back from disk, so the check covers what was stored and not just what was
// received. The size is compared before the CRC, so a short file is reported as kVerifySize
// although its CRC would differ too. Each failure removes the file.
int CHttpFile::OnFinished() {
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    if (g_verify_hook) g_verify_hook(m_local_path);
  }
  rpc::CCrc32 crc;
  int error = 0;
  if (crc.ComputeFile(m_local_path.c_str(), &error) == 0) {
    m_error_kind.store(kVerifyUnreadable, std::memory_order_release);
    m_error_value.store(error, std::memory_order_release);
    m_state.store(kHttpFileVerifyFailed, std::memory_order_release);
  } else if (crc.total() != m_expected_size) {
    m_error_kind.store(kVerifySize, std::memory_order_release);
    m_error_value.store(0, std::memory_order_release);
    m_state.store(kHttpFileVerifyFailed, std::memory_order_release);
  } else if (crc.GetValue() != m_expected_crc) {
    m_error_kind.store(kVerifyCrc, std::memory_order_release);
    m_error_value.store(0, std::memory_order_release);
    m_state.store(kHttpFileVerifyFailed, std::memory_order_release);
  } else {
    m_state.store(kHttpFileVerified, std::memory_order_release);
    return 0;
  }
  RemoveFailed();
  return 0;
}

// Goes by the path, not by whether this transfer created the file, so after a refused answer an
// older file of that name is removed as well.
void CHttpFile::RemoveFailed() {
  if (!m_local_path.empty()) unlink(m_local_path.c_str());
}

int CHttpFile::OnError(int kind, int value) {
  RemoveFailed();
  // A stop for size reaches this point as a refusal or an aborted transfer, for example kind 2
  // with status 200. The flag turns it back into the size failure that OnFinished would report.
  if (m_oversized.load(std::memory_order_acquire)) {
    m_error_kind.store(kVerifySize, std::memory_order_release);
    m_error_value.store(0, std::memory_order_release);
    m_state.store(kHttpFileVerifyFailed, std::memory_order_release);
    return 0;
  }
  Fail(kind, value);
  return 0;
}

}  // namespace online
