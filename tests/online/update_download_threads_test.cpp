// Update scripts against the local game service: downloads into the private
// update folder with their checks, cancel, programs, the login's update
// steps and the endings of the process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "online/client/online_messages.h"
#include "online/http/http_file.h"
#include "online/settings/profile_store.h"
#include "online/update/patch_script.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/service_instance.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace online {
namespace {

using orvex::test::ChildProcess;
using orvex::test::LoginHarness;
using orvex::test::ScopedEnv;
using orvex::test::ServiceInstance;
using orvex::test::TempTree;
using Events = std::vector<std::pair<int, intptr_t>>;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

#ifdef __SANITIZE_THREAD__
// 2 MiB here against 8 MiB below, because ThreadSanitizer slows memory access and locking a great
// deal.
constexpr std::size_t kLargeFile = 2u << 20;
#else
constexpr std::size_t kLargeFile = 8u << 20;
#endif

// The standard fixes the output of mt19937, so the same size and seed give the same bytes in every
// run. Each 32-bit draw supplies one character, its low byte.
std::string Bytes(std::size_t size, uint32_t seed) {
  std::string out(size, '\0');
  std::mt19937 rng(seed);
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

using orvex::test::ReadWholeFile;

// A port of this host with nothing listening on it.
int ClosedPort(const std::string& host) {
  // Binding with port 0 makes the system pick a free port, and getsockname tells which one. The
  // socket never listens and is closed again before the number is returned.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Gives each test a service of its own, a window that receives the patch events, and helpers that
// serve a file and run a script to its final event.
class UpdateService : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body but not TearDown, which then gets window_ still at
    // kNone.
    ASSERT_TRUE(svc_.ok());
    platform::RegisterWindowClass("ORVEX_UPDATE_SERVICE", &platform::DefWindowProc, 0);
    window_ = platform::CreateWindowEx(0, "ORVEX_UPDATE_SERVICE", "t", 0x92CA0000u, 0, 0, 64, 64);
    ProfileStore("OrvexVS", "Hollowick").WriteInt("Configs", "UseProxy", 1);
  }
  void TearDown() override {
    // The hook is global. Clearing it here keeps a test that stopped at a failed ASSERT from
    // passing its hook on to the next one.
    SetHttpFileVerifyHookForTesting(nullptr);
    platform::DestroyWindow(window_);
  }

  // Writes a served file and answers its script line (from the service's
  // own tools).
  std::string Serve(const std::string& name, const std::string& bytes) {
    const std::string path = tree_.WriteFile("files/" + name, bytes);
    ChildProcess knobs(ORVEX_PYTHON3, {ORVEX_KNOBS_SCRIPT, "httpget", path, std::to_string(svc_.port()), svc_.host()});
    // The answer is data, not a timing: a loaded machine can take seconds
    // just to start the interpreter.
    const auto line = knobs.Line(120000);
    knobs.Wait(30000);
    return line ? *line : std::string();
  }
  // Control returns an empty string on failure, so a brace is enough to show that the service
  // answered. A failed ASSERT leaves only this helper; the test itself runs on.
  void Knob(const std::string& json) { ASSERT_NE(svc_.Control(json).find('{'), std::string::npos) << json; }

  // Runs the script on a runner thread and collects its events until the
  // final one (or the time-out).
  Events RunScript(const std::string& script, int timeout_ms = 30000) {
    CPatchScriptRequest request(window_, WM_RPC_PATCH_EVENT, script);
    EXPECT_TRUE(request.Start({}, {}));
    // The events arrive as messages in this thread's queue, so they are read while the runner
    // works and the join comes afterwards.
    Events events = Collect(timeout_ms);
    request.Join();
    return events;
  }
  Events Collect(int timeout_ms) {
    Events events;
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
      platform::PlatformMessage m{};
      while (platform::PeekMessage(&m)) {
        if (m.message != WM_RPC_PATCH_EVENT) continue;
        events.emplace_back(static_cast<int>(m.wParam), m.lParam);
        // Codes 0 to 8 end a script. The codes 9, 10 and 11 (size, progress, program call) are
        // steps on the way. When time runs out, the caller gets what has arrived so far, and the
        // last entry may then be such a step.
        if (m.wParam <= 8) return events;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return events;
  }
  static std::pair<int, intptr_t> Final(const Events& events) {
    // No event has the code -1, so an empty list fails every comparison with an expected ending.
    return events.empty() ? std::make_pair(-1, intptr_t{0}) : events.back();
  }

  // Members are built in this order and destroyed in reverse. The tree must exist before TMPDIR
  // points into it and before the service gets its two folders there, and the service stops before
  // the tree is removed.
  TempTree tree_;
  ScopedEnv tmpdir_{"TMPDIR", tree_.Path("")};
  ServiceInstance svc_{tree_.Path("svc"), tree_.Path("files")};
  platform::FakeDisplay display_;
  platform::WindowHandle window_ = platform::WindowHandle::kNone;
};

TEST_F(UpdateService, DownloadAndChecks) {
  const std::string data = Bytes(20000, 1);
  const std::string line = Serve("a.bin", data);
  ASSERT_EQ(line.rfind("HTTPGET /" + svc_.host() + ":", 0), 0u) << line;
  // A correct file: 9, progress, then the end with the version.
  Events events = RunScript(line + "\nVERSION 3\n");
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), std::make_pair(9, intptr_t{20000}));
  EXPECT_EQ(events[events.size() - 2], std::make_pair(10, intptr_t{20000}));
  EXPECT_EQ(Final(events), std::make_pair(0, intptr_t{3}));
  EXPECT_EQ(ReadWholeFile(UpdateFolder() + "/a.bin"), data);
  struct stat st {};
  ASSERT_EQ(stat((UpdateFolder() + "/a.bin").c_str(), &st), 0);
  // The mask drops the file type bits. 0600 means that only the owner can read or write the
  // download.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The size or the CRC differs; the file is missing (404); the port is
  // closed.
  const std::string prefix = "HTTPGET /" + svc_.host() + ":" + std::to_string(svc_.port()) + "/files/a.bin ";
  // The CRC is the last word of the script line, so everything after the last space is taken.
  // Reusing the right CRC below leaves the size as the only thing wrong.
  char crc[16];
  std::snprintf(crc, sizeof crc, "%s", line.substr(line.rfind(' ') + 1).c_str());
  // The file has 20000 bytes, and declaring one more or one fewer both end in event 8 with value
  // 2. The right size with another CRC gives value 3.
  EXPECT_EQ(Final(RunScript(prefix + "20001 " + crc)), std::make_pair(8, intptr_t{2}));
  EXPECT_EQ(Final(RunScript(prefix + "19999 " + crc)), std::make_pair(8, intptr_t{2}));
  EXPECT_EQ(Final(RunScript(prefix + "20000 1234")), std::make_pair(8, intptr_t{3}));
  events = RunScript("HTTPGET /" + svc_.host() + ":" + std::to_string(svc_.port()) + "/files/none.bin 1 0");
  // The whole list is compared: a missing file gives the final event alone, with no size or
  // progress before it.
  EXPECT_EQ(events, (Events{{7, 2}}));
  // Exists takes a path relative to the tree, so the root and its slash are cut off: with the root
  // "/tmp/t", "/tmp/t/up" becomes "up".
  EXPECT_FALSE(tree_.Exists(UpdateFolder().substr(tree_.root().size() + 1) + "/none.bin"));
  EXPECT_EQ(RunScript("HTTPGET /" + svc_.host() + ":" + std::to_string(ClosedPort(svc_.host())) + "/files/a.bin 1 0"),
            (Events{{6, 12029}}));
  // The server drops the connection without an answer.
  Knob(R"({"op": "set", "knob": "close", "method": "files", "value": 1, "count": 1})");
  EXPECT_EQ(Final(RunScript(line)).first, 6);
}

