// The game library's sound objects: stream files over the file system,
// stream sets in both forms (and the headers they refuse), the process-wide
// device, the bank containers and the effect manager's bank slots.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hvgl/input_stream.h"
#include "platform/native_path.h"
#include "sound/stream/sound_device.h"
#include "sound/stream/sound_stream_file.h"
#include "sound/stream/sound_stream_set.h"
#include "tests/sound/game/sound_test_support.h"
#include "tools/mkdata/writers/sound/sound_fixtures.h"

namespace orvex::test {
namespace {

// Shifts pick the bytes out lowest first, so the result is little-endian on a host of either byte
// order: Le32(28) gives 1C 00 00 00.
std::string Le32(uint32_t v) {
  std::string s;
  for (int b = 0; b < 4; ++b) s.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
  return s;
}

// A stream-set header with the given fields and offsets.
std::string Header(uint32_t total, uint32_t header_size, uint32_t count, const std::vector<uint32_t>& offsets,
                   const char* magic = "_LVH", const char* version = "0000") {
  // The fixed part is 4 + 4 + 4 * 4 = 24 bytes and each offset adds four, so a header with one
  // offset is 28 bytes long. Exactly four characters are taken from magic and version, so both
  // must point at no fewer than that.
  std::string s =
      std::string(magic, 4) + std::string(version, 4) + Le32(total) + Le32(header_size) + Le32(0) + Le32(count);
  for (uint32_t o : offsets) s += Le32(o);
  return s;
}

// Counts the bytes read through it.
class CountingStream : public hvgl::CByteArrayInputStream {
 public:
  // Records what was delivered, not what was asked for, so a short read shows up as a smaller
  // number.
  uint32_t Read(uint8_t* buffer, int offset, uint32_t n) override {
    const uint32_t got = CByteArrayInputStream::Read(buffer, offset, n);
    reads.push_back(got);
    return got;
  }
  std::vector<uint32_t> reads;
};

// Gives each test a system, a pool and one device that plays into a manual sink. The sink goes in
// before the device is created and comes out after its last reference is gone.
class SoundObjectsTest : public testing::Test {
 protected:
  SoundObjectsTest() : system_(&kProgramSystemParams) {
    platform::audio::SetSinkForTesting(&sink_);
    hvsl::SoundDeviceSettings settings;
    settings.desc.window = static_cast<platform::WindowHandle>(1);
    settings.desc.sampleRate = 48000;
    device_ = hvsl::CreateSoundDevice(&settings, &g_memory_pool10);
    // Taken once the device exists, so its own pool use is left out. A test that returns to this
    // figure has given back what it allocated.
    baseline_ = pool_.used();
  }
  // A test that stops at a failed ASSERT can leave extra references on the device, so they are
  // dropped until the process has no device.
  ~SoundObjectsTest() override {
    while (hvsl::GetSoundDevice() != nullptr) hvgl::ReleaseResource(hvsl::GetSoundDevice());
    platform::audio::SetSinkForTesting(nullptr);
  }
  // The input stream is a local that ends with this call, so a set returned from here has to work
  // without it.
  hvsl::CSoundStreamset* Load(const std::string& bytes) {
    hvgl::CByteArrayInputStream in;
    in.Open(bytes.data(), 0, static_cast<int>(bytes.size()));
    return device_->LoadStreamSet(&in);
  }
  // The header comes from memory, while path names the file that holds the audio the offsets point
  // into.
  hvsl::CSoundStreamset* OpenFileForm(const std::string& header, const std::string& path) {
    hvgl::CByteArrayInputStream in;
    in.Open(header.data(), 0, static_cast<int>(header.size()));
    return device_->OpenStreamSet(&in, path.c_str());
  }

