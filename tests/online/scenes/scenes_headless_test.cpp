// orvex-scenes headless against the local service, driven by UI scripts:
// the checked-in walk from the login dialog to a practice battle, and two
// runs, test1 and test2 on loopback addresses of this process, that meet
// through one service and its match server: each script waits for the
// match menu (start mode 2) and clicks versus, the matching window pairs
// the two programs, and the matching animation runs to its end before each
// run names its side and map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/resources/link_directory.h"
#include "graphics/images/image_group_table.h"
#include "online/http/crc32.h"
#include "platform/png.h"
#include "tests/online/scenes/support/scenes_run.h"
#include "tests/online/support/service_instance.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_hosts.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

// Versus: control 100 of the match menu, the scene (34) start mode 2 opens.
constexpr const char* kVersusScript =
    "wait-modal online::COnlineMainManager 3000\n"
    "expect-scene 34 3000\n"
    "click-ctl 100\n";

// How long an update run (on the machine's clock, a download being wall
// time) may take before it counts as hung; the scripted walks on the
// frames' own clock are read until they end (LinesUntilEnd).
constexpr auto kWalkDeadline = std::chrono::seconds(180);

// The scripted walks' headless frame (orvex-scenes --frame-ms): a third of
// the 16 ms frames drawn. What they check (the scenes and controls of the
// trace, the exit line, the shots written) runs on the run's clock, not
// on the frame count.
constexpr const char* kWalkFrameMs = "48";

// The scene ids of the trace's scene lines, in order.
std::vector<int> TracedScenes(const std::vector<std::string>& trace) {
  std::vector<int> scenes;
  for (const std::string& l : trace) {
    int id = -1;
    if (std::sscanf(l.c_str(), "scene %d ", &id) == 1) scenes.push_back(id);
  }
  return scenes;
}

// The clickable controls of the scene's own loop (the manager's) that
// opened after the n-th scene line of the trace.
std::vector<int> ControlsAfterScene(const std::vector<std::string>& trace, int n) {
  std::vector<int> ids;
  int seen = -1;
  bool in_loop = false;
  for (const std::string& l : trace) {
    if (l.rfind("scene ", 0) == 0) {
      seen += 1;
      in_loop = false;
    } else if (seen == n && l.rfind("modal ", 0) == 0) {
      if (in_loop) break;
      in_loop = l.find(" online::COnlineMainManager") != std::string::npos;
    } else if (seen == n && in_loop) {
      int ctl = -1;
      if (std::sscanf(l.c_str(), "ctl %d", &ctl) == 1 && l.find("vis=1 en=1 click=1") != std::string::npos) {
        ids.push_back(ctl);
      }
    }
  }
  return ids;
}

// Runs a checked-in script from the login dialog (start mode 0) to its
// end: the script done, the exit line printed, every shot written and the
// process ended cleanly. Returns the run's UI trace.
std::vector<std::string> WalkFromLogin(const char* script, const char* exit_line, const std::vector<const char*>& shots,
                                       const std::function<void(const std::string& out)>& check = {}) {
  TempTree tree;
  const std::string out = tree.Path("shots");
  const std::string trace = tree.Path("trace.txt");
  ChildProcess run(ORVEX_SCENES,
                   {"--login", "test1/pass1", "--start-mode", "0", "--config", tree.Path("c"), "--script",
                    ScriptPath(script), "--out", out, "--frame-ms", kWalkFrameMs},
                   {"ORVEX_UI_TRACE=" + trace, "ORVEX_UI_TRACE_FRAMES=1"});
  EXPECT_TRUE(run.started());
  if (!run.started()) return {};
  const std::vector<std::string> lines = LinesUntilEnd(run, trace);
  std::string all;
  for (const std::string& l : lines) all += l + "|";
  EXPECT_TRUE(Has(lines, "script done")) << all;
  EXPECT_TRUE(Has(lines, exit_line)) << all;
  for (const char* shot : shots) EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + shot)) << shot;
  EXPECT_EQ(run.Wait(20000), 0);
  if (check) check(out);
  return FileLines(trace);
}

