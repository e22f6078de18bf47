/*
 * Builds library contexts whose datagrams travel over an in-memory fabric, and drives them by hand
 * so tests decide when each receive pass happens. A node starts its context and then the socket
 * layer on it, tests open entries through the listener and connector helpers, and Pump moves the
 * traffic between nodes. The hex helpers turn raw bytes into text and back.
 */
#include "tests/net/support/p2p_harness.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "net/p2p.h"
#include "net/socket_layer.h"
#include "tests/net/support/host_alloc.h"

namespace orvex::test {

namespace {

int FixedRandom(void* user, void* buffer, size_t length) {
  auto* node = static_cast<P2PNode*>(user);
  auto* out = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < length; ++i) {
    // The position carries over between calls and wraps at the end: with 4 fixed bytes, requests
    // of 3 and 2 give bytes 0, 1, 2, then 3, 0. The string must not be empty, or the modulo
    // divides by zero.
    out[i] = static_cast<uint8_t>(node->fixed_random[node->random_used % node->fixed_random.size()]);
    ++node->random_used;
  }
  return 0;
}

}  // namespace

P2PNode::P2PNode(Fabric& fabric, uint32_t ip, const NodeOptions& options)
    : fixed_random(options.fixed_random), ip_(ip) {
  HvolStartupParams params{HostAlloc::Allocate, HostAlloc::Free, -1, 0, 0x12345678};
  HvolContextSettings settings{};
  settings.bind_address = ip;
  settings.loopback_only = options.loopback_only;
  settings.upnp_mode = options.upnp_mode;
  std::snprintf(settings.upnp_url, sizeof(settings.upnp_url), "%s", options.upnp_url.c_str());
  settings.datagram_ops = fabric.Ops(ip);
  settings.manual_receive = true;
  if (!fixed_random.empty()) {
    settings.random_fill = FixedRandom;
    // The callback keeps this raw pointer, so the node has to stay at one address while its
    // context lives.
    settings.random_user = this;
  }
  if (hvolContextStartup(&params, &settings, &context_) != 0) throw std::runtime_error("context start-up failed");
  if (SocketStartup(context_) != 0) throw std::runtime_error("socket start-up failed");
}

P2PNode::~P2PNode() {
  SocketCleanup(context_);
  hvolContextCleanup(context_);
}

HvolNetAddress P2PNode::Address() const { return HvolNetAddress{ip_, 0, NetPort(kHvolP2PPort), 0}; }

void P2PNode::SetKeys(const uint8_t mac[8], const uint8_t session[16]) { hvolNetSetKeys(context_, mac, session); }

void Pump(Fabric& fabric, std::initializer_list<P2PNode*> nodes, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    for (P2PNode* n : nodes) SocketP2PReceivePass(n->context(), 0);
    fabric.Tick();
    // Checked after the tick, so even a quiet fabric gets one full round.
    if (!fabric.HasTraffic()) break;
  }
}

int OpenListener(HvolContext* context, uint32_t type, uint16_t port, uint8_t security) {
  int e = SocketOpen(context, type);
  if (e < 0) return -1;
  if (security & 1) SocketEnableTag(context, e);
  if (security & 2) SocketEnableEncryption(context, e);
  if (SocketBind(context, e, nullptr, port, type) != 0) return -1;
  if ((type & 0x1F) == kHvolTypeP2PStream && SocketListen(context, e, 5) != 0) return -1;
  return e;
}

int OpenConnector(HvolContext* context, const HvolNetAddress& peer, uint16_t port, uint8_t security) {
  int e = SocketOpen(context, kHvolTypeP2PStream);
  if (e < 0) return -1;
  if (security & 1) SocketEnableTag(context, e);
  if (security & 2) SocketEnableEncryption(context, e);
  // The connect result is not returned; an index only says that the entry was opened.
  SocketConnect(context, e, &peer, port);
  return e;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ' ') {
      // Stepping back makes the loop's += 2 advance by one: in "01 ff" the space at 2 leads to 3.
      // At index 0 the unsigned wrap still lands on 1.
      --i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace orvex::test
