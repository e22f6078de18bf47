// The Vorbis stream loader: PCM against a plain vorbisfile decode, the loop
// rules, channel masks, the HWVS mask and the callbacks' edge cases.
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sound/hvsl/hwvs_mask.h"
#include "sound/hvsl/vorbis_loader.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/sha256.h"
#include "tools/mkdata/writers/sound/hwvs_writer.h"
#include "tools/mkdata/writers/sound/vorbis_writer.h"

// libvorbisenc 1.3.7 keeps one setup block when it encodes channel counts
// other than 1, 2, 4, 5 and 6 without coupling; the leak is the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_encode_setup_init\n"; }

namespace hvsl {
namespace {

namespace pa = platform::audio;

// Encodes a bare Ogg stream with a different tone in each channel (440 Hz, 550 Hz and so on), so
// swapped channels would show in a comparison of the PCM.
std::string MakeOgg(uint32_t channels, uint32_t rate, uint32_t frames, std::vector<std::string> comments = {}) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      pcm[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(12000 * std::sin(2 * M_PI * (440.0 + 110 * c) * i / rate));
    }
  }
  mkdata::VorbisOptions o;
  o.comments = std::move(comments);
  std::string ogg;
  EXPECT_TRUE(mkdata::EncodeVorbis(pcm, channels, rate, o, &ogg));
  return ogg;
}

// A plain vorbisfile decode of a memory block: the reference.
struct MemorySource {
  // Borrowed: the string must outlive the decode that reads through it.
  const std::string* bytes;
  size_t pos = 0;
};
// Gives an empty vector when the stream does not open, so a caller should check the size before
// relying on the result.
std::vector<char> ReferenceDecode(const std::string& ogg) {
  MemorySource src{&ogg};
  // The close callback stays null, so ov_clear leaves the source alone; it is a local of this
  // function.
  ov_callbacks cb{};
  cb.read_func = [](void* p, size_t s, size_t n, void* d) -> size_t {
    auto* m = static_cast<MemorySource*>(d);
    const size_t k = std::min(s * n, m->bytes->size() - m->pos);
    std::memcpy(p, m->bytes->data() + m->pos, k);
    m->pos += k;
    return k;
  };
  cb.seek_func = [](void* d, ogg_int64_t off, int whence) -> int {
    auto* m = static_cast<MemorySource*>(d);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->bytes->size());
    m->pos = static_cast<size_t>(base + off);
    return 0;
  };
  cb.tell_func = [](void* d) -> long { return static_cast<long>(static_cast<MemorySource*>(d)->pos); };
  OggVorbis_File vf;
  std::vector<char> pcm;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) return pcm;
  char buf[4096];
  int section = 0;
  // The arguments ask ov_read for little-endian, 2-byte, signed samples. It gives the bytes of one
  // call, 0 at the end and a negative value on an error, so the loop stops at either.
  long n;
  while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0) pcm.insert(pcm.end(), buf, buf + n);
  ov_clear(&vf);
  return pcm;
}

class VorbisLoaderTest : public testing::Test {
 protected:
  VorbisLoaderTest() : system_(&orvex::test::kProgramSystemParams) {}
  // The loader is closed before the file it reads from, and the file before bytes_ is replaced,
  // since the file was opened on that string's memory. One test can therefore open many streams in
  // turn.
  HRESULT OpenBytes(const std::string& bytes, uint32_t offset = 0) {
    loader_.Close();
    file_.Close();
    bytes_ = bytes;
    EXPECT_EQ(file_.OpenMemory(bytes_.data(), static_cast<uint32_t>(bytes_.size())), 0);
    return loader_.Open(&file_, offset);
  }
  // The order of these members matters: they are destroyed from the last up, so the loader goes
  // before its file, the file before its bytes, and the system last.
  orvex::test::ScopedSystem system_;
  std::string bytes_;
  CHvslStrFile file_;
  CHvslVorbisStrLoader loader_;
};

