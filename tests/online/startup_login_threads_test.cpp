// A login started inside the running program against the local game
// service, stopping at the real id-and-password dialog (and the notice
// dialog before it when the service has notices), which a frame-pump hook
// of the test fills in through the fake display: cancelled, typed, and
// typed after paging through the notices.
//
// The program ends its process, so the run happens in a death test's child
// (threadsafe style: the child runs the test again from its start, and
// finds the parent's folder through ORVEX_STARTUP_LOGIN_ROOT).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame_pump.h"
#include "app/startup.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "foundation/registry.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/view.h"
#include "online/client/online_client.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/service_instance.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "ui/login/login_dialogs.h"
#include "tests/support/tree_paths.h"

namespace online {
namespace {

using orvex::test::LoginHarness;
using orvex::test::ScopedEnv;
using orvex::test::ServiceInstance;
using orvex::test::TempTree;
using Lines = std::vector<std::string>;

constexpr char kRootVariable[] = "ORVEX_STARTUP_LOGIN_ROOT";
const std::string kSampleInstall = std::string(ORVEX_BINARY_DIR) + "/sample/install";

using orvex::test::ReadWholeFile;

void Append(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

Lines LogTexts(const std::string& path) {
  Lines texts;
  std::istringstream in(ReadWholeFile(path));
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    texts.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
  }
  return texts;
}

enum class Row { kCancel, kTyped, kNotices };

// SDL scancodes and the right button.
constexpr uint16_t kUsageReturn = 40;
constexpr uint16_t kUsageTab = 43;
constexpr int kRightButton = 3;

// The child's input, injected three frames after a dialog shows (after the
// modal loop's first full pass, which drops input queued at its start).
struct ChildInput {
  platform::FakeDisplay* display = nullptr;
  Row row = Row::kCancel;
  std::string pending;  // the tap's event waiting for its frames
  int frames_left = 0;
};
ChildInput g_child;

void PressKey(uint16_t usage) {
  g_child.display->InjectKey(usage, 0, true);
  g_child.display->InjectKey(usage, 0, false);
}

void InjectRowInput(const std::string& event) {
  platform::FakeDisplay& d = *g_child.display;
  if (event == "notice page") {
    PressKey(kUsageReturn);
    return;
  }
  if (g_child.row == Row::kCancel) {
    const CView* dialog = g_p_display_manager->m_p_modal_root;
    const IntPoint at = dialog != nullptr ? dialog->GetAbsolutePos() : IntPoint{0, 0};
    d.InjectButton(kRightButton, true, at.x + 20, at.y + 20);
    d.InjectButton(kRightButton, false, at.x + 20, at.y + 20);
    return;
  }
  d.InjectText("test1");
  PressKey(kUsageTab);
  d.InjectText("pass1");
  PressKey(kUsageReturn);
}

int RowPump() {
  const int quit = PumpFrame();
  if (g_child.frames_left > 0 && --g_child.frames_left == 0) InjectRowInput(g_child.pending);
  return quit;
}

class StartupLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char* inherited = std::getenv(kRootVariable)) {
      root_ = inherited;  // the death test's child: the parent set everything up
      return;
    }
    tree_ = std::make_unique<TempTree>();
    root_ = tree_->root();
    root_env_ = std::make_unique<ScopedEnv>(kRootVariable, root_);
    tree_->MakeDir("documents/Hollowick/OrvexVS/LOG");
    service_ = std::make_unique<ServiceInstance>(tree_->Path("svc"));
    ASSERT_TRUE(service_->ok());
    LoginHarness::WriteServiceSettings(service_->host(), service_->port());
    platform::SettingsStore store(platform::RegistryStorePath());
    store.CreateFolder();
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, "ScreenMode", 0), 0);
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, "WindowSizeX", 1280), 0);
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, "WindowSizeY", 720), 0);
    env_.push_back(std::make_unique<ScopedEnv>("ORVEX_INSTALL_DIR", kSampleInstall));
    env_.push_back(std::make_unique<ScopedEnv>("ORVEX_DOCUMENTS_DIR", root_ + "/documents"));
    env_.push_back(std::make_unique<ScopedEnv>("ORVEX_MSGBOX_ANSWER", nullptr));
  }
  void TearDown() override {
    SetLoginDialogTapForTesting(nullptr);
    platform::SetMessageBoxHookForTesting({});
    SetErrLogTapForTesting({});
    SetFileWaitHook(nullptr);
    SetFramePumpHook(nullptr);
    platform::ReleaseSingleInstance();
  }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // The program up to its top-level flow, where a login starts and the
  // row's input answers its dialogs; then the quit message.
  void RunProgramWithALogin(Row row, const std::string& notes) {
    platform::FakeDisplay display;
    g_child.display = &display;
    g_child.row = row;
    platform::SetMessageBoxHookForTesting([notes](const platform::MessageBoxCall& call) {
      Append(notes, "box " + call.text + "\n");
      return platform::MessageBoxAnswer::Ok;
    });
    SetLoginDialogTapForTesting([notes](const char* event, int value) {
      Append(notes, std::string(event) + " " + std::to_string(value) + "\n");
      const std::string e = event;
      if (e == "certify open" || e == "notice page") {
        g_child.pending = e;
        g_child.frames_left = 3;
      }
    });
    SetErrLogTapForTesting([notes, &display](const char* text) {
      if (std::string(text) != "begin openning\n") return;
      SetFramePumpHook(&RowPump);
      Append(notes, "login " + std::to_string(OnlineLogin(0)) + "\n");
      display.InjectWindowEvent(platform::BackendEvent::Type::kQuit);
    });
    const int rc = WinMain(static_cast<AppInstance>(1), AppInstance::kNone, "", platform::SW_SHOWNORMAL);
    Append(notes, "WinMain returned " + std::to_string(rc) + "\n");
  }

  std::unique_ptr<TempTree> tree_;
  std::unique_ptr<ScopedEnv> root_env_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::unique_ptr<ServiceInstance> service_;
  std::string root_;
};

