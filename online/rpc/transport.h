// What carries one HTTP exchange of the call class. CurlTransport does it
// on a worker thread of its own; tests put a fake in its place through the
// factory hook.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "online/rpc/session_info.h"

namespace online::rpc {

enum class ExchangeKind { kSend, kRegister, kUnregister, kKeepAlive };

struct HttpRequest {
  ExchangeKind kind = ExchangeKind::kSend;
  SessionInfo info;
  std::string body;           // the methodCall for a send, else empty
  std::string app_header;     // X-PS-App
  std::string session_token;  // X-PS-Session (empty: not sent)
};

struct HttpResult {
  int error = 0;   // 0, or a transport code (12002, 12007, 12029, 12030, 12152)
  int status = 0;  // the HTTP status when error is 0
  std::string body;
  std::string session_token;  // X-PS-Session of the answer
  std::string location;       // Location of the answer
};

class Transport {
 public:
  using Done = std::function<void(HttpResult)>;
  virtual ~Transport() = default;
  // Starts the exchange; `done` is called exactly once, on a thread of the
  // transport, unless the transport is stopped first. False when it cannot
  // start one.
  virtual bool Start(HttpRequest request, Done done) = 0;
  // Cancels a running exchange (its `done` is not called) and joins the
  // worker. Later starts fail.
  virtual void Stop() = 0;
};

std::unique_ptr<Transport> MakeCurlTransport();

using TransportFactory = std::function<std::unique_ptr<Transport>()>;
// The transport every new call object takes; an empty factory restores
// libcurl's.
void SetTransportFactoryForTesting(TransportFactory factory);
std::unique_ptr<Transport> MakeTransport();

}  // namespace online::rpc