// The hash covers the whole table, so a change to any byte fails; the first eight are also
// compared directly.
TEST(HwvsMaskTest, KnownAnswer) {
  const uint8_t head[8] = {0x3D, 0xE4, 0x8B, 0x32, 0xD9, 0x80, 0x27, 0xCE};
  EXPECT_EQ(std::memcmp(kHwvsMask.data(), head, 8), 0);
  EXPECT_EQ(orvex::test::Sha256Hex(kHwvsMask.data(), kHwvsMask.size()),
            "e5f6058dc0a897afd040973ac0e2659ce788ac7f641d9d9011986f548a73c35b");
}

TEST_F(VorbisLoaderTest, HwvsPcmEqualsAPlainDecodeInAnyReadSize) {
  const std::string ogg = MakeOgg(2, 48000, 30000);
  const std::vector<char> reference = ReferenceDecode(ogg);
  ASSERT_EQ(reference.size(), 30000u * 4);
  mkdata::HwvsOptions o;
  o.loopStart = 1000;
  for (uint32_t step : {1u, 4096u, 65536u}) {
    // Seven bytes of filler put the container at an odd offset, so every position inside it has to
    // be taken from the given offset and not from the start of the file.
    ASSERT_EQ(OpenBytes(std::string(7, 'x') + mkdata::WrapHwvs(ogg, o), 7), 0);
    EXPECT_TRUE(loader_.scrambled());
    std::vector<char> got;
    std::vector<char> buf(step);
    for (;;) {
      // The count goes in as the space offered and comes back as the bytes read, with 0 for the
      // end. It is set again each time round for that reason. A step of 1 splits the 4-byte frames
      // across reads.
      uint32_t n = step;
      ASSERT_EQ(loader_.Read(buf.data(), &n), 0);
      if (n == 0) break;
      got.insert(got.end(), buf.begin(), buf.begin() + n);
    }
    // Compared as one bool, so a failure does not print 120000 bytes.
    EXPECT_TRUE(got == reference) << "reads of " << step;
    EXPECT_EQ(loader_.GetSampleCount(), 30000u);
    EXPECT_EQ(loader_.GetLoopStart(), 1000u);
    EXPECT_EQ(loader_.GetLoopSize(), 29000u * 4);
    EXPECT_EQ(loader_.GetDataSize(), 120000u);
  }
  // A seek lands sample-exact.
  ASSERT_EQ(loader_.Seek(12345), 0);
  char four[4];
  // Seek counts frames while Read counts bytes: frame 12345 is byte 49380 of the reference. The
  // seek also starts from a stream already read to its end.
  uint32_t n = 4;
  ASSERT_EQ(loader_.Read(four, &n), 0);
  EXPECT_EQ(std::memcmp(four, reference.data() + 12345 * 4, 4), 0);
}

// A plain Ogg stream takes its loop from the LOOP comment. Spaces before the number and text after
// it are ignored, a value without digits gives no loop, and the first of two tags counts.
TEST_F(VorbisLoaderTest, LoopTagTable) {
  struct Case {
    std::vector<std::string> comments;
    bool loops;
    uint32_t start;
  } cases[] = {
      {{"TITLE=x", "LOOP=44100"}, true, 44100},
      {{"LOOP= 7"}, true, 7},
      {{"LOOP=5x"}, true, 5},
      {{"LOOP=abc"}, false, 0},
      {{"TITLE=only"}, false, 0},
      {{"LOOP=3", "LOOP=9"}, true, 3},
      {{"LOOP=60000"}, false, 0},  // at or past the end: no loop
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenBytes(MakeOgg(1, 44100, 50000, c.comments)), 0);
    EXPECT_FALSE(loader_.scrambled());
    // A loop size of 0 is how the loader reports no loop. Otherwise the loop runs to the end: from
    // 44100 of 50000 mono frames it is 5900 * 2 = 11800 bytes.
    EXPECT_EQ(loader_.GetLoopSize() != 0, c.loops) << c.comments.back();
    if (c.loops) {
      EXPECT_EQ(loader_.GetLoopStart(), c.start);
      EXPECT_EQ(loader_.GetLoopSize(), (50000 - c.start) * 2);
    }
  }
}

