/*
 * Stands in for real movies in tests: nothing is decoded, the position follows Clock, and control
 * calls are logged as text in calls_. While playing, the position is position_ms_ plus the time
 * since started_at_; stopping, pausing or closing folds that time into position_ms_.
 * FakeMediaLibrary installs a factory that picks Options by path ending and tracks the last window
 * opened. A shown window registers itself as the present overlay and later clears it only if it
 * still holds that place.
 */
#include "platform/media/testing/fake_media_window.h"

#include <algorithm>

#include "platform/clock.h"

namespace platform {
namespace {

FakeMediaLibrary* g_library = nullptr;

std::string RectText(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace

FakeMediaWindow::FakeMediaWindow(std::string path, Options options)
    : path_(std::move(path)), options_(options), source_{0, 0, options.width, options.height} {}

FakeMediaWindow::~FakeMediaWindow() {
  if (GetPresentOverlay() == this) SetPresentOverlay(nullptr);
  // The library's last_ is a plain pointer to a window owned by the caller, so it is cleared here
  // before it dangles.
  if (g_library && g_library->last_ == this) g_library->last_ = nullptr;
}

int FakeMediaWindow::Play() {
  calls_.push_back("Play");
  // The call is already logged, so refused calls show up too; a closed window answers 1 whatever
  // result was configured.
  if (closed_ || options_.play_result != 0) return closed_ ? 1 : options_.play_result;
  if (mode_ == kMediaModePlay) return 0;
  // Playing again from the end starts over at 0.
  if (position_ms_ >= options_.length_ms) position_ms_ = 0;
  mode_ = kMediaModePlay;
  started_at_ = Clock::NowMs();
  return 0;
}

int FakeMediaWindow::PlayFrom(int64_t ms) {
  calls_.push_back("PlayFrom " + std::to_string(ms));
  if (closed_ || options_.play_from_result != 0) return closed_ ? 1 : options_.play_from_result;
  // Stays on the last millisecond at most: 5000 in a movie of 1000 becomes 999. The inner max
  // keeps the upper bound from falling below 0 when the length is 0.
  position_ms_ = std::clamp<int64_t>(ms, 0, std::max<int64_t>(0, options_.length_ms - 1));
  mode_ = kMediaModePlay;
  started_at_ = Clock::NowMs();
  return 0;
}

void FakeMediaWindow::Stop() {
  calls_.push_back("Stop");
  // Read before mode_ changes, since PositionMs adds the running time only in play mode.
  position_ms_ = PositionMs();
  mode_ = kMediaModeStop;
}

void FakeMediaWindow::Pause() {
  calls_.push_back("Pause");
  // Asks Mode() rather than mode_, so a movie that has just run out counts as stopped and is not
  // paused.
  if (Mode() != kMediaModePlay) return;
  position_ms_ = PositionMs();
  mode_ = kMediaModePause;
}

void FakeMediaWindow::Resume() {
  calls_.push_back("Resume");
  if (mode_ != kMediaModePause) return;
  mode_ = kMediaModePlay;
  started_at_ = Clock::NowMs();
}

void FakeMediaWindow::Close() {
  calls_.push_back("Close");
  if (closed_) return;
  position_ms_ = PositionMs();
  mode_ = kMediaModeStop;
  closed_ = true;
  shown_ = false;
  if (GetPresentOverlay() == this) SetPresentOverlay(nullptr);
}

int FakeMediaWindow::Mode() {
  // Called for its side effect: it moves mode_ to stop once the end is reached.
  PositionMs();
  return mode_;
}

int64_t FakeMediaWindow::PositionMs() {
  if (mode_ != kMediaModePlay) return position_ms_;
  // With position_ms_ 400, started at 1000 and now 1250, the answer is 650. The unsigned cast
  // keeps the elapsed part from being negative.
  const int64_t now = position_ms_ + static_cast<uint32_t>(Clock::NowMs() - started_at_);
  if (now < options_.length_ms) return now;
  position_ms_ = options_.length_ms;
  mode_ = kMediaModeStop;
  return position_ms_;
}

void FakeMediaWindow::SetVolume(int volume) {
  calls_.push_back("SetVolume " + std::to_string(volume));
  volume_ = volume;
}

bool FakeMediaWindow::GetSource(Rect* source) {
  *source = source_;
  return !closed_;
}

bool FakeMediaWindow::PutSource(const Rect& source) {
  calls_.push_back("PutSource " + RectText(source));
  source_ = source;
  return !closed_;
}

void FakeMediaWindow::Move(int x, int y, int width, int height) {
  calls_.push_back("Move " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                   std::to_string(height));
  place_ = {x, y, x + width, y + height};
}

void FakeMediaWindow::Show(bool shown) {
  calls_.push_back(std::string("Show ") + (shown ? "1" : "0"));
  // A closed window cannot be shown again; asking for it takes the hiding path below.
  shown_ = shown && !closed_;
  if (shown_) {
    SetPresentOverlay(this);
  } else if (GetPresentOverlay() == this) {
    SetPresentOverlay(nullptr);
  }
}

bool FakeMediaWindow::CurrentPicture(OverlayPicture* picture, Rect* rect) {
  if (!shown_ || place_.Width() <= 0 || place_.Height() <= 0) return false;
  const uint32_t frame = static_cast<uint32_t>(PositionMs() * 15 / 1000);
  // Every pixel carries the frame number, at 15 frames a second, in its low bits: 500 ms gives
  // frame 7 and pixels of 0xFF000007. The picture points into pixels_, so the next call overwrites
  // it.
  pixels_.assign(static_cast<size_t>(place_.Width()) * static_cast<size_t>(place_.Height()), 0xFF000000u | frame);
  *picture = {pixels_.data(), place_.Width(), place_.Height(), place_.Width()};
  *rect = place_;
  return true;
}

FakeMediaLibrary::FakeMediaLibrary() {
  g_library = this;
  SetMediaWindowFactoryForTesting([this](const std::string& path, audio::IDirectSound8*) {
    std::unique_ptr<FakeMediaWindow> window;
    // Entries are tried in the order they were added, and the first matching ending wins.
    for (const auto& [suffix, options] : entries_) {
      if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
        window = std::make_unique<FakeMediaWindow>(path, options);
        break;
      }
    }
    // With no entries at all, any path opens even without AddAny; once there are entries, an
    // unmatched path gives null unless AddAny was called.
    if (!window && (any_ || entries_.empty())) window = std::make_unique<FakeMediaWindow>(path, any_options_);
    if (window) {
      opened_.push_back(path);
      last_ = window.get();
    }
    return std::unique_ptr<MediaWindow>(std::move(window));
  });
}

FakeMediaLibrary::~FakeMediaLibrary() {
  // The factory captures this library, so it must be removed before the library goes away.
  SetMediaWindowFactoryForTesting(nullptr);
  g_library = nullptr;
}

void FakeMediaLibrary::Add(const std::string& suffix, FakeMediaWindow::Options options) {
  entries_.emplace_back(suffix, options);
}

void FakeMediaLibrary::AddAny(FakeMediaWindow::Options options) {
  any_ = true;
  any_options_ = options;
}

}  // namespace platform
