/*
 * Runs getaddrinfo restricted to IPv4 and turns its result codes into the classic resolver codes.
 */
#include "platform/net/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

namespace platform {

bool IsLoopbackOnly() {
  const char* value = std::getenv("ORVEX_NET_LOOPBACK_ONLY");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

int ResolveIpv4(const std::string& name, std::vector<Ipv4Address>* addresses) {
  // Cleared before anything can fail, so an error leaves an empty list rather than old addresses.
  addresses->clear();
  if (IsLoopbackOnly()) {
    in_addr probe{};
    // inet_pton serves only as a test for a dotted quad; the parsed value is dropped.
    if (name != "localhost" && inet_pton(AF_INET, name.c_str(), &probe) != 1) return 11001;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Fixing one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  switch (rc) {
    case 0:
      break;
    case EAI_NONAME:
      return 11001;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return 11004;
    case EAI_AGAIN:
      return 11002;
    default:
      return 11003;
  }
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    Ipv4Address ip{};
    std::memcpy(ip.data(), &sin->sin_addr, 4);
    addresses->push_back(ip);
  }
  freeaddrinfo(found);
  return 0;
}

}  // namespace platform
