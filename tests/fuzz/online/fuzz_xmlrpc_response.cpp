// Any reply body through the XML-RPC reader: it is refused or read, and
// what is read writes back to a document that reads to the same value.
#include <cstdlib>
#include <string>
#include <vector>

#include "online/document/session_calls.h"
#include "online/rpc/xml_codec.h"
#include "tests/fuzz/fuzz_seeds.h"

// Reads the input as a method response and holds the reader to two rules: a refused body leaves
// the value empty, and an accepted result survives being written and read again. In between, the
// same value is handed to each session record, whatever its shape, and the fields they fill are
// checked for range and size. The seeds cover a full result, a fault, a bare string and base64
// split over lines.
ORVEX_FUZZ_SEEDS {
  using online::rpc::Value;
  Value v = Value::Struct();
  v.AddInt("ok", 1);
  v.AddString("mg", "a\n^p\nb");
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  v.AddBase64("dt", bytes, sizeof bytes);
  Value& pd = v.AddArray("pd");
  Value& item = pd.AppendStruct();
  item.AddInt("pc", 1028001);
  item.AddInt("sc", 0);
  item.AddInt("pl", 2);
  item.AddString("ps", "HTTPGET x");
  item.AddInt("fr", 1);
  v.AddArray("wn").AppendInt(7);
  return {online::rpc::WriteMethodResponse(v), online::rpc::WriteFaultResponse(-1002, "wrong"),
          "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value><string>welcome</string></value>\n"
          "</param>\n</params>\n</methodResponse>\n",
          "<methodResponse><params><param><value><base64>\nAAEC\n/w==\n</base64></value></param></params>"
          "</methodResponse>"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> body(data, data + size);
  online::rpc::Response r;
  if (!online::rpc::ReadMethodResponse(std::string_view(body.data(), body.size()), &r)) {
    if (!r.value.IsEmpty()) std::abort();
    return 0;
  }
  // Every session decoder and record takes any value without harm.
  online::CNetFaultData fault;
  fault.Read(r.value);
  online::CNetNegotiationData negotiation;
  if (negotiation.Read(r.value)) {
    // The flag is checked only when Read accepts the value; a refused one may leave the record in
    // any state.
    if (negotiation.ok != 0 && negotiation.ok != 1) std::abort();
    negotiation.HasForcedUpdate();
    negotiation.HasUpdate();
  }
  online::CNetAuthData auth;
  auth.Read(r.value);
  for (const auto& entry : auth.servers) {
    if (entry.st > 2) std::abort();
  }
  auth.HasForcedUpdate();
  online::CNetLoginData login;
  login.Read(r.value);
  online::CNetAppRPCData app;
  if (app.Read(r.value)) {
    const online::rpc::Value* dt = r.value.Member("dt");
    // A reply without a "dt" member must give an empty buffer, not a refusal or old bytes.
    if (app.dt.size() != (dt != nullptr ? dt->BinarySize() : 0)) std::abort();
  }
  // A fault stops here, because the writer used below wraps its value as a result.
  if (!r.is_result) return 0;
  const std::string written = online::rpc::WriteMethodResponse(r.value);
  online::rpc::Response again;
  if (!online::rpc::ReadMethodResponse(written, &again)) std::abort();
  // The two written texts are compared, not the input, whose spacing and line breaks may differ
  // from the writer's.
  if (online::rpc::WriteMethodResponse(again.value) != written) std::abort();
  return 0;
}