// The walk of tools/scenes/scripts/home_to_practice.txt: every wait met,
// every control found, every shot written, and practice's exit code. The
// run's UI trace names every control the script clicks: a ctl line of
// that id, visible, enabled and clickable when its loop opened. test2's
// page, opened from the ranking, is read-only: "カード" and "情報" (2, 3),
// Cancel and help, and no OK.
TEST(ScenesHeadless, HomeToPracticeScriptReachesThePracticeBattle) {
  const std::vector<std::string> traced =
      WalkFromLogin("home_to_practice.txt", "exit code 2",
                    {"01-fade-in.png", "02-login.png", "03-guide.png", "04-home.png", "05-question.png",
                     "06-ranking.png", "07-test2-page.png", "08-match-menu.png"});
  int clicks = 0;
  for (const std::string& step : FileLines(ScriptPath("home_to_practice.txt"))) {
    int id = -1;
    if (std::sscanf(step.c_str(), "click-ctl %d", &id) != 1) continue;
    clicks += 1;
    bool named = false;
    for (const std::string& l : traced) {
      int ctl = -1, x = 0, y = 0, w = 0, h = 0;
      char flags[32] = {};
      if (std::sscanf(l.c_str(), "ctl %d %d %d %d %d %31[^\n]", &ctl, &x, &y, &w, &h, flags) == 6 && ctl == id &&
          w > 0 && h > 0 && std::string(flags).rfind("vis=1 en=1 click=1 kind=", 0) == 0) {
        named = true;
      }
    }
    EXPECT_TRUE(named) << "click-ctl " << id << " names no clickable ctl line of the trace";
  }
  EXPECT_EQ(clicks, 19);
  EXPECT_EQ(TracedScenes(traced), (std::vector<int>{1, 25, 1, 25, 1, 34}));
  EXPECT_EQ(ControlsAfterScene(traced, 0), (std::vector<int>{1, 2, 3, 4, 5, 65536, 65537, 65539}));
  EXPECT_EQ(ControlsAfterScene(traced, 2), (std::vector<int>{2, 3, 65537, 65539}));
}

// After a won versus battle (start mode 1, the checked-in fixtures of
// tools/scenes/fixtures/), a script walks the battle's figures (36), the
// fame change (39) and the card draw (37) to the match menu over the home
// page (34), where practice ends the run: every shot written, the scenes
// in order. The shots' folder and the trace are given relative to the
// test's working folder, which start-up leaves for the install folder.
void WalkAfterAWin(const char* script, const char* end_result, const std::vector<const char*>& shots) {
  TempTree tree;
  const std::string here = "after_win." + std::to_string(getpid());
  const std::string out = here + "/shots";
  const std::string trace = here + "/trace.txt";
  std::filesystem::create_directories(here);
  struct Cleanup {
    std::string path;
    ~Cleanup() { std::filesystem::remove_all(path); }
  } cleanup{here};
  const std::string fixtures = std::string(ORVEX_SOURCE_DIR) + "/tools/scenes/fixtures/";
  ChildProcess run(ORVEX_SCENES,
                   {"--login", "test1/pass1", "--start-mode", "1", "--battle-result", fixtures + "win.btl",
                    "--end-result", fixtures + end_result, "--config", tree.Path("c"), "--script", ScriptPath(script),
                    "--out", out, "--frame-ms", kWalkFrameMs},
                   {"ORVEX_UI_TRACE=" + trace, "ORVEX_UI_TRACE_FRAMES=1"});
  ASSERT_TRUE(run.started());
  const std::vector<std::string> lines = LinesUntilEnd(run, trace);
  std::string all;
  for (const std::string& l : lines) all += l + "|";
  EXPECT_TRUE(Has(lines, "script done")) << all;
  EXPECT_TRUE(Has(lines, "exit code 2")) << all;
  for (const char* shot : shots) EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + shot)) << shot;
  EXPECT_EQ(run.Wait(20000), 0);
  EXPECT_EQ(TracedScenes(FileLines(trace)), (std::vector<int>{36, 39, 37, 34}));
}

