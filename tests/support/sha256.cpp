#include "tests/support/sha256.h"

#include <openssl/evp.h>

#include <cstdio>

namespace orvex::test {

// OpenSSL's digest: the goldens hash whole frames (six megabytes a 1920 x
// 1080 frame's colour planes), and a digest compiled into a debug build
// with the sanitizers took seconds a frame.
std::string Sha256Hex(const void* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) return std::string();
  std::string hex;
  char piece[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(piece, sizeof(piece), "%02x", digest[i]);
    hex += piece;
  }
  return hex;
}

}  // namespace orvex::test
