/*
 * Sets up the battle connection and moves whole messages over it through a one-message buffer.
 * Poll fills the buffer, and Receive empties it, polling first if nothing is held. A negative
 * answer from the library in either direction sets lost_, which stays set and stops further
 * library calls.
 */
#include "battle/headless/hvol_transport.h"

#include <cstring>

namespace battle::headless {

HvolNetOpenParams BattleConnectionParams(uint32_t peer_ip) {
  HvolNetOpenParams p{};
  if (peer_ip != 0) {
    p.peer.public_ip = peer_ip;
    p.peer.public_port = hvolNetPortToNetwork(kHvolP2PPort);
  }
  p.port = hvolNetPortToNetwork(kHvolP2PPort);
  p.type = kHvolTypeP2PStream | kHvolTypePrefixed;
  p.send_size = 1024;
  p.receive_size = kLockstepReceiveBytes;
  p.work_buffer_size = 0x6000;
  p.options = kHvolOptionTag | kHvolOptionEncrypt;
  return p;
}

bool HvolStreamTransport::Send(const uint8_t* bytes, std::size_t size) {
  if (lost_) return false;
  const long sent = hvolNetSend(context_, handle_, bytes, static_cast<uint32_t>(size), kHvolKindMessage);
  if (sent < 0) lost_ = true;
  // A short send also reports false, but only a negative count marks the connection as lost.
  return sent == static_cast<long>(size);
}

std::size_t HvolStreamTransport::Receive(uint8_t* buffer, std::size_t capacity) {
  if (held_size_ == 0 && !Poll()) return 0;
  const std::size_t n = held_size_ < capacity ? held_size_ : capacity;
  std::memcpy(buffer, held_, n);
  // The full size is returned even when the copy was cut to capacity, so the caller can tell that
  // a message did not fit.
  const std::size_t size = held_size_;
  held_size_ = 0;
  return size;
}

bool HvolStreamTransport::Poll() {
  // A held message has to be taken before the next read, which would overwrite it.
  if (held_size_ != 0) return true;
  if (lost_) return false;
  const long got = hvolNetRecv(context_, handle_, held_, sizeof(held_), kHvolKindMessage);
  if (got < 0) {
    lost_ = true;
    return false;
  }
  held_size_ = static_cast<std::size_t>(got);
  return held_size_ != 0;
}

}  // namespace battle::headless
