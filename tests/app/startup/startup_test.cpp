// WinMain in-process over the program's provisional services and the
// scripted display. Runs that end the process happen in a child (a
// threadsafe death test, which re-runs the test from its start); the child
// finds the parent's folder through ORVEX_STARTUP_TEST_ROOT and leaves its
// observations there as files for the parent to read.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/not_yet_present.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/frame_window.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "platform/testing/fake_display.h"
#include "platform/user_folders.h"
#include "platform/win_constants.h"
#include "foundation/registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

// What a headless start-up logs as not yet present, in the order met.
const std::vector<std::string> kPinnedNotYetPresent = {
    "loading indicator",
    "sound",
    "message window",
    "frame callbacks",
    "display manager: windows and input",
    "online client",
    "animation and effect managers",
    "battle managers",
    "start-up frame image",
    "top-level flow",
};

// The sample tree's install folder: the resource archives start-up opens.
const std::string kSampleInstall = std::string(ORVEX_BINARY_DIR) + "/sample/install";

constexpr char kRootVariable[] = "ORVEX_STARTUP_TEST_ROOT";
constexpr uint32_t kProbeMessage = 0x8123;

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Append(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    saved_cwd_ = fs::current_path();
    if (const char* inherited = std::getenv(kRootVariable)) {
      root_ = inherited;  // the child of a death test: the parent's folder
    } else {
      tree_ = std::make_unique<TempTree>();
      root_ = tree_->root();
      root_env_ = std::make_unique<ScopedEnv>(kRootVariable, root_);
      tree_->MakeDir("documents/Hollowick/OrvexVS/LOG");
    }
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, const char*>>{{"ORVEX_PORTABLE_KERNELS", nullptr},
                                                          {"ORVEX_MSGBOX_ANSWER", nullptr},
                                                          {"LANG", "C"},
                                                          {"LC_ALL", nullptr},
                                                          {"TMPDIR", nullptr}}) {
      env_.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    env_.push_back(std::make_unique<ScopedEnv>("ORVEX_INSTALL_DIR", kSampleInstall));
    env_.push_back(std::make_unique<ScopedEnv>("ORVEX_DOCUMENTS_DIR", root_ + "/documents"));
  }
  void TearDown() override {
    platform::SetMessageBoxHookForTesting({});
    SetErrLogTapForTesting({});
    SetFileWaitHook(nullptr);
    SetFramePumpHook(nullptr);
    platform::ReleaseSingleInstance();
    fs::current_path(saved_cwd_);
  }

  void SetSetting(const char* name, uint32_t value) {
    platform::SettingsStore store(platform::RegistryStorePath());
    store.CreateFolder();
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, name, value), 0);
  }
  void StartWindowed() {
    SetSetting("ScreenMode", 0);
    SetSetting("WindowSizeX", 1280);
    SetSetting("WindowSizeY", 720);
  }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  // The log's texts without their time stamps.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> texts;
    for (const std::string& line : Lines(ReadAll(Path("documents/Hollowick/OrvexVS/LOG/Orvex.log")))) {
      std::size_t tab = line.find('\t');
      texts.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return texts;
  }
  std::vector<std::string> NotYetPresentLines() const {
    std::vector<std::string> names;
    const std::string prefix = "not yet present: ";
    for (const std::string& line : LogLines()) {
      if (line.compare(0, prefix.size(), prefix) == 0) names.push_back(line.substr(prefix.size()));
    }
    return names;
  }
  // The message boxes the run showed, as "caption|text" with "\n" kept as
  // the two characters.
  std::vector<std::string> Boxes() const { return Lines(ReadAll(Path("boxes.txt"))); }
  std::string ChildNotes() const { return ReadAll(Path("child.txt")); }

  // The run itself, in whichever process it happens: the scripted display,
  // boxes answered and recorded, and at the flow's stand-in the checks that
  // need the running program, then the quit message.
  void RunWinMain(const std::function<void(platform::FakeDisplay&)>& script) {
    platform::FakeDisplay display;
    script(display);
    const std::string boxes = Path("boxes.txt");
    const std::string notes = Path("child.txt");
    const std::string tap = Path("tap.txt");
    platform::SetMessageBoxHookForTesting([boxes](const platform::MessageBoxCall& call) {
      std::string text = call.text;
      for (std::size_t i = 0; (i = text.find('\n', i)) != std::string::npos;) text.replace(i, 1, "\\n");
      Append(boxes, call.caption + "|" + text + "\n");
      return call.kind == platform::MessageBoxKind::YesNo ? platform::MessageBoxAnswer::Yes
                                                          : platform::MessageBoxAnswer::Ok;
    });
    SetErrLogTapForTesting([notes, tap, &display](const char* text) {
      Append(tap, text);
      if (std::string(text) != "not yet present: top-level flow\n") return;
      bool pools = true;
      for (int i = 0; i < kMemoryPoolCount; ++i) {
        int capacity = g_memory_pools[static_cast<std::size_t>(i)]->GetCapacity();
        if (capacity <= kMemoryPoolSizes[static_cast<std::size_t>(i)] - 128 ||
            capacity > kMemoryPoolSizes[static_cast<std::size_t>(i)]) {
          pools = false;
        }
      }
      Append(notes, pools ? "pools sized\n" : "pools wrong\n");
      platform::PostToFrameWindow(kProbeMessage, 0, 0);
      CallFileWaitHook();
      Append(notes, platform::PostedMessageCount() == 0 ? "file wait pumps frames\n" : "file wait pumps nothing\n");
      display.InjectWindowEvent(platform::BackendEvent::Type::kQuit);
    });
    int rc = WinMain(static_cast<AppInstance>(1), AppInstance::kNone, "", platform::SW_SHOWNORMAL);
    Append(notes, "WinMain returned " + std::to_string(rc) + "\n");
    window_left_ = display.has_window();
  }

  std::unique_ptr<TempTree> tree_;
  std::unique_ptr<ScopedEnv> root_env_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::string root_;
  fs::path saved_cwd_;
  bool window_left_ = false;
};

