// The local IPv4 address the routing table uses towards a destination.
#pragma once

#include <cstdint>

namespace platform::net {

// Addresses in network byte order. Destination 0 asks for the default
// route. 0 when there is no route or the lookup fails.
uint32_t BestRouteSource(uint32_t destination);

}  // namespace platform::net
