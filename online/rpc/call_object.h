// The service client's call class: one exchange at a time with the game
// service (send, register, unregister, keep-alive) over a Transport, and
// the host-name lookup. Answers arrive on a thread of the transport (or of
// the lookup) as calls of the virtual handlers below, which take nothing by
// default.
//
// An exchange has exactly one terminal path, and IsBusy stays true until
// its last handler has returned. Every transport failure sets LastError and
// closes the session; ResetLastError and the next accepted register clear
// the error.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/http/net_codes.h"
#include "online/rpc/session_info.h"
#include "online/rpc/transport.h"
#include "online/rpc/value.h"
#include "platform/net/resolve.h"
#include "platform/thread.h"

namespace online::rpc {

// The request object: a method name and the call's single parameter.
struct Request {
  std::string method_name;
  Value param;
};

// Transport codes: the network codes of online/http/net_codes.h.
using http::kNetCannotConnect;
using http::kNetConnectionAborted;
using http::kNetInvalidResponse;
using http::kNetNameNotResolved;
using http::kNetTimeout;

// The most 302 answers in a row that register follows with a notice.
inline constexpr int kMaxRedirects = 5;

class CallObject {
 public:
  using ResolveCallback = std::function<void(int code, int count, const platform::Ipv4Address* list)>;

  CallObject();  // the transport of the factory (CurlTransport by default)
  explicit CallObject(std::unique_ptr<Transport> transport);
  virtual ~CallObject();
  CallObject(const CallObject&) = delete;
  CallObject& operator=(const CallObject&) = delete;

  bool Send(const Request& request, const SessionInfo& info);
  bool Register(const SessionInfo& info);
  bool Unregister(const SessionInfo& info);
  bool KeepAlive(const SessionInfo& info);

  bool IsBusy() const { return busy_.load(std::memory_order_acquire); }
  bool IsRegistered() const { return registered_.load(std::memory_order_acquire); }
  bool IsReady() const;
  int LastError() const { return last_error_.load(std::memory_order_acquire); }
  void ResetLastError() { last_error_.store(0, std::memory_order_release); }

  void SetAppIdentity(const std::string& name, int version, int revision);

  // Starts the lookup on a thread of this object; false while one runs.
  bool Resolve(const std::string& host, ResolveCallback callback);

  Transport& transport() { return *transport_; }

 protected:
  virtual void OnCompleted(const Value& /*value*/, int /*status*/, bool /*is_result*/) {}
  virtual void OnTransportError(int /*code*/) {}
  virtual void OnNotice(int /*code*/, const std::string& /*text*/) {}
  virtual void OnCancelNotice() {}
  virtual void OnStatusNotice(int /*status*/) {}

  // Stops the transport and the lookup (joins their threads). A derived
  // class calls it first in its destructor, so no handler runs on a half
  // destroyed object.
  void Shutdown();

 private:
  bool Start(ExchangeKind kind, std::string body, const SessionInfo& info);
  void Finish(ExchangeKind kind, HttpResult result);
  void Fail(int code);
  // A 200 answer that is not XML-RPC: one log line naming the call, then
  // the invalid-answer failure.
  void RefuseMalformed(ExchangeKind kind, std::size_t size);

  std::unique_ptr<Transport> transport_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> registered_{false};
  std::atomic<bool> shutting_down_{false};
  std::atomic<int> last_error_{0};
  int redirects_in_a_row_ = 0;  // transport thread only

  mutable std::mutex mutex_;  // identity, token and the last Send's method
  std::string app_header_;
  std::string session_token_;
  std::string method_;

  std::mutex resolve_mutex_;
  std::unique_ptr<platform::Thread> resolver_;
  std::atomic<bool> resolving_{false};
  std::string resolve_host_;
  ResolveCallback resolve_callback_;
};

// The host lookup every call object runs on its lookup thread:
// platform::ResolveIpv4, or the test's own while one is set (an empty
// function restores the real one).
using Resolver = std::function<int(const std::string& name, std::vector<platform::Ipv4Address>* addresses)>;
void SetResolverForTesting(Resolver resolver);

// Whether a redirect target is "http://" + a non-empty host [+ ":" port
// 1..65535] [+ "/" ...].
bool IsValidRedirect(const std::string& location);

}  // namespace online::rpc
