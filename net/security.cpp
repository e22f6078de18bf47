/*
 * Protects packets in place with a truncated HMAC-SHA1 tag and a per-packet RC4 key, and keeps the
 * context's keys and random generator. Start-up hangs one key object on the context; the key
 * setters, the sealing and opening paths and the generator share it under one mutex. Sealing
 * copies the session key and begins the MAC under that lock, writes the tag, then encrypts tag and
 * payload together. Opening runs the same steps backwards. The functions that take explicit keys
 * or a cipher state work without the context.
 */
#include "net/security.h"

#include <cstring>
#include <ctime>

#include "net/context.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/random.h"

namespace {

// The state advances as state * multiplier + increment modulo 2^64. An odd increment with a
// multiplier that leaves remainder 1 when divided by 4 gives the full period, so both conditions
// must survive a change of constants.
constexpr uint64_t kMultiplier = 6364136223846793005ull;
constexpr uint64_t kIncrement = 1442695040888963407ull;

constexpr uint8_t kZeroMacKey[8] = {};

// Copies the session key and, when the packet carries a tag, begins its MAC
// on this thread. False when the MAC cannot be begun.
bool CopyKeys(HvolNetKeys* keys, uint8_t session[16], bool begin_mac) {
  // One lock covers both steps, so a concurrent hvolNetSetKeys cannot pair an old session key with
  // a new MAC key. The copy is made before the MAC is begun, which means the caller has a session
  // key to wipe even when this returns false.
  std::lock_guard<std::mutex> lock(keys->lock);
  std::memcpy(session, keys->session_key, 16);
  return !begin_mac || keys->mac_state.Begin();
}

// Takes no key: it completes the MAC that CopyKeys began, so both must run on the same thread. The
// 20-byte digest is cut to its first 8 bytes.
HvolResult FinishTag(const uint8_t* data, size_t length, uint8_t tag[8]) {
  uint8_t digest[platform::crypto::kSha1Size];
  if (!platform::crypto::HmacSha1Finish(data, length, digest)) return hvol::kNetTagFailed;
  std::memcpy(tag, digest, 8);
  return 0;
}

}  // namespace