// tools/scenes/scripts/after_win.txt: fame 1200 -> 1230, no rank change.
TEST(ScenesAfterBattle, AfterAWinWalksResultFameAndCardDraw) {
  WalkAfterAWin("after_win.txt", "win.end",
                {"01-progress.png", "02-result.png", "03-fame.png", "04-card-guide.png", "05-card-offers.png",
                 "06-card-drawn.png", "07-match-menu.png"});
}

// tools/scenes/scripts/after_battle.txt: fame 2500 -> 3200 crosses the
// next rank's line; the script meets the rank-up picture and the notice
// of the new ranking place (a message window inside the fame change) at
// the times the count gives them.
TEST(ScenesAfterBattle, ARankUpShowsTheNewEmblemAndTheNotice) {
  WalkAfterAWin(
      "after_battle.txt", "rankup.end",
      {"01-progress.png", "02-result.png", "03-fame-count.png", "04-fame-rankup.png", "05-notice.png",
       "06-fame-done.png", "07-card-guide.png", "08-card-offers.png", "09-card-drawn.png", "10-match-menu.png"});
}

// tools/scenes/scripts/records.txt: the detailed record (3), the history
// list (6) and a past battle (31), the ranking (25) and a player's page
// from its previous page (1, read-only: "カード", "情報", Cancel, help),
// each Cancel going back where it came from; Cancel at home ends the
// online mode (exit code 0). Back from the player's page the ranking shows
// page 2's cards as they were. The scripted "text Zeta" reaches the name
// field once a click gave it the focus, and shows in it; each search turns
// to the page of the next player named so. Every ranking page is one
// successful step (open, previous page, open again, two searches).
TEST(ScenesRecords, RecordsHistoryAndRankingOpenAndGoBack) {
  // 1280 x 720 shots: the list's cards (the scroll bar below them aside)
  // and the name field's first three text cells (its caret, at the text's
  // end, aside).
  const auto cards = [](const std::string& shot) { return ShotRect(shot, 48, 128, 1184, 385); };
  const auto name = [](const std::string& shot) { return ShotRect(shot, 175, 550, 27, 20); };
  const std::vector<std::string> traced = WalkFromLogin(
      "records.txt", "exit code 0",
      {"01-record.png", "02-history.png", "03-past-battle.png", "04-ranking.png", "05-ranking-page2.png",
       "06-player-page.png", "07-ranking-back.png", "08-ranking-name.png", "09-ranking-zeta.png",
       "10-ranking-zeta2.png"},
      [&](const std::string& out) {
        ASSERT_FALSE(cards(out + "/05-ranking-page2.png").empty());
        EXPECT_NE(cards(out + "/04-ranking.png"), cards(out + "/05-ranking-page2.png")) << "no page turned";
        EXPECT_EQ(cards(out + "/05-ranking-page2.png"), cards(out + "/07-ranking-back.png")) << "page 2 not restored";
        EXPECT_NE(name(out + "/07-ranking-back.png"), name(out + "/08-ranking-name.png")) << "the typed name not shown";
        EXPECT_NE(cards(out + "/08-ranking-name.png"), cards(out + "/09-ranking-zeta.png"))
            << "the search found no page";
        EXPECT_NE(cards(out + "/09-ranking-zeta.png"), cards(out + "/10-ranking-zeta2.png")) << "no second match";
        EXPECT_EQ(name(out + "/08-ranking-name.png"), name(out + "/10-ranking-zeta2.png")) << "the name changed";
      });
  EXPECT_EQ(TracedScenes(traced), (std::vector<int>{1, 3, 1, 6, 31, 6, 1, 25, 1, 25, 1}));
  EXPECT_EQ(ControlsAfterScene(traced, 8), (std::vector<int>{2, 3, 65537, 65539}));
  int ranking_steps = 0;
  for (const std::string& l : traced) {
    EXPECT_NE(l, "call RunGetUserRanking 0");
    ranking_steps += l == "call RunGetUserRanking 1" ? 1 : 0;
  }
  EXPECT_EQ(ranking_steps, 5);
}

