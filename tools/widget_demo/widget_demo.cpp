// orvex-widget-demo: the widget gallery, one scene at a time.
//
//   orvex-widget-demo [--install DIR] [--scene NAME] [--size WxH] [--topic N]
//                     [--id ID] [--password PW] [--texts FILE]
//                     (--out PNG [--frames N] [--script FILE] | --script FILE
//                     | --window) [--clock MS] [--flow NAME]
//
// The scene runs inside RunModalLoop over a frame pump of the demo's own
// (present, the window layer's messages with the routed ones to the router,
// window ticks, timers, frame callbacks, the discard bit cleared). Every
// view event that reaches the scene's window is printed as "event type=T
// id=0xID x=X y=Y", and "result N" when the loop ends; Escape or a right
// click on the background cancels (result -1). --out runs headless on a
// clock that steps 16 ms a frame for N frames (3 by default) counted from
// the first frame the scene holds still, then ends the run as a closed
// window would and writes the back buffer as it stands at that frame; with
// --script it runs the script's steps (ui/testing/ui_script.h) on a scripted
// display and clock instead, until the script is done and one more frame
// passed, and exits 1 when an expect-result or expect-line line is not met
// (a scene whose dialog's end is its picture, the list scene's, has the PNG
// written in the frame whose input ends that dialog, before it closes);
// --clock MS stands the clock still at MS (a scripted run's clock starts
// there and the script moves it), so that one frame of an animation can be
// chosen, in a window too; --window opens a captioned window "orvex
// widgets" and, without --clock, runs on the machine's clock (fades,
// timers and button repeats in real time) until the loop ends or SIGTERM,
// and prints "input ready" once the scene, held still, takes input (a
// modal loop's first frame drops what it finds, though that frame already
// shows the loop's picture), then "effects settled" once the screen effects
// (a dialog's darkening, a fade) have reached their ends in a presented
// frame, so that a driver waits for that frame instead of the fade's time.
// Exit 0; 2 for a wrong argument; 1 when the runtime or the scene cannot be
// had.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/file_wait.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/router.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/testing/bringup.h"
#include "graphics/view/view_event.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/png.h"
#include "platform/present/presenter.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/input/input_script.h"
#include "tools/widget_demo/scenes/list_scene.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "tools/widget_demo/scenes/strip_scene.h"
#include "ui/help/help_dialog.h"
#include "ui/testing/ui_script.h"
#include "ui/widgets/callback_registry.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/ui_trace.h"

// Writes the back buffer's w x h corner as a PNG.
bool WriteBackBuffer(const std::string& path, int w, int h);