namespace hvol {

HvolResult KeysStartup(HvolContext* context) {
  // The random source must work before anything is protected with it.
  uint8_t probe[8];
  if (!FillSecureRandom(context, probe, sizeof(probe))) return kNetEncryptFailed;
  HvolNetKeys* keys = New<HvolNetKeys>(context, "SocketStartup");
  if (!keys) return kNetAllocFailed;
  if (!keys->mac_state.SetKey(kZeroMacKey, sizeof(kZeroMacKey))) {
    Delete(context, keys);
    return kNetEncryptFailed;
  }
  // Must precede the seeding below, which reaches the generator through context->keys.
  context->keys = keys;
  hvolRandomSeed(context, static_cast<uint64_t>(std::time(nullptr)));
  return 0;
}

// Takes no lock, since the mutex is part of the object being deleted. Other threads must have
// stopped using the keys first.
void KeysCleanup(HvolContext* context) {
  if (!context->keys) return;
  platform::crypto::Wipe(context->keys->session_key, sizeof(context->keys->session_key));
  platform::crypto::Wipe(context->keys->mac_key, sizeof(context->keys->mac_key));
  Delete(context, context->keys);
  context->keys = nullptr;
}

bool FillSecureRandom(HvolContext* context, void* buffer, size_t length) {
  // A configured source replaces the kernel's entirely: it reports success with 0, and its failure
  // is returned without falling back.
  if (context->settings.random_fill)
    return context->settings.random_fill(context->settings.random_user, buffer, length) == 0;
  return platform::crypto::FillRandom(buffer, length);
}

bool FillNonce(HvolContext* context, void* buffer, size_t length) {
  if (context->settings.random_fill)
    return context->settings.random_fill(context->settings.random_user, buffer, length) == 0;
  return platform::crypto::FillRandomBatched(buffer, length);
}

// With both flags, a 16-byte header and 100 bytes of payload, the nonce goes to offset 16, the tag
// to 24 and the payload must already lie at 32. The caller leaves EnvelopeSize(flags) bytes free
// after the header. An empty payload, or flags with neither bit set, leaves the packet untouched.
HvolResult SealPacket(HvolContext* context, uint8_t* packet, size_t header_length, uint8_t flags,
                      size_t payload_length) {
  if (payload_length == 0 || !(flags & (kSecurityTag | kSecurityEncrypt))) return 0;
  uint8_t session[16];
  if (!CopyKeys(context->keys, session, flags & kSecurityTag)) {
    platform::crypto::Wipe(session, sizeof(session));
    return Fail(context, kNetTagFailed);
  }
  uint8_t* p = packet + header_length;
  uint8_t* nonce = nullptr;
  if (flags & kSecurityEncrypt) {
    nonce = p;
    p += kNonceSize;
  }
  // Encryption starts here, after the nonce, because the receiver needs the nonce in clear to
  // derive the key.
  uint8_t* protected_start = p;
  if (flags & kSecurityTag) {
    // The tag is computed over the plain payload, so it has to be finished before the encryption
    // below overwrites those bytes.
    if (FinishTag(p + kTagSize, payload_length, p) != 0) {
      platform::crypto::Wipe(session, sizeof(session));
      return Fail(context, kNetTagFailed);
    }
    p += kTagSize;
  }
  HvolResult result = 0;
  if (nonce) {
    platform::crypto::Rc4State rc4;
    if (!FillNonce(context, nonce, kNonceSize)) {
      result = Fail(context, kNetEncryptFailed, kCryptoErrorDetail);
    } else if (int32_t err = hvolNetDeriveKey(nonce, session, &rc4); err != 0) {
      result = Fail(context, kNetEncryptFailed, err);
    } else if (int32_t err2 =
                   hvolNetEncrypt(&rc4, protected_start, static_cast<size_t>(p - protected_start) + payload_length);
               err2 != 0) {
      result = Fail(context, kNetEncryptFailed, err2);
    }
  }
  platform::crypto::Wipe(session, sizeof(session));
  return result;
}

HvolResult OpenPacket(HvolContext* context, uint8_t* packet, size_t length, size_t header_length, uint8_t flags,
                      size_t* payload_offset) {
  size_t p = header_length;
  // Keeps every later length - p from wrapping below zero. With a 16-byte header and both flags,
  // fewer than 32 bytes are refused before any key is copied.
  if (length < header_length + EnvelopeSize(flags)) return Fail(context, kNetTagFailed);
  uint8_t session[16];
  if (!CopyKeys(context->keys, session, flags & kSecurityTag)) {
    platform::crypto::Wipe(session, sizeof(session));
    return Fail(context, kNetTagFailed);
  }
  HvolResult result = 0;
  if (flags & kSecurityEncrypt) {
    const uint8_t* nonce = packet + p;
    p += kNonceSize;
    platform::crypto::Rc4State rc4;
    if (int32_t err = hvolNetDeriveKey(nonce, session, &rc4); err != 0) {
      result = Fail(context, kNetDecryptFailed, err);
    } else if (int32_t err2 = hvolNetDecrypt(&rc4, packet + p, length - p); err2 != 0) {
      // Decryption works in the caller's buffer, so after a later tag failure the packet no longer
      // holds what was received and cannot be opened again.
      result = Fail(context, kNetDecryptFailed, err2);
    }
  }
  // The tag was encrypted with the payload, so it can be compared only after a successful
  // decryption.
  if (result == 0 && (flags & kSecurityTag)) {
    const uint8_t* tag = packet + p;
    p += kTagSize;
    uint8_t expected[8];
    // The comparison runs only if FinishTag filled expected. Its time does not depend on where the
    // bytes differ.
    if (FinishTag(packet + p, length - p, expected) != 0 || !platform::crypto::ConstantTimeEqual(expected, tag, 8))
      result = Fail(context, kNetTagFailed);
  }
  platform::crypto::Wipe(session, sizeof(session));
  // On failure *payload_offset keeps its old value, so the caller must check the result before
  // using it.
  if (result == 0) *payload_offset = p;
  return result;
}

}  // namespace hvol

// The nonce takes bytes 0 to 7 of the hashed block and the session key bytes 8 to 23. Both ends
// must keep this order or they derive different keys.
int32_t hvolNetDeriveKey(const uint8_t nonce[8], const uint8_t session_key[16], platform::crypto::Rc4State* key) {
  uint8_t material[24];
  std::memcpy(material, nonce, 8);
  std::memcpy(material + 8, session_key, 16);
  uint8_t digest[platform::crypto::kSha1Size];
  bool ok = platform::crypto::Sha1(material, sizeof(material), digest);
  platform::crypto::Wipe(material, sizeof(material));
  if (!ok) return hvol::kCryptoErrorDetail;
  platform::crypto::Rc4Init(key, digest, 16);
  platform::crypto::Wipe(digest, sizeof(digest));
  return 0;
}

// The state is wiped after one use, so each buffer needs a newly derived key.
int32_t hvolNetEncrypt(platform::crypto::Rc4State* key, uint8_t* data, size_t length) {
  platform::crypto::Rc4Apply(key, data, length);
  platform::crypto::Rc4Wipe(key);
  return 0;
}

int32_t hvolNetDecrypt(platform::crypto::Rc4State* key, uint8_t* data, size_t length) {
  // RC4 XORs a keystream into the data, so applying the same keystream again restores it.
  return hvolNetEncrypt(key, data, length);
}

// Runs the whole HMAC with the caller's key and does not touch the context's prepared MAC state.
HvolResult hvolNetComputeTag(const uint8_t* data, size_t length, const uint8_t mac_key[8], uint8_t tag[8]) {
  uint8_t digest[platform::crypto::kSha1Size];
  if (!platform::crypto::HmacSha1(mac_key, 8, data, length, digest)) return hvol::kNetTagFailed;
  std::memcpy(tag, digest, 8);
  return 0;
}

