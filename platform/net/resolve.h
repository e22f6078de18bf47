// Looking up the IPv4 addresses of a host name, with classic resolver
// codes: 0, 11001 (no such host), 11002 (try again), 11003 (other failure),
// 11004 (the name exists but has no address). Under the loopback guard
// (ORVEX_NET_LOOPBACK_ONLY=1) only dotted quads and "localhost" are looked
// up; any other name answers 11001 without a query.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using Ipv4Address = std::array<uint8_t, 4>;  // in network order

// Blocking; call it on a thread of its own.
int ResolveIpv4(const std::string& name, std::vector<Ipv4Address>* addresses);

// True when ORVEX_NET_LOOPBACK_ONLY=1.
bool IsLoopbackOnly();

}  // namespace platform
