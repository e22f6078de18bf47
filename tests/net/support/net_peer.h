// A library context with the net module started, recording its host events;
// the host side of the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/hvol.h"

namespace orvex::test {

struct RecordedEvent {
  int32_t event;
  HvolResult error;
  HvolNetHandle handle;
  HvolNetHandle accepted;
  uint32_t value;
};

class NetPeer {
 public:
  // settings null: from the environment. slot_count as the module takes it.
  explicit NetPeer(const HvolContextSettings& settings, int32_t slot_count = 3);
  ~NetPeer();
  NetPeer(const NetPeer&) = delete;
  NetPeer& operator=(const NetPeer&) = delete;

  HvolContext* context() const { return context_; }
  HvolResult start_result() const { return start_result_; }
  void Update() { hvolUpdate(context_); }
  std::vector<RecordedEvent> Events();
  // Events of one kind so far.
  std::vector<RecordedEvent> EventsOf(int32_t event);
  // Answers for events (default 0).
  std::function<int32_t(int32_t event, HvolResult error, const HvolNetEventInfo* info)> answer;

  static HvolNetOpenParams StreamParams(uint32_t options, const HvolNetAddress& peer = {});
  static HvolNetOpenParams DatagramParams(uint32_t type, uint32_t options);

 private:
  static int32_t OnEvent(int32_t event, HvolResult error, const HvolNetEventInfo* info);
  HvolContext* context_ = nullptr;
  HvolResult start_result_ = 0;
  std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

HvolContextSettings LoopbackSettings(uint32_t bind_ip);

}  // namespace orvex::test
