// Contexts on the in-memory fabric, driven pass by pass with the fake clock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "net/hvol.h"
#include "tests/net/support/fabric.h"

namespace orvex::test {

struct NodeOptions {
  // Nonce bytes handed out in turn instead of random ones (empty: random).
  std::string fixed_random;
  // UPnP: off unless set; kHvolUpnpUrl with the gateway's root description.
  int32_t upnp_mode = kHvolUpnpOff;
  std::string upnp_url;
  bool loopback_only = false;
};

// One library context whose shared port lives on the fabric.
class P2PNode {
 public:
  P2PNode(Fabric& fabric, uint32_t ip, const NodeOptions& options = {});
  ~P2PNode();
  P2PNode(const P2PNode&) = delete;
  P2PNode& operator=(const P2PNode&) = delete;

  HvolContext* context() const { return context_; }
  uint32_t ip() const { return ip_; }
  // The node's endpoint as a peer address {ip, 0, 3594, 0}.
  HvolNetAddress Address() const;
  void SetKeys(const uint8_t mac[8], const uint8_t session[16]);

  std::string fixed_random;
  size_t random_used = 0;

 private:
  HvolContext* context_ = nullptr;
  uint32_t ip_;
};

// Runs receive passes on every node until the fabric is quiet (at most
// `rounds` rounds).
void Pump(Fabric& fabric, std::initializer_list<P2PNode*> nodes, int rounds = 50);

// Socket-layer helpers returning the entry index (or -1).
int OpenListener(HvolContext* context, uint32_t type, uint16_t port, uint8_t security);
int OpenConnector(HvolContext* context, const HvolNetAddress& peer, uint16_t port, uint8_t security);

std::string Hex(const std::string& bytes);
std::string Unhex(const std::string& hex);

}  // namespace orvex::test
