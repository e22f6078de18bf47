// The matching's production parts: the battle connection and its keys
// through the online manager and the peer-to-peer library's default
// context, the rendezvous datagrams on a library handle of their own, and
// nonces from the kernel's random source.
#pragma once

#include <cstdint>

#include "net/hvol.h"
#include "online/match/match_net.h"
#include "online/match/match_random.h"
#include "online/match/match_session.h"
#include "online/match/rendezvous_socket.h"

namespace online {

// MatchNet over GET_ONLINE_MANAGER(): its connection, event bits and
// expected peer; the keys of the library's default context.
class OnlineManagerMatchNet final : public MatchNet {
 public:
  void OpenListening() override;
  void OpenToPeer(const HvolNetAddress& peer, uint16_t port) override;
  void CloseConnection() override;
  int32_t GetEvents() override;
  void SetEvents(int32_t bits) override;
  void ClearEvents(int32_t bits) override;
  long NetSend(const void* data, uint32_t length) override;
  long NetReceive(void* buffer, uint32_t length) override;
  bool ConnectionUp() override;
  void SetExpectedPeer(const HvolNetAddress& peer) override;
  void ClearExpectedPeer() override;
  bool CreateKeys(uint8_t* mac_key, uint8_t* session_key) override;
  bool SetKeys(const uint8_t* mac_key, const uint8_t* session_key) override;
};

// The temporary datagram handle on the default context.
class LibraryRendezvousSocket final : public RendezvousSocket {
 public:
  ~LibraryRendezvousSocket() override;
  HvolResult Open(const HvolNetOpenParams& params) override;
  void Close() override;
  int Ready() override;
  HvolResult GetP2PAddress(HvolNetAddress* address, uint16_t* port) override;
  long SendTo(const void* data, uint32_t length, const HvolNetAddress& address, uint16_t port) override;
  long RecvFrom(void* buffer, uint32_t size, HvolNetAddress* address, uint16_t* port) override;

  bool is_open() const { return open_; }

 private:
  HvolNetHandle handle_{0, 0xFFFF};
  bool open_ = false;
};

// 31-bit nonces from platform::crypto.
class KernelMatchRandom final : public MatchRandom {
 public:
  uint32_t NextNonce() override;
};

// One process-wide set of the three.
MatchParts OnlineManagerMatchParts();
// Makes them the parts of the four-argument RunOnlineMatching.
void UseOnlineManagerMatchParts();

}  // namespace online
