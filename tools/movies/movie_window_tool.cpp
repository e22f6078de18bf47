// orvex-movie-window: the battle's secret-plan and gate-breach window, or
// one movie alone, over a placeholder battle picture.
//
//   orvex-movie-window (--plan N [--variant] [--name TEXT] | --gate 0|1 | --play INDEX [--seek MS])
//                      [--install DIR] [--movies on|off] [--skippable] [--battle-mode N]
//                      [--out DIR --shots-at MS,... [--read-codes] | --window [--hold-at POS,...]]
//
// Headless (the default) the run steps a test clock 16 ms a frame with the
// media layer synchronous, and writes DIR/shot-MS.png of the presented
// frame (the movie composited) at each listed time after the start;
// --read-codes prints "shot MS code N", N the frame number the fixture
// movie's code strip shows in that frame (-1 without a movie on screen).
// --window opens a 1280 x 720 window on the current display and runs on the
// machine's clock until the sequence ends, the movie's sound through the
// game's sound manager on the audio device; it prints "input ready" once it
// presents and "click at MS ms movie POS" for each left click it receives
// (POS the position of the movie on screen, -1 without one). With
// ORVEX_UI_TRACE set the movie window's trace says where the sequence is.
// In a window SIGUSR1 holds the movie on screen where it is ("held at POS"
// once a frame shows it; "hold refused" without a movie) and the next
// SIGUSR1 lets it play on ("resumed at POS"), so that a window-system run
// can capture and click a playing movie however slowly it gets to it.
// --hold-at POS,... holds the movie by itself in the first frame in which
// its position has reached each POS (ms of the movie), as if a SIGUSR1 had
// come then; a SIGUSR1 lets it play on. A run that must capture the movie
// at two places cannot then lose the race against a movie that plays on
// while the run is slow to signal.
// --battle-mode N runs as inside a battle scene in mode N (the wait timer's
// clear is printed); without it there is no battle scene. The movie setting
// lives in a settings folder of the run's own. Exit 0; 2 for a wrong
// argument; 1 when the runtime cannot be had, the --play movie does not
// start or a shot cannot be written.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/scenario.h"
#include "data/resources/game_config.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/lnk_file.h"
#include "foundation/file_wait.h"
#include "frontend/movie/movie_hisaku_gate_window.h"
#include "frontend/movie/movie_player.h"
#include "frontend/movie/movie_window_rules.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/router.h"
#include "graphics/testing/bringup.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"
#include "graphics/testing/placeholder_battle.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/frame_window.h"
#include "platform/media/media_window.h"
#include "platform/message_pump.h"
#include "platform/png.h"
#include "platform/present/presenter.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/support/fake_clock.h"
#include "tools/mkmovie/overlay_code.h"
#include "ui/widgets/callback_registry.h"

