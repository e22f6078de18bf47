// sndplay: drives the game's sound manager from a script without a visible
// window. Lines "@ms Call args..." name the game's sound calls; the log
// prints every call with its result and time. The output goes to --out (a
// WAV file, paced in real time) or to the output ORVEX_AUDIO_SINK or the
// system gives. The sound tree is found through the install folder
// (ORVEX_INSTALL_DIR, or the executable's folder): without its SND folder
// sndplay says so and ends with 1 instead of playing silence.
//
//   sndplay --script FILE [--out WAV]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "foundation/user_paths.h"
#include "platform/frame_window.h"
#include "platform/memory.h"
#include "platform/message_pump.h"
#include "platform/native_path.h"
#include "platform/win_constants.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"

namespace {

constexpr size_t kSystemMemory = 0x2B700000;
constexpr hvgl::SystemParams kSystemParams{0x60007, 17, 0, 1, 0, 0, nullptr};

struct Step {
  int at_ms = 0;
  std::string call;
  std::vector<double> args;
  int line = 0;
};

bool ParseScript(const std::string& path, std::vector<Step>* steps, int* end_ms) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "sndplay: cannot read %s\n", path.c_str());
    return false;
  }
  std::string text;
  int line_number = 0;
  int at = 0;
  while (std::getline(in, text)) {
    ++line_number;
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream line(text);
    std::string word;
    if (!(line >> word)) continue;
    if (word[0] == '@') {
      char* end = nullptr;
      at = static_cast<int>(std::strtol(word.c_str() + 1, &end, 10));
      if (end == word.c_str() + 1 || *end != '\0' || at < 0) {
        std::fprintf(stderr, "sndplay: line %d: bad time %s\n", line_number, word.c_str());
        return false;
      }
      *end_ms = std::max(*end_ms, at);
      if (!(line >> word)) continue;
    }
    Step step;
    step.at_ms = at;
    step.call = word;
    step.line = line_number;
    double v = 0;
    while (line >> v) step.args.push_back(v);
    if (!line.eof()) {
      std::fprintf(stderr, "sndplay: line %d: bad argument\n", line_number);
      return false;
    }
    steps->push_back(step);
  }
  return true;
}

// Runs one call; false for an unknown call or a wrong argument count.
bool Run(const Step& s, std::string* result) {
  const auto& a = s.args;
  auto n = [&](size_t count) { return a.size() == count; };
  auto i = [&](size_t k) { return static_cast<int>(a[k]); };
  auto f = [&](size_t k) { return static_cast<float>(a[k]); };
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  const std::string& c = s.call;
  if (c == "PlayBgm" && n(1))
    *result = std::to_string(PlayBgm(i(0)));
  else if (c == "StopBgm" && n(0))
    StopBgm();
  else if (c == "FadeOutBgm" && n(1))
    FadeOutBgm(i(0));
  else if (c == "GetBgmTrack" && n(0))
    *result = std::to_string(GetBgmTrack());
  else if (c == "GetBgmVolume" && n(0))
    *result = std::to_string(GetBgmVolume());
  else if (c == "SetBgmVolume" && n(1))
    *result = b(SetBgmVolume(i(0)));
  else if (c == "SetBgmVolumeWithFade" && n(2))
    *result = b(SetBgmVolumeWithFade(i(0), i(1)));
  else if (c == "SetBgmSection" && n(1))
    *result = b(SetBgmSection(i(0)));
  else if (c == "PlaySoundEffect" && n(1))
    *result = std::to_string(PlaySoundEffect(i(0)));
  else if (c == "StopAllSounds" && n(1))
    *result = b(StopAllSounds(i(0)));
  else if (c == "StopPositionalSounds" && n(0))
    *result = b(StopPositionalSounds());
  else if (c == "StopVoices" && n(0))
    *result = b(StopVoices());
  else if (c == "StopSoundChannel" && n(2))
    StopSoundChannel(i(0), i(1));
  else if (c == "IsSoundChannelPlaying" && n(1))
    *result = b(IsSoundChannelPlaying(i(0)));
  else if (c == "IsVoicePlaying" && n(0))
    *result = b(IsVoicePlaying());
  else if (c == "SetSoundEffectVolume" && n(1))
    *result = b(SetSoundEffectVolume(i(0)));
  else if (c == "SetVoiceVolume" && n(1))
    *result = b(SetVoiceVolume(i(0)));
  else if (c == "PlayPositionalSound" && n(5))
    *result = b(PlayPositionalSound(i(0), i(1), f(2), f(3), f(4)));
  else if (c == "SetPositionalSoundPosition" && n(4))
    *result = b(SetPositionalSoundPosition(i(0), f(1), f(2), f(3)));
  else if (c == "SetListenerPosition" && n(3))
    *result = b(SetListenerPosition(f(0), f(1), f(2)));
  else if (c == "SetListenerOrientation" && n(6))
    *result = b(SetListenerOrientation(f(0), f(1), f(2), f(3), f(4), f(5)));
  else if (c == "SetPositionalCutoffDistance" && n(1))
    *result = SetPositionalCutoffDistance(f(0)) ? "manager" : "null";
  else if (c == "SetListenerDistanceFactor" && n(1))
    *result = b(GetSoundManager() != nullptr && GetSoundManager()->SetListenerDistanceFactor(f(0)));
  else if (c == "PlayBattleVoiceByType" && n(2))
    *result = std::to_string(PlayBattleVoiceByType(i(0), i(1)));
  else if (c == "PlaySingleCombatVoiceByType" && n(2))
    *result = std::to_string(PlaySingleCombatVoiceByType(i(0), i(1)));
  else if (c == "PlayTacticVoiceByType" && n(3))
    *result = std::to_string(PlayTacticVoiceByType(i(0), i(1), i(2)));
  else
    return false;
  return true;
}