TEST_F(UpdateService, LocalFileErrors) {
  const std::string line = Serve("b.bin", Bytes(5000, 2));
  // The file deleted before it is checked: unreadable (the file keeps the
  // system error).
  SetHttpFileVerifyHookForTesting([](const std::string& path) { unlink(path.c_str()); });
  EXPECT_EQ(Final(RunScript(line)), std::make_pair(8, intptr_t{1}));
  // Left in place, the hook would delete the files of the downloads below as well.
  SetHttpFileVerifyHookForTesting(nullptr);
  // Something that is not a file stands in the way.
  ASSERT_EQ(mkdir((UpdateFolder() + "/b.bin").c_str(), 0700), 0);
  // A directory holds the name here. Only the code is compared, not the system error that comes
  // with it.
  EXPECT_EQ(Final(RunScript(line)).first, 5);
  rmdir((UpdateFolder() + "/b.bin").c_str());
  // A folder the process cannot write to.
  if (geteuid() != 0) {
    // Mode 0500 lets the owner list and enter the folder but create nothing in it. Root is not
    // bound by these bits, hence the test of the user id.
    chmod(UpdateFolder().c_str(), 0500);
    EXPECT_EQ(Final(RunScript(line)), std::make_pair(5, intptr_t{EACCES}));
    // The symlink case below needs to write here again.
    chmod(UpdateFolder().c_str(), 0700);
  }
  // A symlink planted under the name is replaced, never followed.
  const std::string outside = tree_.WriteFile("outside.txt", "keep");
  ASSERT_EQ(symlink(outside.c_str(), (UpdateFolder() + "/b.bin").c_str()), 0);
  // The script has no VERSION line, so the ending carries 0.
  EXPECT_EQ(Final(RunScript(line)), std::make_pair(0, intptr_t{0}));
  EXPECT_EQ(tree_.ReadFile("outside.txt"), "keep");
}