namespace {

constexpr const char* kTitle = "orvex movie window";
constexpr const char* kClassName = "OrvexMovieWindow";
constexpr const char* kUsage =
    "usage: orvex-movie-window (--plan N [--variant] [--name TEXT] | --gate 0|1 | --play INDEX [--seek MS])\n"
    "                          [--install DIR] [--movies on|off] [--skippable] [--battle-mode N]\n"
    "                          [--out DIR --shots-at MS,... [--read-codes] | --window [--hold-at POS,...]]\n";
constexpr uint32_t kFrameMs = 16;
// A --play run without shots ends after this long (headless).
constexpr uint32_t kPlayLimitMs = 120000;

struct Run {
  COrvexDisplayManager* display = nullptr;
  orvex::test::FakeClock* clock = nullptr;
  uint32_t start = 0;
  bool started = false;  // the shots count from `start`
  std::string out;
  std::vector<uint32_t> shots;  // ascending, ms after the start
  size_t next_shot = 0;
  std::vector<uint32_t> holds;  // ascending movie positions (--hold-at)
  size_t next_hold = 0;
  bool read_codes = false;
  bool window = false;
  bool input_ready = false;
  bool failed = false;
  // The secret-plan or gate window while it runs, and whether its movie's
  // place was printed.
  CMovieHisakuGateWindow* sequence = nullptr;
  bool place_printed = false;
};
Run g_run;

// SIGUSR1s received / acted on (each one toggles the hold).
volatile std::sig_atomic_t g_hold_signals = 0;
int g_hold_signals_seen = 0;
bool g_held = false;
// A hold or release done this frame, said once the frame is presented.
const char* g_hold_news = nullptr;

void OnHoldSignal(int) { g_hold_signals = g_hold_signals + 1; }

platform::MediaWindow* ShownMovie() { return dynamic_cast<platform::MediaWindow*>(platform::GetPresentOverlay()); }
long long ShownMoviePosition() {
  platform::MediaWindow* movie = ShownMovie();
  return movie != nullptr ? static_cast<long long>(movie->PositionMs()) : -1LL;
}

void TakeHoldSignals() {
  const int signals = g_hold_signals;
  for (; g_hold_signals_seen < signals; ++g_hold_signals_seen) {
    platform::MediaWindow* movie = ShownMovie();
    if (!g_held && movie == nullptr) {
      g_hold_news = "hold refused";
    } else if (!g_held) {
      movie->Pause();
      g_held = true;
      g_hold_news = "held at";
    } else {
      if (movie != nullptr) movie->Resume();
      g_held = false;
      g_hold_news = "resumed at";
    }
  }
}

// The next --hold-at position the playing movie has reached holds it.
void TakeDueHolds() {
  if (g_held || g_run.next_hold >= g_run.holds.size()) return;
  platform::MediaWindow* movie = ShownMovie();
  if (movie == nullptr || movie->Mode() != platform::kMediaModePlay) return;
  const int64_t position = movie->PositionMs();
  if (position < g_run.holds[g_run.next_hold]) return;
  while (g_run.next_hold < g_run.holds.size() && g_run.holds[g_run.next_hold] <= position) ++g_run.next_hold;
  movie->Pause();
  g_held = true;
  g_hold_news = "held at";
}

void PrintHoldNews() {
  if (g_hold_news == nullptr) return;
  std::printf("%s %lld\n", g_hold_news, ShownMoviePosition());
  std::fflush(stdout);
  g_hold_news = nullptr;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseInt(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  *value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && *value >= low && *value <= high;
}

bool ParseShots(const char* text, std::vector<uint32_t>* shots) {
  std::string list = text;
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    long ms = 0;
    if (!ParseInt(list.substr(at, comma - at).c_str(), 0, 0x7FFFFFFF, &ms)) return false;
    shots->push_back(static_cast<uint32_t>(ms));
    at = comma + 1;
  }
  std::sort(shots->begin(), shots->end());
  return !shots->empty();
}

intptr_t ToolProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == platform::WM_ACTIVATEAPP) g_app_active = platform::LoWord(wParam) != 0 ? 1 : 0;
  if (message == platform::WM_LBUTTONDOWN && g_run.started) {
    // The movie's position when a movie is on screen, else -1.
    std::printf("click at %u ms movie %lld\n", platform::Clock::NowMs() - g_run.start, ShownMoviePosition());
    std::fflush(stdout);
  }
  if (IsRoutedInput(message) && g_run.display != nullptr) g_run.display->RouteInput(message, wParam, lParam);
  return platform::DefWindowProc(window, message, wParam, lParam);
}

void TakeDueShots() {
  if (!g_run.started) return;
  const uint32_t elapsed = platform::Clock::NowMs() - g_run.start;
  auto* headless = dynamic_cast<platform::HeadlessPresenter*>(platform::ActivePresenter());
  while (g_run.next_shot < g_run.shots.size() && g_run.shots[g_run.next_shot] <= elapsed) {
    const uint32_t ms = g_run.shots[g_run.next_shot++];
    if (headless == nullptr) continue;
    const platform::CapturedFrame& frame = headless->LastFrame();
    const std::string path = g_run.out + "/shot-" + std::to_string(ms) + ".png";
    std::string error;
    if (frame.pixels.empty() || !platform::WritePng(path, frame.pixels.data(), frame.width, frame.height, frame.width,
                                                    platform::PngAlpha::kDrop, &error)) {
      std::fprintf(stderr, "orvex-movie-window: cannot write %s: %s\n", path.c_str(), error.c_str());
      g_run.failed = true;
      continue;
    }
    std::printf("wrote %s\n", path.c_str());
    if (g_run.read_codes) std::printf("shot %u code %d\n", ms, mkmovie::ReadOverlayFrameCode(frame));
    std::fflush(stdout);
  }
}