intptr_t HiddenWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return platform::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  std::string script, out;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--help" || arg == "-h") {
      std::printf("usage: sndplay --script FILE [--out WAV]\n");
      return 0;
    }
    if (arg == "--script" && k + 1 < argc) {
      script = argv[++k];
    } else if (arg == "--out" && k + 1 < argc) {
      out = argv[++k];
    } else {
      std::fprintf(stderr, "usage: sndplay --script FILE [--out WAV]\n");
      return 2;
    }
  }
  if (script.empty()) {
    std::fprintf(stderr, "usage: sndplay --script FILE [--out WAV]\n");
    return 2;
  }
  std::vector<Step> steps;
  int end_ms = 0;
  if (!ParseScript(script, &steps, &end_ms)) return 1;
  // Every call would fail without the sound tree, and the output would be
  // silence.
  char sound_folder[kPathBufferSize] = "";
  if (!platform::ToNativePath(GetInstallPath("SND"), sound_folder, sizeof(sound_folder)) ||
      !std::filesystem::is_directory(sound_folder)) {
    std::fprintf(stderr,
                 "sndplay: no sound data: no folder \"%s\" (ORVEX_INSTALL_DIR names the install folder, "
                 "such as build/release/sample/install)\n",
                 sound_folder);
    return 1;
  }
  if (!out.empty()) setenv("ORVEX_AUDIO_SINK", ("wav:" + out).c_str(), 1);

  void* block = platform::ReserveMemory(kSystemMemory);
  if (block == nullptr || hvgl::CreateSystem(block, kSystemMemory, &kSystemParams) == nullptr ||
      !CreateMemoryPools(hvgl::g_hvgl_system->allocator())) {
    std::fprintf(stderr, "sndplay: the library system does not start\n");
    return 1;
  }
  platform::RegisterWindowClass("OrvexSndplay", HiddenWindowProc, 0);
  const platform::WindowHandle window = platform::CreateWindowEx(
      0, "OrvexSndplay", "sndplay", 0, platform::CW_USEDEFAULT, platform::CW_USEDEFAULT, 320, 200);
  if (window == platform::WindowHandle::kNone) {
    std::fprintf(stderr, "sndplay: no hidden window (SDL_VIDEODRIVER=dummy when headless)\n");
    return 1;
  }
  if (InitSoundManager() == nullptr) {
    std::fprintf(stderr, "sndplay: the sound manager does not start\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  auto now_ms = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  size_t next = 0;
  int status = 0;
  for (int frame = 0;; ++frame) {
    while (next < steps.size() && steps[next].at_ms <= now_ms()) {
      std::string result = "-";
      const int called_at = now_ms();
      if (!Run(steps[next], &result)) {
        std::fprintf(stderr, "sndplay: line %d: unknown call or arguments: %s\n", steps[next].line,
                     steps[next].call.c_str());
        status = 1;
      } else {
        std::printf("%6d ms  %s", called_at, steps[next].call.c_str());
        for (double v : steps[next].args) std::printf(" %g", v);
        std::printf(" -> %s\n", result.c_str());
      }
      ++next;
    }
    if (now_ms() >= end_ms && next >= steps.size()) break;
    UpdateSound();
    std::this_thread::sleep_until(start + std::chrono::microseconds(16667LL * (frame + 1)));
  }
  std::fflush(stdout);
  ShutdownSoundManager();
  platform::DestroyWindow(window);
  return status;
}
