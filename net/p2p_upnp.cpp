// UPnP mapping of the shared port: external 3594 or the first free of
// 0xC000..0xC00E, leased for an hour and renewed; every failure is silent.
#include <cstdio>
#include <cstring>

#include "net/context.h"
#include "net/p2p.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "platform/clock.h"
#include "platform/net/upnp.h"

namespace pn = platform::net;

namespace {

constexpr const char* kDescription = "HVOL";
// Passed as text, in seconds; AddMapping swaps it for "0" when a gateway refuses timed leases.
constexpr const char* kLease = "3600";
// Half of the 3600-second lease, so a renewal falls due well before the mapping runs out.
constexpr uint32_t kRenewMs = 1800u * 1000u;
constexpr int kDiscoverMs = 2000;

void FormatIpv4(uint32_t ip, char out[16]) {
  const auto* b = reinterpret_cast<const uint8_t*>(&ip);
  std::snprintf(out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

// The context's gateway, looked for once.
pn::UpnpGateway* Gateway(HvolContext* context) {
  SocketP2PState* state = hvol::P2P(context);
  if (state->gateway_probed) return state->gateway;
  // Set before the search so that a null result is remembered too: a failed search is not repeated
  // until SocketP2PUpnpClose with port 0 clears the flag.
  state->gateway_probed = true;
  const HvolContextSettings& s = context->settings;
  if (s.upnp_mode == kHvolUpnpOff) return nullptr;
  if (s.upnp_mode == kHvolUpnpUrl) {
    state->gateway = pn::UpnpOpenGateway(s.upnp_url, kDiscoverMs);
  } else if (!s.loopback_only) {
    state->gateway = pn::UpnpOpenGateway(nullptr, kDiscoverMs);
  }
  return state->gateway;
}

int AddMapping(pn::UpnpGateway* gateway, uint16_t external, uint16_t internal, const char* client) {
  int r = pn::UpnpAddPortMapping(gateway, external, internal, client, kDescription, kLease);
  // 725 is UPnP's answer that only permanent leases are supported, and "0" asks for one. Such a
  // mapping does not expire by itself.
  if (r == 725) r = pn::UpnpAddPortMapping(gateway, external, internal, client, kDescription, "0");
  return r;
}

// Mappings a crashed run of this host left behind.
void DeleteLeftovers(pn::UpnpGateway* gateway, uint16_t internal, const char* client) {
  for (int index = 0; index < 256;) {
    pn::UpnpMappingEntry entry;
    if (pn::UpnpGetMappingEntry(gateway, index, &entry) != 0) return;
    // All four fields must match, so mappings of other hosts, or of another internal port on this
    // one, stay. After a deletion the next entry takes the same index, which is why only a kept
    // entry advances it.
    if (std::strcmp(entry.protocol, "UDP") == 0 && std::strcmp(entry.description, kDescription) == 0 &&
        std::strcmp(entry.client, client) == 0 && entry.internal_port == internal &&
        pn::UpnpDeletePortMapping(gateway, entry.external_port) == 0) {
      continue;  // the list moved up
    }
    ++index;
  }
}

}  // namespace

bool hvolNetUpnpOpen(HvolContext* context, uint16_t internal_port, HvolSocketAddress* mapped) {
  pn::UpnpGateway* gateway = Gateway(context);
  if (!gateway) return false;
  uint32_t local = GetBestInterfaceAddress(context, 0);
  if (local == 0) return false;
  char client[16];
  FormatIpv4(local, client);
  const uint16_t internal = hvol::NetToHost16(internal_port);
  DeleteLeftovers(gateway, internal, client);
  uint16_t external = 0;
  for (int attempt = 0; attempt < 16 && external == 0; ++attempt) {
    // Attempt 0 asks for the internal port itself, attempt 1 for 0xC000 and attempt 15 for 0xC00E.
    uint16_t candidate = attempt == 0 ? internal : static_cast<uint16_t>(0xC000 + attempt - 1);
    if (AddMapping(gateway, candidate, internal, client) == 0) external = candidate;
  }
  if (external == 0) return false;
  uint32_t ip = 0;
  if (!pn::UpnpExternalAddress(gateway, &ip) || ip == 0) {
    // A mapping without a known external address cannot be reported to the caller, so it is taken
    // back.
    pn::UpnpDeletePortMapping(gateway, external);
    return false;
  }
  mapped->family = 2;  // AF_INET
  mapped->port = hvol::HostToNet16(external);
  mapped->ip = ip;
  return true;
}

// external_port is in network order, and 0 asks for clean-up instead. Delete mappings first: once
// the gateway is forgotten, a deletion just returns false.
bool SocketP2PUpnpClose(HvolContext* context, uint16_t external_port) {
  SocketP2PState* state = hvol::P2P(context);
  if (external_port == 0) {
    // Clean-up: forget the gateway.
    pn::UpnpCloseGateway(state->gateway);
    state->gateway = nullptr;
    state->gateway_probed = false;
    return true;
  }
  if (!state->gateway) return false;
  return pn::UpnpDeletePortMapping(state->gateway, hvol::NetToHost16(external_port)) == 0;
}

void SocketP2PUpnpRenew(HvolContext* context) {
  SocketP2PState* state = hvol::P2P(context);
  pn::UpnpGateway* gateway = nullptr;
  uint16_t external = 0;
  {
    std::lock_guard<platform::RecursiveLock> lock(state->lock);
    if (state->upnp_ip == 0 || !state->gateway) return;
    uint32_t now = platform::Clock::NowMs();
    if (now - state->mapping_time <= kRenewMs) return;
    // Stamped before the request, so a failed renewal also waits out the full interval. The values
    // are copied under the lock and the gateway is called after its release, so a slow reply does
    // not hold up other users of the state.
    state->mapping_time = now;
    gateway = state->gateway;
    external = hvol::NetToHost16(state->upnp_port);
  }
  uint32_t local = GetBestInterfaceAddress(context, 0);
  char client[16];
  FormatIpv4(local, client);
  AddMapping(gateway, external, kHvolP2PPort, client);
}