bool ShotsDone() { return !g_run.shots.empty() && g_run.next_shot >= g_run.shots.size(); }

// "movie place X,Y WxH band X,Y WxH" (client coordinates) once the window
// is open, so that a run in a window can crop its captures to the movie
// and the band.
void PrintMoviePlace() {
  CMovieHisakuGateWindow* window = g_run.sequence;
  if (window == nullptr || g_run.place_printed || !window->IsOpen()) return;
  g_run.place_printed = true;
  const MovieBandLayout& layout = GetMovieBandLayout(IsLowEndMachine() != 0);
  const IntRect at = window->GetAbsoluteRect();
  std::printf("movie place %d,%d %dx%d band %d,%d %dx%d\n", at.x + layout.movie_x, at.y + layout.movie_y,
              layout.movie_width, layout.movie_height, at.x, at.y + (window->m_h - layout.window_height) / 2,
              window->m_w, layout.window_height);
  std::fflush(stdout);
}

int PumpToolFrame() {
  if (g_run.window) {
    TakeHoldSignals();
    TakeDueHolds();
    UpdateSound();
  }
  PresentFrame(g_run.display);
  PrintHoldNews();
  TakeDueShots();
  PrintMoviePlace();
  if (g_run.window && !g_run.input_ready) {
    g_run.input_ready = true;
    std::printf("input ready\n");
    std::fflush(stdout);
  }
  platform::PlatformMessage message;
  while (platform::PeekMessage(&message)) {
    if (message.message == platform::WM_QUIT) return 1;
    platform::TranslateMessage(message);
    platform::DispatchMessage(message);
  }
  g_run.display->m_input_flags &= ~kInputFlagDiscard;
  if (g_run.clock != nullptr) g_run.clock->Advance(kFrameMs);
  g_run.display->TickWindows();
  g_run.display->RunTimers();
  TickCallbacks();
  return 0;
}

struct Sequence {
  int plan = -1;
  int gate = -1;
  int play = -1;
  long seek = -1;
  bool variant = false;
  std::string name;  // CP932
  bool skippable = false;
  long battle_mode = -1;
};

// The sample scenario's tables (the plans' records choose their movie):
// the files take their block tables from pool 5, which the program sets up
// at start and this runtime lends for the loading only.
bool LoadScenarioTables() {
  if (g_data_file_allocator != nullptr) return LoadScenario(0) == 1;
  const int size = kMemoryPoolSizes[4];
  std::vector<unsigned char> memory(static_cast<size_t>(size) + 64);
  const auto base = reinterpret_cast<uintptr_t>(memory.data());
  unsigned char* aligned = memory.data() + (64 - base % 64) % 64;
  if (!g_memory_pool5.Initialize(aligned, size, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                 kMemoryPoolBucketCount))
    return false;
  g_data_file_allocator = &g_memory_pool5;
  const bool loaded = LoadScenario(0) == 1;
  g_data_file_allocator = nullptr;
  g_memory_pool5.Detach();
  LinkAllGameData();
  return loaded;
}

void PrintClear(void*) {
  std::printf("wait timer cleared\n");
  std::fflush(stdout);
}