// Whether `expected` appear in `lines` in this order (others may lie
// between). An entry ending in '*' matches any line with that beginning.
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (const std::string& want : expected) {
    bool prefix = !want.empty() && want.back() == '*';
    std::string stem = prefix ? want.substr(0, want.size() - 1) : want;
    while (at < lines.size() && !(prefix ? lines[at].compare(0, stem.size(), stem) == 0 : lines[at] == stem)) ++at;
    if (at == lines.size()) {
      std::string all;
      for (const std::string& l : lines) all += "  " + l + "\n";
      return ::testing::AssertionFailure() << "missing or out of order: \"" << want << "\" in\n" << all;
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}

int Count(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

TEST_F(StartupTest, HeadlessStartLogsItsStepsAndWhatIsNotYetPresent) {
  StartWindowed();
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(0), "");

  std::vector<std::string> log = LogLines();
  std::vector<std::string> expected = {
      "Opend",
      "user default LCID = 1033",
      "system default langage ID = 1033",
      "system default UI langage = 1033",
      "autholity level --------------------------------",
  };
  if (geteuid() == 0) expected.push_back("ADMINS");
  for (const char* line :
       {"USERS", "------------------------------------------------", "memory status --------------------------------",
        "dwMemoryLoad = *", "ullTotalPhys = *", "ullAvailPhys = *", "ullTotalPageFile = *", "ullAvailPageFile = *",
        "ullTotalVirtual = *", "ullAvailVirtual = *", "ullAvailExtendedVirtual = 0",
        "------------------------------------------------", "temp folder path = /tmp/"}) {
    expected.push_back(line);
  }
  for (const std::string& line :
       {"save folder path = " + root_ + "/documents/Hollowick/OrvexVS/SAVEDATA/",
        "work folder path = " + kSampleInstall + "/", std::string("sound setting = 1"),
        std::string("movie setting = 1"), std::string("full screen = 0"), std::string("monitor device = primaly"),
        std::string("[  0] DEFAULT 1920 x 1080, (32bpp 60MHz)"),
        std::string("[  9] DEFAULT 1024 x  576, (32bpp 60MHz)"), std::string("OpenMainWindow"),
        std::string("not yet present: top-level flow"), std::string("Close")}) {
    expected.push_back(line);
  }
  EXPECT_TRUE(InOrder(log, expected));
  EXPECT_EQ(Count(log, "ADMINS"), geteuid() == 0 ? 1 : 0);
  EXPECT_EQ(Count(log, "GUESTS") + Count(log, "POWER_USERS") + Count(log, "touch device detected"), 0);
  EXPECT_EQ(Count(log, "not supported CPU"), 0);
  EXPECT_EQ(NotYetPresentLines(), kPinnedNotYetPresent);
  EXPECT_EQ(Count(log, "Close"), 1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Close");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ChildNotes(), "pools sized\nfile wait pumps frames\n");
  EXPECT_EQ(fs::file_size(Path("documents/Hollowick/OrvexVS/SAVEDATA/sdata.ovx")), 368u)
      << "the settings record's first step writes the default settings file";
}

TEST_F(StartupTest, PortableKernelsWarnOnceAndStartUpGoesOn) {
  StartWindowed();
  ScopedEnv portable("ORVEX_PORTABLE_KERNELS", "1");
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(0), "");
  std::vector<std::string> log = LogLines();
  EXPECT_TRUE(InOrder(log, {"monitor device = primaly", "not supported CPU", "OpenMainWindow",
                            "not yet present: top-level flow", "Close"}));
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         U8(u8"ヴェンダリコスQX 実行エラー|ご利用のPCではヴェンダリコスQXを実行できません")});
}

