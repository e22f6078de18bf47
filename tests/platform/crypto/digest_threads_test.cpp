// The prepared HMAC key used from several threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/digest.h"

namespace {

// Writes two lowercase digits per byte, high half first, so the byte 0xEF becomes "ef".
std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t k = 0; k < n; ++k) {
    out += kDigits[p[k] >> 4];
    out += kDigits[p[k] & 15];
  }
  return out;
}

// HmacSha1Finish receives no key and works from what Begin has set up, so Begin must succeed first
// and the two calls must stay paired.
std::string Prepared(const platform::crypto::HmacSha1Key& key, const std::string& data) {
  uint8_t out[platform::crypto::kSha1Size];
  if (!key.Begin() || !platform::crypto::HmacSha1Finish(data.data(), data.size(), out)) return "failed";
  return Hex(out, platform::crypto::kSha1Size);
}

TEST(PreparedHmacSha1Threads, ThreadsShareOneKey) {
  platform::crypto::HmacSha1Key key;
  ASSERT_TRUE(key.SetKey("Jefe", 4));
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of a vector already at full size, so no lock is needed; t
  // is captured by copy because the loop goes on changing it.
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 200; ++k) results[t] = Prepared(key, "what do ya want for nothing?");
    });
  // The joins must come before the results are read.
  for (auto& thread : threads) thread.join();
  for (const auto& r : results) EXPECT_EQ(r, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

}  // namespace
