// The program as a child process over the sample tree on the dummy video
// driver: a quit signal at any point of the flow ends it in order (exit
// code 0, the log closed once). The UI trace says where the flow is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/registry.h"
#include "platform/settings_store.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

const std::string kProgram = std::string(ORVEX_BINARY_DIR) + "/app/orvex";
const std::string kSampleInstall = std::string(ORVEX_BINARY_DIR) + "/sample/install";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class QuitPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.MakeDir("documents/Hollowick/OrvexVS/LOG");
    tree_.MakeDir("config");
    platform::SettingsStore store(platform::RegistryStorePathIn(tree_.root() + "/config"));
    store.CreateFolder();
    // The dummy driver's one display is 1024 x 768: full screen at its size.
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, "ScreenMode", 1), 0);
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, "WindowSizeX", 1024), 0);
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, "WindowSizeY", 768), 0);
  }

  std::vector<std::string> Env() const {
    return {"ORVEX_INSTALL_DIR=" + kSampleInstall, "ORVEX_DOCUMENTS_DIR=" + tree_.root() + "/documents",
            "XDG_CONFIG_HOME=" + tree_.root() + "/config", "ORVEX_UI_TRACE=" + Trace()};
  }
  std::string Trace() const { return tree_.root() + "/trace.txt"; }
  // The log's texts without their time stamps.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> texts;
    for (const std::string& line : Lines(ReadWholeFile(tree_.root() + "/documents/Hollowick/OrvexVS/LOG/Orvex.log"))) {
      const std::size_t tab = line.find('\t');
      texts.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return texts;
  }
  // Waits for a line of the log (or of the trace) that starts with `stem`.
  bool WaitFor(bool trace, const std::string& stem, int timeout_ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<std::string> lines = trace ? Lines(ReadWholeFile(Trace())) : LogLines();
      for (const std::string& line : lines) {
        if (line.compare(0, stem.size(), stem) == 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TempTree tree_;
};

// Where the signal arrives: during the logos (a frame loop of the flow's
// own), or while the title's modal loop waits for a click.
TEST_F(QuitPaths, ASignalAnywhereInTheOpeningEndsTheRunInOrder) {
  struct Row {
    const char* where;
    int sig;
    bool at_title;
  };
  for (const Row& row : {Row{"logos, SIGTERM", SIGTERM, false}, Row{"title, SIGTERM", SIGTERM, true},
                         Row{"title, SIGINT", SIGINT, true}}) {
    SCOPED_TRACE(row.where);
    std::filesystem::remove(Trace());
    std::filesystem::remove(tree_.root() + "/documents/Hollowick/OrvexVS/LOG/Orvex.log");
    ChildProcess child(kProgram, {}, Env());
    ASSERT_TRUE(child.started());
    // A loaded machine starts the sanitizer build slowly.
    ASSERT_TRUE(WaitFor(false, "begin openning", 60000));
    if (row.at_title) {
      ASSERT_TRUE(WaitFor(true, "modal 1 CStartupTitleDialog", 60000));
    }
    child.Signal(row.sig);
    EXPECT_EQ(child.Wait(5000), 0);
    const std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Close");
    EXPECT_EQ(std::count(log.begin(), log.end(), "Close"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "end openning"), 0) << "the title was never accepted";
  }
}

}  // namespace
}  // namespace orvex::test
