#include "platform/crypto/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace platform::crypto {

bool Sha1(const void* data, std::size_t length, uint8_t out[kSha1Size]) {
  unsigned int size = 0;
  return EVP_Digest(data, length, out, &size, EVP_sha1(), nullptr) == 1 && size == kSha1Size;
}

bool HmacSha1(const void* key, std::size_t key_length, const void* data, std::size_t length, uint8_t out[kSha1Size]) {
  unsigned int size = 0;
  return HMAC(EVP_sha1(), key, static_cast<int>(key_length), static_cast<const unsigned char*>(data), length, out,
              &size) != nullptr &&
         size == kSha1Size;
}

bool ConstantTimeEqual(const void* a, const void* b, std::size_t n) { return CRYPTO_memcmp(a, b, n) == 0; }

void Wipe(void* data, std::size_t length) { OPENSSL_cleanse(data, length); }

}  // namespace platform::crypto