TEST_F(VorbisLoaderTest, HwvsLoopFlagsAndChannelMasks) {
  const std::string stereo = MakeOgg(2, 22050, 5000);
  mkdata::HwvsOptions o;
  o.loopStart = 100;
  // The flag wins over the loop start of 100. Below, a start of 0 without the flag loops the whole
  // stream, so zero alone does not mean no loop.
  o.noLoop = true;
  ASSERT_EQ(OpenBytes(mkdata::WrapHwvs(stereo, o)), 0);
  EXPECT_EQ(loader_.GetLoopSize(), 0u);
  o.noLoop = false;
  o.loopStart = 0;
  ASSERT_EQ(OpenBytes(mkdata::WrapHwvs(stereo, o)), 0);
  EXPECT_EQ(loader_.GetLoopSize(), 5000u * 4);
  // The plus passes a copy of the value; EXPECT_EQ would otherwise bind a reference to the
  // structure's field.
  EXPECT_EQ(+loader_.GetFormat()->Format.wFormatTag, pa::WAVE_FORMAT_PCM);

  const std::string six = MakeOgg(6, 48000, 4000);
  // A mask of 0 asks for the default of the channel count, 0x3F for six channels, and any other is
  // passed on as it is. Three channels with no mask are refused.
  struct Case {
    const std::string* ogg;
    uint32_t mask;
    HRESULT result;
    uint32_t expected;
  } cases[] = {{&six, 0, 0, 0x3F}, {&six, 0x60F, 0, 0x60F}, {nullptr, 0, pa::E_UNEXPECTED, 0}};
  const std::string three = MakeOgg(3, 48000, 4000);
  cases[2].ogg = &three;
  for (const Case& c : cases) {
    o.channelMask = c.mask;
    ASSERT_EQ(OpenBytes(mkdata::WrapHwvs(*c.ogg, o)), c.result) << c.mask;
    if (c.result == 0) {
      EXPECT_EQ(+loader_.GetFormat()->Format.wFormatTag, pa::WAVE_FORMAT_EXTENSIBLE);
      EXPECT_EQ(+loader_.GetFormat()->dwChannelMask, c.expected);
      EXPECT_EQ(loader_.GetBlockAlign(), 12u);
    }
  }
}

// The read takes bytes 250 to 349 of the Ogg data and so crosses the mask's end: 250 to 255 are
// stored masked, those from 256 on as they are. Both parts must come back as the original bytes.
TEST_F(VorbisLoaderTest, MaskIsRemovedBelowOffset256Only) {
  const std::string ogg = MakeOgg(1, 22050, 3000);
  const std::string hwvs = mkdata::WrapHwvs(ogg, {});
  ASSERT_EQ(OpenBytes(hwvs), 0);
  ASSERT_EQ(CHvslVorbisStrLoader::SeekCallback(&loader_, 250, SEEK_SET), 0);
  char got[100];
  ASSERT_EQ(CHvslVorbisStrLoader::ReadCallback(got, 1, 100, &loader_), 100u);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(std::memcmp(got, ogg.data() + 250, 100), 0);
  // Exactly the first six bytes differ in the stored form.
  int changed = 0;
  // 32 is the length of the HWVS header in front of the Ogg data. The bound of six catches masking
  // that runs past offset 255.
  for (int i = 0; i < 100; ++i) changed += hwvs[32 + 250 + i] != ogg[250 + i];
  EXPECT_LE(changed, 6);
  EXPECT_EQ(CHvslVorbisStrLoader::TellCallback(&loader_), 350);
}

