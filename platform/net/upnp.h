// UPnP Internet gateway: find one, then add, list and delete UDP port
// mappings. Ports here are in host byte order, addresses in network order.
#pragma once

#include <cstdint>

namespace platform::net {

struct UpnpGateway;

// From a root description URL (only on 127.0.0.0/8), or, with a null URL,
// by SSDP discovery waiting up to discover_ms. Null when there is none.
UpnpGateway* UpnpOpenGateway(const char* igd_url, int discover_ms);
void UpnpCloseGateway(UpnpGateway* gateway);

// 0 on success, the gateway's UPnP error (718 conflict, 725 only permanent
// leases, ...) or -1 for any other failure.
int UpnpAddPortMapping(UpnpGateway* gateway, uint16_t external_port, uint16_t internal_port, const char* client,
                       const char* description, const char* lease_seconds);
int UpnpDeletePortMapping(UpnpGateway* gateway, uint16_t external_port);
bool UpnpExternalAddress(UpnpGateway* gateway, uint32_t* ip);

struct UpnpMappingEntry {
  uint16_t external_port;
  uint16_t internal_port;
  char client[64];
  char protocol[8];
  char description[80];
};
// The index-th mapping of the gateway; 0 on success, non-zero past the end.
int UpnpGetMappingEntry(UpnpGateway* gateway, int index, UpnpMappingEntry* entry);

// Calls made so far (tests check that a switched-off UPnP makes none).
unsigned UpnpDiscoveryCount();
unsigned UpnpRequestCount();

}  // namespace platform::net
