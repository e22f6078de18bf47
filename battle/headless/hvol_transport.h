// The lockstep transport over the peer-to-peer library: the battle
// connection (an encrypted, tagged, length-prefixed stream) on an explicit
// library context. Its owner runs hvolUpdate on that context once a frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/lockstep.h"
#include "net/hvol.h"

namespace battle::headless {

// The battle connection's open parameters: type 0x92, options 3, send size
// 1024, receive size 2048, on the shared port. `peer_ip` (network order)
// is the listener to connect to; 0 opens a listener.
HvolNetOpenParams BattleConnectionParams(uint32_t peer_ip);

class HvolStreamTransport final : public LockstepTransport {
 public:
  HvolStreamTransport(HvolContext* context, HvolNetHandle handle) : context_(context), handle_(handle) {}

  // One whole 800-byte packet, accepted when the library takes all of it;
  // refused once the connection is lost.
  bool Send(const uint8_t* bytes, std::size_t size) override;
  // One whole message (a message taken by Poll first), 0 when none has
  // come or the connection is lost.
  std::size_t Receive(uint8_t* buffer, std::size_t capacity) override;
  // Takes a message that has come into the transport's own buffer, so a
  // waiting owner can tell that the peer's packet is here; true when one
  // waits.
  bool Poll();
  bool lost() const { return lost_; }

 private:
  HvolContext* context_;
  HvolNetHandle handle_;
  uint8_t held_[kLockstepReceiveBytes] = {};
  std::size_t held_size_ = 0;
  bool lost_ = false;
};

}  // namespace battle::headless
