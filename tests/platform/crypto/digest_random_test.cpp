// The prepared HMAC key against RFC 2202 and the one-shot form, and the
// batched random source across draws and forks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/crypto/random.h"

namespace {

using platform::crypto::HmacSha1Key;
using platform::crypto::kSha1Size;

std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t k = 0; k < n; ++k) {
    out += kDigits[p[k] >> 4];
    out += kDigits[p[k] & 15];
  }
  return out;
}

std::string Prepared(const HmacSha1Key& key, const std::string& data) {
  uint8_t out[kSha1Size];
  if (!key.Begin() || !platform::crypto::HmacSha1Finish(data.data(), data.size(), out)) return "failed";
  return Hex(out, kSha1Size);
}

TEST(PreparedHmacSha1, MatchesRfc2202AndTheOneShotForm) {
  struct Case {
    std::string key;
    std::string data;
    const char* digest;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      // Longer than a block: the key is hashed first.
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  HmacSha1Key key;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digest);
    ASSERT_TRUE(key.SetKey(c.key.data(), c.key.size()));
    EXPECT_EQ(Prepared(key, c.data), c.digest);
    // The prepared states are not consumed: a second MAC gives the same.
    EXPECT_EQ(Prepared(key, c.data), c.digest);
    uint8_t once[kSha1Size];
    ASSERT_TRUE(platform::crypto::HmacSha1(c.key.data(), c.key.size(), c.data.data(), c.data.size(), once));
    EXPECT_EQ(Hex(once, kSha1Size), c.digest);
  }
}

TEST(PreparedHmacSha1, FinishNeedsABeginAndAClearedKeyCannotBegin) {
  uint8_t out[kSha1Size];
  EXPECT_FALSE(platform::crypto::HmacSha1Finish("x", 1, out));
  HmacSha1Key key;
  EXPECT_FALSE(key.Begin());
  ASSERT_TRUE(key.SetKey("k", 1));
  ASSERT_TRUE(key.Begin());
  EXPECT_TRUE(platform::crypto::HmacSha1Finish("x", 1, out));
  EXPECT_FALSE(platform::crypto::HmacSha1Finish("x", 1, out));
  key.Clear();
  EXPECT_FALSE(key.Begin());
}

TEST(BatchedRandom, DrawsDoNotRepeatAcrossBatchesOrAFork) {
  std::set<std::string> seen;
  for (int k = 0; k < 200; ++k) {  // several refills of the buffer
    uint8_t nonce[8];
    ASSERT_TRUE(platform::crypto::FillRandomBatched(nonce, sizeof(nonce)));
    EXPECT_TRUE(seen.insert(Hex(nonce, 8)).second);
  }
  uint8_t big[200];  // more than a batch's share goes to the kernel directly
  ASSERT_TRUE(platform::crypto::FillRandomBatched(big, sizeof(big)));
  EXPECT_TRUE(seen.insert(Hex(big, 8)).second);

  // A forked child must not hand out what the parent hands out next.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    uint8_t nonce[8] = {};
    bool ok = platform::crypto::FillRandomBatched(nonce, sizeof(nonce));
    ssize_t written = write(fds[1], nonce, sizeof(nonce));
    _exit(ok && written == 8 ? 0 : 1);
  }
  close(fds[1]);
  uint8_t from_child[8];
  ASSERT_EQ(read(fds[0], from_child, sizeof(from_child)), 8);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  uint8_t from_parent[8];
  ASSERT_TRUE(platform::crypto::FillRandomBatched(from_parent, sizeof(from_parent)));
  EXPECT_NE(Hex(from_child, 8), Hex(from_parent, 8));
  EXPECT_TRUE(seen.insert(Hex(from_child, 8)).second);
}

}  // namespace