TEST_F(StartupLogin, StopsAtTheRealDialogsAndTakesTheirAnswers) {
  const struct {
    const char* name;
    Row row;
    std::string notes;
  } rows[] = {
      {"cancel", Row::kCancel, "certify open 0\ncertify close 0\nlogin 0\n"},
      {"typed", Row::kTyped, "certify open 0\ncertify close 0\nlogin 1\n"},
      {"notices", Row::kNotices,
       "notice page 0\nnotice page 1\nnotice close 2\ncertify open 0\ncertify close 0\nlogin 1\n"},
  };
  // The death test's child runs this body again up to its own row, without
  // the parent's service handle: only the program runs there.
  const bool child = service_ == nullptr;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    if (!child && r.row == Row::kNotices) {
      service_->Control(
          R"({"op": "set", "knob": "negotiation", "method": null, "value": {"mg": "a\n^p\nb"}, "count": 1})");
    }
    const std::string notes = Path(std::string(r.name) + ".txt");
    EXPECT_EXIT(RunProgramWithALogin(r.row, notes), ::testing::ExitedWithCode(0), "");
    if (child) continue;
    EXPECT_EQ(ReadWholeFile(notes), r.notes);
    const std::string requests = service_->Control(R"({"op": "log"})");
    EXPECT_NE(requests.find("ps-register"), std::string::npos) << requests;
    EXPECT_NE(requests.find(".negotiation"), std::string::npos) << requests;
    if (r.row == Row::kCancel) {
      EXPECT_EQ(requests.find(".authentication"), std::string::npos) << requests;
    } else {
      EXPECT_NE(requests.find(".authentication"), std::string::npos) << requests;
      EXPECT_NE(requests.find(".login"), std::string::npos) << requests;
      EXPECT_NE(requests.find("test1"), std::string::npos) << requests;
    }
  }
  if (child) return;
  const Lines log = LogTexts(Path("documents/Hollowick/OrvexVS/LOG/Orvex.log"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "not yet present: login dialogs"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "online step timed out"), 0);
}

}  // namespace
}  // namespace online
