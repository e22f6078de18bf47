// RC4 stream cipher. Its state is wiped by Rc4Wipe; callers wipe it as soon
// as one packet is done.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::crypto {

struct Rc4State {
  uint8_t s[256];
  uint8_t i;
  uint8_t j;
};

void Rc4Init(Rc4State* state, const uint8_t* key, std::size_t key_length);
// XORs the key stream into data in place (encrypts or decrypts).
void Rc4Apply(Rc4State* state, uint8_t* data, std::size_t length);
void Rc4Wipe(Rc4State* state);

}  // namespace platform::crypto