// The service's update knob (mode register303): the registration answers
// an update script of `get` (an HTTPGET line) and VERSION 1.
bool SetUpdateScript(const ServiceInstance& service, const std::string& get) {
  return !service
              .Control(std::string(R"({"op": "set", "knob": "update", "method": null, "value": )") +
                       R"({"level": 2, "mode": "register303", "script": ")" + get + R"(\nVERSION 1"}})")
              .empty();
}

// An update run of orvex-scenes against `service`, test1 preset, on the
// machine's clock (a download is wall time). The update's download folder
// is one per user under the temporary folder, cleared at each update's
// start: the run gets a temporary folder of its own, so an update run
// beside it cannot remove its half-downloaded file.
std::unique_ptr<ChildProcess> StartUpdateRun(const ServiceInstance& service, const TempTree& tree,
                                             const std::string& script, const std::vector<std::string>& more) {
  std::vector<std::string> args{"--service",    service.host() + ":" + std::to_string(service.port()),
                                "--login",      "test1/pass1",
                                "--start-mode", "0",
                                "--config",     tree.Path("c"),
                                "--clock",      "real",
                                "--script",     script};
  args.insert(args.end(), more.begin(), more.end());
  tree.MakeDir("tmp");
  return std::make_unique<ChildProcess>(ORVEX_SCENES, args, std::vector<std::string>{"TMPDIR=" + tree.Path("tmp")});
}

// An update run started and read to its end (or the walk's deadline): its
// stdout lines, and the same joined for a failure's message.
struct UpdateRun {
  std::unique_ptr<ChildProcess> child;
  std::vector<std::string> lines;
  std::string all;
};

// `on_line` sees each line as it comes.
void RunUpdate(const ServiceInstance& service, const TempTree& tree, const std::string& script,
               const std::vector<std::string>& more, UpdateRun* out,
               const std::function<void(const std::string&)>& on_line = {}) {
  out->child = StartUpdateRun(service, tree, script, more);
  ASSERT_TRUE(out->child->started());
  const auto deadline = std::chrono::steady_clock::now() + kWalkDeadline;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const std::optional<std::string> line = out->child->Line(static_cast<int>(left.count()));
    if (!line) break;
    out->lines.push_back(*line);
    if (on_line) on_line(*line);
  }
  for (const std::string& l : out->lines) out->all += l + "|";
}

