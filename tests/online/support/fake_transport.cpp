/*
 * Holds at most one exchange in flight. Start files the request and its callback, and the exchange
 * ends by Answer, which runs the callback, or by Stop, which drops it. One mutex guards the
 * callback, the flags and the request list, so a test may look in from another thread.
 */
#include "tests/online/support/fake_transport.h"

#include "online/rpc/call_object.h"

namespace orvex::test {

using online::rpc::HttpResult;

bool FakeTransport::Start(online::rpc::HttpRequest request, Done done) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stop is final, since nothing clears stopped_ again. A refused request is not recorded in
  // requests_.
  if (stopped_ || refuse_ || pending_) return false;
  requests_.push_back(std::move(request));
  done_ = std::move(done);
  pending_ = true;
  return true;
}

void FakeTransport::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  done_ = nullptr;
  pending_ = false;
}

bool FakeTransport::Answer(HttpResult result) {
  Done done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_) return false;
    // The callback is moved out and the exchange closed under the lock, then run after unlocking.
    // A callback that starts the next exchange would otherwise block on this mutex or be refused
    // as still pending.
    done = std::move(done_);
    done_ = nullptr;
    pending_ = false;
  }
  done(std::move(result));
  return true;
}

bool FakeTransport::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

bool FakeTransport::PendingKind(online::rpc::ExchangeKind* kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pending_ || requests_.empty()) return false;
  *kind = requests_.back().kind;
  return true;
}

std::vector<online::rpc::HttpRequest> FakeTransport::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FakeTransport::RefuseStarts(bool refuse) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuse_ = refuse;
}

HttpResult FakeTransport::Ok(std::string body) {
  HttpResult r;
  r.status = 200;
  r.body = std::move(body);
  return r;
}

HttpResult FakeTransport::Status(int status) {
  HttpResult r;
  r.status = status;
  return r;
}

HttpResult FakeTransport::Error(int code) {
  HttpResult r;
  r.error = code;
  return r;
}

HttpResult FakeTransport::Registered(std::string token) {
  HttpResult r;
  r.status = 200;
  r.session_token = std::move(token);
  return r;
}

FakeTransportScope::FakeTransportScope() {
  online::rpc::SetTransportFactoryForTesting([] { return std::make_unique<FakeTransport>(); });
}

FakeTransportScope::~FakeTransportScope() { online::rpc::SetTransportFactoryForTesting(nullptr); }

FakeTransport& FakeTransportScope::Of(online::rpc::CallObject& call) {
  // Throws std::bad_cast when the call's transport is not a fake one.
  return dynamic_cast<FakeTransport&>(call.transport());
}

}  // namespace orvex::test
