/*
 * Tests how packed resources are preloaded into cache slots, unpacked from a slot or straight from
 * the archive, and read through a stream. A test writes its archives, opens them, creates the
 * cache and then preloads; the stream opens only once the cache exists. UnpackResource's result
 * tells the path taken: a slot number, kUnpackedFromArchive, or -1 on failure. Pool usage is
 * compared before and after to catch lost buffers. The last test covers ScopedPool, which the
 * fixture uses for its pools.
 */
#include "data/resources/resource_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "data/resources/resource_archives.h"
#include "tests/data/resources/resource_test_support.h"
#include "graphics/images/image_group_table.h"
#include "tools/mkdata/gen/image_group_parts.h"
#include "tools/mkdata/gen/placeholder.h"
#include "tools/mkdata/writers/byte_writer.h"
#include "tools/mkdata/writers/lz_packer.h"

namespace {

using orvex::test::Pattern;
using orvex::test::ScopedEnv;
using orvex::test::ScopedPool;

std::string Pack(const std::string& data) {
  std::string packed;
  EXPECT_TRUE(mkdata::PackResourceLz(data, &packed));
  return packed;
}

// A packed-resource header claiming `unpacked` bytes, then a bare end token.
std::string HeaderOnly(uint32_t unpacked) {
  std::string s(8, '\0');
  mkdata::PutLe32(s, unpacked);
  s.append(4, '\0');
  // Any claim above zero is therefore false, as the stream ends at once; the tests use it only for
  // sizes that are to be refused.
  s.push_back('\0');
  return s;
}

class ResourceCacheTest : public orvex::test::ResourceTest {
 protected:
  void TearDown() override {
    // The cache goes first, while the archives are still open and the pools, which are members,
    // still exist.
    ReleaseResourceCacheForTesting();
    ResourceTest::TearDown();
  }

  // Resource id -> the data it unpacks to.
  std::map<uint32_t, std::string> OpenPackedArchives(int count) {
    std::map<uint32_t, std::string> plain;
    std::map<uint32_t, std::string> stored;
    for (int i = 0; i < count; ++i) {
      const auto id = static_cast<uint32_t>(i * 26);  // spans both archives
      // Length and content both vary with the index, so data from the wrong resource can't compare
      // equal.
      plain[id] = Pattern(100 + static_cast<size_t>(i) * 37, id) + std::string(200, static_cast<char>(i));
      stored[id] = Pack(plain[id]);
    }
    WriteArchives(stored);
    EXPECT_EQ(1, OpenResourceArchives());
    return plain;
  }

  // Sets `result` to what UnpackResource returned. The buffer has 64 guard bytes that the call
  // isn't told of; they are checked and then cut off.
  std::string Unpack(int id, int* result) {
    std::string out(static_cast<size_t>(GetResourceUnpackedSize(id)) + 64, '\xCD');
    *result = UnpackResource(id, out.data(), static_cast<uint32_t>(out.size() - 64));
    EXPECT_EQ(std::string(64, '\xCD'), out.substr(out.size() - 64));
    out.resize(out.size() - 64);
    return out;
  }