bool hvolNetVerifyTag(const uint8_t tag[8], const uint8_t* data, size_t length, const uint8_t mac_key[8]) {
  uint8_t expected[8];
  if (hvolNetComputeTag(data, length, mac_key, expected) != 0) return false;
  return platform::crypto::ConstantTimeEqual(expected, tag, 8);
}

void hvolRandomSeed(HvolContext* context, uint64_t seed) {
  HvolNetKeys* keys = context->keys;
  std::lock_guard<std::mutex> lock(keys->lock);
  keys->state = seed;
  keys->multiplier = kMultiplier;
  keys->increment = kIncrement;
}

// Scales the upper 32 bits into 0 to bound - 1 without a division: with bound 10, a high half of
// 0x80000000 gives 5. A bound of 0 returns all 32 bits. The upper half is used because the low
// bits of a power-of-two generator repeat with short periods.
uint32_t hvolRandomNext(HvolContext* context, uint32_t bound) {
  HvolNetKeys* keys = context->keys;
  uint64_t state;
  {
    std::lock_guard<std::mutex> lock(keys->lock);
    keys->state = keys->state * keys->multiplier + keys->increment;
    state = keys->state;
  }
  uint32_t high = static_cast<uint32_t>(state >> 32);
  if (bound == 0) return high;
  return static_cast<uint32_t>((static_cast<uint64_t>(high) * bound) >> 32);
}

void hvolRandomFill(HvolContext* context, void* buffer, size_t length) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i + 4 <= length; i += 4) {
    // Each draw takes the lock by itself, so draws by other threads can fall between two words of
    // one buffer.
    uint32_t draw = hvolRandomNext(context, 0);
    std::memcpy(p + i, &draw, 4);
  }
}

// Only generates keys into the caller's buffers; they take effect once passed to hvolNetSetKeys.
// If the second fill fails, the first buffer has already been written.
HvolResult hvolNetCreateKeys(HvolContext* context, uint8_t* mac_key_out, uint8_t* session_key_out) {
  if (!context || !context->keys || !mac_key_out || !session_key_out)
    return hvol::Fail(context, hvol::kNetInvalidArgument);
  if (!hvol::FillSecureRandom(context, mac_key_out, 8) || !hvol::FillSecureRandom(context, session_key_out, 16))
    return hvol::Fail(context, hvol::kNetEncryptFailed, hvol::kCryptoErrorDetail);
  return 0;
}

HvolResult hvolNetSetKeys(HvolContext* context, const uint8_t* mac_key, const uint8_t* session_key) {
  if (!context || !context->keys || !mac_key || !session_key) return hvol::Fail(context, hvol::kNetInvalidArgument);
  // Both keys and the prepared MAC state change under one lock, so a packet uses either the old
  // set or the new one.
  std::lock_guard<std::mutex> lock(context->keys->lock);
  std::memcpy(context->keys->session_key, session_key, 16);
  std::memcpy(context->keys->mac_key, mac_key, 8);
  // A failure leaves no prepared key: tagged packets then fail to seal and open.
  context->keys->mac_state.SetKey(mac_key, 8);
  return 0;
}

void hvolNetClearKeys(HvolContext* context) {
  if (!context || !context->keys) return;
  std::lock_guard<std::mutex> lock(context->keys->lock);
  platform::crypto::Wipe(context->keys->session_key, 16);
  platform::crypto::Wipe(context->keys->mac_key, 8);
  context->keys->mac_state.SetKey(kZeroMacKey, sizeof(kZeroMacKey));
}

HvolResult hvolNetGetSessionKey(HvolContext* context, uint8_t* buffer, uint32_t size) {
  if (!context || !context->keys || !buffer) return hvol::Fail(context, hvol::kNetInvalidArgument);
  // The buffer may be larger than the key, but only the first 16 bytes are written.
  if (size < 16) return hvol::Fail(context, hvol::kNetKeyBufferSmall);
  std::lock_guard<std::mutex> lock(context->keys->lock);
  std::memcpy(buffer, context->keys->session_key, 16);
  return 0;
}

HvolResult hvolNetGetMacKey(HvolContext* context, uint8_t* buffer, uint32_t size) {
  if (!context || !context->keys || !buffer) return hvol::Fail(context, hvol::kNetInvalidArgument);
  if (size < 8) return hvol::Fail(context, hvol::kNetKeyBufferSmall);
  std::lock_guard<std::mutex> lock(context->keys->lock);
  std::memcpy(buffer, context->keys->mac_key, 8);
  return 0;
}

HvolResult hvolNetCreateKeys(uint8_t* mac_key_out, uint8_t* session_key_out) {
  return hvolNetCreateKeys(hvolGetDefaultContext(), mac_key_out, session_key_out);
}
HvolResult hvolNetSetKeys(const uint8_t* mac_key, const uint8_t* session_key) {
  return hvolNetSetKeys(hvolGetDefaultContext(), mac_key, session_key);
}
void hvolNetClearKeys() { hvolNetClearKeys(hvolGetDefaultContext()); }
