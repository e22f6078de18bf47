#include "platform/crypto/rc4.h"

#include <openssl/crypto.h>

namespace platform::crypto {
namespace {

// The key schedule. With the key's length known at compile time the key
// index is a mask instead of a division per byte; 0 means "as given".
template <std::size_t kKeyLength>
void Schedule(Rc4State* state, const uint8_t* key, std::size_t key_length) {
  const std::size_t length = kKeyLength ? kKeyLength : key_length;
  uint8_t* s = state->s;
  for (int k = 0; k < 256; ++k) s[k] = static_cast<uint8_t>(k);
  uint8_t j = 0;
  for (std::size_t k = 0; k < 256; ++k) {
    const uint8_t t = s[k];
    j = static_cast<uint8_t>(j + t + key[k % length]);
    s[k] = s[j];
    s[j] = t;
  }
  state->i = 0;
  state->j = 0;
}

}  // namespace

void Rc4Init(Rc4State* state, const uint8_t* key, std::size_t key_length) {
  if (key_length == 16)
    Schedule<16>(state, key, key_length);
  else
    Schedule<0>(state, key, key_length);
}

void Rc4Apply(Rc4State* state, uint8_t* data, std::size_t length) {
  uint8_t i = state->i;
  uint8_t j = state->j;
  uint8_t* s = state->s;
  for (std::size_t n = 0; n < length; ++n) {
    i = static_cast<uint8_t>(i + 1);
    uint8_t si = s[i];
    j = static_cast<uint8_t>(j + si);
    uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    data[n] ^= s[static_cast<uint8_t>(si + sj)];
  }
  state->i = i;
  state->j = j;
}

void Rc4Wipe(Rc4State* state) { OPENSSL_cleanse(state, sizeof(*state)); }

}  // namespace platform::crypto