  // Preloaded resources are charged to pool 2 and stream buffers to pool 3, and the tests measure
  // each one separately.
  ScopedPool pool2_{g_memory_pool2, 4 << 20};
  // Must stay under 2 MiB: SizesThatCannotBeOpened relies on a claim that this pool can't hold.
  ScopedPool pool3_{g_memory_pool3, 1 << 20};
};

TEST_F(ResourceCacheTest, SlotsFillInOrderUpToFifty) {
  const auto plain = OpenPackedArchives(51);
  ASSERT_EQ(1, CreateResourceCache());
  int slot = 0;
  // The map is walked in ascending id order, so slot n holds id n * 26.
  for (const auto& [id, data] : plain) {
    if (slot == kResourceCacheSlots) break;
    ASSERT_EQ(slot, PreloadResource(static_cast<int>(id)));
    ++slot;
  }
  const int last = 50 * 26;
  const int used = g_memory_pool2.GetUsedSize();
  EXPECT_EQ(-1, PreloadResource(last));
  // A refused preload must not keep any memory.
  EXPECT_EQ(used, g_memory_pool2.GetUsedSize());
  EXPECT_EQ(50, g_resource_cache->count);
  int result = 0;
  // A resource that found no slot is still readable, only from the archive.
  EXPECT_EQ(plain.at(static_cast<uint32_t>(last)), Unpack(last, &result));
  EXPECT_EQ(kUnpackedFromArchive, result);
  EXPECT_EQ(plain.at(26 * 7), Unpack(26 * 7, &result));
  EXPECT_EQ(7, result);

  // A duplicate id takes a new slot; the first is the one found.
  ReleaseResourceCacheForTesting();
  ASSERT_EQ(1, CreateResourceCache());
  EXPECT_EQ(0, PreloadResource(52));
  EXPECT_EQ(1, PreloadResource(52));
  EXPECT_EQ(plain.at(52), Unpack(52, &result));
  EXPECT_EQ(0, result);
  // RESOURCE_COUNT is refused as an id, and the count below shows that it took no slot.
  EXPECT_EQ(-1, PreloadResource(RESOURCE_COUNT));
  EXPECT_EQ(2, g_resource_cache->count);
}

TEST_F(ResourceCacheTest, PreloadedResourcesOutliveTheArchiveFile) {
  const auto plain = OpenPackedArchives(4);
  ASSERT_EQ(1, CreateResourceCache());
  ASSERT_EQ(0, PreloadResource(26));
  // Cut the archive to its first 16 bytes under the open handle.
  const std::string path = std::string(orvex::test::kInstallFolder) + kResourceArchiveNames[0];
  // The resource data is gone from the file now, so id 26 can only come from its slot, and id 52,
  // never preloaded, has to fail.
  tree_.WriteFile(path, tree_.ReadFile(path).substr(0, 16));
  int result = 0;
  EXPECT_EQ(plain.at(26), Unpack(26, &result));
  EXPECT_EQ(0, result);
  // The buffer has the full unpacked size, so the -1 comes from the read and not from a short
  // destination.
  std::string out(plain.at(52).size(), '\0');
  EXPECT_EQ(-1, UnpackResource(52, out.data(), static_cast<uint32_t>(out.size())));
}

TEST_F(ResourceCacheTest, SizesThatCannotBeOpened) {
  // In order: data shorter than the 16-byte header, a size of zero, a size that is negative as an
  // int, a size above pool 3's whole capacity, and a good resource. Id 1000, tried below, is not
  // written at all.
  WriteArchives({{1, std::string("0123456789")},
                 {2, HeaderOnly(0)},
                 {3, HeaderOnly(0x80000000u)},
                 {4, HeaderOnly(2 << 20)},
                 {5, Pack(std::string(5000, 'q'))}});
  ASSERT_EQ(1, OpenResourceArchives());
  ASSERT_EQ(1, CreateResourceCache());
  EXPECT_EQ(0, GetResourceUnpackedSize(1));
  // The preload accepts the 10-byte resource as it is, so the size is asked again with the copy in
  // the cache.
  ASSERT_EQ(0, PreloadResource(1));
  EXPECT_EQ(0, GetResourceUnpackedSize(1));
  CArchiveInputStream stream;
  const int blocks = g_memory_pool3.CountUsedBlocks();
  // The peak can reveal a block that was taken and freed again, which the block count would miss.
  const int peak = g_memory_pool3.GetPeakUsedSize();
  for (int id : {1, 2, 3, 4, 1000}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(stream.OpenResource(id));
    EXPECT_EQ(0, stream.size());
  }
  // The 2 MiB claim is refused before anything is allocated from the 1 MiB pool.
  EXPECT_EQ(blocks, g_memory_pool3.CountUsedBlocks());
  EXPECT_EQ(peak, g_memory_pool3.GetPeakUsedSize());
  EXPECT_EQ(5000, GetResourceUnpackedSize(5));
  // No destination, or one too small.
  std::string out(4999, '\0');
  EXPECT_EQ(-1, UnpackResource(5, nullptr, 5000));
  EXPECT_EQ(-1, UnpackResource(5, out.data(), 4999));
}

TEST_F(ResourceCacheTest, StreamBuffersGoBackToPoolThree) {
  std::string bad = Pack(std::string(3000, 'm'));
  // The header still states 3000 bytes, so the resource looks sound until decoding reaches its
  // last token.
  bad[bad.size() - 1] = '\x05';  // the end token becomes a cut literal run
  const std::string good_data = Pattern(7000, 4);
  WriteArchives({{10, Pack(good_data)}, {11, bad}});
  ASSERT_EQ(1, OpenResourceArchives());
  ASSERT_EQ(1, CreateResourceCache());
  const int baseline = g_memory_pool3.GetUsedSize();
  CArchiveInputStream stream;
  // The second round shows that a closed stream can be opened again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(stream.OpenResource(10));
    std::string read(7000, '\0');
    EXPECT_EQ(7000u, stream.Read(reinterpret_cast<uint8_t*>(read.data()), 0, 7000));
    EXPECT_EQ(good_data, read);
    uint8_t byte = 0;
    EXPECT_EQ(0, stream.ReadByte(&byte));
    stream.Close();
    EXPECT_EQ(baseline, g_memory_pool3.GetUsedSize());
  }
  ASSERT_TRUE(stream.OpenResource(10));
  ASSERT_TRUE(stream.OpenResource(10));  // reopened without Close
  // Exactly one block above the baseline: the second open gave back the first one's buffer.
  EXPECT_EQ(baseline + g_memory_pool3.GetBlockSize(stream.data()), g_memory_pool3.GetUsedSize());
  // A failed open also gives up the buffer of the resource that was open before.
  EXPECT_FALSE(stream.OpenResource(11));
  EXPECT_EQ(baseline, g_memory_pool3.GetUsedSize());
  // Preloading doesn't notice the damage, so the next open meets the same failure on the cached
  // copy.
  ASSERT_EQ(0, PreloadResource(11));
  EXPECT_FALSE(stream.OpenResource(11));
  EXPECT_EQ(baseline, g_memory_pool3.GetUsedSize());
  {
    // No Close here: the destructor has to return the buffer.
    CArchiveInputStream scoped;
    ASSERT_TRUE(scoped.OpenResource(10));
  }
  EXPECT_EQ(baseline, g_memory_pool3.GetUsedSize());
}

