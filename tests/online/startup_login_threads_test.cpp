// A login started inside the running program, over its provisional
// services, against the local game service: the chain gets as far as the
// credentials dialog, which is not present yet and so answers cancelled,
// and the login ends failed with nothing sent past the negotiation.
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

#include "app/startup.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "foundation/registry.h"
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
    platform::SetMessageBoxHookForTesting({});
    SetErrLogTapForTesting({});
    SetFileWaitHook(nullptr);
    SetFramePumpHook(nullptr);
    platform::ReleaseSingleInstance();
  }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // The program up to its top-level flow, where a login starts; then the
  // quit message.
  void RunProgramWithALogin() {
    platform::FakeDisplay display;
    const std::string notes = Path("child.txt");
    platform::SetMessageBoxHookForTesting([notes](const platform::MessageBoxCall& call) {
      Append(notes, "box " + call.text + "\n");
      return platform::MessageBoxAnswer::Ok;
    });
    SetErrLogTapForTesting([notes, &display](const char* text) {
      if (std::string(text) != "not yet present: top-level flow\n") return;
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

TEST_F(StartupLogin, EndsFailedAtTheDialogThatIsNotYetPresent) {
  EXPECT_EXIT(RunProgramWithALogin(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadWholeFile(Path("child.txt")), "login 0\n");
  const Lines log = LogTexts(Path("documents/Hollowick/OrvexVS/LOG/Orvex.log"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "not yet present: login dialogs"), 1);
  // In order: the patch level read as the login starts, the connecting
  // animation pumping its frames, the negotiation's own reading, the dialog,
  // and then the flow's line (the log is written after its tap ran the
  // login) and the close.
  const Lines expected = {"CheckProductInfo PL=1",           "not yet present: connecting animation",
                          "CheckProductInfo PL=1",           "not yet present: login dialogs",
                          "not yet present: top-level flow", "Close"};
  auto at = log.begin();
  for (const std::string& line : expected) {
    at = std::find(at, log.end(), line);
    ASSERT_NE(at, log.end()) << "missing or out of order: " << line << "\n"
                             << ReadWholeFile(Path("documents/Hollowick/OrvexVS/LOG/Orvex.log"));
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), "online step timed out"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Close"), 1);
  // The service saw the session open and the negotiation, and no
  // credentials.
  const std::string requests = service_->Control(R"({"op": "log"})");
  EXPECT_NE(requests.find("ps-register"), std::string::npos) << requests;
  EXPECT_NE(requests.find(".negotiation"), std::string::npos) << requests;
  EXPECT_EQ(requests.find(".authentication"), std::string::npos) << requests;
}

}  // namespace
}  // namespace online
