// WinMain in-process over the program's provisional services and the
// scripted display. Runs that end the process happen in a child (a
// threadsafe death test, which re-runs the test from its start); the child
// finds the parent's folder through ORVEX_STARTUP_TEST_ROOT and leaves its
// observations there as files for the parent to read.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/battle_online.h"
#include "app/battle_presentation.h"
#include "app/battle_ui.h"
#include "app/main_window.h"
#include "battle/entry.h"
#include "battle/run.h"
#include "battle/state.h"
#include "battle/world.h"
#include "data/resources/game_config.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "data/resources/game_config_services.h"
#include "data/resources/link_directory.h"
#include "foundation/hvgl/memory_pools.h"
#include "online/manager/match_parts.h"
#include "platform/frame_window.h"
#include "platform/input/touch_api.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "platform/testing/fake_display.h"
#include "platform/user_folders.h"
#include "platform/win_constants.h"
#include "foundation/registry.h"
#include "graphics/images/image_group_table.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

// The sample tree's install folder: the resource archives start-up opens.
const std::string kSampleInstall = std::string(ORVEX_BINARY_DIR) + "/sample/install";

constexpr char kRootVariable[] = "ORVEX_STARTUP_TEST_ROOT";
constexpr uint32_t kProbeMessage = 0x8123;

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

using orvex::test::ReadWholeFile;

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
    SetConfigVolumeHook(nullptr);
    platform::ReleaseSingleInstance();
    // A start that returned in this process (the window not made, the
    // colour depth too low) installed the battle presentation and ends
    // without the program's exit: its scene goes now, while the pools its
    // window sits in stand, not at the process's end after them.
    UninstallBattlePresentation();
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
    for (const std::string& line : Lines(ReadWholeFile(Path("documents/Hollowick/OrvexVS/LOG/Orvex.log")))) {
      std::size_t tab = line.find('\t');
      texts.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return texts;
  }
  // The log's lines that begin with "not yet present": every service the
  // program calls exists, so a start-up logs none.
  std::vector<std::string> NotYetPresentLines() const {
    std::vector<std::string> found;
    const std::string prefix = "not yet present";
    for (const std::string& line : LogLines()) {
      if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    }
    return found;
  }
  // The message boxes the run showed, as "caption|text" with "\n" kept as
  // the two characters.
  std::vector<std::string> Boxes() const { return Lines(ReadWholeFile(Path("boxes.txt"))); }
  std::string ChildNotes() const { return ReadWholeFile(Path("child.txt")); }

  // The run itself, in whichever process it happens: the scripted display,
  // boxes answered and recorded, and at the flow's first line the checks that
  // need the running program, then the quit message.
  // With `flow`, RunProgram runs it in place of the game's flow.
  void RunWinMain(const std::function<void(platform::FakeDisplay&)>& script, void (*flow)() = nullptr) {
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
    SetErrLogTapForTesting([notes, tap, &display, probe = probe_, end_at = end_at_](const char* text) {
      Append(tap, text);
      if (!end_at.empty() && end_at == text) std::_Exit(0);
      if (std::string(text) != "begin openning\n") return;
      bool pools = true;
      for (int i = 0; i < kMemoryPoolCount; ++i) {
        int capacity = g_memory_pools[static_cast<std::size_t>(i)]->GetCapacity();
        if (capacity <= kMemoryPoolSizes[static_cast<std::size_t>(i)] - 128 ||
            capacity > kMemoryPoolSizes[static_cast<std::size_t>(i)]) {
          pools = false;
        }
      }
      Append(notes, pools ? "pools sized\n" : "pools wrong\n");
      char pen[48];
      std::snprintf(pen, sizeof pen, "pen property 0x%X\n", platform::GetPenServicePropertyForTesting());
      Append(notes, pen);
      platform::PostToFrameWindow(kProbeMessage, 0, 0);
      CallFileWaitHook();
      Append(notes, platform::PostedMessageCount() == 0 ? "file wait pumps frames\n" : "file wait pumps nothing\n");
      if (probe) Append(notes, probe());
      display.InjectWindowEvent(platform::BackendEvent::Type::kQuit);
    });
    int rc = flow != nullptr ? RunProgram(flow)
                             : WinMain(static_cast<AppInstance>(1), AppInstance::kNone, "", platform::SW_SHOWNORMAL);
    Append(notes, "WinMain returned " + std::to_string(rc) + "\n");
    window_left_ = display.has_window();
  }

  // Further observations inside the running program (after the others).
  std::function<std::string()> probe_;
  // A log line at which the run ends at once (exit code 0), or none.
  std::string end_at_;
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

