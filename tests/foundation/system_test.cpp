// The system object: creation over a caller's block, sharing, the file
// system it brings up, lock objects and the random generator.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/temp_tree.h"

namespace {

using namespace hvgl;
using orvex::test::kProgramSystemParams;
using orvex::test::ReservedBlock;
using orvex::test::ScopedCwd;
using orvex::test::ScopedSystem;
using orvex::test::TempTree;

constexpr SystemParams kNoFileSystem{0, 0, 0, 0, 0, 0, nullptr};

TEST(SystemTest, SecondCreateSharesTheSystemAndIgnoresItsParameters) {
  ScopedSystem first(&kNoFileSystem);
  ASSERT_NE(nullptr, first.get());
  EXPECT_EQ(first.get(), g_hvgl_system);
  EXPECT_EQ(1, first->GetReferenceCount());

  ReservedBlock other(8u << 20);
  // A system already exists, so this takes one more reference to it and returns it. The second
  // block stays unused and the parameters are dropped, which is why the root checks below find
  // null although kProgramSystemParams asks for a file system.
  CDX9System* second = CreateSystem(other.data(), other.size(), &kProgramSystemParams);
  EXPECT_EQ(first.get(), second);
  EXPECT_EQ(2, first->GetReferenceCount());
  EXPECT_EQ(nullptr, first->file_system_root());  // the program's flags were not applied
  EXPECT_EQ(nullptr, GetFileSystemRoot());

  // Named in the parameters, a system becomes the process's one again.
  g_hvgl_system = nullptr;
  SystemParams shared = kProgramSystemParams;
  shared.existing_system = first.get();
  // No memory is needed here, because existing_system names the object to take up. The count goes
  // from 2 to 3, since clearing the global pointer dropped no reference.
  EXPECT_EQ(first.get(), CreateSystem(nullptr, 0, &shared));
  EXPECT_EQ(first.get(), g_hvgl_system);
  EXPECT_EQ(3, first->GetReferenceCount());

  // Three creations need three releases. The global pointer survives the first two and is cleared
  // with the last; the destructor of `first` then sees that its pointer is no longer the current
  // system and releases nothing more.
  EXPECT_EQ(2, ReleaseResource(first.get()));
  EXPECT_EQ(1, ReleaseResource(first.get()));
  EXPECT_EQ(first.get(), g_hvgl_system);
  EXPECT_EQ(0, ReleaseResource(first.get()));
  EXPECT_EQ(nullptr, g_hvgl_system);
}

// A scoped system made while another is current borrows it: its end gives
// back its own reference and leaves the owner's system alive and current.
TEST(SystemTest, ScopedSystemOverAnotherLeavesItToItsOwner) {
  ScopedSystem owner(&kNoFileSystem);
  ASSERT_NE(nullptr, owner.get());
  {
    ScopedSystem borrower(&kProgramSystemParams);
    EXPECT_EQ(owner.get(), borrower.get());
    EXPECT_EQ(2, owner->GetReferenceCount());
  }
  ASSERT_EQ(owner.get(), g_hvgl_system);
  EXPECT_EQ(1, owner->GetReferenceCount());
  void* block = owner->allocator()->Alloc(64, nullptr);
  EXPECT_NE(nullptr, block);
  owner->allocator()->Free(block);
}

TEST(SystemTest, ObjectSitsAtTheEndAndTheRestIsTheSystemHeap) {
  ScopedSystem system(&kNoFileSystem, 1u << 20);
  ASSERT_NE(nullptr, system.get());
  auto begin = reinterpret_cast<uintptr_t>(system.block().data());
  auto end = begin + system.block().size();
  auto at = reinterpret_cast<uintptr_t>(system.get());
  // The object goes to the highest aligned address at which it still fits, so the gap behind it is
  // smaller than one alignment step. With an alignment of 8, a gap of 7 bytes passes the last
  // check and a gap of 8 fails it.
  EXPECT_EQ(0u, at % alignof(CDX9System));
  EXPECT_LE(at + sizeof(CDX9System), end);
  EXPECT_GT(at + sizeof(CDX9System) + alignof(CDX9System), end);

  EXPECT_EQ(system->system_heap(), system->allocator());
  EXPECT_TRUE(system->allocator()->IsThreadSafe());
  // What lies below the object is the heap, less 64 bytes that do not count as capacity. An object
  // 1000 bytes into its block would leave 936.
  EXPECT_EQ(static_cast<int>(at - begin) - 64, system->allocator()->GetCapacity());
  EXPECT_EQ(&AllocatorLock(), &system->allocator_lock());
  EXPECT_EQ(&ResourceReferenceLock(), &system->reference_lock());
  EXPECT_EQ(nullptr, system->file_system_root());
  EXPECT_EQ(nullptr, GetFileSystemRoot());
}

TEST(SystemTest, CreationFailures) {
  const SystemParams tiny_fs{0x20002, 1, 0, 0, 0, 0, nullptr};
  struct Case {
    const char* what;
    bool null_memory;
    size_t size;
    const SystemParams* params;
    bool created;
  };
  // A block must be larger than the object itself: sizeof(CDX9System) bytes are refused, one byte
  // more is accepted when no file system is asked for. The last row adds 4096 bytes, too few once
  // the flags in tiny_fs call for one.
  const Case cases[] = {
      {"null memory", true, 1u << 20, &kNoFileSystem, false},
      {"empty block", false, 0, &kNoFileSystem, false},
      {"block of the object's size", false, sizeof(CDX9System), &kNoFileSystem, false},
      {"one byte more, no file system", false, sizeof(CDX9System) + 1, &kNoFileSystem, true},
      {"no room for the file system", false, sizeof(CDX9System) + 4096, &tiny_fs, false},
  };
  ReservedBlock block(1u << 20);
  // The rows share one block, so a system that was created has to end before the next row;
  // otherwise the next call would return the existing system and the row would test nothing.
  for (const Case& c : cases) {
    CDX9System* system = CreateSystem(c.null_memory ? nullptr : block.data(), c.size, c.params);
    EXPECT_EQ(c.created, system != nullptr) << c.what;
    if (system) {
      EXPECT_EQ(0, ReleaseResource(system)) << c.what;
    }
    EXPECT_EQ(nullptr, g_hvgl_system) << c.what;
    EXPECT_EQ(nullptr, GetFileSystemRoot()) << c.what;
  }
  // Flags without a device cannot make a file system.
  SystemParams no_device{kSysFlagMountCwd, 2, 0, 0, 0, 0, nullptr};
  EXPECT_EQ(nullptr, CreateSystem(block.data(), block.size(), &no_device));
  EXPECT_EQ(nullptr, g_hvgl_system);
}

TEST(SystemTest, OneFileSystemPerProcess) {
  ReservedBlock root_memory(1u << 20);
  size_t size = FileSystemWorkSize(&kProgramSystemParams);
  FileSystemRoot* root = nullptr;
  // The root is built by hand in exactly the number of bytes FileSystemWorkSize reports, then
  // registered, so the process has a file system before any system exists.
  ASSERT_EQ(0, CreateFileSystemRoot(root_memory.data(), size, &kProgramSystemParams, &root));
  SetFileSystemRootForSystem(root);
  {
    ScopedSystem system(&kProgramSystemParams);
    // Creation is refused as a whole instead of going on without a file system, and the root
    // registered earlier stays in place.
    EXPECT_EQ(nullptr, system.get());
    EXPECT_EQ(nullptr, g_hvgl_system);
    EXPECT_EQ(root, GetFileSystemRoot());
  }
  DestroyFileSystemRoot(root);
  EXPECT_EQ(nullptr, GetFileSystemRoot());
}

TEST(SystemTest, ProgramParametersBringUpTheFileSystemInTheCurrentFolder) {
  TempTree tree;
  tree.WriteFile("DATA/a.bin", "hello");
  ScopedCwd cwd(tree.root());
  ASSERT_TRUE(cwd.ok());
  int library_before = 0;
  {
    ScopedSystem system(&kProgramSystemParams);
    ASSERT_NE(nullptr, system.get());
    FileSystemRoot* root = system.root();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(root, GetFileSystemRoot());
    EXPECT_EQ(17, root->handle_count());
    for (int kind = 0; kind < kFileDeviceCount; ++kind) EXPECT_NE(nullptr, root->device(kind)) << kind;
    // The work memory is a library block of the system heap.
    library_before = system->allocator()->GetUsedSizeByTag(kAllocCategoryLibrary);
    EXPECT_GE(library_before, static_cast<int>(FileSystemWorkSize(&kProgramSystemParams)));
    EXPECT_EQ(nullptr, system->read_cache());

    FileHandle h = 0;
    // The relative path with a backslash is found in the working folder and reported with a drive
    // and forward slashes: for a tree at /tmp/t the result is C:/tmp/t/DATA/a.bin.
    ASSERT_EQ(0, root->Open("DATA\\a.bin", kFileModeRead, 2, &h, 0, false));
    FileInfo info{};
    ASSERT_EQ(0, root->GetInfo(h, &info));
    EXPECT_EQ("C:" + tree.root() + "/DATA/a.bin", std::string(info.path));
    // Left open on purpose: destruction closes it.
  }
  EXPECT_EQ(nullptr, g_hvgl_system);
  EXPECT_EQ(nullptr, GetFileSystemRoot());
}

TEST(SystemTest, DefaultParametersAndSlashStyleMounts) {
  TempTree tree;
  tree.WriteFile("a.bin", "x");
  ScopedCwd cwd(tree.root());
  ASSERT_TRUE(cwd.ok());
  {
    ReservedBlock block(8u << 20);
    CDX9System* system = CreateSystem(block.data(), block.size());
    ASSERT_NE(nullptr, system);
    ASSERT_NE(nullptr, system->file_system_root());
    EXPECT_EQ(5, system->file_system_root()->handle_count());
    FileHandle h = 0;
    EXPECT_EQ(0, system->file_system_root()->Open("a.bin", kFileModeRead, 2, &h, 0, false));
    // The system lives inside `block`, so it has to end before the block does at the closing
    // brace. Ending it also matters below: while it existed, the next creation would share it and
    // ignore the slash flags.
    EXPECT_EQ(0, ReleaseResource(system));
  }
  // The drive letter of the working folder moves behind a slash.
  const SystemParams slash{kSysFlagSlashMounts | kSysFlagMountCwd | kSysFlagHddDevice, 2, 0, 0, 0, 0, nullptr};
  ScopedSystem system(&slash);
  ASSERT_NE(nullptr, system.root());
  FileHandle h = 0;
  ASSERT_EQ(0, system.root()->Open("a.bin", kFileModeRead, 2, &h, 0, false));
  FileInfo info{};
  ASSERT_EQ(0, system.root()->GetInfo(h, &info));
  // For a tree at /tmp/t this is /C/tmp/t/a.bin, where the colon form would give C:/tmp/t/a.bin.
  EXPECT_EQ("/C" + tree.root() + "/a.bin", std::string(info.path));
}

TEST(SystemTest, CriticalSectionObjects) {
  ScopedSystem system(&kNoFileSystem, 1u << 20);
  ASSERT_NE(nullptr, system.get());
  IMemoryAllocator* heap = system->allocator();
  int before = heap->GetUsedSizeByTag(kAllocCategoryLibrary);
  CDX9CriticalSection* lock = system->CreateCriticalSection();
  ASSERT_NE(nullptr, lock);
  EXPECT_EQ(1, lock->GetReferenceCount());
  EXPECT_TRUE(lock->IsThreadSafe());
  EXPECT_GE(heap->GetBlockSize(lock), static_cast<int>(sizeof(CDX9CriticalSection)));
  EXPECT_GT(heap->GetUsedSizeByTag(kAllocCategoryLibrary), before);
  lock->Enter();
  lock->Enter();  // recursive for its owner
  lock->Leave();
  lock->Leave();
  EXPECT_EQ(0, ReleaseResource(lock));
  EXPECT_EQ(before, heap->GetUsedSizeByTag(kAllocCategoryLibrary));
}

TEST(SystemTest, ObjectsFailCleanlyWhenTheHeapIsFull) {
  // Leaves at most 256 - 64 = 192 bytes of heap, so the filling loop below ends after a few
  // blocks.
  ScopedSystem system(&kNoFileSystem, sizeof(CDX9System) + 256);
  ASSERT_NE(nullptr, system.get());
  IMemoryAllocator* heap = system->allocator();
  AllocTag tag{kAllocCategoryGame, 0, 0};
  // Takes 16-byte blocks until one is refused. They stay allocated, so neither of the larger
  // objects below can find room.
  while (heap->Alloc(16, &tag)) {}
  int used = heap->GetUsedSize();
  EXPECT_EQ(nullptr, system->CreateCriticalSection());
  EXPECT_EQ(nullptr, system->CreateThread([](CDX9SimpleThread*, void*) { return 0; }, nullptr, 0, 3, 0, "x"));
  // A failed creation must give back whatever it had taken; equal use before and after shows it.
  EXPECT_EQ(used, heap->GetUsedSize());
}

TEST(SystemTest, RandomFollowsTheClassicSequence) {
  const int golden[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  SeedRandom(1);
  // From state 1 the first step gives 1 * 214013 + 2531011 = 2745024; shifted right by 16 bits and
  // masked to 15 bits, that is 41.
  for (int expected : golden) EXPECT_EQ(expected, Random());
  // Any seed, computed without signed arithmetic.
  for (uint32_t seed : {0u, 12345u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SeedRandom(seed);
    uint64_t state = seed;
    for (int i = 0; i < 1000; ++i) {
      // The 64-bit product cannot overflow, since the state stays below 2^32, and the remainder
      // reproduces the wrap of 32-bit arithmetic.
      state = (state * 214013u + 2531011u) % 0x100000000ull;
      ASSERT_EQ(static_cast<int>((state >> 16) & 0x7FFF), Random()) << seed << " step " << i;
    }
  }
  SeedRandom(1);
  EXPECT_EQ(41, Random());
}

}  // namespace
