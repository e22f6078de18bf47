// The network codes of the service client (WinInet numbering): what its
// exchanges and downloads report when the network, not the service, failed.
#pragma once

namespace online::http {

inline constexpr int kNetTimeout = 12002;
inline constexpr int kNetNameNotResolved = 12007;
inline constexpr int kNetCannotConnect = 12029;
inline constexpr int kNetConnectionAborted = 12030;
inline constexpr int kNetInvalidResponse = 12152;

}  // namespace online::http
