/*
 * Turns one HTTP exchange at a time into calls of the virtual handlers. The public calls meet in
 * Start, which claims busy_, copies identity and token into the request and hands it to the
 * transport; the result comes back through Finish on the transport's thread, which updates the
 * session state, picks the handlers and then frees busy_. The flags and the last error are
 * atomics, while the strings are guarded by mutex_. Host lookups run beside this on a thread of
 * their own, with their own mutex and flag. Replaceable hooks choose the transport and the
 * resolver.
 */
#include "online/rpc/call_object.h"

#include <cstdlib>

#include "foundation/err_log.h"
#include "online/rpc/xml_codec.h"
#include "platform/cp932.h"

namespace online::rpc {
namespace {
// getaddrinfo runs NSS modules: a full-size stack.
constexpr std::size_t kResolverStackSize = 1u << 20;

std::mutex g_resolver_mutex;
Resolver g_resolver;

// Copies the function under the lock and calls it outside, so a slow lookup does not block
// SetResolverForTesting.
int RunResolver(const std::string& host, std::vector<platform::Ipv4Address>* list) {
  Resolver resolver;
  {
    std::lock_guard<std::mutex> lock(g_resolver_mutex);
    resolver = g_resolver;
  }
  return resolver ? resolver(host, list) : platform::ResolveIpv4(host, list);
}
}  // namespace

void SetResolverForTesting(Resolver resolver) {
  std::lock_guard<std::mutex> lock(g_resolver_mutex);
  g_resolver = std::move(resolver);
}

bool IsValidRedirect(const std::string& location) {
  constexpr std::string_view kScheme = "http://";
  if (location.compare(0, kScheme.size(), kScheme) != 0) return false;
  std::string_view rest(location);
  rest.remove_prefix(kScheme.size());
  const std::size_t slash = rest.find('/');
  // Without a slash the position is npos and substr takes the whole rest; the host below relies on
  // the same for a missing colon.
  const std::string_view authority = rest.substr(0, slash);
  const std::size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  if (host.empty()) return false;
  for (const char c : host) {
    const auto b = static_cast<unsigned char>(c);
    // Refuses controls, space, DEL and non-ASCII bytes. An '@' would make the text before it user
    // info, and '?' or '#' would end the authority without a slash.
    if (b <= 0x20 || b >= 0x7F || c == '@' || c == '?' || c == '#') return false;
  }
  if (colon == std::string_view::npos) return true;
  const std::string_view port = authority.substr(colon + 1);
  // Five digits keep the sum at 99999 or less, so the int cannot overflow before the range check.
  if (port.empty() || port.size() > 5) return false;
  int value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

CallObject::CallObject() : CallObject(MakeTransport()) {}

CallObject::CallObject(std::unique_ptr<Transport> transport) : transport_(std::move(transport)) {}

CallObject::~CallObject() { Shutdown(); }

void CallObject::Shutdown() {
  // Set before anything is stopped, so that later calls of Start and Resolve are refused.
  shutting_down_.store(true, std::memory_order_release);
  if (transport_) transport_->Stop();
  std::unique_ptr<platform::Thread> resolver;
  {
    std::lock_guard<std::mutex> lock(resolve_mutex_);
    // Taken out under the lock but joined outside it: a lookup callback that calls Resolve may be
    // waiting for this mutex, and a join under the lock would then never end.
    resolver = std::move(resolver_);
  }
  if (resolver) resolver->Join();
}

bool CallObject::IsReady() const {
  if (shutting_down_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return !app_header_.empty();
}

void CallObject::SetAppIdentity(const std::string& name, int version, int revision) {
  std::lock_guard<std::mutex> lock(mutex_);
  // ("app", 3, 12) gives "app/3/12". Start copies it, so a change reaches the next exchange, not
  // the running one.
  app_header_ = name + "/" + std::to_string(version) + "/" + std::to_string(revision);
}

bool CallObject::Send(const Request& request, const SessionInfo& info) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    method_ = request.method_name;
  }
  return Start(ExchangeKind::kSend, WriteMethodCall(request.method_name, request.param), info);
}

// The method name is copied under mutex_ and the lock dropped before Fail, since a handler may
// call back into methods that take the same mutex.
void CallObject::RefuseMalformed(ExchangeKind kind, std::size_t size) {
  std::string method = "keep-alive";
  if (kind == ExchangeKind::kSend) {
    std::lock_guard<std::mutex> lock(mutex_);
    method = method_;
  }
  g_err_log.Write(
      (method + ": answer refused: not a well-formed XML-RPC answer (" + std::to_string(size) + " bytes)\n").c_str());
  Fail(kNetInvalidResponse);
}
bool CallObject::Register(const SessionInfo& info) { return Start(ExchangeKind::kRegister, {}, info); }
bool CallObject::Unregister(const SessionInfo& info) { return Start(ExchangeKind::kUnregister, {}, info); }
bool CallObject::KeepAlive(const SessionInfo& info) { return Start(ExchangeKind::kKeepAlive, {}, info); }

bool CallObject::Start(ExchangeKind kind, std::string body, const SessionInfo& info) {
  if (shutting_down_.load(std::memory_order_acquire)) return false;
  bool expected = false;
  // One atomic step tests and claims the slot, so of two threads starting together one gets false.
  if (!busy_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return false;
  HttpRequest request;
  request.kind = kind;
  request.info = info;
  request.body = std::move(body);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    request.app_header = app_header_;
    // A register goes out without the token of an earlier session.
    if (kind != ExchangeKind::kRegister) request.session_token = session_token_;
  }
  // Done after the slot is claimed, so a register refused as busy leaves the last error readable.
  if (kind == ExchangeKind::kRegister) ResetLastError();
  // On success busy_ stays set and Finish releases it; on refusal no callback will come, so it is
  // released here.
  if (!transport_->Start(std::move(request), [this, kind](HttpResult r) { Finish(kind, std::move(r)); })) {
    busy_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

// The state is stored before the handler runs, so the handler already sees the new LastError and
// IsRegistered.
void CallObject::Fail(int code) {
  last_error_.store(code, std::memory_order_release);
  registered_.store(false, std::memory_order_release);
  OnTransportError(code);
}

void CallObject::Finish(ExchangeKind kind, HttpResult r) {
  if (kind == ExchangeKind::kUnregister) {
    // Whatever came back, the session is gone.
    registered_.store(false, std::memory_order_release);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      session_token_.clear();
    }
    if (r.error != 0) last_error_.store(r.error, std::memory_order_release);
    OnCancelNotice();
  } else if (r.error != 0) {
    Fail(r.error);
  } else if (kind == ExchangeKind::kRegister) {
    if (r.status == 302) {
      // The fifth 302 in a row still gives a notice; the sixth fails and restarts the count, as
      // does an invalid target.
      if (++redirects_in_a_row_ > kMaxRedirects || !IsValidRedirect(r.location)) {
        redirects_in_a_row_ = 0;
        Fail(kNetInvalidResponse);
      } else {
        OnNotice(302, r.location);
      }
    } else {
      redirects_in_a_row_ = 0;
      if (r.status == 200) {
        if (r.session_token.empty()) {
          Fail(kNetInvalidResponse);
        } else {
          {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stored before registered_ is set, so a thread that sees IsRegistered can start an
            // exchange that carries this token.
            session_token_ = r.session_token;
          }
          registered_.store(true, std::memory_order_release);
          OnNotice(200, {});
        }
      } else if (r.status == 303) {
        OnNotice(303, platform::Utf8ToCp932(r.body));
      } else {
        OnNotice(r.status, {});
      }
    }
  } else if (kind == ExchangeKind::kSend) {
    if (r.status == 200) {
      Response response;
      if (!ReadMethodResponse(r.body, &response)) {
        RefuseMalformed(kind, r.body.size());
      } else {
        OnCompleted(response.value, 200, response.is_result);
      }
    } else {
      // The value is empty here, so a handler has to look at the status first.
      OnCompleted(Value(), r.status, true);
    }
  } else {  // keep-alive
    if (r.status == 200) {
      Response response;
      if (!ReadMethodResponse(r.body, &response)) {
        RefuseMalformed(kind, r.body.size());
      } else {
        // A good keep-alive answer makes two handler calls, the value first and then the status.
        OnCompleted(response.value, 200, response.is_result);
        OnStatusNotice(200);
      }
    } else {
      OnStatusNotice(r.status);
    }
  }
  // Released after the handlers, so a handler cannot start the next exchange itself: Start still
  // finds the slot taken.
  busy_.store(false, std::memory_order_release);
}

bool CallObject::Resolve(const std::string& host, ResolveCallback callback) {
  if (shutting_down_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(resolve_mutex_);
  if (resolving_.load(std::memory_order_acquire)) return false;
  // The earlier thread has already cleared resolving_, so this waits only for its last steps.
  if (resolver_) resolver_->Join();
  resolver_ = std::make_unique<platform::Thread>();
  resolve_host_ = host;
  resolve_callback_ = std::move(callback);
  // Host, callback and flag are set before Resume because the thread reads them without the mutex.
  resolving_.store(true, std::memory_order_release);
  const bool created = resolver_->Create(
      [](void* argument) -> int {
        auto* self = static_cast<CallObject*>(argument);
        std::vector<platform::Ipv4Address> list;
        const int code = RunResolver(self->resolve_host_, &list);
        ResolveCallback done = std::move(self->resolve_callback_);
        // The address list belongs to this thread function, so the pointer is good only during the
        // callback; an empty list gives null.
        if (done) done(code, static_cast<int>(list.size()), list.empty() ? nullptr : list.data());
        // Cleared after the callback, so a Resolve made from inside it returns false.
        self->resolving_.store(false, std::memory_order_release);
        return 0;
      },
      this, kResolverStackSize);
  if (!created) {
    resolver_.reset();
    resolving_.store(false, std::memory_order_release);
    return false;
  }
  resolver_->Resume();
  return true;
}

namespace {
std::mutex g_factory_mutex;
TransportFactory g_factory;
}  // namespace

void SetTransportFactoryForTesting(TransportFactory factory) {
  std::lock_guard<std::mutex> lock(g_factory_mutex);
  g_factory = std::move(factory);
}

std::unique_ptr<Transport> MakeTransport() {
  // The factory runs with this mutex held, so it must not call MakeTransport or
  // SetTransportFactoryForTesting itself.
  std::lock_guard<std::mutex> lock(g_factory_mutex);
  if (g_factory) return g_factory();
  return MakeCurlTransport();
}

}  // namespace online::rpc
