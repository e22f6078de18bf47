#include "platform/present/frame_pacer.h"

#include <utility>

#include "platform/clock.h"

namespace platform {

FramePacer::FramePacer(InputWait wait, int refresh_hz) : wait_(std::move(wait)) { SetRefreshHz(refresh_hz); }

void FramePacer::SetRefreshHz(int refresh_hz) {
  refresh_hz_ = refresh_hz >= 1 && refresh_hz <= 1000 ? refresh_hz : kDefaultRefreshHz;
  period_us_ = 1000000u / static_cast<uint32_t>(refresh_hz_);
}

void FramePacer::WaitForPresent() {
  uint32_t now = Clock::NowMs();
  if (!started_) {
    started_ = true;
    due_ms_ = now;
    due_us_ = 0;
    Advance();
    return;
  }
  // The clock counts whole milliseconds: a due time between two of them is
  // reached at the later one.
  const uint32_t due = due_ms_ + (due_us_ != 0 ? 1u : 0u);
  for (int32_t left = static_cast<int32_t>(due - now); left > 0; left = static_cast<int32_t>(due - now)) {
    if (wait_(static_cast<uint32_t>(left))) return;
    now = Clock::NowMs();
  }
  // A whole period late: the frames are slower than the display, and the
  // cadence starts again from this present.
  if (static_cast<uint64_t>(now - due) * 1000u >= period_us_) {
    due_ms_ = now;
    due_us_ = 0;
  }
  Advance();
}

void FramePacer::Advance() {
  const uint32_t us = due_us_ + period_us_;
  due_ms_ += us / 1000u;
  due_us_ = us % 1000u;
}

}  // namespace platform