TEST_F(StartupTest, HeadlessStartLogsItsStepsAndNothingNotYetPresent) {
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
        std::string("begin openning"), std::string("Close")}) {
    expected.push_back(line);
  }
  EXPECT_TRUE(InOrder(log, expected));
  EXPECT_EQ(Count(log, "ADMINS"), geteuid() == 0 ? 1 : 0);
  EXPECT_EQ(Count(log, "GUESTS") + Count(log, "POWER_USERS") + Count(log, "touch device detected"), 0);
  EXPECT_EQ(Count(log, "not supported CPU"), 0);
  EXPECT_TRUE(NotYetPresentLines().empty()) << NotYetPresentLines().front();
  EXPECT_EQ(Count(log, "failed to create effect manager") + Count(log, "failed to create anime manager"), 0);
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("bad effect kind"), std::string::npos) << line;
    EXPECT_EQ(line.find("InitSoundManager"), std::string::npos) << "the sound manager starts: " << line;
  }
  EXPECT_EQ(Count(log, "Close"), 1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Close");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ChildNotes(), "pools sized\npen property 0x10001\nfile wait pumps frames\n");
  EXPECT_EQ(fs::file_size(Path("documents/Hollowick/OrvexVS/SAVEDATA/sdata.ovx")), 368u)
      << "the settings record's first step writes the default settings file";
}

void ToolFlow() { g_err_log.Write("tool flow\n"); }

// RunProgram runs another flow inside the program's own start-up and end:
// the flow once after the window opens, no game flow, one "Close".
TEST_F(StartupTest, RunProgramRunsTheGivenFlow) {
  StartWindowed();
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}, ToolFlow), ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> log = LogLines();
  EXPECT_TRUE(InOrder(log, {"OpenMainWindow", "tool flow", "Close"}));
  EXPECT_EQ(Count(log, "tool flow"), 1);
  EXPECT_EQ(Count(log, "begin openning"), 0);
  EXPECT_EQ(Count(log, "Close"), 1);
  EXPECT_EQ(log.back(), "Close");
}

// The program's battle world exists with the shell's interface and online
// binding in its slots, over the battle arena and the tallies; saving the
// battle's view settings writes the settings file.
TEST_F(StartupTest, TheBattleWorldRunsOverTheShellsBindings) {
  StartWindowed();
  const std::string settings = Path("documents/Hollowick/OrvexVS/SAVEDATA/sdata.ovx");
  probe_ = [settings] {
    battle::BattleWorld* world = g_p_battle_world;
    if (world == nullptr) return std::string("no world\n");
    std::string out = "world\n";
    out += dynamic_cast<ShellBattleUi*>(world->ui()) == &GetShellBattleUi() ? "shell interface\n" : "other interface\n";
    out += world->online() == &GetShellBattleOnline() ? "shell online\n" : "other online\n";
    out += world->lockstep_link()->Transport() == nullptr ? "no transport\n" : "a transport\n";
    // The battle arena is taken from the battle pool when a battle opens,
    // not at start-up.
    out += world->allocator() == nullptr && g_memory_pool8.GetUsedSize() < static_cast<int>(battle::kBattleArenaSize)
               ? "no battle arena while no battle is open\n"
               : "a battle arena held while no battle is open\n";
    out += world->tallies() != nullptr ? "tallies\n" : "no tallies\n";
    const online::MatchParts parts = online::GetDefaultMatchParts();
    const online::MatchParts production = online::OnlineManagerMatchParts();
    out += parts.socket == production.socket && parts.net == production.net && parts.random == production.random
               ? "production match parts\n"
               : "no match parts\n";
    battle::BtlResult result{};
    battle::BtlSetup setup;
    setup.Init();
    out += battle::RunOnlineBattle(*world, 0, &result, setup) == 0 ? "no online battle without a connection\n"
                                                                   : "an online battle\n";
    const std::string before = ReadWholeFile(settings);
    battle::BattleState s = world->state();
    s.m_battle_mode = 0;
    s.m_speed = (GetBattleSpeedSetting() + 1) % 3;
    battle::SaveViewSettings(s);
    out += !before.empty() && ReadWholeFile(settings) != before ? "view settings saved\n" : "view settings not saved\n";
    return out;
  };
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ChildNotes(),
            "pools sized\npen property 0x10001\nfile wait pumps frames\nworld\nshell interface\nshell online\n"
            "no transport\nno battle arena while no battle is open\ntallies\nproduction match parts\n"
            "no online battle without a connection\n"
            "view settings saved\n");
  EXPECT_TRUE(NotYetPresentLines().empty()) << NotYetPresentLines().front();
}

