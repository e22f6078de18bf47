// orvex-scenes: the online mode in the program's own window, started
// straight at the scene manager instead of the logos and the start menu;
// with --game the whole program from its logos on.
//
//   orvex-scenes [--install DIR] [--service HOST:PORT|spawn] [--control JSON]...
//                [--files DIR] [--config DIR] [--start-mode N] [--battle-result FILE]
//                [--end-result FILE] [--login ID/PW] [--match] [--bind IP]
//                [--window | [--size WxH] [--script FILE] [--out DIR] [--still MS]]
//   orvex-scenes --game [--install DIR] [--service HOST:PORT|spawn]
//                [--control JSON]... [--config DIR] [--bind IP]
//                [--window | [--size WxH] [--script FILE] [--out DIR]
//                [--clock real]]
//
// It runs the program's start-up and frame pump (RunProgram) with a flow of
// its own: the settings record as the game loads it, then the online
// manager in the start mode, and the line "exit code N" when it returns.
// With --match and exit code 1 it goes on as the online session does: the
// online manager and its device, the matching window, the service's
// confirmation and the matching animation ("matching animation" as it
// starts), then "matched side S map M" or "match failed". Then the
// program's orderly end (exit 0).
//
// With --game the flow is the program's own (RunGame): the logos, the
// title, the start menu and everything after it, until the player quits
// (the orderly end, one "Close" in the log, exit 0). The options of the
// scene flow (--start-mode, --battle-result, --end-result, --login,
// --match) do not apply to it and are refused.
//
//   --install DIR        the sample tree's install/ (ORVEX_INSTALL_DIR); by
//                        default <build>/sample/install
//   --service spawn      (default) starts the local game service on a
//                        loopback address of this run, with its match
//                        server, over the install folder's parent; prints
//                        "service HOST:PORT" and stops it at the end
//   --service HOST:PORT  a service that runs already
//   --control JSON       posted to the spawned service's /control before the
//                        login (repeatable), e.g. a "patch" of a user record;
//                        the text {service} in it becomes the service's
//                        HOST:PORT (an update script's HTTPGET line)
//   --files DIR          the folder the spawned service serves under /files/
//                        (update files)
//   --config DIR         the run's folders: DIR/documents (settings, log),
//                        DIR/config (the service presets), DIR/runtime (the
//                        single-instance lock); by default a fresh temporary
//                        folder, so a run never touches the user's folders
//   --start-mode N       0..3; for a mode other than 0 the run logs in first
//                        with the preset id and loads the game tables and
//                        the player's record, as the stay's first visit did
//   --battle-result FILE the 288-byte battle result given to the manager
//   --end-result FILE    376 bytes put into the user record's end-match
//                        block, as the battle's end-match call leaves it
//   --login ID/PW        preset into the user record: the login dialog opens
//                        filled in
//   --bind IP            the peer-to-peer port's address (ORVEX_P2P_BIND)
//   --window             the program's own window on the current display;
//                        without it the run is headless: the headless
//                        presenter, the scripted display and a clock that
//                        moves one frame (16 ms) a frame and nothing else
//                        (with --match no faster than the wall clock, for
//                        the peer's sake)
//   --size WxH           the headless screen, 1280x720 by default
//   --script FILE        a UI script (docs/widget-demo.md) run a few steps
//                        a frame from the first frame on; "script done"
//                        once its last step ran, "script failed: ..." for
//                        waits that ran out, controls or shots it missed,
//                        and click-row or pan lines (no list locator or
//                        finger here: they do nothing); once it is done
//                        the run has no input left, so a modal loop that
//                        then holds still for a minute of the run's clock
//                        (no loop opens or ends, no scene starts) waits for
//                        a click that cannot come: "script done, but
//                        <class> waits for input" and exit 3 (not with
//                        --game or --match, whose runs go on without one)
//   --still MS           that hold in milliseconds of the run's clock
//                        instead of a minute (1000 to 60000): a test that
//                        knows nothing is left to come after its script
//   --frame-ms MS        a headless frame's time on the run's clock: 16 by
//                        default, up to 100 (not with --match or --clock
//                        real): fewer frames drawn for the same script,
//                        for a test whose checks do not depend on the
//                        frames between its steps
//   --out DIR            where the script's shot PNGs go (the current
//                        folder by default), and where its wait-shot lines
//                        look
//   --clock real         a headless run on the machine's clock instead of
//                        the frames' own: time goes on between frames and
//                        inside them, and the frames are no faster than it
//                        (two programs playing each other)
//
// Exit status: 0 after the flow, 2 for a wrong argument, 1 when the service
// could not be started or a file could not be read, 3 when the program
// waited for input after the script's end (above); the program's start-up
// failure (2, "Orvex: start-up failed: ..." naming what it missed) when the
// install lacks a file the start-up loads. SIGINT and SIGTERM are quit
// requests, as in the program (with --game: its orderly end, exit 0).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/battle_online.h"
#include "app/startup.h"
#include "app/top_level_flow.h"
#include "battle/result_record.h"
#include "battle/setup.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "online/client/service_calls.h"
#include "online/manager/online_manager.h"
#include "online/scenes/matching_anime.h"
#include "online/scenes/matching_window.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_ring.h"
#include "online/settings/profile_store.h"
#include "platform/clock.h"
#include "platform/quit_signals.h"
#include "platform/png.h"
#include "platform/testing/fake_display.h"
#include "platform/window_state.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/service_instance.h"
#include "tests/support/fake_clock.h"
#include "tests/support/input/input_script.h"
#include "ui/testing/ui_script.h"
#include "ui/widgets/callback_registry.h"
#include "ui/widgets/ui_trace.h"