TEST_F(UpdateService, CancelDuringASlowDownload) {
  const std::string line = Serve("slow.bin", Bytes(1000, 3));
  Knob(R"({"op": "set", "knob": "delay", "method": "files", "value": 5000, "count": 1})");
  CPatchScriptRequest request(window_, WM_RPC_PATCH_EVENT, line);
  ASSERT_TRUE(request.Start({}, {}));
  // Gives the runner time to get into the delayed request, so that the cancel meets a download
  // under way and not one about to start.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto cancelled = Clock::now();
  CancelRunningPatchScript();
  const Events events = Collect(5000);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelled).count();
  request.Join();
  EXPECT_EQ(events, (Events{{3, 0}}));
  // The server holds its answer for 5000 ms, so ending within 600 ms shows that the cancel did not
  // wait for it.
  EXPECT_LT(elapsed, 600);
}

TEST_F(UpdateService, LargeFileProgress) {
  const std::string data = Bytes(kLargeFile, 4);
  const std::string line = Serve("big.bin", data);
  const Events events = RunScript(line, 60000);
  ASSERT_EQ(Final(events), std::make_pair(0, intptr_t{0}));
  EXPECT_EQ(ReadWholeFile(UpdateFolder() + "/big.bin"), data);
  std::vector<intptr_t> progress;
  for (const auto& e : events) {
    if (e.first == 10) progress.push_back(e.second);
  }
  // The checks below index the first and last entries, so a shorter list has to stop the test
  // here.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.back(), static_cast<intptr_t>(kLargeFile));
  // Reports must lie at least 4096 bytes apart, except for the last step, which carries whatever
  // remains. With 4096, 8192 and 10000, the loop checks 8192 - 4096 and leaves out 10000 - 8192 =
  // 1808.
  for (std::size_t i = 1; i + 1 < progress.size(); ++i) EXPECT_GE(progress[i] - progress[i - 1], 4096);
  EXPECT_GE(progress[0], 4096);
}

TEST_F(UpdateService, Programs) {
  const std::string marker = tree_.Path("marker");
  // The program appends to the marker, so the number of lines tells how often it ran.
  const std::string program = "#!/bin/sh\necho ran >> '" + marker + "'\n";
  const std::string line = Serve("setup.sh", program);
  ProfileStore store("OrvexVS", "Hollowick");
  store.WriteInt("Configs", "AllowUpdatePrograms", 1);
  // CALL: 11/0, the program runs to its end, 11/1, then the script goes on.
  Events events = RunScript(line + "\nCALL setup.sh\nVERSION 4");
  ASSERT_GE(events.size(), 3u);
  // Only the last three events are compared, because the number of progress events before them can
  // vary.
  EXPECT_EQ((Events{events.end() - 3, events.end()}), (Events{{11, 0}, {11, 1}, {0, 4}}));
  // The marker can be read at once: 11/1 comes after the program has ended.
  EXPECT_EQ(tree_.ReadFile("marker"), "ran\n");
  // EXEC: started, the script ends there.
  EXPECT_EQ(Final(RunScript(line + "\nEXEC setup.sh\nVERSION 4")), std::make_pair(1, intptr_t{0}));
  // EXEC does not wait for the program, so the second line may come late. The loop allows 500
  // rounds of 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && tree_.ReadFile("marker") != "ran\nran\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tree_.ReadFile("marker"), "ran\nran\n");
  // Not allowed, or not downloaded by this script: refused and logged.
  unlink(marker.c_str());
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
  store.WriteInt("Configs", "AllowUpdatePrograms", 0);
  EXPECT_EQ(Final(RunScript(line + "\nCALL setup.sh")), std::make_pair(4, intptr_t{0}));
  store.WriteInt("Configs", "AllowUpdatePrograms", 1);
  // Programs are allowed again here, so the refusal comes from the script itself: it has no
  // HTTPGET for setup.sh, although earlier scripts did.
  EXPECT_EQ(Final(RunScript("EXEC setup.sh")), std::make_pair(4, intptr_t{0}));
  for (const char* name : {"..", "a\\b", ".x", "\"\""}) {
    EXPECT_EQ(Final(RunScript(line + "\nEXEC " + name)), std::make_pair(4, intptr_t{0})) << name;
  }
  // The tap writes into the local log, so it has to be removed before that goes out of scope.
  SetErrLogTapForTesting(nullptr);
  EXPECT_FALSE(tree_.Exists("marker"));
  // One line for the CALL while programs were off and one for the EXEC without a download. The
  // four odd names do not count towards these two.
  EXPECT_EQ(std::count(log.begin(), log.end(), "update program refused: setup.sh\n"), 2);
}

