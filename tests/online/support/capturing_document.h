// The game's document with its two call starters replaced: every sender's
// request is written as the methodCall XML it would send, and nothing goes
// out. Used by the request tests and by rpc_request_dump.
#pragma once

#include <string>
#include <vector>

#include "online/document/rpc_document.h"
#include "online/rpc/xml_codec.h"

namespace orvex::test {

class CapturingDocument : public online::COrvexRPCDocument {
 public:
  struct Call {
    int method_id;
    std::string xml;
  };
  int SendMethod(int method_id) override { return Capture(method_id, online::MakeOrvexDummyRequest()); }
  int SendMethodWithParams(int method_id, const online::RpcParams& params) override {
    return Capture(method_id, online::MakeOrvexDataRequest(params));
  }
  void SetLoginId(const std::string& id) { m_login_id = id; }
  const std::vector<Call>& calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  int Capture(int method_id, const online::rpc::Value& param) {
    const char* name = online::GetMethodName(method_id);
    calls_.push_back(Call{method_id, online::rpc::WriteMethodCall(name != nullptr ? name : "", param)});
    return online::kCallSent;
  }
  std::vector<Call> calls_;
};

}  // namespace orvex::test
