// What the matching needs of the online manager: the battle connection (the
// host listens, the guest connects), its event bits, the two byte-moving
// calls, the expected peer of the listener, and the battle stream's keys.
// The production form goes to COnlineManager and to hvolNetCreateKeys /
// hvolNetSetKeys; the deterministic tests use a double.
#pragma once

#include <cstdint>

#include "net/hvol.h"

namespace online {

// COnlineManager's event bits.
inline constexpr int32_t kMatchEventConnected = 4;       // the connection is up
inline constexpr int32_t kMatchEventAccepted = 8;        // a listener accepted the peer
inline constexpr int32_t kMatchEventConnectFailed = 16;  // connecting failed

inline constexpr uint32_t kMatchMacKeyBytes = 8;
inline constexpr uint32_t kMatchSessionKeyBytes = 16;

class MatchNet {
 public:
  virtual ~MatchNet() = default;

  // OpenSocket (1): listens on 0.0.0.0:3594.
  virtual void OpenListening() = 0;
  // Stores `peer` and `port` as the manager's peer address, then
  // OpenSocket (0): connects to it.
  virtual void OpenToPeer(const HvolNetAddress& peer, uint16_t port) = 0;
  // CloseSocket: the connection of an attempt that failed after opening it.
  virtual void CloseConnection() = 0;

  virtual int32_t GetEvents() = 0;
  virtual void SetEvents(int32_t bits) = 0;
  virtual void ClearEvents(int32_t bits) = 0;

  // On the manager's connection: bytes accepted / received (0 when nothing
  // waits), negative on error.
  virtual long NetSend(const void* data, uint32_t length) = 0;
  virtual long NetReceive(void* buffer, uint32_t length) = 0;
  // Whether the manager's connection is up; false once the peer has closed
  // it or it was lost.
  virtual bool ConnectionUp() = 0;

  // Only this peer (its public or private endpoint) may take the listener's
  // connection until cleared.
  virtual void SetExpectedPeer(const HvolNetAddress& peer) = 0;
  virtual void ClearExpectedPeer() = 0;

  // hvolNetCreateKeys / hvolNetSetKeys: true on success.
  virtual bool CreateKeys(uint8_t* mac_key, uint8_t* session_key) = 0;
  virtual bool SetKeys(const uint8_t* mac_key, const uint8_t* session_key) = 0;
};

}  // namespace online
