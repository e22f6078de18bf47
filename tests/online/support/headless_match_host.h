// A matching host without a screen, for the tests and the command-line
// driver. Its timers run on platform::Clock (a fake clock in unit tests).
// One frame: the foundation's frame-pump hook (the driver's pump), the
// update step it was given (the online manager's Update), the due timers,
// then a 1 ms sleep. A scripted give-up time answers the notice; messages
// and sounds are recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "online/match/match_host.h"

namespace orvex::test {

class HeadlessMatchHost : public online::MatchHost {
 public:
  explicit HeadlessMatchHost(std::function<void()> update = {});

  // The notice is answered once this many ms have passed since the host was
  // made; 0 never answers it.
  void SetGiveUpAfterMs(uint32_t ms) { give_up_ms_ = ms; }
  // A timed message (ShowMessageAndWait without waiting for an answer)
  // stays at most this many ms; 0 keeps the time it is shown with. The
  // recorded call keeps the time asked for.
  void SetTimedMessageCapMs(uint32_t ms) { timed_message_cap_ms_ = ms; }
  // Runs before each frame's timers (tests script events with it).
  void SetFrameStep(std::function<void()> step) { frame_step_ = std::move(step); }

  // "show <id>", "wait <id> <0|1> <ms>", "sound <id>" in order.
  const std::vector<std::string>& calls() const { return calls_; }
  // The ids of the messages shown by ShowMessageAndWait.
  std::vector<int> Messages() const;
  // Timer id → ms it was last set with; and whether it runs now.
  bool TimerRunning(uint32_t id) const { return timers_.count(id) != 0; }
  const std::vector<std::pair<uint32_t, uint32_t>>& timer_log() const { return timer_log_; }
  int frames() const { return frames_; }

  void SetTimerSink(online::MatchTimerSink* sink) override { sink_ = sink; }
  uint32_t NowMs() override;
  void SetTimer(uint32_t id, uint32_t ms) override;
  void KillTimer(uint32_t id) override { timers_.erase(id); }
  int RunModalLoop() override;
  void EndModalLoop(int result) override;
  void PumpFrame() override { Frame(); }
  void StepConnectAnime() override { Frame(); }
  bool NoticeAnswered() override;
  void ShowMatchMessage(int id) override;
  void ShowMessageAndWait(int id, bool wait, uint32_t ms) override;
  void PlaySound(int id) override;

 private:
  void Frame();

  std::function<void()> update_;
  std::function<void()> frame_step_;
  online::MatchTimerSink* sink_ = nullptr;
  uint32_t start_ms_;
  uint32_t give_up_ms_ = 0;
  uint32_t timed_message_cap_ms_ = 0;
  bool answered_ = false;
  bool modal_ = false;
  int modal_result_ = 0;
  int frames_ = 0;
  std::map<uint32_t, uint32_t> timers_;  // id → due time
  std::vector<std::pair<uint32_t, uint32_t>> timer_log_;
  std::vector<std::string> calls_;
};

}  // namespace orvex::test