TEST_F(VorbisLoaderTest, SeekCallbackTable) {
  ASSERT_EQ(OpenBytes(mkdata::WrapHwvs(MakeOgg(1, 22050, 3000), {})), 0);
  // Callback positions count from the start of the Ogg data, so the 32-byte header is left out of
  // the size.
  const int64_t size = static_cast<int64_t>(bytes_.size()) - 32;
  struct Case {
    int64_t offset;
    int whence;
    int result;
    int error;
  } cases[] = {
      {size, SEEK_SET, 0, 0},    {size + 1, SEEK_SET, -1, EINVAL}, {-1, SEEK_SET, -1, EINVAL}, {0, SEEK_END, 0, 0},
      {1, SEEK_END, -1, EINVAL}, {-size, SEEK_END, 0, 0},          {5, SEEK_CUR, 0, 0},        {0, 7, -1, EINVAL}};
  // The rows share one position, so their order matters. The seek to -size from the end returns to
  // 0, the next row moves to 5, and the refused whence of 7 must leave it there, as the tell below
  // confirms.
  for (const Case& c : cases) {
    // A value no row expects, so a successful seek has to clear errno itself.
    errno = 12345;
    EXPECT_EQ(CHvslVorbisStrLoader::SeekCallback(&loader_, c.offset, c.whence), c.result) << c.offset;
    EXPECT_EQ(errno, c.error) << c.offset;
  }
  EXPECT_EQ(CHvslVorbisStrLoader::TellCallback(&loader_), 5);
  ASSERT_EQ(CHvslVorbisStrLoader::SeekCallback(&loader_, 0, SEEK_END), 0);
  char b[4];
  // vorbisfile takes a read of 0 bytes with errno set for an error, so an old value left here
  // would turn the end of the stream into a failure.
  errno = 7;
  EXPECT_EQ(CHvslVorbisStrLoader::ReadCallback(b, 1, 4, &loader_), 0u);
  EXPECT_EQ(errno, 0);  // the end, not an error
  loader_.Close();
  EXPECT_EQ(CHvslVorbisStrLoader::ReadCallback(b, 1, 4, &loader_), 0u);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(CHvslVorbisStrLoader::SeekCallback(&loader_, 0, SEEK_SET), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(VorbisLoaderTest, ClosedAndBrokenStreams) {
  HvslStreamInfo info;
  // Set beforehand to show that GetInfo clears the structure on a closed loader and does not leave
  // it untouched.
  info.channels = 9;
  EXPECT_EQ(loader_.GetInfo(&info), 0u);
  EXPECT_EQ(info.channels, 0);
  EXPECT_EQ(info.marker, 0);
  char b[8];
  uint32_t n = 8;
  EXPECT_EQ(loader_.Read(b, &n), pa::E_FAIL);
  EXPECT_EQ(loader_.Seek(0), pa::E_FAIL);
  EXPECT_EQ(loader_.Open(nullptr, 0), pa::E_FAIL);

  const std::string ogg = MakeOgg(1, 22050, 3000);
  mkdata::HwvsOptions past;
  // One byte more than the file holds, the smallest size that must be refused.
  past.dataSize = static_cast<uint32_t>(ogg.size()) + 1;
  mkdata::HwvsOptions wrong;
  wrong.magic = "HWVX";
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t offset;
    HRESULT result;
  } cases[] = {
      {"header past the end", mkdata::WrapHwvs(ogg, {}).substr(0, 20), 0, pa::E_FAIL},
      {"offset past the end", ogg, static_cast<uint32_t>(ogg.size()) + 4, pa::E_FAIL},
      {"data size past the end", mkdata::WrapHwvs(ogg, past), 0, pa::E_FAIL},
      {"unknown magic", mkdata::WrapHwvs(ogg, wrong), 0, pa::E_FAIL},
      {"no Ogg data", mkdata::WrapHwvs("OggS" + std::string(100, '\0'), {}), 0, pa::E_FAIL},
      {"well formed", mkdata::WrapHwvs(ogg, {}), 0, 0},
  };
  // The well-formed stream has to stay last, as the checks below read the loader it leaves open:
  // 3000 frames, so the last sample is 2999.
  for (const Case& c : cases) EXPECT_EQ(OpenBytes(c.bytes, c.offset), c.result) << c.name;
  EXPECT_EQ(loader_.GetInfo(&info), 2999u);
  EXPECT_EQ(info.sampleRate, 22050u);
  EXPECT_EQ(info.marker, 0xFF);
  EXPECT_EQ(info.lastSample, 2999u);
}

}  // namespace
}  // namespace hvsl
