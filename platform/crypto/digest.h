// SHA-1 and HMAC-SHA1 (RFC 2104) over OpenSSL, and a constant-time compare.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::crypto {

constexpr std::size_t kSha1Size = 20;
constexpr std::size_t kSha256Size = 32;

// False when the library fails (the result is then unset). The digest is
// looked up once per process; the working state is one per thread and is
// wiped after each call.
bool Sha1(const void* data, std::size_t length, uint8_t out[kSha1Size]);
// SHA-256 (a fresh context each call; false when the library fails).
bool Sha256(const void* data, std::size_t length, uint8_t out[kSha256Size]);
bool HmacSha1(const void* key, std::size_t key_length, const void* data, std::size_t length, uint8_t out[kSha1Size]);

// An HMAC-SHA1 key prepared once: the hash states after the key's inner and
// outer pads. One MAC is computed in two steps: Begin copies those states
// into the calling thread's working state (callers that change the key on
// another thread hold their lock around Begin only), and HmacSha1Finish
// runs the data through them. Begin may run on several threads at once;
// SetKey and Clear must not run beside anything else on the same object.
class HmacSha1Key {
 public:
  HmacSha1Key() = default;
  ~HmacSha1Key();
  HmacSha1Key(const HmacSha1Key&) = delete;
  HmacSha1Key& operator=(const HmacSha1Key&) = delete;

  bool SetKey(const void* key, std::size_t key_length);
  // Forgets the key (Begin then fails).
  void Clear();
  bool Begin() const;

 private:
  void* inner_ = nullptr;  // EVP_MD_CTX
  void* outer_ = nullptr;
};

// Finishes the MAC begun on this thread. False when nothing was begun or the
// library fails.
bool HmacSha1Finish(const void* data, std::size_t length, uint8_t out[kSha1Size]);

// True when the n bytes are equal; the time taken does not depend on where they differ.
bool ConstantTimeEqual(const void* a, const void* b, std::size_t n);
// Overwrites memory in a way the compiler keeps.
void Wipe(void* data, std::size_t length);

}  // namespace platform::crypto