TEST_F(ResourceCacheTest, WithoutTheCacheEverythingReadsThroughTheArchive) {
  const auto plain = OpenPackedArchives(3);
  ASSERT_EQ(nullptr, g_resource_cache);
  EXPECT_EQ(-1, PreloadResource(26));
  EXPECT_EQ(static_cast<int>(plain.at(26).size()), GetResourceUnpackedSize(26));
  int result = 0;
  EXPECT_EQ(plain.at(26), Unpack(26, &result));
  EXPECT_EQ(kUnpackedFromArchive, result);
  CArchiveInputStream stream;
  // The stream refuses to open without the cache, although the same resource unpacks from the
  // archive.
  EXPECT_FALSE(stream.OpenResource(26));
  EXPECT_EQ(0, ResetResourceCache());
}

TEST_F(ResourceCacheTest, StartupPreloadOnTheSampleTree) {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  ASSERT_NE(nullptr, sample);
  // Must be set before the archives are opened, so that they come from the sample tree and not
  // from the fixture's folder.
  ScopedEnv install("ORVEX_INSTALL_DIR", std::string(sample) + "/install/");
  ASSERT_EQ(1, OpenResourceArchives());
  ASSERT_EQ(1, CreateResourceCache());
  EXPECT_EQ(47, PreloadStartupResources());
  ASSERT_EQ(47, g_resource_cache->count);
  int placeholders = 0;
  for (int slot = 0; slot < 47; ++slot) {
    const int id = PRELOAD_RESOURCE_IDS[static_cast<size_t>(slot)];
    SCOPED_TRACE(id);
    EXPECT_EQ(id, g_resource_cache->resource_id[slot]);
    int result = -1;
    const std::string data = Unpack(id, &result);
    EXPECT_EQ(slot, result);
    // Image groups replaced their placeholders; the other ids keep them.
    int group = -1;
    // Finds the image group stored under this id, if there is one; -1 stays for the others.
    for (int g = 0; g < kImageGroupCount; ++g) {
      if (ImageGroupTable[static_cast<size_t>(g)].resource_id == id) group = g;
    }
    if (group >= 0) {
      EXPECT_TRUE(data == mkdata::BuildImageGroupArchive(group));
      continue;
    }
    ++placeholders;
    EXPECT_TRUE(data == mkdata::PlaceholderResource(static_cast<uint32_t>(id)));
    ASSERT_GE(data.size(), 32u);
    // The explicit length keeps the closing zero: 15 characters and the terminator make 16 bytes.
    EXPECT_EQ(std::string("SAMPLE-RESOURCE\0", 16), data.substr(0, 16));
    // The id follows the tag with its low byte first: 1074 is 0x432, so the bytes are 0x32 and
    // 0x04.
    EXPECT_EQ(static_cast<uint32_t>(id), static_cast<uint32_t>(static_cast<uint8_t>(data[16])) |
                                             static_cast<uint32_t>(static_cast<uint8_t>(data[17])) << 8);
  }
  EXPECT_EQ(2, placeholders);  // 1074 and 991
  // Every other id is empty.
  CFileResMan view;
  ASSERT_EQ(1, view.BindResource(0));
  EXPECT_EQ(0u, view.GetSize());
}

}  // namespace

// A test's pool over a pool already live (the shared UI harness keeps its
// pools for the whole process) uses it and leaves it as it was; over an
// idle pool it lays its own heap and takes it away at the end.
TEST(ScopedPoolTest, KeepsALivePoolAndTakesAwayOnlyItsOwn) {
  hvgl::CSafeMemoryAllocator pool;
  {
    ScopedPool outer(pool, 1 << 16);
    ASSERT_TRUE(outer.owns());
    const int capacity = pool.GetCapacity();
    ASSERT_GT(capacity, 0);
    void* kept = pool.Alloc(100, nullptr);
    ASSERT_NE(kept, nullptr);
    {
      // Asks for a different size on purpose: if it laid a new heap, the capacity would change.
      ScopedPool inner(pool, 1 << 20);
      EXPECT_FALSE(inner.owns());
      EXPECT_EQ(capacity, pool.GetCapacity());
    }
    EXPECT_EQ(capacity, pool.GetCapacity()) << "the pool went with the inner test's scope";
    EXPECT_EQ(1, pool.CountUsedBlocks());
    EXPECT_GE(pool.GetBlockSize(kept), 100);
    // Freed while the outer scope still holds the pool, as its buffer goes with that scope.
    pool.Free(kept);
  }
  EXPECT_EQ(0, pool.GetCapacity());
}
