// Packet protection per packet (seal + open) at 40, 800 and 1064 bytes,
// beside what AES-128-GCM and ChaCha20-Poly1305 cost, and a plain copy.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/context.h"
#include "net/security.h"
#include "net/socket_layer.h"

namespace {

// std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
// 100 bytes at alignment 16 become 115 / 16 * 16 = 112. The alignment must not be zero, since it
// is a divisor.
void* Allocate(uint32_t alignment, uint32_t size) {
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// Owns one loopback-only context with fixed keys. The context has to exist before the socket layer
// and the keys are set up on it, and teardown runs the other way, sockets first.
struct Context {
  HvolContext* ctx = nullptr;
  Context() {
    HvolStartupParams params{Allocate, std::free, 0, 0, 0};
    HvolContextSettings settings{};
    settings.upnp_mode = kHvolUpnpOff;
    settings.loopback_only = true;
    hvolContextStartup(&params, &settings, &ctx);
    SocketStartup(ctx);
    const uint8_t mac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t session[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    hvolNetSetKeys(ctx, mac, session);
  }
  ~Context() {
    SocketCleanup(ctx);
    hvolContextCleanup(ctx);
  }
};

void EnvelopeOurs(benchmark::State& state) {
  // Static, so start-up happens once and the three packet sizes share the context.
  static Context c;
  const size_t n = static_cast<size_t>(state.range(0));
  // Holds 32 bytes beyond the n counted ones: 832 for n = 800. Sealing is given n, opening the
  // whole size, and both work on this one buffer without a refill between iterations.
  std::vector<uint8_t> packet(16 + 16 + n, 0x5A);
  for (auto _ : state) {
    hvol::SealPacket(c.ctx, packet.data(), 16, 3, n);
    size_t offset = 0;
    if (hvol::OpenPacket(c.ctx, packet.data(), packet.size(), 16, 3, &offset) != 0) state.SkipWithError("open");
    benchmark::DoNotOptimize(packet.data());
  }
  // Only the n bytes count, and a seal with its open counts them once, as in the anchors below.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void Aead(benchmark::State& state, const EVP_CIPHER* cipher) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> in(n, 0x5A), out(n + 16), back(n + 16);
  // The key array fits both ciphers: AES-128 reads its first 16 bytes, ChaCha20 all 32.
  uint8_t key[32] = {1}, iv[12] = {2}, tag[16];
  EVP_CIPHER_CTX* e = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int len = 0;
    // The nonce changes before each encryption, and the decryption below has to use the same value
    // or its tag check fails.
    iv[0]++;
    EVP_EncryptInit_ex(e, cipher, nullptr, key, iv);
    EVP_EncryptUpdate(e, out.data(), &len, in.data(), static_cast<int>(n));
    EVP_EncryptFinal_ex(e, out.data() + len, &len);
    // The tag can be fetched only once the encryption is finalised, and it is kept apart from the
    // ciphertext.
    EVP_CIPHER_CTX_ctrl(e, EVP_CTRL_AEAD_GET_TAG, 16, tag);
    EVP_DecryptInit_ex(e, cipher, nullptr, key, iv);
    EVP_DecryptUpdate(e, back.data(), &len, out.data(), static_cast<int>(n));
    // The expected tag must be set before EVP_DecryptFinal_ex, which compares it and returns 1 on
    // a match.
    EVP_CIPHER_CTX_ctrl(e, EVP_CTRL_AEAD_SET_TAG, 16, tag);
    if (EVP_DecryptFinal_ex(e, back.data() + len, &len) != 1) state.SkipWithError("tag");
    benchmark::DoNotOptimize(back.data());
  }
  EVP_CIPHER_CTX_free(e);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void EnvelopeAes(benchmark::State& state) { Aead(state, EVP_aes_128_gcm()); }
void EnvelopeChaCha(benchmark::State& state) { Aead(state, EVP_chacha20_poly1305()); }

// Copies there and back, two passes to stand beside one seal and one open. ClobberMemory keeps the
// compiler from dropping them.
void EnvelopeMemcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> a(n, 1), b(n);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    std::memcpy(a.data(), b.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

}  // namespace

BENCHMARK(EnvelopeOurs)->Name("Envelope/ours")->Arg(40)->Arg(800)->Arg(1064);
BENCHMARK(EnvelopeAes)->Name("Envelope/anchor:openssl_aes128gcm")->Arg(40)->Arg(800)->Arg(1064);
BENCHMARK(EnvelopeChaCha)->Name("Envelope/anchor:openssl_chacha20poly1305")->Arg(40)->Arg(800)->Arg(1064);
BENCHMARK(EnvelopeMemcpy)->Name("Envelope/anchor:memcpy")->Arg(40)->Arg(800)->Arg(1064);
