// ScrambleBuffer throughput on a settings-file image (368 B), a 64 KiB block
// and a 1 MiB block, against OpenSSL's ChaCha20 (a real stream cipher, key
// set up per call like the scrambler's seed) and a plain memcpy of the same
// bytes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/block_scrambler.h"

namespace {

constexpr std::size_t kSizes[] = {368, 64 * 1024, 1024 * 1024};

std::vector<uint8_t> MakeBlock(std::size_t size) {
  std::vector<uint8_t> block(size);
  uint32_t x = 12345;
  for (auto& b : block) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return block;
}

void Finish(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void Scramble_ours(benchmark::State& state, std::size_t size) {
  std::vector<uint8_t> block = MakeBlock(size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ScrambleBuffer(kScrambleSeed, block.size(), block.data()));
    benchmark::ClobberMemory();
  }
  Finish(state, block.size());
}

void Scramble_openssl(benchmark::State& state, std::size_t size) {
  std::vector<uint8_t> block = MakeBlock(size);
  const uint8_t key[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  const uint8_t iv[16] = {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_chacha20(), nullptr, key, iv) != 1) {
    state.SkipWithError("ChaCha20 is not available");
    return;
  }
  for (auto _ : state) {
    int out_len = 0;
    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, iv);
    EVP_EncryptUpdate(ctx.get(), block.data(), &out_len, block.data(), static_cast<int>(block.size()));
    benchmark::DoNotOptimize(out_len);
    benchmark::ClobberMemory();
  }
  Finish(state, block.size());
}

void Scramble_memcpy(benchmark::State& state, std::size_t size) {
  const std::vector<uint8_t> source = MakeBlock(size);
  std::vector<uint8_t> block(source.size());
  for (auto _ : state) {
    std::memcpy(block.data(), source.data(), block.size());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  Finish(state, block.size());
}

// Registered by hand so the size sits between the name and the variant:
// Scramble/<size>/ours, Scramble/<size>/anchor:openssl, Scramble/<size>/anchor:libc.
const bool kRegistered = [] {
  for (std::size_t size : kSizes) {
    const std::string prefix = "Scramble/" + std::to_string(size) + "/";
    benchmark::RegisterBenchmark((prefix + "ours").c_str(), Scramble_ours, size);
    benchmark::RegisterBenchmark((prefix + "anchor:openssl").c_str(), Scramble_openssl, size);
    benchmark::RegisterBenchmark((prefix + "anchor:libc").c_str(), Scramble_memcpy, size);
  }
  return true;
}();

}  // namespace
