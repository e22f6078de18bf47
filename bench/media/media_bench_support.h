// What the movie benchmarks share: the sample tree's duel movie (109 s,
// 320 x 180, 15 fps), a media window over it stepped frame by frame on a
// test clock (the layer decodes synchronously then), and the ffmpeg
// program run as a timed child process for the anchors.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/media_window.h"
#include "platform/present/presenter.h"
#include "tests/support/fake_clock.h"

extern char** environ;

namespace media_bench {

constexpr int kFps = 15;

// $ORVEX_SAMPLE_DIR, else the build tree's sample.
inline std::string SampleMovie(const char* name = "movie/Battle/MVI_MM.wmv") {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  return std::string(sample != nullptr && *sample != 0 ? sample : ORVEX_BENCH_SAMPLE_DIR) + "/install/" + name;
}

// A movie opened without sound, shown at w x h, on a clock of its own.
class SteppedMovie {
 public:
  SteppedMovie(const std::string& path, int w, int h) : clock_(1000) {
    window_ = platform::CreateMediaWindow(path, nullptr);
    if (window_ == nullptr) return;
    window_->Move(0, 0, w, h);
    window_->Show(true);
  }
  bool ok() const { return window_ != nullptr; }
  platform::MediaWindow* window() { return window_.get(); }
  orvex::test::FakeClock& clock() { return clock_; }

  // Plays from `ms` and takes the picture there; false when none comes.
  bool PlayFromAndTake(int64_t ms) {
    if (window_->PlayFrom(ms) != 0) return false;
    start_ = clock_.NowMs();
    return Take();
  }
  // Moves the clock to frame k of the play and takes its picture.
  bool TakeFrame(int64_t k) {
    clock_.Set(start_ + static_cast<uint32_t>((k * 1000 + kFps - 1) / kFps));
    return Take();
  }
  int64_t frames() { return window_->LengthMs() * kFps / 1000; }

 private:
  bool Take() {
    platform::OverlayPicture picture;
    platform::Rect rect{};
    platform::PresentOverlay* overlay = platform::GetPresentOverlay();
    return overlay != nullptr && overlay->CurrentPicture(&picture, &rect) && picture.pixels != nullptr;
  }

  orvex::test::FakeClock clock_;
  std::unique_ptr<platform::MediaWindow> window_;
  uint32_t start_ = 0;
};

// Runs `args` (args[0] a program on PATH) with its output discarded;
// the wall-clock seconds, or a negative value when it could not run or
// failed.
inline double TimedChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace media_bench
