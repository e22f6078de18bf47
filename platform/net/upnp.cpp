/*
 * Talks to an Internet gateway through miniupnpc. UpnpOpenGateway finds the device and fills a
 * handle with its control URL and service type; the other gateway calls pass these two to the
 * library, and the mapping calls turn its result into 0, a UPnP error number or -1. The caller
 * owns the handle until UpnpCloseGateway. Two process-wide counters record the attempts,
 * successful or not.
 */
#include "platform/net/upnp.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform::net {

struct UpnpGateway {
  UPNPUrls urls;
  IGDdatas data;
  char lan_address[64];
};

namespace {

// Raised just before the library call, so failed attempts count too. A URL that IsLoopbackUrl
// turns down counts in neither.
std::atomic<unsigned> g_discoveries{0};
std::atomic<unsigned> g_requests{0};

// Only "http://127.x.y.z[:port]/..." is accepted.
bool IsLoopbackUrl(const char* url) {
  const char* prefix = "http://";
  if (std::strncmp(url, prefix, std::strlen(prefix)) != 0) return false;
  const char* host = url + std::strlen(prefix);
  char text[32] = {};
  std::size_t n = 0;
  while (host[n] && host[n] != ':' && host[n] != '/' && n < sizeof(text) - 1) {
    text[n] = host[n];
    ++n;
  }
  in_addr a;
  if (inet_pton(AF_INET, text, &a) != 1) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace

UpnpGateway* UpnpOpenGateway(const char* igd_url, int discover_ms) {
  auto* gw = new (std::nothrow) UpnpGateway;
  if (!gw) return nullptr;
  // FreeUPNPUrls also runs on the failure path, where the URL pointers may never have been set;
  // zeroing makes them null, which it accepts.
  std::memset(gw, 0, sizeof(*gw));
  bool ok = false;
  if (igd_url) {
    if (IsLoopbackUrl(igd_url)) {
      g_requests.fetch_add(1);
      ok = UPNP_GetIGDFromUrl(igd_url, &gw->urls, &gw->data, gw->lan_address, sizeof(gw->lan_address)) == 1;
    }
  } else {
    g_discoveries.fetch_add(1);
    int error = 0;
    UPNPDev* devices = upnpDiscover(discover_ms, nullptr, nullptr, 0, 0, 2, &error);
    if (devices) {
#if MINIUPNPC_API_VERSION >= 18
      // Only result 1, a connected gateway, is taken. Other non-zero results may fill in URLs too,
      // which the cleanup below releases.
      char wan_address[64];
      ok = UPNP_GetValidIGD(devices, &gw->urls, &gw->data, gw->lan_address, sizeof(gw->lan_address), wan_address,
                            sizeof(wan_address)) == 1;
#else
      ok = UPNP_GetValidIGD(devices, &gw->urls, &gw->data, gw->lan_address, sizeof(gw->lan_address)) == 1;
#endif
      // The list can go now, as urls and data hold their own copies.
      freeUPNPDevlist(devices);
    }
  }
  if (!ok) {
    FreeUPNPUrls(&gw->urls);
    delete gw;
    return nullptr;
  }
  return gw;
}

void UpnpCloseGateway(UpnpGateway* gateway) {
  if (!gateway) return;
  FreeUPNPUrls(&gateway->urls);
  delete gateway;
}

int UpnpAddPortMapping(UpnpGateway* gateway, uint16_t external_port, uint16_t internal_port, const char* client,
                       const char* description, const char* lease_seconds) {
  char ext[8];
  char in[8];
  std::snprintf(ext, sizeof(ext), "%u", external_port);
  std::snprintf(in, sizeof(in), "%u", internal_port);
  g_requests.fetch_add(1);
  int r = UPNP_AddPortMapping(gateway->urls.controlURL, gateway->data.first.servicetype, ext, in, client, description,
                              "UDP", nullptr, lease_seconds);
  // Positive results are the gateway's own UPnP errors, such as 718, and pass through; the
  // library's negative ones all become -1.
  return r == UPNPCOMMAND_SUCCESS ? 0 : (r > 0 ? r : -1);
}

int UpnpDeletePortMapping(UpnpGateway* gateway, uint16_t external_port) {
  char ext[8];
  std::snprintf(ext, sizeof(ext), "%u", external_port);
  g_requests.fetch_add(1);
  int r = UPNP_DeletePortMapping(gateway->urls.controlURL, gateway->data.first.servicetype, ext, "UDP", nullptr);
  return r == UPNPCOMMAND_SUCCESS ? 0 : (r > 0 ? r : -1);
}

bool UpnpExternalAddress(UpnpGateway* gateway, uint32_t* ip) {
  char text[40] = {};
  g_requests.fetch_add(1);
  if (UPNP_GetExternalIPAddress(gateway->urls.controlURL, gateway->data.first.servicetype, text) != UPNPCOMMAND_SUCCESS)
    return false;
  in_addr a;
  // An answer that isn't a dotted IPv4 address, such as empty text, counts as a failure and leaves
  // *ip alone.
  if (inet_pton(AF_INET, text, &a) != 1) return false;
  *ip = a.s_addr;
  return true;
}

int UpnpGetMappingEntry(UpnpGateway* gateway, int index, UpnpMappingEntry* entry) {
  char idx[16];
  std::snprintf(idx, sizeof(idx), "%d", index);
  // The library call gets no sizes for these buffers, so they must stay at least as large as what
  // it may write.
  char ext[8] = {}, client[64] = {}, in[8] = {}, proto[8] = {}, desc[80] = {}, enabled[8] = {}, rhost[64] = {},
       duration[16] = {};
  g_requests.fetch_add(1);
  int r = UPNP_GetGenericPortMappingEntry(gateway->urls.controlURL, gateway->data.first.servicetype, idx, ext, client,
                                          in, proto, desc, enabled, rhost, duration);
  if (r != UPNPCOMMAND_SUCCESS) return r > 0 ? r : -1;
  std::memset(entry, 0, sizeof(*entry));
  entry->external_port = static_cast<uint16_t>(std::atoi(ext));
  entry->internal_port = static_cast<uint16_t>(std::atoi(in));
  std::snprintf(entry->client, sizeof(entry->client), "%s", client);
  std::snprintf(entry->protocol, sizeof(entry->protocol), "%s", proto);
  std::snprintf(entry->description, sizeof(entry->description), "%s", desc);
  return 0;
}

unsigned UpnpDiscoveryCount() { return g_discoveries.load(); }
unsigned UpnpRequestCount() { return g_requests.load(); }

}  // namespace platform::net
