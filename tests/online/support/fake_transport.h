// A transport that records each exchange and answers only when the test
// says so, on the thread the test answers from.
#pragma once

#include <mutex>
#include <vector>

#include "online/rpc/transport.h"

namespace online::rpc {
class CallObject;
}

namespace orvex::test {

class FakeTransport : public online::rpc::Transport {
 public:
  bool Start(online::rpc::HttpRequest request, Done done) override;
  void Stop() override;

  // Answers the running exchange; false when none runs.
  bool Answer(online::rpc::HttpResult result);
  bool pending() const;
  // The kind of the running exchange; false when none runs.
  bool PendingKind(online::rpc::ExchangeKind* kind) const;
  std::vector<online::rpc::HttpRequest> requests() const;
  // While set, every start is refused.
  void RefuseStarts(bool refuse);

  static online::rpc::HttpResult Ok(std::string body);
  static online::rpc::HttpResult Status(int status);
  static online::rpc::HttpResult Error(int code);
  static online::rpc::HttpResult Registered(std::string token = "0123456789abcdef0123456789abcdef");

 private:
  mutable std::mutex mutex_;
  std::vector<online::rpc::HttpRequest> requests_;
  Done done_;
  bool pending_ = false;
  bool refuse_ = false;
  bool stopped_ = false;
};

// Installs a factory of fake transports for its life; each call object
// made meanwhile gets one (find it with Of()).
class FakeTransportScope {
 public:
  FakeTransportScope();
  ~FakeTransportScope();
  static FakeTransport& Of(online::rpc::CallObject& call);
};

}  // namespace orvex::test