// tools/scenes/scripts/patch.txt: the login's registration answers an
// update script (mode register303) that downloads one 300 KiB file from the
// service's /files/ and names the installed patch level. The service holds
// the file half way (the stall knob, at most 20 s) while the script, once
// the patch window is up, shoots it; the shot's line releases the hold.
// Then the update ends as its flow says: the log's last line "Close",
// exit 1, no "exit code" line. The hold is wall time, so the run is on the
// machine's clock: on the frames' own clock a fast run pumps more frames
// during the hold than the login step's time limit allows, the step times
// out and the manager leaves with exit code 0. The run is given a service
// of the test's own: the program's end at once would leave a spawned one
// behind.
TEST(ScenesPatch, AnUpdateAtTheLoginShowsThePatchWindowUntilItsEnd) {
  TempTree tree;
  tree.MakeDir("files");
  std::string file(300 * 1024, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 7) % 251);
  std::ofstream(tree.Path("files/patch1.bin"), std::ios::binary) << file;
  online::rpc::CCrc32 crc;
  crc.Update(file.data(), file.size());
  ServiceInstance service(tree.Path("state"), tree.Path("files"));
  ASSERT_TRUE(service.ok());
  char get[160];
  std::snprintf(get, sizeof get, "HTTPGET /%s:%d/files/patch1.bin %zu %08X", service.host().c_str(), service.port(),
                file.size(), crc.GetValue());
  ASSERT_TRUE(SetUpdateScript(service, get));
  ASSERT_FALSE(service
                   .Control(R"({"op": "set", "knob": "stall", "method": "files", "count": 1, )"
                            R"("value": {"after": 153600, "ms": 20000}})")
                   .empty());
  const std::string out = tree.Path("shots");
  const std::string log_dir = tree.Path("c/documents/Hollowick/OrvexVS/LOG");
  std::filesystem::create_directories(log_dir);
  UpdateRun update;
  const std::string shot_line = "wrote " + out + "/01-patch-half.png";
  bool released = false;
  ASSERT_NO_FATAL_FAILURE(
      RunUpdate(service, tree, ScriptPath("patch.txt"), {"--out", out}, &update, [&](const std::string& line) {
        if (line != shot_line || released) return;
        released = !service.Control(R"({"op": "release"})").empty();
      }));
  EXPECT_TRUE(released) << update.all;
  const std::vector<std::string>& lines = update.lines;
  const std::string& all = update.all;
  ChildProcess& run = *update.child;
  EXPECT_TRUE(Has(lines, "script done")) << all;
  for (const std::string& l : lines) EXPECT_NE(l.rfind("exit code", 0), 0u) << all;
  EXPECT_TRUE(std::filesystem::is_regular_file(out + "/01-patch-half.png"));
  EXPECT_EQ(run.Wait(20000), 1);
  const std::vector<std::string> log = LogTexts(log_dir + "/Orvex.log");
  ASSERT_FALSE(log.empty());
  for (const std::string& l : log) EXPECT_EQ(l.find("timed out"), std::string::npos) << l;
  EXPECT_EQ(log.back(), "Close");
}

// An update whose file arrives broken (its CRC is not the script's) fails
// with two notices in a row: the code's (6133, "80003") and then 6136. A
// script that confirms only the first ends while the second is up; with no
// input left that notice would wait for ever. The run says which window
// waits and ends with exit 3 once the loop has held still for the run's
// hold (the machine's clock here: the download is wall time). Nothing can
// come after the second notice, so the hold is ten seconds, not the
// minute a script that may still be waiting on the service is given.
TEST(ScenesPatch, ANoticeLeftAfterTheScriptEndsTheRun) {
  TempTree tree;
  tree.MakeDir("files");
  std::ofstream(tree.Path("files/patch1.bin"), std::ios::binary) << std::string(64 * 1024, 'p');
  ServiceInstance service(tree.Path("state"), tree.Path("files"));
  ASSERT_TRUE(service.ok());
  char get[160];
  std::snprintf(get, sizeof get, "HTTPGET /%s:%d/files/patch1.bin %d 12345678", service.host().c_str(), service.port(),
                64 * 1024);
  ASSERT_TRUE(SetUpdateScript(service, get));
  const std::string script = tree.WriteFile("one_notice.txt",
                                            "wait-modal CNoticeWindow 3000\n"
                                            "click-ctl 256\n");
  UpdateRun update;
  ASSERT_NO_FATAL_FAILURE(RunUpdate(service, tree, script, {"--still", "10000"}, &update));
  const std::vector<std::string>& lines = update.lines;
  const std::string& all = update.all;
  ChildProcess& run = *update.child;
  EXPECT_TRUE(Has(lines, "script done")) << all;
  EXPECT_TRUE(Has(lines, "script done, but CNoticeWindow waits for input")) << all;
  EXPECT_EQ(run.Wait(20000), 3) << all;
}

// The hold after the script takes whole milliseconds from a second to the
// minute it is by default: anything else is a wrong argument (exit 2 and
// the usage), refused before the program starts.
TEST(ScenesHeadless, StillTakesMillisecondsUpToAMinute) {
  for (const char* still : {"999", "60001", "10s"}) {
    SCOPED_TRACE(still);
    ChildProcess run("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", ORVEX_SCENES, "--script", ScriptPath("patch.txt"),
                                 "--still", still});
    ASSERT_TRUE(run.started());
    const std::vector<std::string> lines = LinesOf(run, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("usage: orvex-scenes", 0), 0u) << lines[0];
    EXPECT_EQ(run.Wait(20000), 2);
  }
}

