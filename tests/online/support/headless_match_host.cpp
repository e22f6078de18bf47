/*
 * Plays a match's waits without a window: the modal loop and a timed message both run Frame until
 * their end condition holds. Timer handlers are called from inside Frame, so they can end the loop
 * that is running them. Elapsed times are unsigned differences, which stay right when the 32-bit
 * clock wraps.
 */
#include "tests/online/support/headless_match_host.h"

#include <cstdlib>

#include "foundation/file_wait.h"
#include "platform/clock.h"

namespace orvex::test {

HeadlessMatchHost::HeadlessMatchHost(std::function<void()> update)
    : update_(std::move(update)), start_ms_(platform::Clock::NowMs()) {}

uint32_t HeadlessMatchHost::NowMs() { return platform::Clock::NowMs(); }

void HeadlessMatchHost::SetTimer(uint32_t id, uint32_t ms) {
  // Setting a running id again moves its due time, while timer_log_ keeps both settings.
  timers_[id] = NowMs() + ms;
  timer_log_.emplace_back(id, ms);
}

bool HeadlessMatchHost::NoticeAnswered() {
  // The answer latches: from then on RunModalLoop returns 0 without running a frame.
  if (!answered_ && give_up_ms_ != 0 && NowMs() - start_ms_ >= give_up_ms_) answered_ = true;
  return answered_;
}

void HeadlessMatchHost::Frame() {
  ++frames_;
  CallFramePumpHook();
  if (update_) update_();
  if (frame_step_) frame_step_();
  // Due timers in the order they fall due; a handler may set or kill any.
  for (;;) {
    const uint32_t now = NowMs();
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      // The signed difference orders times across the wrap: due 0xFFFFFFF0 at now 0x10 gives 32,
      // so the timer is due.
      if (static_cast<int32_t>(now - it->second) >= 0 &&
          (due == timers_.end() || static_cast<int32_t>(it->second - due->second) < 0)) {
        due = it;
      }
    }
    if (due == timers_.end()) break;
    const uint32_t id = due->first;
    // Erased before the handler runs, so timers fire once and a handler can set the same id again.
    timers_.erase(due);
    if (sink_ != nullptr) sink_->OnTimer(id);
  }
  platform::Clock::SleepMs(1);
}

int HeadlessMatchHost::RunModalLoop() {
  modal_ = true;
  modal_result_ = 0;
  // The notice's answer ends the wait as the window's button does.
  while (modal_ && !NoticeAnswered()) Frame();
  modal_ = false;
  return modal_result_;
}

void HeadlessMatchHost::EndModalLoop(int result) {
  // The current frame still finishes, other due timers included, before the loop sees this.
  modal_ = false;
  modal_result_ = result;
}

void HeadlessMatchHost::ShowMatchMessage(int id) { calls_.push_back("show " + std::to_string(id)); }

void HeadlessMatchHost::ShowMessageAndWait(int id, bool wait, uint32_t ms) {
  calls_.push_back("wait " + std::to_string(id) + " " + (wait ? "1" : "0") + " " + std::to_string(ms));
  if (wait) return;  // nobody to answer: the user has read it
  if (timed_message_cap_ms_ != 0 && ms > timed_message_cap_ms_) ms = timed_message_cap_ms_;
  const uint32_t start = NowMs();
  while (NowMs() - start < ms) Frame();
}

void HeadlessMatchHost::PlaySound(int id) { calls_.push_back("sound " + std::to_string(id)); }

std::vector<int> HeadlessMatchHost::Messages() const {
  std::vector<int> ids;
  for (const std::string& c : calls_) {
    // "wait 12 0 2000" yields 12, as atoi stops at the space.
    if (c.rfind("wait ", 0) == 0) ids.push_back(std::atoi(c.c_str() + 5));
  }
  return ids;
}

}  // namespace orvex::test