TEST_F(StartupTest, PortableKernelsWarnOnceAndStartUpGoesOn) {
  StartWindowed();
  ScopedEnv portable("ORVEX_PORTABLE_KERNELS", "1");
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(0), "");
  std::vector<std::string> log = LogLines();
  EXPECT_TRUE(
      InOrder(log, {"monitor device = primaly", "not supported CPU", "OpenMainWindow", "begin openning", "Close"}));
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         U8(u8"ヴェンダリコスQX 実行エラー|ご利用のPCではヴェンダリコスQXを実行できません")});
}

TEST_F(StartupTest, NoAllowedModeEndsWithTheResolutionMessage) {
  // A 800x600 desktop offers no allowed client size; the setting is full
  // screen (missing).
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay& d) {
                d.SetMonitors({{{0, 0, 800, 600}, {800, 600, 32, 60}, {}}});
              }),
              ::testing::ExitedWithCode(kStartFailureExitCode), "Orvex: start-up failed: display is too small\n");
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
      ::testing::ExitedWithCode(kStartFailureExitCode), "start-up failed: failed to create save folders");
  // No log can be opened: what start-up handed to it tells the story.
  std::vector<std::string> texts = Lines(ReadWholeFile(Path("tap.txt")));
  EXPECT_TRUE(InOrder(texts, {"OpenMainWindow", "failed to create save folders"}));
  EXPECT_EQ(Count(texts, "begin openning"), 0);
  EXPECT_FALSE(fs::exists(Path("documents/Hollowick/OrvexVS/LOG/Orvex.log")));
}

TEST_F(StartupTest, LowColourDepthShowsItsBoxAndOpensNoWindow) {
  testing::internal::CaptureStderr();
  RunWinMain([](platform::FakeDisplay& d) { d.SetMonitors({{{0, 0, 1920, 1080}, {1920, 1080, 8, 60}, {}}}); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Orvex: start-up failed: the display's colour depth is below High Color\n");
  EXPECT_EQ(ChildNotes(), "WinMain returned 2\n");
  EXPECT_FALSE(window_left_);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         U8(u8"ヴェンダリコスQX 実行エラー|High Color以上のディスプレイドライバを使用してください。")});
}

TEST_F(StartupTest, AnotherInstanceThatTakesNoRaiseRequestIsAFailure) {
  StartWindowed();
  // The lock is held here, and nobody listens on the socket.
  const int lock =
      open(platform::SingleInstanceLockPath(kFrameWindowClassName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  testing::internal::CaptureStderr();
  RunWinMain([](platform::FakeDisplay&) {});
  close(lock);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Orvex: start-up failed: another instance is running and did not take the request to come to the "
            "front\n");
  EXPECT_EQ(ChildNotes(), "WinMain returned 2\n");
  EXPECT_FALSE(window_left_);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(StartupTest, WindowThatCannotBeCreatedEndsWithTheFailureCode) {
  StartWindowed();
  testing::internal::CaptureStderr();
  RunWinMain([](platform::FakeDisplay& d) { d.FailWindowCreation(true); });
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Orvex: start-up failed: "), std::string::npos);
  EXPECT_EQ(ChildNotes(), "WinMain returned 2\n");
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
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(kStartFailureExitCode),
              "Orvex: start-up failed: failed to initialize link file manager\n");
  std::vector<std::string> log = LogLines();
  EXPECT_EQ(Count(log, "failed to initialize link file manager"), 1);
  EXPECT_EQ(Count(log, "begin openning"), 0);
  EXPECT_EQ(Count(log, "Close"), 1);
}

TEST_F(StartupTest, SampleArchivesOpenWithoutTheFailureLine) {
  StartWindowed();
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Count(LogLines(), "failed to initialize link file manager"), 0);
}

