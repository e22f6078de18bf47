// The spooler's reader thread against a scripted loader and a real Vorbis
// stream: ring sizes, start positions, wrapping to the loop point, the end
// of the data and decoding failures.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sound/hvsl/spooler.h"
#include "tests/sound/hvsl/churn_stream.h"
#include "tests/sound/hvsl/scripted_loader.h"
#include "tests/foundation/system_test_support.h"

namespace hvsl {
namespace {

namespace pa = platform::audio;
using std::chrono::milliseconds;

using test::ScriptedLoader;

// Takes `bytes` from the spooler, waiting for the reader (at most 3 s).
bool Take(CHvslSpooler* s, uint8_t* out, uint32_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // A nonzero result means the request could not be met yet. Nothing is taken in that case, so the
  // same read can be repeated.
  while (s->Read(out, bytes) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// Compares with the usable size, not the ring size, as the two differ when frames do not divide
// the ring evenly. Once the reader has given up before filling the ring, this runs into the
// deadline and returns false.
bool WaitFull(CHvslSpooler* s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (s->GetFill() != s->GetUsable()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

class SpoolerTest : public testing::Test {
 protected:
  SpoolerTest() : system_(&orvex::test::kProgramSystemParams), ring_(CHvslSpooler::kMaxRing) {}
  // loaders_ is declared after spooler_ and so destroyed before it. Stopping here keeps the reader
  // thread from using a loader that is gone.
  ~SpoolerTest() override { spooler_.Stop(); }
  // Loaders outlive the test body: the reader is stopped first.
  ScriptedLoader& Keep(std::unique_ptr<ScriptedLoader> loader) {
    loaders_.push_back(std::move(loader));
    return *loaders_.back();
  }

  orvex::test::ScopedSystem system_;
  std::vector<uint8_t> ring_;
  CHvslSpooler spooler_;
  std::vector<std::unique_ptr<ScriptedLoader>> loaders_;
};

TEST_F(SpoolerTest, RingSizesAndBlockAlign) {
  struct Case {
    uint32_t size;
    HRESULT result;
  } cases[] = {{131071, pa::E_INVALIDARG}, {131072, 0}, {4194304, 0}, {4194305, pa::E_INVALIDARG}};
  for (const Case& c : cases) EXPECT_EQ(spooler_.SetBuffer(ring_.data(), c.size), c.result) << c.size;
  EXPECT_EQ(spooler_.SetBuffer(nullptr, 131072), pa::E_INVALIDARG);
  ASSERT_EQ(spooler_.SetBuffer(ring_.data(), 131072), 0);
  ScriptedLoader& three = Keep(std::make_unique<ScriptedLoader>(100000, 6, 0));
  ASSERT_EQ(spooler_.Start(&three, 0, 0, 0xFFFFFFFFu), 0);
  // Only whole frames are used: 131072 / 6 is 21845, and 21845 * 6 = 131070.
  EXPECT_EQ(spooler_.GetUsable(), 131070u);
  EXPECT_TRUE(WaitFull(&spooler_));
  // The level is in ten-thousandths of the usable size, so a full ring reads 10000 even with 2
  // bytes left over.
  EXPECT_EQ(spooler_.GetFillLevel(), 10000u);
  spooler_.Stop();
  EXPECT_EQ(spooler_.GetFillLevel(), 0u);
}

TEST_F(SpoolerTest, StartPositionTable) {
  ASSERT_EQ(spooler_.SetBuffer(ring_.data(), 131072), 0);
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(88200, 4, 0, 44100));
  EXPECT_EQ(spooler_.GetFillLevel(), 0u);
  EXPECT_EQ(spooler_.Start(nullptr, 0, 0, 0), pa::E_INVALIDARG);
  // Unit 0 counts frames, 1 milliseconds and 2 ten-thousandths of the stream; 3 is refused. 500 ms
  // at 44100 Hz is frame 22050, and 88200 * 9999 / 10000 rounds down to 88191. A position at the
  // very end is refused in either unit.
  struct Case {
    uint32_t position, unit;
    HRESULT result;
    uint32_t start;
  } cases[] = {
      {10000, 2, pa::E_INVALIDARG, 0}, {9999, 2, 0, 88191},  {500, 1, 0, 22050},
      {88200, 0, pa::E_INVALIDARG, 0}, {88199, 0, 0, 88199}, {0, 3, pa::E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spooler_.Start(&loader, c.position, c.unit, 0xFFFFFFFFu), c.result) << c.position << "/" << c.unit;
    if (c.result == 0) {
      EXPECT_EQ(spooler_.GetStartSample(), c.start);
      uint8_t first[4];
      ASSERT_TRUE(Take(&spooler_, first, 4));
      // Frames are 4 bytes, so the first byte delivered must be the pattern at four times the
      // start frame.
      EXPECT_EQ(first[0], ScriptedLoader::Pattern(uint64_t{c.start} * 4));
    }
    spooler_.Stop();
  }
}

TEST_F(SpoolerTest, ReaderWrapsToTheLoopPointAndShortReadsWakeIt) {
  ASSERT_EQ(spooler_.SetBuffer(ring_.data(), 131072), 0);
  // The stream is 25000 * 4 = 100000 bytes, less than the ring, so the ring holds data from both
  // sides of a wrap.
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(25000, 4, 0));
  ASSERT_EQ(spooler_.Start(&loader, 0, 0, 5000), 0);
  EXPECT_EQ(spooler_.GetLoopPoint(), 5000u);
  std::vector<uint8_t> got(400000);
  for (size_t at = 0; at < got.size(); at += 10000) ASSERT_TRUE(Take(&spooler_, got.data() + at, 10000));
  size_t mismatches = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    // Loop frame 5000 is byte 20000, which leaves a loop of 80000 bytes. Byte 100000 of the output
    // therefore comes from source byte 20000, and so does byte 180000.
    const uint64_t source = i < 100000 ? i : 20000 + (i - 100000) % 80000;
    mismatches += got[i] != ScriptedLoader::Pattern(source);
  }
  EXPECT_EQ(mismatches, 0u);
  ASSERT_TRUE(WaitFull(&spooler_));
  std::vector<uint8_t> big(131073);
  // A request larger than the ring can never be met. It returns 1 and takes nothing, as the
  // unchanged fill shows.
  EXPECT_EQ(spooler_.Read(big.data(), 131073), 1);
  EXPECT_EQ(spooler_.GetFill(), 131072u);
  EXPECT_FALSE(spooler_.IsExhausted());
}

TEST_F(SpoolerTest, DecodingFailureGivesSilenceAndExhaustion) {
  ASSERT_EQ(spooler_.SetBuffer(ring_.data(), 131072), 0);
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(100000, 4, 0));
  // Set before Start, because the reader thread reads this plain field.
  loader.fail_at_ = 10000;
  ASSERT_EQ(spooler_.Start(&loader, 0, 0, 0xFFFFFFFFu), 0);
  std::vector<uint8_t> got(12288);
  ASSERT_TRUE(Take(&spooler_, got.data(), 12288));
  EXPECT_EQ(got[4095], ScriptedLoader::Pattern(4095));
  // The failing read is replaced as a whole, so bytes 8192 to 9999 are silent too, although they
  // lie before the failure point.
  for (size_t i = 8192; i < 12288; ++i) ASSERT_EQ(got[i], 0) << i;  // the failed step's region
  EXPECT_TRUE(spooler_.IsExhausted());
  const uint32_t fill = spooler_.GetFill();
  std::this_thread::sleep_for(milliseconds(50));
  // The fill stays put for 50 ms, so the reader adds nothing more after the failure.
  EXPECT_EQ(spooler_.GetFill(), fill);
}

// Wrapping seeks to frame 1000, where each read succeeds with 0 bytes. Without a limit on empty
// reads the reader would wrap forever.
TEST_F(SpoolerTest, LoopPointAtTheEndExhaustsAfterTwoEmptyReads) {
  ASSERT_EQ(spooler_.SetBuffer(ring_.data(), 131072), 0);
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(1000, 4, 1000));  // the stream's loop point is its end
  ASSERT_EQ(spooler_.Start(&loader, 0, 0, 0xFFFFFFFFu), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!spooler_.IsExhausted() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  ASSERT_TRUE(spooler_.IsExhausted());
  // Only the real data counts: 1000 frames of 4 bytes, with no silence added.
  EXPECT_EQ(spooler_.GetFill(), 4000u);
  const uint64_t steps = spooler_.reader_steps();
  std::this_thread::sleep_for(milliseconds(200));
  // An unchanged step count shows that the exhausted reader rests instead of spinning.
  EXPECT_EQ(spooler_.reader_steps(), steps);
}

TEST_F(SpoolerTest, ChurnAgainstTheDecodedStream) {
  // A real stream, taken in random sizes while the reader decodes.
  test::ChurnStream stream;
  ASSERT_NO_FATAL_FAILURE(test::MakeChurnStream(&stream));
  const std::vector<uint8_t>& reference = stream.reference;
  CHvslStrFile file;
  ASSERT_EQ(file.OpenMemory(stream.hwvs.data(), static_cast<uint32_t>(stream.hwvs.size())), 0);
  const uint32_t loop_bytes = test::ChurnStream::kLoopStartFrame * 4;

  CHvslVorbisStrLoader loader;
  ASSERT_EQ(loader.Open(&file, 0), 0);
  // A local spooler is used because the fixture's would outlive the local loader if an assertion
  // left the test early.
  CHvslSpooler spooler;  // stopped before the loader goes
  ASSERT_EQ(spooler.SetBuffer(ring_.data(), 131072), 0);
  ASSERT_EQ(spooler.Start(&loader, 0, 0, 0xFFFFFFFFu), 0);
  // The fixed seed repeats the same read sizes in each run; only the thread timing varies.
  std::mt19937 random(7);
  std::vector<uint8_t> chunk(20000);
  uint64_t at = 0;
  size_t mismatches = 0;
  const auto end = std::chrono::steady_clock::now() + milliseconds(2000);
  while (std::chrono::steady_clock::now() < end) {
    // Gives 4 to 20000 bytes, which is always whole frames and never more than chunk holds.
    const uint32_t take = 4 * (1 + random() % 5000);
    ASSERT_TRUE(Take(&spooler, chunk.data(), take));
    for (uint32_t i = 0; i < take; ++i, ++at) {
      // The first pass runs through the whole reference, and later ones repeat only the part from
      // loop_bytes to its end.
      const uint64_t source =
          at < reference.size() ? at : loop_bytes + (at - reference.size()) % (reference.size() - loop_bytes);
      mismatches += chunk[i] != reference[source];
    }
  }
  EXPECT_EQ(mismatches, 0u);
  // Guards against a run too slow to prove anything: past twice the length, the looped part has
  // been played at least once in full.
  EXPECT_GT(at, reference.size() * 2);
  spooler.Stop();
}

}  // namespace
}  // namespace hvsl