namespace {

constexpr const char* kTitle = "orvex widgets";
constexpr const char* kClassName = "OrvexWidgets";
constexpr const char* kUsage =
    "usage: orvex-widget-demo [--install DIR] [--scene NAME] [--size WxH] [--frame-style N] [--topic N]\n"
    "                         (--out PNG [--frames N] [--script FILE] | --script FILE | --window)\n"
    "                         [--clock MS] (a clock standing at MS; a script's starts there)\n"
    "  scenes: buttons, painters, dialog, message, balloons, sprites, loading, demo, help, certify, notice, listbox,\n"
    "          list, details, strip\n"
    "  --flow NAME: the list scene's selection flow (officer, tactics, troops, skills, tech, history, plans,\n"
    "               deck, cards, council, officer-record, plan-record); tactics by default\n"
    "  --id ID, --password PW: the certify scene's presets (UTF-8)\n"
    "  --texts FILE: the notice scene's pages (CP932, separated by lines \"^p\")\n"
    "  --topic N: the help topic (0..693) the help scene opens at; 40 by default\n"
    "  --details card|usercard|pages [--card ID | --index N]: the details scene's mode and the card\n"
    "    master (card, pages) or the owned card's index (usercard) it opens on; card 0 by default\n"
    "  --strip deck|ranking|parts: the strip scene's picture strip; deck by default\n";

COrvexDisplayManager* g_display = nullptr;
bool g_headless = false;
long g_frames_left = 3;
int g_w = 1280, g_h = 720;
// The scripted run: its steps and input.
ui_testing::UiScript* g_script = nullptr;
orvex::test::InputScript* g_input = nullptr;
// The headless runs' clock, one frame's time a frame unless it stands.
orvex::test::FakeClock* g_clock = nullptr;
bool g_clock_stands = false;
constexpr uint32_t kFrameMs = 16;
// A headless run whose scene never holds still ends after this many frames.
constexpr long kMaxUnheldFrames = 2000;
long g_unheld_frames = 0;
bool g_held = false;
// A window's "input ready" line is printed.
bool g_input_ready = false;
// A window's "effects settled" line is printed.
bool g_effects_settled = false;
const widget_scenes::Scene* g_scene = nullptr;
bool g_run_ended = false;
// --out: the PNG, written once when the run ends.
std::string g_out;
bool g_out_written = false;
bool g_out_failed = false;

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

intptr_t DemoProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == platform::WM_CLOSE) {
    g_modalCancel = 1;
    return 0;
  }
  // The application's activation, as the program's window keeps it: held
  // buttons repeat, drags follow and the lists' drag selection reads the
  // left button only while it is active.
  if (message == platform::WM_ACTIVATEAPP) g_app_active = platform::LoWord(wParam) != 0 ? 1 : 0;
  if (IsRoutedInput(message) && g_display != nullptr) g_display->RouteInput(message, wParam, lParam);
  return platform::DefWindowProc(window, message, wParam, lParam);
}

// The run ends as if the window had closed: every loop of the scene
// returns at once, so --out writes the frame as it stands now, not what the
// scene leaves when it unwinds.
int EndRun() {
  g_run_ended = true;
  if (!g_out.empty() && !g_out_written) {
    PresentFrame(g_display);
    g_out_written = true;
    g_out_failed = !WriteBackBuffer(g_out, g_w, g_h);
  }
  return 1;
}

// Whether the frame just composed drew every screen effect of the topmost
// screen at its end: hidden, or its last draw past the fade's duration at
// its target amount (COrvexScreenEffect::Draw).
bool ScreenEffectsSettled() {
  const COrvexSpriteScreen* screen = g_display->TopmostScreen();
  if (screen == nullptr) return true;
  return std::all_of(std::begin(screen->m_effects), std::end(screen->m_effects), [](const COrvexScreenEffect& e) {
    return !(e.m_flags & kSpriteVisible) || (e.m_blit.m_user_value == e.m_blit.m_const_depth && e.m_amount == e.m_to);
  });
}

int PumpDemoFrame() {
  PresentFrame(g_display);
  TraceFramePresented();
  if (!g_headless && g_input_ready && !g_effects_settled && ScreenEffectsSettled()) {
    g_effects_settled = true;
    std::printf("effects settled\n");
    std::fflush(stdout);
  }
  if (g_script != nullptr) {
    g_script->RunFrame(*g_input, kFrameMs, [](const std::string& path) { return WriteBackBuffer(path, g_w, g_h); });
  }
  if (g_clock != nullptr && !g_clock_stands) g_clock->Advance(kFrameMs);
  if (g_run_ended) return 1;
  // A modal loop drops the input its first frame finds (the discard bit),
  // and that frame presents first: what a window shows may not take input
  // yet. The window says when input counts: after the first frame that
  // began with the scene held still.
  const bool held_at_start = g_scene == nullptr || g_scene->Held();
  platform::PlatformMessage message;
  while (platform::PeekMessage(&message)) {
    if (message.message == platform::WM_QUIT) return 1;
    platform::TranslateMessage(message);
    platform::DispatchMessage(message);
  }
  g_display->m_input_flags &= ~kInputFlagDiscard;
  if (!g_headless && held_at_start && !g_input_ready) {
    g_input_ready = true;
    std::printf("input ready\n");
    std::fflush(stdout);
  }
  g_display->TickWindows();
  g_display->RunTimers();
  TickCallbacks();
  // The scene's dialog ends with this frame's input: --out shows it as it
  // ends (the row just chosen drawn), before it closes. A flow that shows
  // its list again (after a card's details) writes it again at its next
  // end, so the PNG is the last one.
  if (g_script != nullptr && !g_out.empty() && g_scene != nullptr && g_scene->ShowsDialogEnd() &&
      (g_modalResult != -1 || g_modalCancel != 0)) {
    PresentFrame(g_display);
    g_out_written = true;
    g_out_failed = !WriteBackBuffer(g_out, g_w, g_h);
  }
  if (g_script != nullptr) {
    // One frame after the last step.
    if (g_script->done() && --g_frames_left <= 0) return EndRun();
  } else if (g_headless) {
    // The frames count from the first one the scene holds still.
    g_held = g_held || g_scene == nullptr || g_scene->Held();
    if (!g_held) {
      if (++g_unheld_frames < kMaxUnheldFrames) return 0;
      std::fprintf(stderr, "orvex-widget-demo: the scene did not hold still within %ld frames\n", kMaxUnheldFrames);
      g_out_failed = true;
      return EndRun();
    }
    if (--g_frames_left <= 0) return EndRun();
  } else {
    usleep(16000);
  }
  return 0;
}