// A copy of the sample install folder under the test's root, made once
// (the death test's child runs the test again and finds it there).
std::string InstallCopy(const std::string& root, const std::string& name) {
  const std::string copy = root + "/" + name;
  if (!fs::exists(copy)) fs::copy(kSampleInstall, copy, fs::copy_options::recursive);
  return copy;
}

void Truncate(const std::string& path, std::uintmax_t size) {
  if (fs::exists(path) && fs::file_size(path) > size) fs::resize_file(path, size);
}

// Spoils a container's block table: the count of blocks and the first
// entries become 0xFF bytes.
void SpoilBlockTable(const std::string& path) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(0);
  const std::string junk(24, '\xFF');
  f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// Spoils the resource that holds image group `group` in an install copy:
// its bytes garbled or zeroed, or its directory entry emptied.
enum class GroupSpoil { kGarbage, kZeroed, kEmptied };

void SpoilImageGroup(const std::string& install, int group, GroupSpoil how) {
  int archive = -1;
  int index = -1;
  LocateResource(ImageGroupTable[static_cast<size_t>(group)].resource_id, &archive, &index);
  ASSERT_GE(archive, 0);
  const std::string path = install + "/" + kResourceArchiveNames[archive];
  const uint64_t file_size = fs::file_size(path);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<uint8_t> directory(kLinkHeadSize);
  f.read(reinterpret_cast<char*>(directory.data()), static_cast<std::streamsize>(directory.size()));
  const LinkDirectoryCheck check = ParseLinkDirectory(directory.data(), file_size, kResourceArchiveMinEntries[archive]);
  ASSERT_EQ(check.status, LinkDirectoryStatus::kOk) << path;
  directory.resize(check.directory_bytes);
  f.seekg(0);
  f.read(reinterpret_cast<char*>(directory.data()), static_cast<std::streamsize>(directory.size()));
  LinkResourceSpan span{};
  ASSERT_TRUE(FindLinkResource(directory.data(), static_cast<uint32_t>(index), file_size, &span));
  if (how == GroupSpoil::kEmptied) {
    const uint32_t zero = 0;
    f.seekp(static_cast<std::streamoff>(kLinkHeadSize + kLinkEntrySize * static_cast<size_t>(index) + 4));
    f.write(reinterpret_cast<const char*>(&zero), sizeof zero);
    return;
  }
  std::string bytes(span.size, '\0');
  uint32_t x = 0x9E3779B9u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    if (how == GroupSpoil::kGarbage) c = static_cast<char>(x);
  }
  f.seekp(static_cast<std::streamoff>(span.start));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct DataFault {
  const char* name;
  std::function<void(const std::string& install, const std::string& root)> spoil;
  int exit_code;
  const char* stderr_line;  // what standard error must hold, or "" for nothing
  const char* log_line;     // a line the log (or the log tap) must hold
};

void PrintTo(const DataFault& f, std::ostream* os) { *os << f.name; }

class StartupDataFaults : public StartupTest, public ::testing::WithParamInterface<DataFault> {};

// Each start-up file the program cannot run without, missing or damaged:
// a log line, one line on standard error and a non-zero exit, whether or
// not the LOG folder exists. A message folder without files is logged and
// start-up goes on.
TEST_P(StartupDataFaults, EndWithALineOnStandardErrorAndTheirCode) {
  const DataFault& fault = GetParam();
  StartWindowed();
  const std::string install = InstallCopy(root_, "install-fault");
  fault.spoil(install, root_);
  ScopedEnv env("ORVEX_INSTALL_DIR", install);
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(fault.exit_code), fault.stderr_line);
  std::vector<std::string> taps = Lines(ReadWholeFile(Path("tap.txt")));
  EXPECT_EQ(Count(taps, fault.log_line), 1) << ReadWholeFile(Path("tap.txt"));
  EXPECT_EQ(Count(taps, "begin openning"), fault.exit_code == 0 ? 1 : 0);
}

const std::string kScenario = "/Scenario/Scenario0.dat";
const std::string kAdjust = "/AdjustParam/AdjustParam.dat";
constexpr char kScenarioLine[] = "failed to load scenario 0 (Scenario/Scenario0.dat)";
constexpr char kAdjustLine[] = "failed to load the tuning constants (AdjustParam/AdjustParam.dat)";
constexpr char kScenarioError[] = "Orvex: start-up failed: failed to load scenario 0 .Scenario/Scenario0.dat.\n";
constexpr char kAdjustError[] =
    "Orvex: start-up failed: failed to load the tuning constants .AdjustParam/AdjustParam.dat.\n";

