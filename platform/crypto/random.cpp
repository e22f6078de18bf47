#include "platform/crypto/random.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <openssl/crypto.h>

namespace platform::crypto {
namespace {

constexpr std::size_t kBatchSize = 256;

// Bumped in the child of every fork: each thread's buffer remembers the
// value it was filled under and is dropped when it differs.
std::atomic<uint32_t> fork_generation{0};

void OnForkChild() { fork_generation.fetch_add(1, std::memory_order_relaxed); }

uint32_t ForkGeneration() {
  static const bool registered = pthread_atfork(nullptr, nullptr, OnForkChild) == 0;
  (void)registered;
  return fork_generation.load(std::memory_order_relaxed);
}

struct Batch {
  uint8_t bytes[kBatchSize];
  std::size_t used = kBatchSize;  // empty
  uint32_t generation = 0;
  ~Batch() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

}  // namespace

bool FillRandom(void* buffer, std::size_t length) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    ssize_t n = getrandom(p, length, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FillRandomBatched(void* buffer, std::size_t length) {
  if (length > kBatchSize / 4) return FillRandom(buffer, length);
  thread_local Batch batch;
  const uint32_t generation = ForkGeneration();
  if (batch.generation != generation || kBatchSize - batch.used < length) {
    if (!FillRandom(batch.bytes, kBatchSize)) return false;
    batch.used = 0;
    batch.generation = generation;
  }
  std::memcpy(buffer, batch.bytes + batch.used, length);
  // Bytes handed out are not kept.
  OPENSSL_cleanse(batch.bytes + batch.used, length);
  batch.used += length;
  return true;
}

}  // namespace platform::crypto