// The login's update steps with the scripted UI.
class UpdateFlow : public UpdateService {
 protected:
  void SetUp() override {
    UpdateService::SetUp();
    LoginHarness::WriteServiceSettings(svc_.host(), svc_.port());
    // The service's address is in the settings before the harness is built. TearDown drops the
    // harness first, while the window and the service still exist.
    harness_ = std::make_unique<LoginHarness>();
  }
  void TearDown() override {
    harness_.reset();
    UpdateService::TearDown();
  }
  // Runs the script as the pending one and waits for the step's end.
  int RunPending(const std::string& script) {
    COrvexNet& net = GetOrvexNet();
    net.m_pending_script = script;
    net.m_step_flags = 0;
    OnlineStepDownload();
    return RunOnlineStep();
  }
  std::unique_ptr<LoginHarness> harness_;
};

TEST_F(UpdateFlow, EventsToNotices) {
  // The number after the notice id is code * 10000 + value for events 4, 5, 7 and 8: 5 with 13
  // gives 50013. Event 6 shows its value alone, 12029.
  const struct {
    int code;
    int value;
    Lines notices;
  } cases[] = {
      {4, 0, {"notice 6131 40000", "notice 6134"}},
      {5, 13, {"notice 6132 50013", "notice 6136"}},
      {7, 2, {"notice 6132 70002", "notice 6136"}},
      {8, 3, {"notice 6133 80003", "notice 6136"}},
      {6, 12029, {"notice 6171 12029", "notice 6136"}},
      {0, 9, {"notice 6134"}},
      {3, 0, {"notice 6135"}},
      {2, 0, {}},
      {12, 0, {"notice 6136"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    harness_->ui().ClearCalls();
    COrvexNet& net = GetOrvexNet();
    net.m_step_flags = 0;
    Lines log;
    SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
    // The handler is called directly, with no script running, so each row tests only how an ending
    // turns into notices, flags and a log line.
    OnRpcPatchEvent(static_cast<uintptr_t>(c.code), c.value);
    SetErrLogTapForTesting(nullptr);
    EXPECT_EQ(harness_->ui().Notices(), c.notices);
    EXPECT_EQ(net.m_step_flags, 1);  // finished, failed
    // Every end is logged with its event, a refused script's with the reason.
    const std::string named = "update script ended: event " + std::to_string(c.code) + ", value " +
                              std::to_string(c.value) +
                              (c.code == 2 ? " (an unknown word or a missing argument)\n" : "\n");
    EXPECT_EQ(std::count(log.begin(), log.end(), named), 1) << named;
  }
}

TEST_F(UpdateFlow, TwoDownloadsShareOneWindow) {
  const std::string a = Serve("a.bin", Bytes(3000, 5));
  const std::string b = Serve("b.bin", Bytes(7000, 6));
  EXPECT_EQ(RunPending(a + "\n" + b + "\nVERSION 5"), 0);  // level 1 installed
  const Lines calls = harness_->ui().calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "patch open"), 1);
  // Both downloads report their own total, yet the window opens and closes once for the whole
  // script.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "patch close"), 1);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "patch total 3000"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "patch total 7000"), calls.end());
  EXPECT_EQ(harness_->ui().Notices(), (Lines{"notice 6134"}));
  // The window has to be closed before the final notice is shown, so the notice is the last call.
  EXPECT_EQ(calls.back(), "notice 6134");
}

TEST_F(UpdateFlow, SecondScriptWhileRunningIsIgnored) {
  const std::string line = Serve("slow.bin", Bytes(100, 7));
  // The delay keeps the first script busy while the second step is requested; without it the first
  // could already be over.
  Knob(R"({"op": "set", "knob": "delay", "method": "files", "value": 1500, "count": 1})");
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
  COrvexNet& net = GetOrvexNet();
  net.m_pending_script = line + "\nVERSION 9";
  net.m_step_flags = 0;
  OnlineStepDownload();
  net.m_pending_script = "VERSION 1";
  OnlineStepDownload();
  EXPECT_EQ(RunOnlineStep(), 0);
  SetErrLogTapForTesting(nullptr);
  EXPECT_NE(std::find(log.begin(), log.end(), "update already running\n"), log.end());
  EXPECT_EQ(harness_->ui().Notices(), (Lines{"notice 6134"}));  // version 9, not 1
}