INSTANTIATE_TEST_SUITE_P(
    Files, StartupDataFaults,
    ::testing::Values(
        DataFault{"ArchiveMissingAndNoLogFolder",
                  [](const std::string& i, const std::string& root) {
                    fs::remove(i + "/resfiles_00.bin");
                    fs::remove_all(root + "/documents/Hollowick/OrvexVS/LOG");
                  },
                  kStartFailureExitCode, "Orvex: start-up failed: failed to initialize link file manager\n",
                  "failed to initialize link file manager"},
        DataFault{"ScenarioMissing", [](const std::string& i, const std::string&) { fs::remove(i + kScenario); },
                  kStartFailureExitCode, kScenarioError, kScenarioLine},
        DataFault{"ScenarioTruncated", [](const std::string& i, const std::string&) { Truncate(i + kScenario, 40); },
                  kStartFailureExitCode, kScenarioError, kScenarioLine},
        DataFault{"ScenarioBadBlockTable",
                  [](const std::string& i, const std::string&) { SpoilBlockTable(i + kScenario); },
                  kStartFailureExitCode, kScenarioError, kScenarioLine},
        DataFault{"AdjustParamMissing", [](const std::string& i, const std::string&) { fs::remove(i + kAdjust); },
                  kStartFailureExitCode, kAdjustError, kAdjustLine},
        DataFault{"AdjustParamTruncated", [](const std::string& i, const std::string&) { Truncate(i + kAdjust, 40); },
                  kStartFailureExitCode, kAdjustError, kAdjustLine},
        DataFault{"AdjustParamBadBlockTable",
                  [](const std::string& i, const std::string&) { SpoilBlockTable(i + kAdjust); }, kStartFailureExitCode,
                  kAdjustError, kAdjustLine},
        DataFault{"MessageGroupGarbled",
                  [](const std::string& i, const std::string&) { SpoilImageGroup(i, 83, GroupSpoil::kGarbage); },
                  kStartFailureExitCode,
                  "Orvex: start-up failed: image group 83 could not be loaded; the game data needs reinstalling\n",
                  "image group 83 could not be loaded; the game data needs reinstalling"},
        DataFault{"MessageGroupZeroed",
                  [](const std::string& i, const std::string&) { SpoilImageGroup(i, 83, GroupSpoil::kZeroed); },
                  kStartFailureExitCode,
                  "Orvex: start-up failed: image group 83 could not be loaded; the game data needs reinstalling\n",
                  "image group 83 could not be loaded; the game data needs reinstalling"},
        DataFault{"StartupGroupEmptied",
                  [](const std::string& i, const std::string&) { SpoilImageGroup(i, 88, GroupSpoil::kEmptied); },
                  kStartFailureExitCode,
                  "Orvex: start-up failed: image group 88 could not be loaded; the game data needs reinstalling\n",
                  "image group 88 could not be loaded; the game data needs reinstalling"},
        DataFault{"MessageFolderEmptied",
                  [](const std::string& i, const std::string&) {
                    for (const auto& e : fs::directory_iterator(i + "/Msg")) fs::remove(e.path());
                  },
                  0, "", "failed to create message manager: no message file could be read"},
        DataFault{"MessageFolderRemoved", [](const std::string& i, const std::string&) { fs::remove_all(i + "/Msg"); },
                  0, "", "failed to create message manager: no message file could be read"}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO in place of each start-up file is refused at once, as if the file
// were missing: start-up neither hangs nor reads it.
struct FifoCase {
  const char* name;
  const char* path;  // under the install copy ("install/...") or the test root
  int exit_code;
};

void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.name; }

class StartupFifo : public StartupTest, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(StartupFifo, IsRefusedLikeAMissingFile) {
  const FifoCase& c = GetParam();
  StartWindowed();
  const std::string install = InstallCopy(root_, "install-fifo");
  std::string where = std::string(c.path);
  if (where.compare(0, 8, "install/") == 0) {
    where = install + where.substr(7);
  } else if (where == "registry.ini") {
    where = platform::RegistryStorePath();
  } else {
    where = Path(where);
  }
  struct stat st {};
  if (stat(where.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
    fs::create_directories(fs::path(where).parent_path());
    fs::remove(where);
    ASSERT_EQ(mkfifo(where.c_str(), 0600), 0) << where;
  }
  ScopedEnv env("ORVEX_INSTALL_DIR", install);
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(c.exit_code), "");
  if (c.exit_code == 0) {
    // The file the program writes replaced the FIFO.
    struct stat after {};
    ASSERT_EQ(stat(where.c_str(), &after), 0);
    EXPECT_TRUE(S_ISREG(after.st_mode)) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartupFifo,
    ::testing::Values(FifoCase{"SettingsStore", "registry.ini", 0},
                      FifoCase{"FirstArchive", "install/resfiles_00.bin", kStartFailureExitCode},
                      FifoCase{"Scenario", "install/Scenario/Scenario0.dat", kStartFailureExitCode},
                      FifoCase{"AdjustParam", "install/AdjustParam/AdjustParam.dat", kStartFailureExitCode},
                      FifoCase{"SettingsFile", "documents/Hollowick/OrvexVS/SAVEDATA/sdata.ovx", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A windowed store whose window size is missing or out of range starts at
// the default size (written back) instead of ending with the resolution box.
struct WindowSizeCase {
  const char* name;
  int64_t width, height;  // -1: missing
};

void PrintTo(const WindowSizeCase& c, std::ostream* os) { *os << c.name; }

class StartupWindowSize : public StartupTest, public ::testing::WithParamInterface<WindowSizeCase> {};

TEST_P(StartupWindowSize, FallsBackToTheDefaultSize) {
  const WindowSizeCase& c = GetParam();
  platform::SettingsStore store(platform::RegistryStorePath());
  store.CreateFolder();
  ASSERT_EQ(store.WriteDword(kSettingsKeyPath, "ScreenMode", 0), 0);
  if (c.width >= 0) {
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, "WindowSizeX", static_cast<uint32_t>(c.width)), 0);
  }
  if (c.height >= 0) {
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, "WindowSizeY", static_cast<uint32_t>(c.height)), 0);
  }
  EXPECT_EXIT(RunWinMain([](platform::FakeDisplay&) {}), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
  // Settled before the window (and the log file) opens: the tap has it.
  std::vector<std::string> taps = Lines(ReadWholeFile(Path("tap.txt")));
  EXPECT_TRUE(
      InOrder(taps, {"window size missing or out of range: *", "full screen = 0", "OpenMainWindow", "begin openning"}));
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(store.ReadDword(kSettingsKeyPath, "WindowSizeX", &width));
  ASSERT_TRUE(store.ReadDword(kSettingsKeyPath, "WindowSizeY", &height));
  EXPECT_GE(width, 1024u);
  EXPECT_LE(width, 1920u);
  EXPECT_GE(height, 576u);
  EXPECT_LE(height, 1200u);
}

INSTANTIATE_TEST_SUITE_P(Store, StartupWindowSize,
                         ::testing::Values(WindowSizeCase{"HeightMissing", 1280, -1},
                                           WindowSizeCase{"WidthAllOnes", 0xFFFFFFFF, 720},
                                           WindowSizeCase{"HeightTopBitOnly", 1280, 0x80000000},
                                           WindowSizeCase{"BothMissing", -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts killed in the middle of a settings write, at every write a start
// makes: the new store is written and synced beside the old one and the
// process dies before the rename. Each is followed by an undisturbed start.
// The store is whole after every kill (each line a section or a value),
// keeps the value the starts never write, and ends as an undisturbed start
// leaves it: a fresh store at the display's 1920x1080 in full screen, the
// sample's windowed preset unchanged.
struct KilledWritesCase {
  const char* name;
  bool windowed_preset;
  uint32_t screen_mode, width, height;  // what the store ends with
};

void PrintTo(const KilledWritesCase& c, std::ostream* os) { *os << c.name; }

class StartupKilledDuringSettingsWrites : public StartupTest, public ::testing::WithParamInterface<KilledWritesCase> {
 protected:
  // Every line a section, a DWORD or a string value.
  static ::testing::AssertionResult Whole(const std::string& text) {
    for (const std::string& line : Lines(text)) {
      const bool section = line.size() >= 2 && line.front() == '[' && line.back() == ']';
      const std::size_t eq = line.find('=');
      const bool dword = eq != std::string::npos && line.compare(eq, 7, "=dword:") == 0 && line.size() == eq + 15;
      const bool string = eq != std::string::npos && line.compare(eq, 8, "=string:") == 0;
      if (!section && !dword && !string) return ::testing::AssertionFailure() << "line \"" << line << "\" in\n" << text;
    }
    return ::testing::AssertionSuccess();
  }
  // The start itself; with `kill_at` > 0 the process dies at that write.
  void Start(int kill_at) {
    const std::string writes = Path("writes.txt");
    // The store calls a copy of the hook: the count lives outside it.
    auto count = std::make_shared<int>(0);
    const std::string tap = Path("tap.txt");
    platform::SetSettingsStoreFaultForTesting([writes, tap, kill_at, count](const std::string&) {
      Append(writes, "write\n");
      Append(tap, "settings write\n");
      if (++*count == kill_at) raise(SIGKILL);
      return 0;
    });
    RunWinMain([](platform::FakeDisplay&) {});
  }
};

TEST_P(StartupKilledDuringSettingsWrites, LoseNothingAndEndAtTheUndisturbedSize) {
  const KilledWritesCase& c = GetParam();
  const bool parent = tree_ != nullptr;  // the death tests' children run this body again
  const std::string store_path = platform::RegistryStorePath();
  platform::SettingsStore store(store_path);
  const auto reset = [&] {
    fs::remove(store_path);
    fs::remove(store_path + ".tmp");
    fs::remove(Path("writes.txt"));
    SetSetting("MatchServerPort", 3594);
    if (c.windowed_preset) StartWindowed();
  };
  // How many writes an undisturbed start makes, all before the main window
  // opens: the starts after a kill end there.
  if (parent) {
    reset();
    fs::remove(Path("tap.txt"));
  }
  EXPECT_EXIT(Start(0), ::testing::ExitedWithCode(0), "");
  const int writes = parent ? static_cast<int>(Lines(ReadWholeFile(Path("writes.txt"))).size()) : 0;
  if (parent) {
    EXPECT_GT(writes, 0);
    EXPECT_TRUE(Whole(ReadWholeFile(store_path)));
    const std::vector<std::string> taps = Lines(ReadWholeFile(Path("tap.txt")));
    const auto opened = std::find(taps.begin(), taps.end(), "OpenMainWindow");
    ASSERT_NE(opened, taps.end());
    EXPECT_EQ(std::count(opened, taps.end(), "settings write"), 0);
  }
  end_at_ = "OpenMainWindow\n";
  for (int kill_at = 1; kill_at <= (parent ? writes : 64); ++kill_at) {
    SCOPED_TRACE("killed at write " + std::to_string(kill_at));
    if (parent) reset();
    EXPECT_EXIT(Start(kill_at), ::testing::KilledBySignal(SIGKILL), "");
    if (parent) {
      EXPECT_TRUE(Whole(ReadWholeFile(store_path)));
      uint32_t port = 0;
      EXPECT_TRUE(store.ReadDword(kSettingsKeyPath, "MatchServerPort", &port) && port == 3594);
    }
    EXPECT_EXIT(Start(0), ::testing::ExitedWithCode(0), "");
    if (!parent) continue;
    EXPECT_TRUE(Whole(ReadWholeFile(store_path)));
    uint32_t port = 0, screen_mode = 9, width = 0, height = 0;
    EXPECT_TRUE(store.ReadDword(kSettingsKeyPath, "MatchServerPort", &port) && port == 3594);
    EXPECT_TRUE(store.ReadDword(kSettingsKeyPath, "ScreenMode", &screen_mode));
    EXPECT_TRUE(store.ReadDword(kSettingsKeyPath, "WindowSizeX", &width));
    EXPECT_TRUE(store.ReadDword(kSettingsKeyPath, "WindowSizeY", &height));
    EXPECT_EQ(screen_mode, c.screen_mode);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

INSTANTIATE_TEST_SUITE_P(Store, StartupKilledDuringSettingsWrites,
                         ::testing::Values(KilledWritesCase{"Fresh", false, 1, 1920, 1080},
                                           KilledWritesCase{"WindowedPreset", true, 0, 1280, 720}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex::test
