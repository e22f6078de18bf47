// The program's thirty static save files: idle and closed until used, and
// a file left open is complete on disk once the program exits normally.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "data/resources/save_data_file.h"
#include "foundation/hvgl/memory_pools.h"
#include "tests/foundation/file_class_test_support.h"

namespace orvex::test {
namespace {

constexpr char kSaveFolder[] = "documents/Hollowick/OrvexVS/SAVEDATA/";

TEST(SaveDataFiles, ThirtyStartIdleAndClosed) {
  static_assert(sizeof(g_save_data_files) / sizeof(g_save_data_files[0]) == 30);
  for (const CSaveDataFile& file : g_save_data_files) {
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetMode(), kSaveModeIdle);
    EXPECT_EQ(file.GetByteCount(), 0u);
    EXPECT_EQ(file.GetByteSum(), 0u);
  }
}

// A forked child sets up the file system over this test's tree, writes
// through the last file, leaves it open and exits the normal way: the
// static file's destructor closes it. Nothing in this process runs a
// thread before the fork.
TEST(SaveDataFiles, FileLeftOpenIsCompleteAfterANormalExit) {
  TempTree tree;
  tree.MakeDir(kSaveFolder);
  ScopedEnv install("ORVEX_INSTALL_DIR", tree.Path("install"));
  const std::string block = Pattern(70000, 9);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    hvgl::SystemParams params{kProgramFlags, 17, 0, 1, 0, 0, nullptr};
    const size_t size = hvgl::FileSystemWorkSize(&params);
    auto* memory = new unsigned char[size];
    hvgl::FileSystemRoot* root = nullptr;
    if (hvgl::CreateFileSystemRoot(memory, size, &params, &root) != 0) std::_Exit(2);
    if (root->ChangeDirectory(("/C" + tree.root()).c_str()) != 0) std::_Exit(3);
    hvgl::SetFileSystemRootForSystem(root);
    static struct alignas(64) { unsigned char bytes[1 << 18]; } pool;
    g_memory_pool3.Initialize(pool.bytes, sizeof(pool.bytes), kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                              kMemoryPoolBucketCount);
    CSaveDataFile& file = g_save_data_files[kSaveDataFileCount - 1];
    if (file.OpenWrite("left-open.dat", 0, FILE_LOC_SAVEDATA) != 1) std::_Exit(4);
    file.SetMode(kSaveModeWrite);
    if (!file.WriteBlock(block.data(), static_cast<uint32_t>(block.size()))) std::_Exit(5);
    if (!file.WriteBlock(block.data(), 5)) std::_Exit(6);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(tree.ReadFile(std::string(kSaveFolder) + "left-open.dat").size(), block.size() + 5);
}

}  // namespace
}  // namespace orvex::test
