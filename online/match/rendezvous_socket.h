// The temporary peer-to-peer datagram handle of one matching attempt, on the
// shared port: the rendezvous with the match server and the probes between
// the players go through it. The production form sits on the peer-to-peer
// library's default context; tests and the fuzz target script it.
#pragma once

#include <cstdint>

#include "net/hvol.h"

namespace online {

class RendezvousSocket {
 public:
  virtual ~RendezvousSocket() = default;

  // hvolNetOpen with `params` (a datagram handle); the library's result.
  virtual HvolResult Open(const HvolNetOpenParams& params) = 0;
  // hvolNetClose of the handle; nothing when none is open.
  virtual void Close() = 0;
  // Whether the open handle carries datagrams yet: the library readies a
  // new handle during a later update, and refuses sends until then. 1
  // ready, 0 not yet, negative when it never will (failed, or not open).
  virtual int Ready() = 0;
  // hvolNetGetP2PAddress: this machine's address record and port value.
  virtual HvolResult GetP2PAddress(HvolNetAddress* address, uint16_t* port) = 0;
  // hvolNetSendTo (message kind) on the handle: bytes accepted, negative on
  // error.
  virtual long SendTo(const void* data, uint32_t length, const HvolNetAddress& address, uint16_t port) = 0;
  // hvolNetRecvFrom (message kind) on the handle: bytes read (at most
  // `size`), 0 when nothing is waiting, negative on error; the sender's
  // address record and port.
  virtual long RecvFrom(void* buffer, uint32_t size, HvolNetAddress* address, uint16_t* port) = 0;
};

}  // namespace online