int RunSequence(const Sequence& s) {
  if (s.play >= 0) {
    MoviePlayerParams params;
    params.movie = s.play;
    params.file_count = 1;
    params.width = g_run.display->m_screen_w;
    params.height = g_run.display->m_screen_h;
    CMoviePlayer player;
    player.SetParams(params);
    // A movie that cannot be opened or played (missing, a folder in its
    // place, not a movie) leaves no window playing.
    if (player.Play() == 0 || IsMovieFinished(&player)) {
      std::fprintf(stderr, "orvex-movie-window: movie %d did not start\n", s.play);
      return 1;
    }
    if (s.seek >= 0 && player.callback() != nullptr) player.callback()->PlayFromClamped(s.seek);
    g_run.start = platform::Clock::NowMs();
    g_run.started = true;
    while (!IsMovieFinished(&player) && !IsSkipRequested(&player) && !ShotsDone() &&
           (g_run.window || platform::Clock::NowMs() - g_run.start < kPlayLimitMs)) {
      if (CallFramePumpHook() != 0) break;
      if (g_run.window) usleep(kFrameMs * 1000);
    }
    return 0;
  }
  MovieBattleValues battle;
  if (s.battle_mode >= 0) battle = {true, static_cast<int32_t>(s.battle_mode), &PrintClear, nullptr};
  const bool gate = s.gate >= 0;
  CMovieHisakuGateWindow window(gate ? -1 : s.plan, gate ? nullptr : s.name.c_str(), gate ? s.gate : 0,
                                s.skippable ? 1 : 0, s.variant ? 1 : 0, battle);
  window.SetParams({g_run.display->m_p_allocator, 0x10000000});
  g_run.start = platform::Clock::NowMs();
  g_run.started = true;
  g_run.sequence = &window;
  window.Run();
  g_run.sequence = nullptr;
  std::printf("sequence ended after %u ms\n", platform::Clock::NowMs() - g_run.start);
  std::fflush(stdout);
  return 0;
}

std::string DefaultInstall() {
  if (const char* sample = std::getenv("ORVEX_SAMPLE_DIR")) return std::string(sample) + "/install";
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
  return (self.parent_path().parent_path().parent_path() / "sample" / "install").string();
}

}  // namespace