namespace {

constexpr const char* kUsage =
    "usage: orvex-scenes [--install DIR] [--service HOST:PORT|spawn] [--control JSON]...\n"
    "                    [--files DIR] [--config DIR] [--start-mode 0..3] [--battle-result FILE] [--end-result FILE]\n"
    "                    [--login ID/PW] [--match] [--bind IP]\n"
    "                    [--window | [--size WxH] [--script FILE] [--out DIR] [--still MS] [--frame-ms MS]]\n"
    "       orvex-scenes --game [--install DIR] [--service HOST:PORT|spawn] [--control JSON]...\n"
    "                    [--config DIR] [--bind IP]\n"
    "                    [--window | [--size WxH] [--script FILE] [--out DIR] [--clock real]]\n";

// Where the spawned service's match server listens (UDP, its address).
constexpr int kMatchServerPort = 3594;
// How long the run waits for the started peer-to-peer device (wall clock).
constexpr auto kDeviceStartTimeout = std::chrono::seconds(10);
// The text of a --control JSON that stands for the spawned service's
// HOST:PORT.
constexpr const char* kServiceWord = "{service}";
// A headless frame's time on the run's clock (--frame-ms may say more).
constexpr uint32_t kFrameMs = 16;
constexpr uint32_t kLongestFrameMs = 100;
// How long a modal loop may hold still after the script's end before the
// run counts it as waiting for input (run's clock), unless --still says
// less.
constexpr uint32_t kStillAfterScriptMs = 60000;
constexpr uint32_t kShortestStillMs = 1000;
// The exit status of a run that waited for input after its script.
constexpr int kWaitedForInputExit = 3;

struct Options {
  std::string install;
  std::string service = "spawn";
  std::vector<std::string> controls;
  std::string files;
  std::string config;
  int32_t start_mode = online::ONLINE_START_FIRST;
  std::string battle_result;
  std::string end_result;
  std::string login_id, login_password;
  bool match = false;
  bool game = false;
  std::string bind;
  bool window = false;
  int width = 1280, height = 720;
  std::string script;
  std::string out = ".";
  bool real_clock = false;
  uint32_t still_ms = kStillAfterScriptMs;
  uint32_t frame_ms = kFrameMs;
};

Options g_options;
battle::BtlResult g_battle_result{};
std::vector<uint8_t> g_end_result;
std::unique_ptr<orvex::test::ServiceInstance> g_service;

// A headless run's clock: the frames move it and nothing else. A sleep
// rests for real and moves nothing: the program's threads (the sound
// engine, the peer-to-peer library) pace themselves with sleeps, and would
// otherwise run the clock ahead of the frames (a service step then times
// out while its answer is still on the way, or a phase while the peer is).
class FrameClock final : public orvex::test::FakeClock {
 public:
  using FakeClock::FakeClock;
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// --clock real: the machine's time from the run's start, read at every
// call; a sleep rests for real.
class WallClock final : public orvex::test::FakeClock {
 public:
  using FakeClock::FakeClock;
  uint32_t NowMs() override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    return FakeClock::NowMs() + static_cast<uint32_t>(ms.count());
  }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A headless run's clock and input, and its script. They live until the
// process ends (the program's orderly end exits from inside the flow).
orvex::test::FakeClock* g_clock = nullptr;
orvex::test::InputScript* g_input = nullptr;
ui_testing::UiScript g_script;
bool g_has_script = false;

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void StopService() {
  if (g_service) g_service->Stop();
}

// The matching after exit code 1, as the online session runs it.
void RunMatch() {
  if (!StartOnlineManager()) {
    Say("match failed (the online manager did not start)");
    return;
  }
  StartOnlineDevice();
  const auto start = std::chrono::steady_clock::now();
  COnlineManager* m = GET_ONLINE_MANAGER();
  bool up = true;
  for (;;) {
    m->Update();
    if (m->GetDeviceState() == 1) break;
    if (std::chrono::steady_clock::now() - start >= kDeviceStartTimeout) {
      up = false;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!up) {
    Say("match failed (the device did not start)");
  } else {
    battle::BtlSetup setup;
    setup.Init();
    battle::BtlResult result{};
    int own_side = 0;
    ShellBattleSetupWriter writer(&setup);
    if (online::RunOnlineMatching(writer, &own_side, &result) && online::ConfirmMatchReady()) {
      Say("matching animation");
      online::RunMatchingAnime();
      Say("matched side " + std::to_string(own_side) + " map " + std::to_string(setup.m_map_no));
    } else {
      Say("match failed");
    }
  }
  m->CloseSocket();
  StopOnlineDevice();
  StopOnlineManager();
}

bool WriteBackBuffer(const std::string& name) {
  const COrvexSurface& b = g_p_display_manager->m_back_buffer;
  const std::filesystem::path path = std::filesystem::path(g_options.out) / name;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string error;
  if (b.m_pixels == nullptr ||
      !platform::WritePng(path.string(), b.m_pixels, std::min(b.m_width, g_options.width),
                          std::min(b.m_height, g_options.height), b.m_pitch, platform::PngAlpha::kDrop, &error)) {
    std::fprintf(stderr, "orvex-scenes: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  Say("wrote " + path.string());
  return true;
}

// A headless run's frame, from the frame callbacks: the script's steps due
// now, then one frame's time on the run's clock; with a peer, never ahead
// of the wall clock.
class HeadlessFrame final : public CCallbackBase {
 public:
  void OnTick() override {
    if (g_has_script && !g_script.done()) {
      g_script.RunFrame(*g_input, g_options.frame_ms, WriteBackBuffer);
      if (g_script.done()) ReportScript();
    } else if (g_has_script && !g_options.game && !g_options.match && WaitsForInput()) {
      // Nothing can click any more: the run would wait for ever. It ends
      // here, inside the loop, so the program's own end (which frees its
      // windows' surfaces first) is not run: no destructor either.
      Say("script done, but " + waiting_ + " waits for input");
      StopService();
      std::_Exit(kWaitedForInputExit);
    }
    if (!g_options.real_clock) g_clock->Advance(g_options.frame_ms);
    frames_ += 1;
    if (g_options.real_clock) {
      // On the machine's clock a frame late is not made up by frames
      // back to back: a script's "wait MS" then passed in less than MS of
      // the program's time, and a click meant for a button the program
      // shows after MS came before it (a loaded machine behind by seconds).
      const auto now = std::chrono::steady_clock::now();
      due_ = std::max(due_ + std::chrono::milliseconds(kFrameMs), now);
      std::this_thread::sleep_until(due_);
    } else if (g_options.match) {
      // The run's clock stays level with the peer's machine clock.
      const auto due = start_ + std::chrono::milliseconds(static_cast<int64_t>(frames_) * kFrameMs);
      std::this_thread::sleep_until(due);
    }
  }

 private:
  // A click-row or pan line has no list locator or finger here: it did
  // nothing, and the run says so.
  static void ReportScript() {
    const int rows = g_script.failed_rows() + g_script.failed_pans();
    if (g_script.failed_waits() + g_script.failed_controls() + g_script.failed_shots() + rows == 0) {
      Say("script done");
      return;
    }
    Say("script failed: " + std::to_string(g_script.failed_waits()) + " waits, " +
        std::to_string(g_script.failed_controls()) + " controls, " + std::to_string(g_script.failed_shots()) +
        " shots, " + std::to_string(rows) + " rows or pans; lines " + FailedLines());
  }

  // The script's lines that failed, in the order they failed ("57, 60").
  static std::string FailedLines() {
    std::string out;
    for (const int line : g_script.failed_lines()) {
      if (!out.empty()) out += ", ";
      out += std::to_string(line);
    }
    return out;
  }

  // Whether a modal loop has held still since the script's end for
  // kStillAfterScriptMs: no trace line (a loop opened or ended, a scene)
  // for that long while one runs.
  bool WaitsForInput() {
    const uint64_t lines = UiTraceLineCount();
    const uint32_t now = g_clock->NowMs();
    if (lines != still_lines_ || !IsUiTraceLoopRunning()) {
      still_lines_ = lines;
      still_since_ = now;
      return false;
    }
    if (now - still_since_ < g_options.still_ms) return false;
    waiting_ = UiTraceClassName(g_p_display_manager != nullptr ? g_p_display_manager->m_p_modal_root : nullptr);
    return true;
  }

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point due_ = start_;
  int64_t frames_ = 0;
  uint64_t still_lines_ = 0;
  uint32_t still_since_ = 0;
  std::string waiting_;
};

HeadlessFrame g_headless_frame;

// A headless run's frames and input, from the flow's first frame on.
void StartHeadlessFrames() {
  if (g_clock == nullptr) return;
  RegisterCallback(GetCallbackRegistry(), &g_headless_frame);
  // The scripted display's window is the active application.
  g_app_active = 1;
  g_window_active = 1;
  g_input->MoveTo(-1000, -1000);
}

// --game: the program's own flow; it returns when the player has quit.
void GameFlow() {
  StartHeadlessFrames();
  Say(RunGame() == 1 ? "game quit" : "game ended");
}

void SceneFlow() {
  StartHeadlessFrames();
  InitGameConfig();
  if (const char* failure = GameDataLoadFailure()) {
    ReportStartFailure(failure);
    return;
  }
  LoadConfig();
  online::OnlineUserRecord* user = online::GetOrvexNet().m_user;
  if (user != nullptr && !g_options.login_id.empty()) {
    online::SetLoginId(user, g_options.login_id.c_str());
    online::SetLoginPassword(user, g_options.login_password.c_str());
  }
  // A later visit finds the login, the game tables (the versus cost among
  // them) and the player's own record (the card box's capacity, the reward
  // flag) of the stay's first one, which only the first loads.
  if (g_options.start_mode != online::ONLINE_START_FIRST &&
      (!online::OnlineLogin(online::kOptionArea1 | online::kOptionStoredCredentials) || !online::RunGetInitData() ||
       !online::RunGetUserData())) {
    Say("login failed");
    return;
  }
  if (user != nullptr && !g_end_result.empty()) {
    std::memcpy(user->battle_result, g_end_result.data(), sizeof user->battle_result);
  }
  int32_t exit_code = 0;
  {
    online::COnlineMainManager manager;
    manager.Create(online::OnlineManagerCreateParams(&g_memory_pool8));
    manager.SetStartMode(g_options.start_mode);
    if (!g_options.battle_result.empty()) manager.SetBattleResult(&g_battle_result);
    manager.Run();
    exit_code = manager.m_exit_code;
  }
  Say("exit code " + std::to_string(exit_code));
  if (g_options.match && exit_code == online::ONLINE_EXIT_P2P_BATTLE) RunMatch();
  online::OnlineLogout();
  StopService();
}

std::string DefaultInstall() {
  if (const char* sample = std::getenv("ORVEX_SAMPLE_DIR")) return std::string(sample) + "/install";
  // <build>/tools/scenes/orvex-scenes -> <build>/sample/install
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return "sample/install";
  return (self.parent_path().parent_path().parent_path() / "sample" / "install").string();
}

// A whole decimal number from `low` to `high` and nothing after it; anything
// else (empty, a unit after it, out of range) gives false and leaves `out`.
template <typename T>
bool ReadBoundedNumber(const char* text, long low, long high, T* out) {
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < low || number > high) return false;
  *out = static_cast<T>(number);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const auto value = [&](const char* name) { return !std::strcmp(argv[i], name) && i + 1 < argc; };
    if (value("--install")) {
      o->install = argv[++i];
    } else if (value("--service")) {
      o->service = argv[++i];
      if (o->service != "spawn" && o->service.find(':') == std::string::npos) return false;
    } else if (value("--control")) {
      o->controls.emplace_back(argv[++i]);
    } else if (value("--files")) {
      o->files = argv[++i];
    } else if (value("--config")) {
      o->config = argv[++i];
    } else if (value("--start-mode")) {
      if (!ReadBoundedNumber(argv[++i], 0, 3, &o->start_mode)) return false;
    } else if (value("--battle-result")) {
      o->battle_result = argv[++i];
    } else if (value("--end-result")) {
      o->end_result = argv[++i];
    } else if (value("--login")) {
      const std::string text = argv[++i];
      const auto slash = text.find('/');
      if (slash == std::string::npos || slash == 0) return false;
      o->login_id = text.substr(0, slash);
      o->login_password = text.substr(slash + 1);
    } else if (!std::strcmp(argv[i], "--match")) {
      o->match = true;
    } else if (!std::strcmp(argv[i], "--game")) {
      o->game = true;
    } else if (value("--bind")) {
      o->bind = argv[++i];
    } else if (!std::strcmp(argv[i], "--window")) {
      o->window = true;
    } else if (value("--size")) {
      char tail = 0;
      if (std::sscanf(argv[++i], "%dx%d%c", &o->width, &o->height, &tail) != 2 || o->width < 1024 || o->width > 1920 ||
          o->height < 576 || o->height > 1200) {
        return false;
      }
    } else if (value("--script")) {
      o->script = argv[++i];
    } else if (value("--out")) {
      o->out = argv[++i];
    } else if (value("--still")) {
      if (!ReadBoundedNumber(argv[++i], kShortestStillMs, kStillAfterScriptMs, &o->still_ms)) return false;
    } else if (value("--frame-ms")) {
      if (!ReadBoundedNumber(argv[++i], kFrameMs, kLongestFrameMs, &o->frame_ms)) return false;
    } else if (value("--clock")) {
      if (std::strcmp(argv[++i], "real") != 0) return false;
      o->real_clock = true;
    } else {
      return false;
    }
  }
  // Controls and files go to a service this run starts; a script drives the headless
  // screen only; the whole program starts at its logos, never in a scene.
  const bool scene_options = o->start_mode != online::ONLINE_START_FIRST || !o->battle_result.empty() ||
                             !o->end_result.empty() || !o->login_id.empty() || o->match;
  return ((o->controls.empty() && o->files.empty()) || o->service == "spawn") &&
         !(o->window && (!o->script.empty() || o->real_clock)) && !(o->game && scene_options) &&
         (o->frame_ms == kFrameMs || !(o->window || o->match || o->real_clock));
}

// The run's own folders under `root`.
void UseFolders(const std::string& root) {
  const std::filesystem::path base(root);
  std::error_code ec;
  for (const char* sub : {"documents", "config", "runtime"}) std::filesystem::create_directories(base / sub, ec);
  std::filesystem::permissions(base / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  setenv("ORVEX_DOCUMENTS_DIR", (base / "documents").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  // SIGINT and SIGTERM become quit requests, as in the program: a run
  // stopped that way ends through the program's own quit path.
  platform::TakeQuitSignals();
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  Options& o = g_options;
  if (!ParseOptions(argc, argv, &o)) return Usage();
  if (!o.script.empty()) {
    std::string error;
    if (!g_script.Load(o.script, &error)) {
      std::fprintf(stderr, "orvex-scenes: %s: %s\n", o.script.c_str(), error.c_str());
      return 2;
    }
    g_has_script = true;
    // wait-shot lines look in the shot folder, which another program of
    // the run may share (a versus pair's B waits for A's search).
    g_script.SetShotProbe([](const std::string& name) {
      std::error_code ec;
      return std::filesystem::exists(std::filesystem::path(g_options.out) / name, ec);
    });
    // After the script, the run watches the trace's lines to tell a loop
    // that holds still from one that goes on: they must be counted even
    // without a trace file.
    if (!o.game && !o.match) AddUiTraceWaiter();
  }
  if (!o.battle_result.empty()) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(o.battle_result, &bytes) || !battle::ReadBtlResult(bytes.data(), bytes.size(), &g_battle_result)) {
      std::fprintf(stderr, "orvex-scenes: %s is not a %zu-byte battle result\n", o.battle_result.c_str(),
                   battle::kBtlResultBytes);
      return 1;
    }
  }
  if (!o.end_result.empty()) {
    if (!ReadFile(o.end_result, &g_end_result) ||
        g_end_result.size() != sizeof(online::OnlineUserRecord::battle_result)) {
      std::fprintf(stderr, "orvex-scenes: %s is not a %zu-byte end-match block\n", o.end_result.c_str(),
                   sizeof(online::OnlineUserRecord::battle_result));
      return 1;
    }
  }
  if (o.install.empty()) o.install = DefaultInstall();
  std::error_code ec;
  // Start-up moves the working folder to the install folder: paths given
  // relative to where the run was started are made whole first.
  o.out = std::filesystem::absolute(o.out, ec).string();
  if (const char* trace = std::getenv("ORVEX_UI_TRACE"); trace != nullptr && *trace != '\0') {
    setenv("ORVEX_UI_TRACE", std::filesystem::absolute(trace, ec).c_str(), 1);
  }
  const std::filesystem::path install = std::filesystem::absolute(o.install, ec);
  setenv("ORVEX_INSTALL_DIR", install.c_str(), 1);
  setenv("ORVEX_SAMPLE_DIR", install.parent_path().c_str(), 1);
  if (o.config.empty()) {
    char pattern[] = "/tmp/orvex-scenes-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("orvex-scenes: mkdtemp");
      return 1;
    }
    o.config = pattern;
  }
  UseFolders(std::filesystem::absolute(o.config, ec).string());
  if (!o.bind.empty()) setenv("ORVEX_P2P_BIND", o.bind.c_str(), 1);

  std::string host;
  int port = 0;
  if (o.service == "spawn") {
    const std::string files = o.files.empty() ? std::string() : std::filesystem::absolute(o.files, ec).string();
    g_service = std::make_unique<orvex::test::ServiceInstance>(o.config + "/service-state", files, o.match);
    if (!g_service->ok()) {
      std::fprintf(stderr, "orvex-scenes: the local game service did not start\n");
      return 1;
    }
    host = g_service->host();
    port = g_service->port();
    for (std::string json : o.controls) {
      const std::string address = host + ":" + std::to_string(port);
      for (auto at = json.find(kServiceWord); at != std::string::npos; at = json.find(kServiceWord, at)) {
        json.replace(at, std::strlen(kServiceWord), address);
        at += address.size();
      }
      const std::string answer = g_service->Control(json);
      if (answer.empty() || answer.find("\"error\"") != std::string::npos) {
        std::fprintf(stderr, "orvex-scenes: /control refused %s: %s\n", json.c_str(), answer.c_str());
        StopService();
        return 1;
      }
    }
    // Stopped at the orderly end too, which ends the process in exit().
    std::atexit(StopService);
  } else {
    const auto colon = o.service.rfind(':');
    host = o.service.substr(0, colon);
    port = std::atoi(o.service.c_str() + colon + 1);
    if (host.empty() || port <= 0 || port > 65535) return Usage();
  }
  orvex::test::LoginHarness::WriteServiceSettings(host, port);
  if (o.service == "spawn") {
    // The spawned match server shares the service's address; a preset
    // folder may name another.
    online::ProfileStore store("OrvexVS", "Hollowick");
    store.WriteString("Configs", "MatchServerHost", host.c_str());
    store.WriteInt("Configs", "MatchServerPort", kMatchServerPort);
  }
  Say("service " + host + ":" + std::to_string(port));
  if (!o.window) {
    // The scripted display with one monitor of the screen's size (the
    // program fills it), and the run's clock: both come before start-up.
    setenv("ORVEX_PRESENTER", "headless", 1);
    auto* display = new platform::FakeDisplay();
    display->SetMonitors({{{0, 0, o.width, o.height}, {o.width, o.height, 32, 60}, {}}});
    if (o.real_clock) {
      g_clock = new WallClock(orvex::test::kScriptStartMs);
    } else {
      g_clock = new FrameClock(orvex::test::kScriptStartMs);
    }
    g_input = new orvex::test::InputScript(g_clock, display);
  }
  return RunProgram(o.game ? GameFlow : SceneFlow);
}