  // Members are destroyed in reverse order, so the system and the pool outlast the sink and the
  // temporary tree.
  ScopedSystem system_;
  ScopedPool10 pool_;
  platform::audio::ManualSink sink_;
  TempTree tree_;
  hvsl::CSoundDevice* device_ = nullptr;
  int baseline_ = 0;
};

TEST_F(SoundObjectsTest, StreamFileOpenResults) {
  const std::string path = tree_.WriteFile("a.bin", std::string(100, 'x'));
  hvsl::CSoundStreamFile file;
  EXPECT_EQ(file.OpenPath(nullptr, hvgl::kFileModeRead, 5, 0), -5);
  EXPECT_EQ(file.OpenPath(tree_.Path("missing.bin").c_str(), hvgl::kFileModeRead, 5, 0), -9);
  ASSERT_EQ(file.OpenPath(path.c_str(), hvgl::kFileModeRead, 5, 0), 0);
  EXPECT_EQ(file.GetSize(), 100u);
  EXPECT_EQ(file.GetKind(), hvsl::CHvslStrFile::kFixed);
  // A second open is refused with -8 and does not disturb the first: the reads below still
  // succeed.
  EXPECT_EQ(file.OpenPath(path.c_str(), hvgl::kFileModeRead, 5, 0), -8);
  char buffer[10];
  // 90 + 10 = 100 ends exactly at the end of the file. Starting at 91 leaves nine bytes for a
  // request of ten, which is an error and not a partial success.
  EXPECT_EQ(file.Read(buffer, 10, 90), 0);
  EXPECT_EQ(file.Read(buffer, 10, 91), -10) << "a short read";
  EXPECT_EQ(file.Read(nullptr, 10, 0), -5);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.Read(buffer, 0, 0), -3) << "the open test comes first";
}

TEST_F(SoundObjectsTest, StreamFileWithoutAFileSystem) {
  // With the system released the open gives -4, distinct from the -9 of a missing file.
  system_.Release();
  hvsl::CSoundStreamFile file;
  EXPECT_EQ(file.OpenPath("x", hvgl::kFileModeRead, 5, 0), -4);
}

TEST_F(SoundObjectsTest, MemoryFormReadsToTheEndAndNotOneByteFurther) {
  const std::string set_bytes = mkdata::MemoryStreamSet({std::string(40, 'a')});
  hvsl::CSoundStreamset* set = Load(set_bytes);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->track_count(), 1u);
  // Offsets count from the start of the set, header included: 24 fixed bytes plus one 4-byte
  // offset put the first track at 28.
  EXPECT_EQ(set->TrackOffset(0), 28u);
  char buffer[40];
  EXPECT_EQ(set->file()->Read(buffer, 40, 28), 0);
  EXPECT_EQ(std::string(buffer, 40), std::string(40, 'a'));
  // 28 + 40 = 68 was the last valid end, and 29 + 40 = 69 passes it. The memory form answers -5
  // here, where a stream file gives -10 for a short read.
  EXPECT_EQ(set->file()->Read(buffer, 40, 29), -5);
  hvgl::ReleaseResource(set);
  EXPECT_EQ(pool_.used(), baseline_);
}

TEST_F(SoundObjectsTest, BuiltMusicHeaderKeeps28BytesAndReadsFourAfterTheFirst24) {
  const std::string path = tree_.WriteFile("m.hvs", std::string(1000, 'm'));
  const std::string header = mkdata::MusicStreamSetHeader();
  CountingStream in;
  in.Open(header.data(), 0, static_cast<int>(header.size()));
  hvsl::CSoundStreamset* set = device_->OpenStreamSet(&in, path.c_str());
  ASSERT_NE(set, nullptr);
  // The count is in the first 24 bytes, so the size of the offset table is known only after that
  // read; one track then needs four more.
  EXPECT_EQ(in.reads, (std::vector<uint32_t>{24, 4}));
  EXPECT_EQ(std::memcmp(set->header(), header.data(), 28), 0);
  EXPECT_EQ(set->file()->GetSize(), 1000u);
  hvgl::ReleaseResource(set);
  EXPECT_EQ(pool_.used(), baseline_);
}

TEST_F(SoundObjectsTest, RefusedHeadersLeaveNothingBehind) {
  const std::string file = tree_.WriteFile("f.hvs", std::string(50, 'f'));
  // Most cases sit just past a limit. Two offsets need 24 + 2 * 4 = 32 bytes, not 28; an offset of
  // 32 in a total of 32, or of 50 in a 50-byte file, leaves no data; the short block declares 64
  // bytes but supplies 30.
  struct Case {
    const char* name;
    std::string bytes;
    bool file_form;
  } cases[] = {
      {"size 27", Header(27, 0, 1, {24}) + "xxx", false},
      {"count 0", Header(28, 0, 0, {0}), false},
      {"count 2 in 28 bytes", Header(28, 0, 2, {24}), false},
      {"memory offset at the total", Header(32, 0, 1, {32}) + "abcd", false},
      {"file offset past the file", Header(0, 28, 1, {50}), true},
      {"file-form header size 27", Header(0, 27, 1, {0}), true},
      {"bad magic", Header(32, 0, 1, {28}, "_LVX") + "abcd", false},
      {"bad version", Header(32, 0, 1, {28}, "_LVH", "0001") + "abcd", false},
      {"short fixed part", Header(32, 0, 1, {28}).substr(0, 20), false},
      {"short block", Header(64, 0, 1, {28}) + "ab", false},
      {"huge total", Header(0xFFFFFFF0u, 0, 1, {28}), false},
  };
  for (const Case& c : cases) {
    hvsl::CSoundStreamset* set = c.file_form ? OpenFileForm(c.bytes, file) : Load(c.bytes);
    EXPECT_EQ(set, nullptr) << c.name;
    // The pointer is null when a case passes. If a header is wrongly accepted, this frees the set
    // so that the pool check of the next case still means something.
    hvgl::ReleaseResource(set);
    EXPECT_EQ(pool_.used(), baseline_) << c.name;
  }
}

