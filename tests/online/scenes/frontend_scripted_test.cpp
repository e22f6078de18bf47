// The whole program headless (orvex-scenes --game) against its own local
// service, driven by tools/scenes/scripts/frontend_tour.txt: the logos,
// the title, the start menu, the option menu and the settings, going
// online through the typed login to the home page and back, and the quit
// question answered "はい".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/online/scenes/support/scenes_run.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

// A sanitized run of the tour at a load of 30 takes about a minute of wall
// time; the clock moves a frame at a time, so the script's waits do not
// shorten it.
constexpr auto kTourDeadline = std::chrono::seconds(240);

// The modal loops the trace names, in order, without repeats in a row.
std::vector<std::string> TracedLoops(const std::vector<std::string>& trace) {
  std::vector<std::string> loops;
  for (const std::string& l : trace) {
    if (l.rfind("modal ", 0) != 0) continue;
    const std::string name = l.substr(l.rfind(' ') + 1);
    if (loops.empty() || loops.back() != name) loops.push_back(name);
  }
  return loops;
}

TEST(FrontendScripted, TheTourRunsFromTheLogosToTheQuit) {
  TempTree tree;
  const std::string out = tree.Path("shots");
  const std::string trace = tree.Path("trace.txt");
  // The program writes its log only into a LOG folder that exists.
  const std::string log_dir = tree.Path("c/documents/Hollowick/OrvexVS/LOG");
  std::filesystem::create_directories(log_dir);
  ChildProcess run(ORVEX_SCENES,
                   {"--game", "--config", tree.Path("c"), "--script", ScriptPath("frontend_tour.txt"), "--out", out},
                   {"ORVEX_UI_TRACE=" + trace});
  ASSERT_TRUE(run.started());
  const std::vector<std::string> lines = LinesOf(run, std::chrono::steady_clock::now() + kTourDeadline);
  std::string all;
  for (const std::string& l : lines) all += l + "|";
  EXPECT_TRUE(Has(lines, "script done")) << all;
  EXPECT_TRUE(Has(lines, "game quit")) << all;
  EXPECT_EQ(run.Wait(20000), 0);
  for (const char* shot : {"01-logos.png", "02-title.png", "03-start.png", "04-option.png", "05-settings-battle.png",
                           "06-settings-system.png", "07-slider.png", "08-login.png", "09-home.png",
                           "10-start-again.png", "11-quit.png"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + shot)) << shot;
  }
  const std::vector<std::string> log = LogTexts(log_dir + "/Orvex.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Close"), 1) << all;
  EXPECT_EQ(std::count(log.begin(), log.end(), "begin openning"), 1);
  // The screens' loops open in the tour's order (others, the message
  // windows and the online mode's own, come between them), the last one
  // the quit question.
  const std::vector<std::string> loops = TracedLoops(FileLines(trace));
  auto at = loops.begin();
  for (const char* name :
       {"CStartupTitleDialog", "CStartupVSOnlineDialog", "CStartupOptionDialog", "CStartupConfigurationDlg",
        "CNetCertifyDialog", "online::COnlineMainManager", "CStartupVSOnlineDialog", "CYNWindow"}) {
    at = std::find(at, loops.end(), name);
    EXPECT_NE(at, loops.end()) << name << " not in order in the trace";
  }
  ASSERT_FALSE(loops.empty());
  EXPECT_EQ(loops.back(), "CYNWindow");
}

}  // namespace
}  // namespace orvex::test