// A headless frame's time takes whole milliseconds from 16 to 100, and only
// on the frames' own clock (not in a window, not on the machine's clock):
// anything else is a wrong argument (exit 2 and the usage).
TEST(ScenesHeadless, FrameMsTakesMillisecondsFrom16To100OnTheFramesOwnClock) {
  const std::vector<std::vector<std::string>> rows = {
      {"--frame-ms", "15"},
      {"--frame-ms", "101"},
      {"--frame-ms", "48ms"},
      {"--frame-ms", "48", "--clock", "real"},
      {"--frame-ms", "48", "--window"},
  };
  for (const std::vector<std::string>& row : rows) {
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>&1", ORVEX_SCENES, "--script",
                                     ScriptPath("patch.txt")};
    std::string text;
    for (const std::string& a : row) text += a + " ";
    SCOPED_TRACE(text);
    if (row.back() == "--window") args.erase(args.begin() + 3, args.begin() + 5);  // a window takes no script
    args.insert(args.end(), row.begin(), row.end());
    ChildProcess run("/bin/sh", args);
    ASSERT_TRUE(run.started());
    const std::vector<std::string> lines = LinesOf(run, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("usage: orvex-scenes", 0), 0u) << lines[0];
    EXPECT_EQ(run.Wait(20000), 2);
  }
}

// An install without its scenario folder (a sample tree older than the
// program) ends at start-up with the program's start-up failure naming the
// file, before any scene: no "exit code" line and no shot.
TEST(ScenesHeadless, AnInstallWithoutItsScenarioFolderFailsAtStartUp) {
  TempTree tree;
  const char* sample_dir = std::getenv("ORVEX_SAMPLE_DIR");
  ASSERT_NE(sample_dir, nullptr);
  const std::filesystem::path sample(sample_dir);
  // The sample tree's folders, its install's entries but Scenario/.
  tree.MakeDir("sample/install");
  for (const auto& entry : std::filesystem::directory_iterator(sample)) {
    const std::string name = entry.path().filename().string();
    if (name != "install") std::filesystem::create_directory_symlink(entry.path(), tree.Path("sample/" + name));
  }
  for (const auto& entry : std::filesystem::directory_iterator(sample / "install")) {
    const std::string name = entry.path().filename().string();
    if (name != "Scenario") std::filesystem::create_symlink(entry.path(), tree.Path("sample/install/" + name));
  }
  // Through the shell, for the start-up's stderr line among the lines.
  ChildProcess run("/bin/sh",
                   {"-c", "exec \"$0\" \"$@\" 2>&1", ORVEX_SCENES, "--install", tree.Path("sample/install"), "--login",
                    "test1/pass1", "--start-mode", "0", "--config", tree.Path("c"), "--out", tree.Path("shots")});
  ASSERT_TRUE(run.started());
  const std::vector<std::string> lines = LinesOf(run, std::chrono::steady_clock::now() + std::chrono::seconds(60));
  std::string all;
  for (const std::string& l : lines) all += l + "|";
  EXPECT_TRUE(Has(lines, "Orvex: start-up failed: failed to load scenario 0 (Scenario/Scenario0.dat)")) << all;
  for (const std::string& l : lines) EXPECT_NE(l.rfind("exit code", 0), 0u) << all;
  EXPECT_EQ(run.Wait(20000), 2);
  EXPECT_FALSE(std::filesystem::exists(tree.Path("shots")));
}

