// CLnkFile::ReadBlockTable on arbitrary file bytes. The bytes are written
// to a file through CFile and the table read back; the result must match an
// independent check of the head and offsets, an accepted table must hold
// exactly the stored offsets, and pool 5 must be back at its baseline once
// the table is freed (at once on a refusal).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "foundation/hvgl/file_system.h"
#include "foundation/byte_order.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/lnk_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

// Each run stores the input as a file, works out by itself whether the table in it is acceptable,
// then has a CLnkFile read it and compares the verdict, the offsets and the pool usage. One static
// harness sets up the global state for this, the file system root and pool 5. Runs share that pool
// and one file name, so a run must close its writer before it reads and free its table before it
// ends.
constexpr char kFileName[] = "table.dat";

std::string Le32Bytes(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// The final resize also cuts: 4 offsets make a head of 24 bytes, so size 20 leaves a truncated
// table. A table stores one offset more than its count, so count 3 goes with entries 4.
std::string Container(uint32_t count, uint32_t first_offset, uint32_t step, uint32_t entries, size_t size) {
  std::string s = Le32Bytes(0) + Le32Bytes(count);
  for (uint32_t i = 0; i < entries; ++i) s += Le32Bytes(first_offset + i * step);
  s.resize(size, '\x5A');
  return s;
}

// A file system whose working folder is a private temp folder, and pool 5
// over its own buffer as the block-table allocator.
class Harness {
 public:
  Harness() {
    // A random suffix keeps fuzz processes that run side by side from overwriting each other's
    // table.dat.
    std::random_device random;
    folder_ =
        (std::filesystem::temp_directory_path() / ("orvex-fuzz-block-table-" + std::to_string(random()))).string();
    std::filesystem::create_directories(folder_);
    hvgl::SystemParams params{0x60007, 4, 0, 1, 0, 0, nullptr};
    const size_t size = hvgl::FileSystemWorkSize(&params);
    memory_ = std::make_unique<unsigned char[]>(size);
    FUZZ_CHECK(hvgl::CreateFileSystemRoot(memory_.get(), size, &params, &root_) == 0);
    FUZZ_CHECK(root_->ChangeDirectory(("C:" + folder_).c_str()) == 0);
    hvgl::SetFileSystemRootForSystem(root_);
    pool_ = std::make_unique<PoolBuffer>();
    FUZZ_CHECK(g_memory_pool5.Initialize(pool_->bytes, kPoolSize, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                         kMemoryPoolBucketCount));
    g_data_file_allocator = &g_memory_pool5;
  }
  // The globals are cleared before what they point to goes away; the two buffers are members and
  // are released only after this body has run.
  ~Harness() {
    g_data_file_allocator = nullptr;
    g_memory_pool5.Detach();
    hvgl::SetFileSystemRootForSystem(nullptr);
    hvgl::DestroyFileSystemRoot(root_);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

 private:
  static constexpr int kPoolSize = kMemoryPoolSizes[4];
  struct alignas(64) PoolBuffer {
    unsigned char bytes[kPoolSize];
  };

  std::string folder_;
  std::unique_ptr<unsigned char[]> memory_;
  hvgl::FileSystemRoot* root_ = nullptr;
  std::unique_ptr<PoolBuffer> pool_;
};

}  // namespace

// The first three containers are valid: plain, one empty block, and the largest count, where 8 + 4
// * 258 = 1040 is the first offset and 1040 + 257 = 1297 the file size. The others break one rule
// each: count 258, falling offsets, a last offset of 51 in 50 bytes, a cut table, and a count
// whose table size would wrap in 32 bits.
ORVEX_FUZZ_SEEDS {
  return {
      std::string(),
      Container(3, 24, 8, 4, 50),
      Container(1, 16, 0, 2, 16),
      Container(257, 1040, 1, 258, 1297),
      Container(258, 1044, 1, 259, 1400),
      Container(3, 40, static_cast<uint32_t>(-8), 4, 50),
      Container(3, 24, 9, 4, 50),
      Container(3, 24, 8, 4, 20),
      Container(0x40000000, 24, 8, 4, 50),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  if (size > (1u << 20)) return 0;

  {
    CFile writer;
    FUZZ_CHECK(writer.OpenWrite(kFileName, 0, FILE_LOC_DATA) == 1);
    uint32_t written = 0;
    if (size > 0) FUZZ_CHECK(writer.Write(data, static_cast<uint32_t>(size), &written) == 1 && written == size);
    FUZZ_CHECK(writer.Close() == 1);
  }

  // What a sound reader must accept.
  bool valid = size >= 8;
  const uint32_t count = valid ? byte_order::LoadLe32(data + 4) : 0;
  // The count is bounded before the size is computed, and size_t keeps that sum from wrapping.
  valid = valid && count >= 1 && count <= 257 && size >= 8 + 4 * (size_t{count} + 1);
  // Equal neighbours pass, as an empty block has them. Offsets may point into the head, since only
  // order and file size are tested.
  for (uint32_t i = 0, previous = 0; valid && i <= count; ++i) {
    const uint32_t offset = byte_order::LoadLe32(data + 8 + 4 * i);
    valid = offset >= previous && offset <= size;
    previous = offset;
  }

  const int used = g_memory_pool5.GetUsedSize();
  const int blocks = g_memory_pool5.CountUsedBlocks();
  CLnkFile file;
  FUZZ_CHECK(file.OpenRead(kFileName, 0, FILE_LOC_SCENARIO) == 1);
  const int result = file.ReadBlockTable();
  FUZZ_CHECK(result == (valid ? 1 : 0));
  if (result) {
    FUZZ_CHECK(file.entry_count() == static_cast<int>(count));
    FUZZ_CHECK(file.block_offsets() != nullptr);
    FUZZ_CHECK(g_memory_pool5.GetBlockSize(file.block_offsets()) >= static_cast<int>(4 * (count + 1)));
    for (uint32_t i = 0; i <= count; ++i) FUZZ_CHECK(file.block_offsets()[i] == byte_order::LoadLe32(data + 8 + 4 * i));
    FUZZ_CHECK(g_memory_pool5.CountUsedBlocks() == blocks + 1);
    file.FreeBlockTable();
  } else {
    FUZZ_CHECK(file.entry_count() == 0 && file.block_offsets() == nullptr);
  }
  FUZZ_CHECK(g_memory_pool5.GetUsedSize() == used && g_memory_pool5.CountUsedBlocks() == blocks);
  FUZZ_CHECK(g_memory_pool5.CheckHeapForTesting().empty());
  return 0;
}
