// Opening refuses whatever is not a regular file, at once: a FIFO (which
// would block the open), a socket, a device, a folder.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "platform/native_file.h"
#include "platform/settings_store.h"
#include "tests/support/temp_tree.h"

namespace {

// One sort of path entry and the outcome expected of it. make builds the entry inside the test's
// own tree and returns an empty string when that fails.
struct Kind {
  const char* name;
  std::function<std::string(orvex::test::TempTree&)> make;  // returns the path
  int error;                                                // errno of the refusal; 0: opened
};

// GoogleTest finds this by argument lookup and prints the name in failure messages; without it a
// Kind would be shown as raw bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class OpenRegularFileKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(OpenRegularFileKinds, RefusesAllButRegularFilesAtOnce) {
  orvex::test::TempTree tree;
  const std::string path = GetParam().make(tree);
  ASSERT_FALSE(path.empty());
  // The entry exists by now, so O_CREAT has nothing to create. Write access must be refused with
  // the same errno as read access.
  for (int flags : {O_RDONLY, O_RDWR, O_WRONLY | O_CREAT}) {
    SCOPED_TRACE(flags);
    // Cleared so that an errno left by the previous round cannot satisfy the check below.
    errno = 0;
    const int fd = platform::OpenRegularFile(path.c_str(), flags);
    if (GetParam().error == 0) {
      ASSERT_GE(fd, 0);
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
      close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, GetParam().error);
    }
  }
  // Through the native file, which every data file opening uses.
  platform::NativeFile file;
  // NativeFile has its own error codes, so just success or failure is compared with the
  // expectation.
  const bool opened = file.Open(path.c_str(), platform::NativeAccess::kRead,
                                platform::NativeDisposition::kOpenExisting) == platform::NativeError::kNone;
  EXPECT_EQ(opened, GetParam().error == 0);
}

std::string MakeSocket(orvex::test::TempTree& tree) {
  const std::string path = tree.Path("socket");
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof(a.sun_path)) return "";
  // The extra byte is the terminating NUL; the length check above guarantees room for it.
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  // bind leaves a socket entry in the file system that outlasts the descriptor, so the path can be
  // tested after the close.
  close(fd);
  return ok ? path : "";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OpenRegularFileKinds,
    ::testing::Values(Kind{"RegularFile", [](orvex::test::TempTree& t) { return t.WriteFile("plain", "bytes"); }, 0},
                      Kind{"Fifo",
                           [](orvex::test::TempTree& t) {
                             const std::string p = t.Path("fifo");
                             // An empty path stops the test at its first assertion. Returning p
                             // after a failed mkfifo would name a missing file, whose ENOENT on a
                             // plain read open looks just like the refusal of a FIFO.
                             return mkfifo(p.c_str(), 0600) == 0 ? p : std::string();
                           },
                           ENOENT},
                      Kind{"Folder",
                           [](orvex::test::TempTree& t) {
                             t.MakeDir("folder");
                             return t.Path("folder");
                           },
                           EISDIR},
                      Kind{"Socket", MakeSocket, ENOENT},
                      Kind{"CharacterDevice", [](orvex::test::TempTree&) { return std::string("/dev/null"); }, ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings store reads a FIFO in its place as an empty store.
TEST(SettingsStoreFifo, ReadsAsMissing) {
  orvex::test::TempTree tree;
  const std::string path = tree.Path("registry.ini");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  platform::SettingsStore store(path);
  // A start value other than zero shows whether the failed read wrote to the output.
  uint32_t value = 7;
  EXPECT_FALSE(store.ReadDword("Software", "Anything", &value));
  EXPECT_EQ(value, 7u);
}

}  // namespace
