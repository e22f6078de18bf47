/*
 * Turns the parameter record of one application call into its request struct, where a marker in
 * the record decides whether a member is added; the text member is cut to its field beforehand.
 */
#include "online/document/app_requests.h"

#include <cstring>

#include "foundation/sjis_string.h"

namespace online {

void SetRpcParamsCi(RpcParams* params, const char* text) {
  std::memset(params->ci, 0, sizeof params->ci);
  if (text == nullptr) return;
  CopySjisStringBounded(text, params->ci, text + std::strlen(text), static_cast<int>(sizeof params->ci - 1));
  params->ci[sizeof params->ci - 1] = '\0';
}

rpc::Value MakeOrvexDataRequest(const RpcParams& p) {
  rpc::Value request = rpc::Value::Struct();
  if (p.dt_data != nullptr)
    request.AddBase64("dt", p.dt_data, p.dt_length > 0 ? static_cast<std::size_t>(p.dt_length) : 0);
  // The flag decides here and not the value, so a us of 0 or below can still be sent.
  if (p.us_present >= 0) request.AddInt("us", p.us);
  if (p.pm >= 0) request.AddInt("pm", p.pm);
  if (p.ut_present >= 0) request.AddInt("ut", p.ut);
  // The upper half goes out as ch and the lower as cl: 0x100000002 gives 1 and 2.
  if (p.ch_cl != 0) {
    request.AddInt("ch", static_cast<int32_t>(static_cast<uint64_t>(p.ch_cl) >> 32));
    request.AddInt("cl", static_cast<int32_t>(static_cast<uint32_t>(p.ch_cl)));
  }
  if (p.hh_hl != 0) {
    request.AddInt("hh", static_cast<int32_t>(static_cast<uint64_t>(p.hh_hl) >> 32));
    request.AddInt("hl", static_cast<int32_t>(static_cast<uint32_t>(p.hh_hl)));
  }
  if (p.it >= 0) request.AddInt("it", p.it);
  if (p.cn >= 0) request.AddInt("cn", p.cn);
  if (p.ag >= 0) request.AddInt("ag", p.ag);
  if (p.ev >= 0) request.AddInt("ev", p.ev);
  if (p.ci[0] != '\0') request.AddString("ci", p.ci);
  return request;
}

}  // namespace online
