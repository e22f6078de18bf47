// The direction sequencer's battle side: the request queue, starting and
// finishing directions, and the battle-state work of each kind's Start and
// End. The shown phases (cut-ins, banners, camera moves) are not yet
// present: a direction that would be shown applies its End and finishes at
// once, as a skipped one does, so its effect is never lost.
#pragma once

#include <cstdint>
#include <deque>

#include "battle/field/geometry.h"

namespace battle {

class StateWriter;

inline constexpr int kDirectionKinds = 22;
inline constexpr int kDirectionRing = 30;

enum DirectionKind : int32_t {
  kDirOpening = 0,
  kDirSecretPlan = 1,
  kDirTactic = 2,
  kDirRetreat = 3,
  kDirRout = 4,
  kDirWin = 5,
  kDirLose = 6,
  kDirDraw = 7,
  kDirEndReason = 8,
  kDirDeath = 9,
  kDirCapture = 10,
  kDirCameraMove = 12,
  kDirArrow = 15,
  kDirSound = 18,
  kDirResumption = 20,
  kDirWait = 21,
};

struct BtlDirectionRequest {
  int32_t kind = -1;
  int32_t values[8] = {};
  int32_t silent = 0;
};

class DirectionManager {
 public:
  // Empties the queue (before each battle).
  void Reset();
  void Request(int32_t kind, int32_t silent, int32_t v1, int32_t v2, int32_t v3);
  void RequestBattleDirection(int32_t kind, int32_t v1, int32_t v2, int32_t v3) { Request(kind, 0, v1, v2, v3); }
  void RequestArrowDirection(const int32_t block[8]);
  // An arrow block pointing at a field position for `ms`.
  void RequestArrowAt(FieldPos at, int32_t ms);
  // Once per simulation step, before anything else of the step.
  void Tick(int32_t elapsed_ms);

  bool busy() const { return playing_ || !queue_.empty(); }
  int32_t pending() const { return static_cast<int32_t>(queue_.size()); }
  int32_t GetPlayingDirectionKind() const { return playing_ ? current_.kind : -1; }
  // Directions finished since the world was built (tests).
  int64_t finished_count() const { return finished_; }
  // Kinds finished, in order (tests read it; capped).
  const std::deque<int32_t>& finished_kinds() const { return finished_kinds_; }

  void WriteState(StateWriter& w) const;

 private:
  void StartRequest(const BtlDirectionRequest& r);
  void UpdatePlaying();
  int CanEnd() const;
  void End();

  std::deque<BtlDirectionRequest> queue_;
  BtlDirectionRequest current_;
  bool playing_ = false;
  int32_t active_ = 0;
  bool overflow_logged_ = false;
  int64_t finished_ = 0;
  std::deque<int32_t> finished_kinds_;
};

}  // namespace battle