// A picture group of the online pages (109, the main manager's) whose
// bytes are garbage in the install: the pages still open from the login,
// the tutorial question is asked and answered, practice ends the run, and
// the log names the group once.
TEST(ScenesHeadless, ADamagedPageGroupIsLoggedAndThePagesStillAnswer) {
  constexpr int kPageGroup = 109;
  TempTree tree;
  const char* sample_dir = std::getenv("ORVEX_SAMPLE_DIR");
  ASSERT_NE(sample_dir, nullptr);
  const std::filesystem::path sample(sample_dir);
  const int resource = ImageGroupTable[kPageGroup].resource_id;
  int archive = -1, index = -1;
  LocateResource(resource, &archive, &index);
  ASSERT_GE(archive, 0);
  // The sample tree's folders and its install's entries as links, but the
  // archive that holds the group: a copy, the group's bytes garbled.
  tree.MakeDir("sample/install");
  for (const auto& entry : std::filesystem::directory_iterator(sample)) {
    const std::string name = entry.path().filename().string();
    if (name != "install") std::filesystem::create_directory_symlink(entry.path(), tree.Path("sample/" + name));
  }
  for (const auto& entry : std::filesystem::directory_iterator(sample / "install")) {
    const std::string name = entry.path().filename().string();
    const std::string to = tree.Path("sample/install/" + name);
    if (name == kResourceArchiveNames[archive]) {
      std::filesystem::copy_file(entry.path(), to);
    } else {
      std::filesystem::create_symlink(entry.path(), to);
    }
  }
  const std::string copy = tree.Path(std::string("sample/install/") + kResourceArchiveNames[archive]);
  const uint64_t file_size = std::filesystem::file_size(copy);
  std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<uint8_t> directory(kLinkHeadSize);
  f.read(reinterpret_cast<char*>(directory.data()), static_cast<std::streamsize>(directory.size()));
  const LinkDirectoryCheck check = ParseLinkDirectory(directory.data(), file_size, kResourceArchiveMinEntries[archive]);
  ASSERT_EQ(check.status, LinkDirectoryStatus::kOk);
  directory.resize(check.directory_bytes);
  f.seekg(0);
  f.read(reinterpret_cast<char*>(directory.data()), static_cast<std::streamsize>(directory.size()));
  LinkResourceSpan span{};
  ASSERT_TRUE(FindLinkResource(directory.data(), static_cast<uint32_t>(index), file_size, &span));
  std::string garbage(span.size, '\0');
  uint32_t x = 0x9E3779B9u;
  for (char& c : garbage) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  f.seekp(static_cast<std::streamoff>(span.start));
  f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  ASSERT_TRUE(f.good());
  f.close();

  // The program writes its log only into a LOG folder that exists.
  const std::string log_dir = tree.Path("c/documents/Hollowick/OrvexVS/LOG");
  std::filesystem::create_directories(log_dir);
  ChildProcess run(ORVEX_SCENES,
                   {"--install", tree.Path("sample/install"), "--login", "test1/pass1", "--start-mode", "0", "--config",
                    tree.Path("c"), "--script", ScriptPath("home_to_practice.txt"), "--out", tree.Path("shots"),
                    "--frame-ms", kWalkFrameMs},
                   {"ORVEX_UI_TRACE=" + tree.Path("trace.txt")});
  ASSERT_TRUE(run.started());
  const std::vector<std::string> lines = LinesUntilEnd(run, tree.Path("trace.txt"));
  std::string all;
  for (const std::string& l : lines) all += l + "|";
  EXPECT_TRUE(Has(lines, "script done")) << all;
  EXPECT_TRUE(Has(lines, "exit code 2")) << all;
  EXPECT_EQ(run.Wait(20000), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(tree.Path("shots/05-question.png")));
  const std::string named =
      "image group " + std::to_string(kPageGroup) + " (resource " + std::to_string(resource) + ")";
  int count = 0;
  for (const std::string& l : LogTexts(log_dir + "/Orvex.log")) count += l.find(named) != std::string::npos ? 1 : 0;
  EXPECT_EQ(count, 1) << "the log names the group once";
}