TEST_F(SoundObjectsTest, ASetLivesWhileItsFileIsHeld) {
  hvsl::CSoundStreamset* set = Load(mkdata::MemoryStreamSet({"abcd"}));
  ASSERT_NE(set, nullptr);
  set->file()->AddRef();  // as a playing voice does
  // The reference taken on the file keeps the set alive too, so one remains after the test gives
  // up its own. Using set below is valid only because of it.
  EXPECT_EQ(hvgl::ReleaseResource(set), 1);
  EXPECT_GT(pool_.used(), baseline_);
  char buffer[4];
  EXPECT_EQ(set->file()->Read(buffer, 4, 28), 0);
  // Drops the last reference, so set must not be touched after this line.
  set->file()->Release();
  EXPECT_EQ(pool_.used(), baseline_);
}

TEST_F(SoundObjectsTest, OneDevicePerProcess) {
  ASSERT_NE(device_, nullptr);
  const int count = device_->GetReferenceCount();
  // With a device already there, the null settings and pool do not matter: the same device comes
  // back with one more reference, which the release below returns.
  EXPECT_EQ(hvsl::CreateSoundDevice(nullptr, nullptr), device_);
  EXPECT_EQ(device_->GetReferenceCount(), count + 1);
  hvgl::ReleaseResource(device_);
}

TEST_F(SoundObjectsTest, BankContainers) {
  // The size field counts its own 12 bytes of magic, version and size. Hence 12 is a valid empty
  // container, 11 is refused, and 40 with only three bytes following is too short.
  struct Case {
    const char* name;
    std::string bytes;
    bool header;
    bool loads;
    // Expected payload size without the 12 header bytes. It is 0 for an empty container as well as
    // for a refused one, which is why loads is a separate field.
    uint32_t size;
  } cases[] = {
      {"wbd of size 12", mkdata::BankContainer(false, ""), false, true, 0},
      {"whd with a block", mkdata::BankContainer(true, "0123456789"), true, true, 10},
      {"size 11", std::string("_DBW0000") + Le32(11) + "x", false, false, 0},
      {"wrong magic", mkdata::BankContainer(true, "abc"), false, false, 0},
      {"short rest", std::string("_DBW0000") + Le32(40) + "abc", false, false, 0},
      {"short fields", std::string("_DBW00"), false, false, 0},
      {"absurd size", std::string("_HBW0000") + Le32(0xFFFFFFFFu), true, false, 0},
  };
  for (const Case& c : cases) {
    hvgl::CByteArrayInputStream in;
    in.Open(c.bytes.data(), 0, static_cast<int>(c.bytes.size()));
    hvgl::CResource* loaded = nullptr;
    uint32_t size = 0;
    if (c.header) {
      hvsl::CSoundBankHeaderData* h = device_->LoadBankHeader(&in);
      loaded = h;
      if (h) size = h->size();
    } else {
      hvsl::CSoundBankData* d = device_->LoadBankData(&in);
      loaded = d;
      if (d) {
        size = d->size();
        // The payload itself must start on a 16-byte boundary, not merely the object that owns it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d->data()) % 16, 0u) << c.name;
      }
    }
    EXPECT_EQ(loaded != nullptr, c.loads) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
    hvgl::ReleaseResource(loaded);
    EXPECT_EQ(pool_.used(), baseline_) << c.name;
  }
}

TEST_F(SoundObjectsTest, SetBankOnAHeldSlotDropsTheOldPair) {
  hvsl::HvslEffectPlayerDesc desc{0, 1, 7, 66, 14, 52};
  hvsl::CSoundEffectManager* manager = device_->CreateEffectManager(desc);
  ASSERT_NE(manager, nullptr);
  const mkdata::GameBankPair pair = mkdata::BuildGameBank(0);
  auto load = [&] {
    hvgl::CByteArrayInputStream h, d;
    h.Open(pair.whd.data(), 0, static_cast<int>(pair.whd.size()));
    d.Open(pair.wbd.data(), 0, static_cast<int>(pair.wbd.size()));
    // The two loads may run in either order, which is harmless because each has its own stream.
    return std::make_pair(device_->LoadBankHeader(&h), device_->LoadBankData(&d));
  };
  auto [h1, d1] = load();
  ASSERT_TRUE(manager->SetBank(h1, d1, 0));
  hvgl::ReleaseResource(h1);
  hvgl::ReleaseResource(d1);
  // Reading h1 after its release is valid only while the manager holds a reference, so this must
  // come before the slot is replaced.
  EXPECT_EQ(h1->GetReferenceCount(), 1) << "the manager keeps its own";
  // Measured after the test's own references are gone, so it covers the manager with exactly one
  // pair.
  const int with_one = pool_.used();
  auto [h2, d2] = load();
  ASSERT_TRUE(manager->SetBank(h2, d2, 0));
  hvgl::ReleaseResource(h2);
  hvgl::ReleaseResource(d2);
  // Both pairs come from the same bytes and take the same room, so an equal figure means the first
  // pair has gone. Had it been kept, usage would be higher by one pair.
  EXPECT_EQ(pool_.used(), with_one) << "the old pair was destroyed at once";
  hvgl::ReleaseResource(manager);
  EXPECT_EQ(pool_.used(), baseline_);
}

}  // namespace
}  // namespace orvex::test