// The endings that end the process, in the command-line driver.
struct Ending {
  int exit_code = -1;
  Lines lines;
  std::string log;
};

class UpdateEndings : public UpdateService {
 protected:
  Ending Drive(const std::string& config, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"update", "--service", svc_.host() + ":" + std::to_string(svc_.port()), "--config",
                                  tree_.Path(config)};
    args.insert(args.end(), extra.begin(), extra.end());
    // The folder has to exist before the driver starts, since its log is read from there
    // afterwards.
    tree_.MakeDir(config);
    ChildProcess driver(ORVEX_ONLINE_DRIVER, args);
    Ending out;
    while (auto line = driver.Line(60000)) out.lines.push_back(*line);
    out.exit_code = driver.Wait(10000);
    // Read after the wait, so that the lines written while the process ends are included.
    out.log = tree_.ReadFile(config + "/online_driver.log");
    return out;
  }
  static bool Has(const Ending& e, const std::string& line) {
    return std::find(e.lines.begin(), e.lines.end(), line) != e.lines.end();
  }
  static bool LogEndsWithClose(const Ending& e) {
    // The length is tested first because size() - 6 would wrap around on a shorter log.
    return e.log.size() >= 6 && e.log.compare(e.log.size() - 6, 6, "Close\n") == 0;
  }
};

TEST_F(UpdateEndings, RegisterScriptAtTheInstalledLevel) {
  Knob(
      R"({"op": "set", "knob": "update", "method": null, "value": {"level": 2, "script": "VERSION 1", "mode": "register303"}})");
  const Ending e = Drive("cfg", {});
  EXPECT_EQ(e.exit_code, 1);
  EXPECT_TRUE(Has(e, R"j({"order":"0xB003"})j"));
  // The pair is the event and its value: 0 with 1 is a normal end at version 1. The j delimiter is
  // needed because the text contains a bracket followed by a quote, which would close a plain raw
  // string.
  EXPECT_TRUE(Has(e, R"j({"order":"0xB007(0,1)"})j"));
  EXPECT_TRUE(LogEndsWithClose(e)) << e.log;
}

TEST_F(UpdateEndings, NegotiationItemWithACall) {
  const std::string marker = tree_.Path("marker");
  // The doubled backslash puts the two characters \n into the text. The script travels inside a
  // JSON string, where a real line break is not allowed, and the service's decoder turns them back
  // into one.
  const std::string script = Serve("data.bin", Bytes(9000, 8)) + "\\n" +
                             Serve("setup.sh", "#!/bin/sh\necho ran > '" + marker + "'\n") +
                             "\\nCALL setup.sh\\nVERSION 2";
  Knob(R"({"op": "set", "knob": "update", "method": null, "value": {"level": 2, "forced": 1, "script": ")" + script +
       R"(", "mode": "negotiation"}})");
  const Ending e = Drive("cfg", {"--allow-programs", "1"});
  EXPECT_EQ(e.exit_code, 1);
  EXPECT_TRUE(Has(e, R"j({"ui":"ask 6282"})j"));
  EXPECT_TRUE(Has(e, R"j({"order":"0xB007(11,0)"})j"));
  EXPECT_TRUE(Has(e, R"j({"ui":"patch close"})j"));
  EXPECT_TRUE(LogEndsWithClose(e)) << e.log;
  EXPECT_NE(e.log.find("execute patch\n"), std::string::npos);
  // The driver may be gone before the program has run, so the marker gets up to about 5 seconds to
  // appear.
  for (int i = 0; i < 500 && !tree_.Exists("marker"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(tree_.Exists("marker"));
}

TEST_F(UpdateEndings, StartRefused) {
  Knob(
      R"({"op": "set", "knob": "update", "method": null, "value": {"level": 2, "script": "VERSION 2", "mode": "register303"}})");
  const Ending e = Drive("cfg", {"--fail-start", "1"});
  EXPECT_EQ(e.exit_code, 1);
  // The notice is the same as after a successful update, and the process still ends with code 1
  // and a closed log.
  EXPECT_TRUE(Has(e, R"j({"ui":"notice 6134"})j"));
  EXPECT_TRUE(LogEndsWithClose(e)) << e.log;
}

}  // namespace
}  // namespace online
