// FakeMediaWindow: a MediaWindow over a virtual timeline on platform::Clock
// (a FakeClock in tests) that records every call. Its picture is flat, its
// colour the frame number at 15 fps (0xFF000000 | frame), so a screenshot
// tells which frame was shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/media_window.h"
#include "platform/present/presenter.h"

namespace platform {

class FakeMediaWindow final : public MediaWindow, public PresentOverlay {
 public:
  struct Options {
    int64_t length_ms = 6000;
    int width = 480;
    int height = 270;
    int play_result = 0;       // what Play answers
    int play_from_result = 0;  // what PlayFrom answers
  };

  explicit FakeMediaWindow(std::string path, Options options);
  ~FakeMediaWindow() override;

  int Play() override;
  int PlayFrom(int64_t ms) override;
  void Stop() override;
  void Pause() override;
  void Resume() override;
  void Close() override;
  int Mode() override;
  int64_t PositionMs() override;
  int64_t LengthMs() override { return options_.length_ms; }
  void SetVolume(int volume) override;
  bool GetSource(Rect* source) override;
  bool PutSource(const Rect& source) override;
  void Move(int x, int y, int width, int height) override;
  void Show(bool shown) override;
  bool CurrentPicture(OverlayPicture* picture, Rect* rect) override;

  const std::string& path() const { return path_; }
  // Every call, in order, e.g. "Play", "PlayFrom 38550", "SetVolume 800",
  // "Move 448,52,1024,576", "Show 1", "PutSource 0,0,320,180".
  const std::vector<std::string>& calls() const { return calls_; }
  int volume() const { return volume_; }
  bool shown() const { return shown_; }
  bool closed() const { return closed_; }
  const Rect& place() const { return place_; }
  const Rect& source() const { return source_; }

 private:
  std::string path_;
  Options options_;
  std::vector<std::string> calls_;
  int mode_ = kMediaModeStop;
  int64_t position_ms_ = 0;
  uint32_t started_at_ = 0;
  int volume_ = 1000;
  bool shown_ = false;
  bool closed_ = false;
  Rect source_{};
  Rect place_{};
  std::vector<uint32_t> pixels_;
};

// Installs a factory that makes FakeMediaWindows for the paths it knows
// (and null for others), keeping a record of the windows it made; removed
// by the destructor.
class FakeMediaLibrary {
 public:
  FakeMediaLibrary();
  ~FakeMediaLibrary();
  FakeMediaLibrary(const FakeMediaLibrary&) = delete;
  FakeMediaLibrary& operator=(const FakeMediaLibrary&) = delete;

  // Any path ending in `suffix` opens with these options.
  void Add(const std::string& suffix, FakeMediaWindow::Options options);
  // Every path opens with `options` (the default when nothing was added).
  void AddAny(FakeMediaWindow::Options options);
  // The windows made so far (still owned by their users; a closed or
  // destroyed window stays listed as `opened`).
  const std::vector<std::string>& opened() const { return opened_; }
  // The last window made, while it is alive; null otherwise.
  FakeMediaWindow* last() const { return last_; }

 private:
  friend class FakeMediaWindow;
  std::vector<std::pair<std::string, FakeMediaWindow::Options>> entries_;
  bool any_ = false;
  FakeMediaWindow::Options any_options_;
  std::vector<std::string> opened_;
  FakeMediaWindow* last_ = nullptr;
};

}  // namespace platform
