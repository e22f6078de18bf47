// Packet security: the key context, the envelope (nonce, tag, RC4) and the
// library's generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "net/hvol.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/rc4.h"

struct HvolNetKeys {
  uint64_t state = 0;
  uint64_t multiplier = 0;
  uint64_t increment = 0;
  uint8_t session_key[16] = {};
  uint8_t mac_key[8] = {};
  platform::crypto::HmacSha1Key mac_state;  // mac_key prepared for HMAC
  std::mutex lock;                          // keys are copied out (and the MAC begun) under it
};

namespace hvol {

constexpr size_t kNonceSize = 8;
constexpr size_t kTagSize = 8;
constexpr uint8_t kSecurityTag = 0x01;
constexpr uint8_t kSecurityEncrypt = 0x02;

inline size_t EnvelopeSize(uint8_t flags) {
  return ((flags & kSecurityEncrypt) ? kNonceSize : 0) + ((flags & kSecurityTag) ? kTagSize : 0);
}

HvolResult KeysStartup(HvolContext* context);
void KeysCleanup(HvolContext* context);

// Seals a packet laid out as header | room for the envelope | payload, in
// place. Returns 0, or records and returns 0x80283401 / 0x80283403.
HvolResult SealPacket(HvolContext* context, uint8_t* packet, size_t header_length, uint8_t flags,
                      size_t payload_length);
// Opens a received packet in place. On success *payload_offset is where the
// payload starts. Returns 0, or records and returns 0x80283402 / 0x80283403.
HvolResult OpenPacket(HvolContext* context, uint8_t* packet, size_t length, size_t header_length, uint8_t flags,
                      size_t* payload_offset);

// Random bytes for keys (the context's source or the kernel).
bool FillSecureRandom(HvolContext* context, void* buffer, size_t length);
// Random bytes for a nonce: the context's source, or the kernel's drawn in
// batches.
bool FillNonce(HvolContext* context, void* buffer, size_t length);

}  // namespace hvol

// Per-packet RC4 key: the first 16 bytes of SHA-1(nonce || session key).
// Returns 0 or the cipher library's error.
int32_t hvolNetDeriveKey(const uint8_t nonce[8], const uint8_t session_key[16], platform::crypto::Rc4State* key);
// Encrypt and decrypt in place; the key state is wiped in every case.
int32_t hvolNetEncrypt(platform::crypto::Rc4State* key, uint8_t* data, size_t length);
int32_t hvolNetDecrypt(platform::crypto::Rc4State* key, uint8_t* data, size_t length);
// First 8 bytes of HMAC-SHA1(MAC key, data). 0 or 0x80283403.
HvolResult hvolNetComputeTag(const uint8_t* data, size_t length, const uint8_t mac_key[8], uint8_t tag[8]);
bool hvolNetVerifyTag(const uint8_t tag[8], const uint8_t* data, size_t length, const uint8_t mac_key[8]);

// The generator: a 64-bit linear congruential generator of full period.
void hvolRandomSeed(HvolContext* context, uint64_t seed);
uint32_t hvolRandomNext(HvolContext* context, uint32_t bound);
void hvolRandomFill(HvolContext* context, void* buffer, size_t length);
