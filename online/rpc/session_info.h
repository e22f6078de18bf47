// The description of one exchange: where it goes, through which proxy, with
// which time-outs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace online::rpc {

struct SessionInfo {
  std::string host;
  uint16_t port = 80;
  std::string path;
  int32_t use_proxy = 0;  // 0 the system's configuration, 1 direct, 3 named
  std::string proxy_server;
  std::string proxy_user;
  std::string proxy_password;
  std::vector<int32_t> option_ids;  // option 6: the whole exchange's time-out (ms)
  std::vector<int32_t> option_values;
  int32_t retry_count = 1;  // connection attempts, 200 ms apart
  int32_t timeout_ms = 0;   // connect time-out; 0 = 30000
};

inline constexpr int32_t kOptionExchangeTimeout = 6;

}  // namespace online::rpc
