// The nonces of the rendezvous packets: 31-bit values nobody off the path
// can predict. The production source reads the platform's cryptographic
// random bytes; tests script it.
#pragma once

#include <cstdint>

namespace online {

class MatchRandom {
 public:
  virtual ~MatchRandom() = default;
  // A value in 0..0x7FFFFFFF.
  virtual uint32_t NextNonce() = 0;
};

}  // namespace online
