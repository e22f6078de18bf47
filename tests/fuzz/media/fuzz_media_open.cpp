// The media window on arbitrary files. The bytes are written to a temporary
// file, which is opened, played for 200 frames of 16 ms on a fake clock
// (each taking the overlay's picture), sought to times chosen by the bytes
// and closed. Seeds: small fixture movies and cuts of them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/media/media_window.h"
#include "platform/present/presenter.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/mkmovie/movie_writer.h"

namespace {

class StepClock final : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return now; }
  void SleepMs(uint32_t ms) override { now += ms; }
  platform::LocalTime Now() override { return {}; }
  uint32_t now = 1000;
};

std::string TempPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/fuzz_media_open." + std::to_string(getpid()) + ".wmv";
  }();
  return path;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  std::vector<std::string> seeds;
  mkmovie::MovieSpec spec;
  spec.width = 64;
  spec.height = 36;
  spec.length_ms = 1500;
  spec.boundaries_ms = {0, 700};
  std::string both, video, audio, error;
  mkmovie::EncodeMovie(spec, &both, &error);
  spec.audio = false;
  mkmovie::EncodeMovie(spec, &video, &error);
  spec.audio = true;
  spec.video = false;
  mkmovie::EncodeMovie(spec, &audio, &error);
  for (const std::string* movie : {&both, &video, &audio}) {
    seeds.push_back(*movie);
    for (const size_t cut : {size_t{100}, movie->size() / 3, movie->size() / 2, movie->size() - 7}) {
      if (cut < movie->size()) seeds.push_back(movie->substr(0, cut));
    }
  }
  std::string flipped = both;
  for (size_t i = 600; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  seeds.push_back(flipped);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = TempPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  StepClock clock;
  platform::SetClockForTesting(&clock);
  if (auto window = platform::CreateMediaWindow(path, nullptr)) {
    window->Move(0, 0, 64, 36);
    window->Show(true);
    window->Play();
    const int64_t length = window->LengthMs();
    for (int frame = 0; frame < 200; ++frame) {
      clock.now += 16;
      platform::OverlayPicture picture;
      platform::Rect rect{};
      if (platform::PresentOverlay* overlay = platform::GetPresentOverlay();
          overlay != nullptr && overlay->CurrentPicture(&picture, &rect)) {
        // The picture always fits the rectangle it is shown at.
        if (picture.width > 64 || picture.height > 36) __builtin_trap();
      }
      if (frame % 40 == 39 && size > static_cast<size_t>(frame / 40)) {
        window->PlayFrom(length > 0 ? data[frame / 40] * length / 255 : 0);
      }
      if (window->PositionMs() > length) __builtin_trap();
    }
    window->Close();
  }
  platform::SetClockForTesting(nullptr);
  std::remove(path.c_str());
  return 0;
}
