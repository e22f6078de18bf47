// HvolNetAddress operations and port conversions.
#include <cstring>

#include "net/hvol.h"
#include "net/wire.h"

namespace {

bool EndpointEqual(uint32_t ip_a, uint16_t port_a, uint32_t ip_b, uint16_t port_b) {
  return ip_a == ip_b && port_a == port_b;
}

}  // namespace

// An address without a private IP is known by its public endpoint alone, which may match either
// endpoint of the other. Equality is therefore not transitive: a public-only address can equal two
// addresses that differ in their private part. Null equals nothing, not even null.
bool hvolNetAddressEqual(const HvolNetAddress* a, const HvolNetAddress* b) {
  if (!a || !b) return false;
  if (a->private_ip == 0) {
    return EndpointEqual(a->public_ip, a->public_port, b->public_ip, b->public_port) ||
           EndpointEqual(a->public_ip, a->public_port, b->private_ip, b->private_port);
  }
  if (b->private_ip == 0) {
    return EndpointEqual(b->public_ip, b->public_port, a->public_ip, a->public_port) ||
           EndpointEqual(b->public_ip, b->public_port, a->private_ip, a->private_port);
  }
  return a->public_ip == b->public_ip && a->private_ip == b->private_ip && a->public_port == b->public_port &&
         a->private_port == b->private_port;
}

bool hvolNetPortEqual(uint16_t a, uint16_t b) { return a == b; }

uint16_t hvolNetPortToNetwork(uint16_t host_port) { return hvol::HostToNet16(host_port); }
uint16_t hvolNetPortToHost(uint16_t network_port) { return hvol::NetToHost16(network_port); }

void hvolNetConvertAddress(const HvolSocketAddress* socket_address, HvolNetAddress* address, uint16_t* port) {
  if (address) std::memset(address, 0, sizeof(*address));
  if (!socket_address) return;
  if (address && socket_address->ip != 0) {
    // The public port is the fixed P2P port, not the socket's own; that one goes out through port,
    // unconverted.
    address->public_ip = socket_address->ip;
    address->public_port = hvol::HostToNet16(kHvolP2PPort);
  }
  if (port) *port = socket_address->port;
}

// Port and IP are stored without a byte swap, so the caller passes them in the order the structure
// holds.
void hvolNetMakeSocketAddress(uint32_t ip, uint16_t port, HvolSocketAddress* out) {
  if (!out) return;
  out->family = 2;  // AF_INET
  out->port = port;
  out->ip = ip;
}
