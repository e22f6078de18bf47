/*
 * Computes SHA-1, SHA-256 and HMAC-SHA1 through OpenSSL's EVP calls. A MAC runs in three steps:
 * SetKey hashes the two padded key blocks once, Begin copies those states into the calling
 * thread's contexts, and HmacSha1Finish feeds the data through them. Begin and HmacSha1Finish must
 * therefore run on the same thread, in that order. HmacSha1 chains all three for a key used once.
 */
#include "platform/crypto/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace platform::crypto {
namespace {

constexpr std::size_t kBlockSize = 64;

// EVP_sha1() would make the library look the digest up by name (a lock, a
// string compare, an allocation) on every use; this fetches it once.
const EVP_MD* Sha1Digest() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return md;
}

// One working context per thread, reused across calls.
struct WorkContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~WorkContext() { EVP_MD_CTX_free(ctx); }
};

EVP_MD_CTX* ThreadContext() {
  thread_local WorkContext work;
  return work.ctx;
}

// The MAC begun on this thread: copies of a key's inner and outer states.
struct MacWork {
  WorkContext inner;
  WorkContext outer;
  bool begun = false;
};

// Kept apart from ThreadContext, so a Sha1 call between Begin and HmacSha1Finish does not disturb
// the MAC in progress.
MacWork& ThreadMac() {
  thread_local MacWork work;
  return work;
}

void FreeContext(void*& ctx) {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx));
  ctx = nullptr;
}

// A fresh context holding SHA-1 of one block: the key XORed with pad.
EVP_MD_CTX* PadState(const uint8_t key[kBlockSize], uint8_t pad) {
  uint8_t block[kBlockSize];
  for (std::size_t k = 0; k < kBlockSize; ++k) block[k] = static_cast<uint8_t>(key[k] ^ pad);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex2(ctx, Sha1Digest(), nullptr) == 1 && EVP_DigestUpdate(ctx, block, kBlockSize) == 1;
  OPENSSL_cleanse(block, sizeof(block));
  // Also reached when ctx is null, which EVP_MD_CTX_free accepts.
  if (!ok) {
    EVP_MD_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

bool Finish(EVP_MD_CTX* ctx, uint8_t out[kSha1Size]) {
  unsigned int size = 0;
  return EVP_DigestFinal_ex(ctx, out, &size) == 1 && size == kSha1Size;
}

}  // namespace

bool Sha1(const void* data, std::size_t length, uint8_t out[kSha1Size]) {
  const EVP_MD* md = Sha1Digest();
  EVP_MD_CTX* ctx = ThreadContext();
  if (!md || !ctx) return false;
  bool ok = EVP_DigestInit_ex2(ctx, md, nullptr) == 1 && EVP_DigestUpdate(ctx, data, length) == 1 && Finish(ctx, out);
  // The state left behind is the digest itself: wipe it.
  EVP_MD_CTX_reset(ctx);
  return ok;
}

bool Sha256(const void* data, std::size_t length, uint8_t out[kSha256Size]) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return false;
  unsigned int size = 0;
  const bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 && EVP_DigestUpdate(ctx, data, length) == 1 &&
                  EVP_DigestFinal_ex(ctx, out, &size) == 1 && size == kSha256Size;
  EVP_MD_CTX_free(ctx);
  return ok;
}

HmacSha1Key::~HmacSha1Key() { Clear(); }

void HmacSha1Key::Clear() {
  FreeContext(inner_);
  FreeContext(outer_);
}

bool HmacSha1Key::SetKey(const void* key, std::size_t key_length) {
  Clear();
  if (!Sha1Digest()) return false;
  // Zero-filled because a short key is padded with zeros to a full block: a 16-byte key leaves 48
  // zero bytes, and a 100-byte key becomes its 20-byte digest followed by 44.
  uint8_t block[kBlockSize] = {};
  if (key_length > kBlockSize) {
    if (!Sha1(key, key_length, block)) return false;
  } else if (key_length > 0) {
    std::memcpy(block, key, key_length);
  }
  // The pad bytes are fixed by RFC 2104. A key byte of 0x01 goes into the inner block as 0x37 and
  // into the outer one as 0x5d.
  inner_ = PadState(block, 0x36);
  outer_ = PadState(block, 0x5c);
  OPENSSL_cleanse(block, sizeof(block));
  // Both states are kept or neither: if one failed, Clear frees the other.
  if (!inner_ || !outer_) {
    Clear();
    return false;
  }
  return true;
}

bool HmacSha1Key::Begin() const {
  MacWork& work = ThreadMac();
  // The prepared states are only read, so one key serves many MACs. A failed copy leaves begun
  // false, and a repeated Begin replaces a MAC not yet finished.
  work.begun = inner_ && outer_ && work.inner.ctx && work.outer.ctx &&
               EVP_MD_CTX_copy_ex(work.inner.ctx, static_cast<const EVP_MD_CTX*>(inner_)) == 1 &&
               EVP_MD_CTX_copy_ex(work.outer.ctx, static_cast<const EVP_MD_CTX*>(outer_)) == 1;
  return work.begun;
}

bool HmacSha1Finish(const void* data, std::size_t length, uint8_t out[kSha1Size]) {
  MacWork& work = ThreadMac();
  if (!work.begun) return false;
  // Cleared before hashing, so each Begin yields at most one MAC, even when a step below fails.
  work.begun = false;
  uint8_t inner[kSha1Size];
  // The outer hash runs over the 20-byte inner digest, not over the data.
  bool ok = EVP_DigestUpdate(work.inner.ctx, data, length) == 1 && Finish(work.inner.ctx, inner) &&
            EVP_DigestUpdate(work.outer.ctx, inner, sizeof(inner)) == 1 && Finish(work.outer.ctx, out);
  OPENSSL_cleanse(inner, sizeof(inner));
  return ok;
}

bool HmacSha1(const void* key, std::size_t key_length, const void* data, std::size_t length, uint8_t out[kSha1Size]) {
  HmacSha1Key prepared;
  return prepared.SetKey(key, key_length) && prepared.Begin() && HmacSha1Finish(data, length, out);
}

bool ConstantTimeEqual(const void* a, const void* b, std::size_t n) { return CRYPTO_memcmp(a, b, n) == 0; }

void Wipe(void* data, std::size_t length) { OPENSSL_cleanse(data, length); }

}  // namespace platform::crypto
