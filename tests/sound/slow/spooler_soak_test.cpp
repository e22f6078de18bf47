// The long version of the spooler's churn: 10 s of a consumer taking random
// sizes while the reader decodes and wraps, checked byte for byte against
// the decoded stream.
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sound/hvsl/spooler.h"
#include "tests/foundation/system_test_support.h"
#include "tests/sound/hvsl/churn_stream.h"

namespace hvsl {
namespace {

TEST(SpoolerSoakTest, TenSecondsOfChurnAgainstTheDecodedStream) {
  orvex::test::ScopedSystem system(&orvex::test::kProgramSystemParams);
  test::ChurnStream stream;
  ASSERT_NO_FATAL_FAILURE(test::MakeChurnStream(&stream));
  const std::vector<uint8_t>& reference = stream.reference;
  CHvslStrFile file;
  ASSERT_EQ(file.OpenMemory(stream.hwvs.data(), static_cast<uint32_t>(stream.hwvs.size())), 0);
  const uint64_t loop_bytes = test::ChurnStream::kLoopStartFrame * 4;

  CHvslVorbisStrLoader loader;
  ASSERT_EQ(loader.Open(&file, 0), 0);
  // The ring and the loader are declared before the spooler that uses them, so they outlive it.
  std::vector<uint8_t> ring(131072);
  CHvslSpooler spooler;
  ASSERT_EQ(spooler.SetBuffer(ring.data(), 131072), 0);
  ASSERT_EQ(spooler.Start(&loader, 0, 0, 0xFFFFFFFFu), 0);
  std::mt19937 random(11);
  std::vector<uint8_t> chunk(20000);
  uint64_t at = 0;
  size_t mismatches = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    // Whole 4-byte frames, from 4 to 20,000 bytes; the largest just fills chunk, so the two limits
    // change together.
    const uint32_t take = 4 * (1 + random() % 5000);
    while (spooler.Read(chunk.data(), take) != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    for (uint32_t i = 0; i < take; ++i, ++at) {
      // Past its end the stream repeats from the loop point, not from the start: with 1,000
      // reference bytes and the loop at 400, position 1,000 maps to 400, 1,599 to 999 and 1,600 to
      // 400 again.
      const uint64_t source =
          at < reference.size() ? at : loop_bytes + (at - reference.size()) % (reference.size() - loop_bytes);
      // Counted rather than asserted per byte, so a shifted stream gives one failure instead of a
      // flood.
      mismatches += chunk[i] != reference[source];
    }
  }
  spooler.Stop();
  EXPECT_EQ(mismatches, 0u);
  // Zero mismatches would also hold for a reader that barely ran; this demands many passes over
  // the wrap.
  EXPECT_GT(at, reference.size() * 10);
}

}  // namespace
}  // namespace hvsl