// A run that starts at the match menu (start mode 2) has the versus cost
// the first visit's tables give: with no action point left, versus is
// refused and the menu stays for practice.
TEST(ScenesHeadless, LaterVisitKnowsTheVersusCost) {
  TempTree tree;
  const std::string script = tree.Path("no_ap.txt");
  std::ofstream(script) << "wait-modal online::COnlineMainManager 3000\n"
                           "expect-scene 34 3000\n"
                           "wait 500\n"
                           "click-ctl 100\n"
                           "wait 1000\n"
                           "wait-modal online::COnlineMainManager 600\n"
                           "click-ctl 101\n";
  // Action points 0 of 1.
  ChildProcess run(
      ORVEX_SCENES,
      {"--login", "test1/pass1", "--start-mode", "2", "--config", tree.Path("c"), "--control",
       R"({"op":"patch","user":"test1","record":"CNetUser","offset":248,"hex":"00000100"})", "--script", script},
      {"ORVEX_UI_TRACE=" + tree.Path("trace.txt"), "ORVEX_UI_TRACE_FRAMES=1"});
  ASSERT_TRUE(run.started());
  const std::vector<std::string> lines = LinesUntilEnd(run, tree.Path("trace.txt"));
  std::string all;
  for (const std::string& l : lines) all += l + "|";
  EXPECT_TRUE(Has(lines, "script done")) << all;
  EXPECT_TRUE(Has(lines, "exit code 2")) << "versus taken without its action point: " << all;
  EXPECT_EQ(run.Wait(20000), 0);
}

TEST(ScenesMatchLoopback, TwoScriptedRunsMatchAndPlayTheAnimation) {
  TempTree tree;
  ServiceInstance service(tree.Path("state"), std::string(), true);
  ASSERT_TRUE(service.ok());
  // Phase 1 holds the wait for the opponent at the service, which covers
  // the other run's start; phase 5 the guest's connect: both keep room for
  // a sanitized build. The first run to ask for a match asks again after
  // 200 ms, not the sample's two seconds.
  ASSERT_FALSE(service
                   .Control(R"({"op": "set", "knob": "tuning", "method": null, "value": )"
                            R"({"389": 200, "391": 15000, "395": 15000}})")
                   .empty());
  const std::string script = tree.Path("versus.txt");
  std::ofstream(script) << kVersusScript;
  const std::string address = service.host() + ":" + std::to_string(service.port());
  const char* users[2] = {"test1/pass1", "test2/pass2"};
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (int i = 0; i < 2; ++i) {
    runs.push_back(std::make_unique<ChildProcess>(
        ORVEX_SCENES, std::vector<std::string>{"--service", address, "--login", users[i], "--start-mode", "2",
                                               "--match", "--bind", LoopbackHostText(1 + i), "--config",
                                               tree.Path("c" + std::to_string(i)), "--script", script}));
    ASSERT_TRUE(runs.back()->started());
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
  std::string sides, maps[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(users[i]);
    const std::vector<std::string> lines = LinesOf(*runs[i], deadline);
    std::string all;
    for (const std::string& l : lines) all += l + "|";
    EXPECT_TRUE(Has(lines, "script done")) << all;
    EXPECT_TRUE(Has(lines, "exit code 1")) << all;
    EXPECT_TRUE(Has(lines, "matching animation")) << all;
    bool found = false;
    for (const std::string& l : lines) {
      int side = -1, map = -1;
      char tail = 0;
      if (std::sscanf(l.c_str(), "matched side %d map %d%c", &side, &map, &tail) == 2 && (side == 0 || side == 1)) {
        found = true;
        sides += std::to_string(side);
        maps[i] = std::to_string(map);
      }
    }
    EXPECT_TRUE(found) << all;
    EXPECT_EQ(runs[i]->Wait(20000), 0);
  }
  EXPECT_TRUE(sides == "01" || sides == "10") << "opposite sides: " << sides;
  EXPECT_FALSE(maps[0].empty());
  EXPECT_EQ(maps[0], maps[1]);
}

}  // namespace
}  // namespace orvex::test