bool ParseSize(const char* text, int* w, int* h) {
  return std::sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0 && *w <= kMaxBackBufferWidth &&
         *h <= kMaxBackBufferHeight;
}

}  // namespace

bool WriteBackBuffer(const std::string& path, int w, int h) {
  std::string error;
  const COrvexSurface& b = g_display->m_back_buffer;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (b.m_pixels == nullptr || !platform::WritePng(path, b.m_pixels, std::min(b.m_width, w), std::min(b.m_height, h),
                                                   b.m_pitch, platform::PngAlpha::kDrop, &error)) {
    std::fprintf(stderr, "orvex-widget-demo: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("wrote %s\n", path.c_str());
  return true;
}

namespace {

std::string DefaultInstall(const char* argv0) {
  if (const char* sample = std::getenv("ORVEX_SAMPLE_DIR")) return std::string(sample) + "/install";
  // <tree>/tools/widget_demo/orvex-widget-demo -> <tree>/sample/install
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return std::filesystem::path(argv0).parent_path().string() + "/../../sample/install";
  return (self.parent_path().parent_path().parent_path() / "sample" / "install").string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string install, out, script_path, scene_name = "buttons", flow = "tactics";
  std::string certify_id, certify_password;
  std::string details = "card";
  std::string strip = "deck";
  int32_t details_card = 0, details_index = 0;
  bool window = false;
  int w = 1280, h = 720;
  long clock_ms = -1;
  for (int i = 1; i < argc; ++i) {
    const auto value = [&](const char* name) { return !std::strcmp(argv[i], name) && i + 1 < argc; };
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (value("--install")) {
      install = argv[++i];
    } else if (value("--scene")) {
      scene_name = argv[++i];
    } else if (value("--size")) {
      if (!ParseSize(argv[++i], &w, &h)) return Usage();
    } else if (value("--out")) {
      out = argv[++i];
    } else if (value("--frames")) {
      char* end = nullptr;
      g_frames_left = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || g_frames_left < 1) return Usage();
    } else if (value("--frame-style")) {
      char* end = nullptr;
      const long style = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || style < 0 || style > 5) return Usage();
      widget_scenes::SetDialogFrameStyle(static_cast<int>(style));
    } else if (value("--clock")) {
      char* end = nullptr;
      clock_ms = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || clock_ms < 0 || clock_ms > 0x7FFFFFFF) return Usage();
    } else if (value("--topic")) {
      char* end = nullptr;
      const long topic = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || topic < 0 || topic > 693) return Usage();
      widget_scenes::SetHelpSceneTopic(static_cast<int32_t>(topic));
    } else if (value("--id")) {
      certify_id = argv[++i];
    } else if (value("--password")) {
      certify_password = argv[++i];
    } else if (value("--texts")) {
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in) return Usage();
      std::ostringstream bytes;
      bytes << in.rdbuf();
      widget_scenes::SetNoticeSceneTexts(widget_scenes::SplitNoticePages(bytes.str()));
    } else if (value("--flow")) {
      flow = argv[++i];
      if (!widget_scenes::IsListSceneFlow(flow)) return Usage();
    } else if (value("--strip")) {
      strip = argv[++i];
      if (!widget_scenes::IsStripSceneKind(strip)) return Usage();
    } else if (value("--details")) {
      details = argv[++i];
      if (details != "card" && details != "usercard" && details != "pages") return Usage();
    } else if (value("--card") || value("--index")) {
      const bool card = !std::strcmp(argv[i], "--card");
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || n < 0 || n > 0x7FFFFFFF) return Usage();
      (card ? details_card : details_index) = static_cast<int32_t>(n);
    } else if (value("--script")) {
      script_path = argv[++i];
    } else if (!std::strcmp(argv[i], "--window")) {
      window = true;
    } else {
      return Usage();
    }
  }
  widget_scenes::SetCertifyScenePresets(certify_id, certify_password);
  widget_scenes::SetDetailsSceneOptions(details, details_card, details_index);
  const auto& names = widget_scenes::SceneNames();
  if (std::find(names.begin(), names.end(), scene_name) == names.end()) return Usage();
  // Headless with --out, --script or both (a script alone writes only its
  // own shots); a window with neither.
  if (window == (!out.empty() || !script_path.empty())) return Usage();
  g_w = w;
  g_h = h;
  ui_testing::UiScript script;
  if (!script_path.empty()) {
    std::string script_error;
    if (!script.Load(script_path, &script_error)) {
      std::fprintf(stderr, "orvex-widget-demo: %s: %s\n", script_path.c_str(), script_error.c_str());
      return 2;
    }
    g_frames_left = 1;
  }
  if (install.empty()) install = DefaultInstall(argv[0]);
  widget_scenes::SetListSceneFlow(flow, install);
  widget_scenes::SetStripSceneKind(strip, install);
  script.SetRowLocator(widget_scenes::ListSceneRowPoint);
  g_headless = !window;
  if (g_headless) {
    setenv("ORVEX_PRESENTER", "headless", 1);
  } else {
    platform::SetApplicationClassName(kClassName);
    if (!platform::RegisterWindowClass(kClassName, DemoProc, 0)) return 1;
    platform::Rect frame{0, 0, w, h};
    const uint32_t style = platform::WS_CAPTION | platform::WS_VISIBLE;
    platform::AdjustWindowRectEx(&frame, style, 0);
    if (platform::CreateWindowEx(0, kClassName, kTitle, style, platform::CW_USEDEFAULT, platform::CW_USEDEFAULT,
                                 frame.Width(), frame.Height()) == platform::WindowHandle::kNone) {
      std::fprintf(stderr, "orvex-widget-demo: cannot create the window\n");
      return 1;
    }
  }
  // A headless run's clock, and a scripted run's display, come before the
  // runtime.
  std::unique_ptr<platform::FakeDisplay> fake_display;
  std::unique_ptr<orvex::test::FakeClock> fake_clock;
  std::unique_ptr<orvex::test::InputScript> input;
  if (g_headless) fake_clock = std::make_unique<orvex::test::FakeClock>(orvex::test::kScriptStartMs);
  if (!script_path.empty()) {
    fake_display = std::make_unique<platform::FakeDisplay>();
    input = std::make_unique<orvex::test::InputScript>(fake_clock.get(), fake_display.get());
    // A frame window on the scripted display, so that the cursor position
    // (wheel notches go to the view under it) reads as the script left it.
    platform::RegisterWindowClass(kClassName, DemoProc, 0);
    platform::Rect frame{0, 0, w, h};
    const uint32_t style = platform::WS_CAPTION | platform::WS_VISIBLE;
    platform::AdjustWindowRectEx(&frame, style, 0);
    platform::CreateWindowEx(0, kClassName, kTitle, style, 0, 0, frame.Width(), frame.Height());
    // pan lines: one finger on the scripted display, which the touch
    // translator turns into pan gestures.
    script.SetFingerSink([display = fake_display.get()](int phase, int x, int y) {
      using Type = platform::BackendEvent::Type;
      const Type type = phase == 0 ? Type::kFingerDown : phase == 1 ? Type::kFingerMove : Type::kFingerUp;
      display->InjectFinger(type, 1, x, y);
    });
  }
  graphics_bringup::Runtime runtime;
  graphics_bringup::Options options;
  options.clock = fake_clock.get();
  if (clock_ms >= 0) {
    options.clock_ms = static_cast<uint32_t>(clock_ms);
    if (fake_clock) fake_clock->Set(static_cast<uint32_t>(clock_ms));
  }
  // A window's --clock is the runtime's fixed clock.
  options.machine_clock = window && clock_ms < 0;
  g_clock_stands = clock_ms >= 0 && script_path.empty();
  options.install_dir = install;
  options.width = w;
  options.height = h;
  std::string error;
  if (!runtime.Start(options, &error)) {
    std::fprintf(stderr, "orvex-widget-demo: %s\n", error.c_str());
    return 1;
  }
  g_display = runtime.display();
  g_clock = fake_clock.get();
  g_out = out;
  CreateCallbackRegistry();
  SetFramePumpHook(PumpDemoFrame);
  // As start-up does: every dialog's help button opens the help browser.
  SetHelpBrowserHook(OpenHelpBrowser);
  // Active from the start (headless and scripted runs get no activation).
  g_app_active = 1;
  int status = 0;
  {
    auto scene = widget_scenes::OpenScene(scene_name, w, h, [](const ViewEvent& e) {
      std::printf("%s\n", widget_scenes::FormatEvent(e).c_str());
      std::fflush(stdout);
    });
    if (scene == nullptr) {
      std::fprintf(stderr, "orvex-widget-demo: the scene could not be opened\n");
      status = 1;
    } else {
      std::printf("scene %s, presenter %s, screen %dx%d\n", scene_name.c_str(), g_display->GetPresenter()->Name(), w,
                  h);
      std::fflush(stdout);
      g_scene = scene.get();
      if (!script_path.empty()) {
        g_script = &script;
        g_input = input.get();
        input->MoveTo(-1000, -1000);
        // The scripted display's window counts as the active application.
        g_app_active = 1;
      }
      const int result = RunModalLoop(1);
      // A loop the scene ended itself: its last state drawn, then the back
      // buffer.
      EndRun();
      if (g_out_failed) status = 1;
      std::printf("result %d\n", result);
      std::fflush(stdout);
      if (script.expected_result() != INT_MIN && result != script.expected_result()) {
        std::fprintf(stderr, "orvex-widget-demo: result %d, the script expects %d\n", result, script.expected_result());
        status = 1;
      }
      if (script.has_expected_line() && scene->result_line() != script.expected_line()) {
        std::fprintf(stderr, "orvex-widget-demo: the result line is \"%s\", the script expects \"%s\"\n",
                     scene->result_line().c_str(), script.expected_line().c_str());
        status = 1;
      }
      if (script.failed_shots() > 0) status = 1;
      if (script.failed_rows() > 0) {
        std::fprintf(stderr, "orvex-widget-demo: %d click-row line(s) found no list\n", script.failed_rows());
        status = 1;
      }
      if (script.failed_pans() > 0) {
        std::fprintf(stderr, "orvex-widget-demo: %d pan line(s) without a finger\n", script.failed_pans());
        status = 1;
      }
      g_script = nullptr;
    }
  }
  g_scene = nullptr;
  g_clock = nullptr;
  SetHelpBrowserHook(nullptr);
  SetFramePumpHook(nullptr);
  ReleaseCallbackRegistryForTesting();
  g_display = nullptr;
  return status;
}