TEST_F(StartupTest, NoAllowedModeEndsWithTheResolutionMessage) {
  // A 800x600 desktop offers no allowed client size; the setting is full
  // screen (missing).
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay& d) {
                d.SetMonitors({{{0, 0, 800, 600}, {800, 600, 32, 60}, {}}});
              }),
              ::testing::ExitedWithCode(0), "");
  std::vector<std::string> log = LogLines();
  EXPECT_TRUE(InOrder(log, {"full screen = 1", "display is too small", "Close"}));
  EXPECT_EQ(Count(log, "OpenMainWindow"), 0);
  EXPECT_EQ(Count(log, "Close"), 1);
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{U8(u8"ヴェンダリコスQX 実行エラー|現在の画面の解像度では『ヴェンダリコスQX "
                                        u8"対戦版』を起動できません。\\n起動環境設定で、現在の画面解像度以下になるよう"
                                        u8"\\n画面モードを変更してください。")});
}

TEST_F(StartupTest, WithoutADocumentsFolderStartUpEndsInOrder) {
  StartWindowed();
  ScopedEnv no_documents("ORVEX_DOCUMENTS_DIR", nullptr);
  ScopedEnv no_xdg("XDG_DOCUMENTS_DIR", nullptr);
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_EXIT(
      {
        platform::SetUserDatabaseHomeForTesting(std::string());
        RunWinMain([](platform::FakeDisplay&) {});
      },
      ::testing::ExitedWithCode(0), "");
  // No log can be opened: what start-up handed to it tells the story.
  std::vector<std::string> texts = Lines(ReadAll(Path("tap.txt")));
  EXPECT_TRUE(InOrder(texts, {"OpenMainWindow", "failed to create save folders"}));
  EXPECT_EQ(Count(texts, "not yet present: top-level flow"), 0);
  EXPECT_FALSE(fs::exists(Path("documents/Hollowick/OrvexVS/LOG/Orvex.log")));
}

TEST_F(StartupTest, LowColourDepthShowsItsBoxAndOpensNoWindow) {
  RunWinMain([](platform::FakeDisplay& d) { d.SetMonitors({{{0, 0, 1920, 1080}, {1920, 1080, 8, 60}, {}}}); });
  EXPECT_EQ(ChildNotes(), "WinMain returned 0\n");
  EXPECT_FALSE(window_left_);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         U8(u8"ヴェンダリコスQX 実行エラー|High Color以上のディスプレイドライバを使用してください。")});
}

TEST_F(StartupTest, WindowThatCannotBeCreatedReturnsZero) {
  StartWindowed();
  RunWinMain([](platform::FakeDisplay& d) { d.FailWindowCreation(true); });
  EXPECT_EQ(ChildNotes(), "WinMain returned 0\n");
  EXPECT_FALSE(window_left_);
  EXPECT_TRUE(Boxes().empty());
}

// A copy of the sample install folder whose first archive has a broken
// first byte.
std::string BrokenArchiveInstall(const std::string& root) {
  std::string copy = root + "/install-broken";
  fs::copy(kSampleInstall, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::fstream archive(copy + "/resfiles_00.bin", std::ios::in | std::ios::out | std::ios::binary);
  char first = 0;
  archive.read(&first, 1);
  archive.seekp(0);
  first = static_cast<char>(first ^ 0xFF);
  archive.write(&first, 1);
  return copy;
}

TEST_F(StartupTest, BrokenArchiveEndsStartUpWithItsLogLine) {
  StartWindowed();
  ScopedEnv install("ORVEX_INSTALL_DIR", BrokenArchiveInstall(root_));
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(0), "");
  std::vector<std::string> log = LogLines();
  EXPECT_EQ(Count(log, "failed to initialize link file manager"), 1);
  EXPECT_EQ(Count(log, "not yet present: top-level flow"), 0);
  EXPECT_EQ(Count(log, "Close"), 1);
}

TEST_F(StartupTest, SampleArchivesOpenWithoutTheFailureLine) {
  StartWindowed();
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Count(LogLines(), "failed to initialize link file manager"), 0);
}

}  // namespace
}  // namespace orvex::test
