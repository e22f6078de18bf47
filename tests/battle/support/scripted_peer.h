// World a of an online battle linked to a peer that agrees with it: each
// packet it gets closes the turn the world last closed, with the world's
// own checksum, and carries the peer's orders due at that turn.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "battle/commands.h"
#include "battle/lockstep.h"

namespace battle::test {

class ScriptedPeer final : public LockstepLink, public LockstepTransport {
 public:
  LockstepTransport* Transport() override { return this; }
  bool Send(const uint8_t* bytes, std::size_t size) override {
    if (size != kLockstepPacketBytes) return false;
    for (int i = 0; i < kPacketRecords; ++i) {
      const BtlCommand c = ReadBtlCommand(bytes + i * kBtlCommandBytes);
      if (c.m_type != kBtlCmdChecksum) continue;
      tick_ = c.m_tick;
      checksum_ = c.m_param[0];
      return true;
    }
    return false;
  }
  std::size_t Receive(uint8_t* buffer, std::size_t capacity) override {
    if (capacity < kLockstepPacketBytes || tick_ < 0) return 0;
    std::memset(buffer, 0, kLockstepPacketBytes);
    int at = 0;
    for (const BtlCommand& c : orders)
      if (c.m_tick == tick_) WriteBtlCommand(c, buffer + kBtlCommandBytes * at++);
    const BtlCommand close{kBtlCmdChecksum, tick_, {checksum_, 0, 0}};
    WriteBtlCommand(close, buffer + at * kBtlCommandBytes);
    return kLockstepPacketBytes;
  }

  // The peer's side's orders, each sent with the packet of its tick.
  std::vector<BtlCommand> orders;

 private:
  int32_t tick_ = -1;
  int32_t checksum_ = 0;
};

}  // namespace battle::test
