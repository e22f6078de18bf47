// sndplay: drives the game's sound manager from a script without a visible
// window. Lines "@ms Call args..." name the game's sound calls; the log
// prints every call with its result and time. The output goes to --out (a
// WAV file rendered on the script's own clock) or to the output
// ORVEX_AUDIO_SINK or the system gives (played in real time). The sound
// tree is found through the install folder (ORVEX_INSTALL_DIR, or the
// executable's folder): without its SND folder sndplay says so and ends
// with 1 instead of playing silence.
//
// With --out every thread of the sound library reads the script's clock
// (platform::StepClock: the time of the audio rendered so far) and sleeps
// on it, and sndplay renders the next 10 ms only once every one of those
// threads rests (each reports to the clock when it waits and when it is
// woken), and the threads woken in one step run one at a time, in the
// order they were woken: a sound starts in the file when the library's
// threads have started it on the script's clock, however long they took
// on the machine's, and what they do to each other's data comes in the
// same order, so the file is the same on every run, loaded or idle.
//
//   sndplay --script FILE [--out WAV]
#include <algorithm>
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
#include "platform/audio/direct_sound.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sink.h"
#include "platform/clock.h"
#include "platform/frame_window.h"
#include "platform/memory.h"
#include "platform/message_pump.h"
#include "platform/native_path.h"
#include "platform/step_clock.h"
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
  // The file's output: rendered here, on the script's clock. The
  // library's threads start after it is installed, so it counts them all.
  platform::StepClock clock;
  platform::audio::ManualSink sink;
  const bool to_file = !out.empty();
  if (to_file) {
    platform::SetClockForTesting(&clock);
    platform::audio::SetSinkForTesting(&sink);
  }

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
  size_t next = 0;
  int status = 0;
  // Runs the calls due at `now_ms`, logging each with that time; `after`
  // follows each call.
  auto run_due = [&](int now_ms, const auto& after) {
    while (next < steps.size() && steps[next].at_ms <= now_ms) {
      std::string result = "-";
      if (!Run(steps[next], &result)) {
        std::fprintf(stderr, "sndplay: line %d: unknown call or arguments: %s\n", steps[next].line,
                     steps[next].call.c_str());
        status = 1;
      } else {
        std::printf("%6d ms  %s", now_ms, steps[next].call.c_str());
        for (double v : steps[next].args) std::printf(" %g", v);
        std::printf(" -> %s\n", result.c_str());
      }
      ++next;
      after();
    }
  };
  if (to_file) {
    // 10 ms steps of 480 frames: the clock moves once the library's
    // threads have done what the last step's audio woke them for, then
    // the calls due and the frames' updates, then the audio once the
    // threads have done what those started.
    constexpr int kStepMs = 10;
    constexpr uint32_t kStepFrames = platform::audio::PacedSink::kChunkFrames;
    std::vector<int16_t> samples;
    std::vector<int16_t> chunk(size_t{kStepFrames} * 2);
    int frame = 0;
    int unsettled = 0;
    // The script starts where the start-up's waits left the clock.
    const uint32_t base = clock.NowMs();
    for (int now_ms = 0; now_ms < end_ms || next < steps.size(); now_ms += kStepMs) {
      // Each call and each frame's update runs once the threads have done
      // what the one before started, so none of them races a thread.
      auto rested = [&] {
        if (!clock.WaitUntilRested()) ++unsettled;
      };
      rested();
      if (!clock.Set(base + static_cast<uint32_t>(now_ms))) ++unsettled;
      run_due(now_ms, rested);
      // The window's frames (60 a second) that begin before this step ends.
      for (; frame * 50 < (now_ms + kStepMs) * 3; ++frame) {
        UpdateSound();
        rested();
      }
      sink.Render(kStepFrames, chunk.data());
      samples.insert(samples.end(), chunk.begin(), chunk.end());
    }
    clock.Release();
    const std::string header =
        platform::audio::WavHeader(platform::audio::Mixer::kRate, 2, static_cast<uint32_t>(samples.size() * 2));
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    file.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    if (!file.good()) {
      std::fprintf(stderr, "sndplay: cannot write %s\n", out.c_str());
      status = 1;
    }
    if (unsettled != 0) {
      std::fprintf(stderr, "sndplay: %d steps rendered while a thread still ran after 10 s\n", unsettled);
      status = 1;
    }
  } else {
    const auto start = std::chrono::steady_clock::now();
    auto now_ms = [&] {
      return static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    for (int frame = 0;; ++frame) {
      run_due(now_ms(), [] {});
      if (now_ms() >= end_ms && next >= steps.size()) break;
      UpdateSound();
      std::this_thread::sleep_until(start + std::chrono::microseconds(16667LL * (frame + 1)));
    }
  }
  std::fflush(stdout);
  ShutdownSoundManager();
  platform::DestroyWindow(window);
  if (to_file) {
    platform::audio::SetSinkForTesting(nullptr);
    platform::SetClockForTesting(nullptr);
  }
  return status;
}