int main(int argc, char** argv) {
  Sequence s;
  std::string install, movies = "on";
  bool window = false, read_codes = false;
  std::string out;
  std::vector<uint32_t> shots;
  std::vector<uint32_t> holds;
  int chosen = 0;
  for (int i = 1; i < argc; ++i) {
    const auto value = [&](const char* name) { return !std::strcmp(argv[i], name) && i + 1 < argc; };
    long n = 0;
    if (!std::strcmp(argv[i], "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (value("--plan")) {
      if (!ParseInt(argv[++i], 0, 0x7FFF, &n)) return Usage();
      s.plan = static_cast<int>(n);
      ++chosen;
    } else if (value("--gate")) {
      if (!ParseInt(argv[++i], 0, 1, &n)) return Usage();
      s.gate = static_cast<int>(n);
      ++chosen;
    } else if (value("--play")) {
      if (!ParseInt(argv[++i], 0, kMovieCount - 1, &n)) return Usage();
      s.play = static_cast<int>(n);
      ++chosen;
    } else if (value("--seek")) {
      if (!ParseInt(argv[++i], 0, 0x7FFFFFFF, &s.seek)) return Usage();
    } else if (value("--name")) {
      s.name = platform::Utf8ToCp932(argv[++i]);
    } else if (!std::strcmp(argv[i], "--variant")) {
      s.variant = true;
    } else if (value("--install")) {
      install = argv[++i];
    } else if (value("--movies")) {
      movies = argv[++i];
      if (movies != "on" && movies != "off") return Usage();
    } else if (!std::strcmp(argv[i], "--skippable")) {
      s.skippable = true;
    } else if (value("--battle-mode")) {
      if (!ParseInt(argv[++i], 0, 5, &s.battle_mode)) return Usage();
    } else if (value("--out")) {
      out = argv[++i];
    } else if (value("--shots-at")) {
      if (!ParseShots(argv[++i], &shots)) return Usage();
    } else if (value("--hold-at")) {
      if (!ParseShots(argv[++i], &holds)) return Usage();
    } else if (!std::strcmp(argv[i], "--read-codes")) {
      read_codes = true;
    } else if (!std::strcmp(argv[i], "--window")) {
      window = true;
    } else {
      return Usage();
    }
  }
  // One sequence; --seek only with --play, --variant and --name only with
  // --plan; shots only headless, and both or neither of --out and --shots-at.
  if (chosen != 1 || (s.seek >= 0 && s.play < 0) || ((s.variant || !s.name.empty()) && s.plan < 0)) return Usage();
  if (window && (!out.empty() || !shots.empty() || read_codes)) return Usage();
  if (!window && !holds.empty()) return Usage();
  if (out.empty() != shots.empty() || (read_codes && shots.empty())) return Usage();

  // The movie setting goes to a settings folder of the run's own, never the
  // user's.
  char settings[] = "/tmp/orvex-movie-window.XXXXXX";
  if (mkdtemp(settings) == nullptr) return 1;
  setenv("XDG_CONFIG_HOME", settings, 1);
  std::error_code ec;
  if (!out.empty()) std::filesystem::create_directories(out, ec);

  const int w = window ? 1280 : 1920, h = window ? 720 : 1080;
  std::unique_ptr<orvex::test::FakeClock> clock;
  platform::WindowHandle tool_window = platform::WindowHandle::kNone;
  if (window) {
    std::signal(SIGUSR1, OnHoldSignal);
    platform::SetApplicationClassName(kClassName);
    if (!platform::RegisterWindowClass(kClassName, ToolProc, 0)) return 1;
    platform::Rect frame{0, 0, w, h};
    const uint32_t style = platform::WS_CAPTION | platform::WS_VISIBLE;
    platform::AdjustWindowRectEx(&frame, style, 0);
    tool_window = platform::CreateWindowEx(0, kClassName, kTitle, style, platform::CW_USEDEFAULT,
                                           platform::CW_USEDEFAULT, frame.Width(), frame.Height());
    if (tool_window == platform::WindowHandle::kNone) {
      std::fprintf(stderr, "orvex-movie-window: cannot create the window\n");
      return 1;
    }
  } else {
    setenv("ORVEX_PRESENTER", "headless", 1);
    clock = std::make_unique<orvex::test::FakeClock>(1000);
  }
  graphics_bringup::Runtime runtime;
  graphics_bringup::Options options;
  options.install_dir = install.empty() ? DefaultInstall() : install;
  options.width = w;
  options.height = h;
  options.clock = clock.get();
  options.machine_clock = window;
  std::string error;
  if (!runtime.Start(options, &error)) {
    std::fprintf(stderr, "orvex-movie-window: %s\n", error.c_str());
    return 1;
  }
  g_run.display = runtime.display();
  g_run.clock = clock.get();
  g_run.out = out;
  g_run.shots = shots;
  g_run.read_codes = read_codes;
  g_run.holds = holds;
  g_run.window = window;
  g_app_active = 1;
  // In a window the movie's sound plays through the game's sound manager
  // on the audio device, as in the program, over the sound pool (pool 10),
  // which the runtime bring-up leaves out; headless it stays muted.
  if (window) {
    alignas(64) static unsigned char sound_pool[kMemoryPoolSizes[9]];
    g_memory_pool10.Initialize(sound_pool, kMemoryPoolSizes[9], kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                               kMemoryPoolBucketCount);
    // The settings record's defaults give the movie its volumes (the
    // effect volume for the battle's movies).
    ResetGameConfig();
    if (InitSoundManagerOnWindow(tool_window) == nullptr)
      std::fprintf(stderr, "orvex-movie-window: no sound manager; the movie plays muted\n");
  }
  SaveMovieSetting(movies == "on");
  if (!LoadScenarioTables()) std::fprintf(stderr, "orvex-movie-window: the sample scenario does not load\n");
  CreateCallbackRegistry();
  SetFramePumpHook(PumpToolFrame);
  int status = 1;
  {
    graphics_bringup::PlaceholderBattle battle;
    if (!battle.Show(g_run.display, w, h)) {
      std::fprintf(stderr, "orvex-movie-window: the placeholder battle could not be shown\n");
    } else {
      status = RunSequence(s);
      // Shots past the sequence's end show the frame it left; a sequence
      // that failed takes none.
      while (status == 0 && !window && !ShotsDone()) CallFramePumpHook();
    }
  }
  SetFramePumpHook(nullptr);
  ReleaseCallbackRegistryForTesting();
  g_run.display = nullptr;
  std::filesystem::remove_all(settings, ec);
  if (g_run.failed) status = 1;
  // The sound manager goes while the runtime it uses is still up.
  if (window) ShutdownSoundManager();
  return status;
}
