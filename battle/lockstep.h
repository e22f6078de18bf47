// The lockstep exchange of an online battle: once per turn each machine
// sends its local side's recent commands and a checksum of its state in an
// 800-byte packet, and takes the peer's packet before the turn may run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/commands.h"

namespace battle {

class BattleWorld;

inline constexpr int kPacketRecords = 40;
inline constexpr std::size_t kLockstepPacketBytes = kPacketRecords * kBtlCommandBytes;
inline constexpr int kPacketCommands = 39;
// Frozen protocol values (see docs/lockstep.md).
inline constexpr uint32_t kChecksumMultiplier = 0x9E3779B1u;
inline constexpr uint32_t kPeerStartMarker = 0x314C5442u;
inline constexpr int32_t kLockstepLag = 2;
// The connection's receive size: a message of any other length than a
// packet is received whole and refused.
inline constexpr std::size_t kLockstepReceiveBytes = 2048;

struct LockstepPacket {
  BtlCommand records[kPacketRecords];
};
static_assert(sizeof(LockstepPacket) == kLockstepPacketBytes);

void EncodeLockstepPacket(const LockstepPacket& p, uint8_t* out);
LockstepPacket DecodeLockstepPacket(const uint8_t* in);

// Whole messages, in order. Send: true when the transport took all bytes.
// Receive: 0 when nothing has come, else the length of one whole message.
class LockstepTransport {
 public:
  virtual ~LockstepTransport() = default;
  virtual bool Send(const uint8_t* bytes, std::size_t size) = 0;
  virtual std::size_t Receive(uint8_t* buffer, std::size_t capacity) = 0;
};

// What the exchange needs of the world's owner: the transport and the
// abnormal ends. The default has no transport (no online battle).
class LockstepLink {
 public:
  virtual ~LockstepLink() = default;
  virtual LockstepTransport* Transport() = 0;
  // The peer's checksum differed, found at the exchange of `turn` (before
  // EndOnlineBattleAbnormally runs).
  virtual void OnOutOfStep(int32_t /*turn*/, int32_t /*local*/, int32_t /*peer*/, BattleWorld& /*world*/) {}
  // A command of the peer's was taken into its side's store (once each:
  // a later packet's copy of it is not taken again).
  virtual void OnPeerCommand(const BtlCommand& /*command*/) {}
};

// The state checksum, all 32-bit wrapping (the five terms of the protocol).
int32_t ComputeStateChecksum();

// The side's commands of ticks lo..hi from ring entry 0 (no duel results,
// at most 39), then the closing record {17, hi, checksum}. The number of
// command records written (the closing record follows them).
int CollectTickCommands(BtlCommand* out, const BtlCommandStore& store, int32_t lo, int32_t hi, int side,
                        int32_t checksum);
void MergePeerCommands(const BtlCommand* records, int count, BtlCommandStore& store, int peer_side);
int SendTickCommands(int32_t turn);
// 1 when the peer's packet for turn r or later has been taken. A packet
// that breaks the format or whose checksum differs ends the battle out of
// step (reason 1) and answers 0.
int ReceivePeerCommands(int32_t r);
int ExchangeLockstepStep();
void OnLockstepWait();
// A failed disconnection report is tried again at most once in this many
// ms of the world's clock, and the battle ends without it after the last
// attempt.
inline constexpr uint32_t kReportRetryMs = 3000;
inline constexpr int kReportAttempts = 5;
// The abnormal end: reason 0 (the peer did not answer in time), 1 (out of
// step) or 2 (too much waiting in all). The disconnection is reported with
// code 2, 1 or 4; once the service took it, message 6121 (out of step) or
// 6122 and the question 6196 whether to go on against the computer (mode
// 3). Until then the battle holds and the frame loop tries again.
void EndOnlineBattleAbnormally(int reason);

// The peer side of the local side (1 for 0, 0 for 1, 2 for 2).
inline int PeerSideOf(int local) { return local == 0 ? 1 : (local == 1 ? 0 : 2); }

}  // namespace battle
