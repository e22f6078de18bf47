// The direction sequencer's battle side: the request queue, starting and
// finishing directions, and the battle-state work of each kind's Start and
// End. The shown phases (cut-ins, banners, camera moves) play in the
// presentation slot (UpdateDirection); a direction that is not shown
// (silent scene, silent request, or a presentation that shows nothing)
// applies its End and finishes at once, so its effect is never lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "battle/field/geometry.h"

class CPerson;

namespace battle {

class StateWriter;
class CUnitFormation;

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
  kDirGateBroken = 11,
  kDirCameraMove = 12,
  kDirCameraZoom = 13,
  kDirEffect = 14,
  kDirArrow = 15,
  kDirMessage = 16,
  kDirAdvice = 17,
  kDirSound = 18,
  kDirImage = 19,
  kDirResumption = 20,
  kDirWait = 21,
};

struct BtlDirectionRequest {
  int32_t kind = -1;
  int32_t values[8] = {};
  int32_t silent = 0;
};
static_assert(sizeof(BtlDirectionRequest) == 40);

// The values of a pointer-arrow request (kind 15). A point with a negative
// x or y is absent; a set mask bit (bit 0 point 0, bit 1 point 1) means the
// point is in screen pixels, a clear one that it is a field point in map
// units (field units >> 10). With wait_for_end the direction lasts until
// both arrows have stopped, otherwise `duration_ms`.
struct ArrowBlock {
  int32_t x0 = -1;
  int32_t y0 = -1;
  int32_t x1 = -1;
  int32_t y1 = -1;
  uint8_t screen_mask = 0;
  uint8_t pad[3] = {};
  int32_t loop = 0;
  int32_t wait_for_end = 0;
  int32_t duration_ms = 0;
};
static_assert(sizeof(ArrowBlock) == 32);
static_assert(offsetof(ArrowBlock, screen_mask) == 16);
static_assert(offsetof(ArrowBlock, duration_ms) == 28);

class DirectionManager {
 public:
  // Empties the queue (before each battle).
  void Reset();
  void Request(int32_t kind, int32_t silent, int32_t v1, int32_t v2, int32_t v3);
  void RequestBattleDirection(int32_t kind, int32_t v1, int32_t v2, int32_t v3) { Request(kind, 0, v1, v2, v3); }
  void RequestArrowDirection(const ArrowBlock& block);
  // One looping arrow at a field position for `ms`.
  void RequestArrowAt(FieldPos at, int32_t ms);
  // The end reason (kind 8); in a tutorial battle with advice on (not
  // online) the end-of-tutorial advice sequence follows.
  void RequestEndReasonDirection(int32_t reason);
  // Opening (kind 0) and victory (kind 5) of a unit's officer: officer id,
  // portrait number and the unit's side. Nothing without a unit or officer.
  void RequestOpeningDirectionOfUnit(const CUnitFormation* unit);
  void RequestWinDirectionOfUnit(const CUnitFormation* unit);
  // The same for an officer record (nothing for null).
  void RequestOpeningDirectionOfOfficer(const CPerson* officer, int32_t side);
  void RequestWinDirectionOfOfficer(const CPerson* officer, int32_t side);
  // Applies a direction outside the queue: its Start, and its End when it
  // may end. The queue, the pending count and the playing kind are left as
  // they were, and nothing is shown.
  void PlayNow(int32_t kind, int32_t v1, int32_t v2);
  // Once per simulation step, before anything else of the step, with the
  // step's elapsed real-time milliseconds.
  void Tick(int32_t elapsed_ms);
  // Applies the playing direction's End when it may end, at most once per
  // started direction (every path ends through here; the shown half calls it
  // at its final phase).
  void EndOnce();

  bool busy() const { return playing_ || !queue_.empty(); }
  bool IsBusy() const { return busy(); }
  // Whether the playing direction may apply its End (the plan's and the
  // tactic's active flag; 1 for the others).
  int PlayingCanEnd() const { return CanEnd(); }
  // The playing request (valid while a direction plays).
  const BtlDirectionRequest& playing_request() const { return current_; }
  int32_t pending() const { return static_cast<int32_t>(queue_.size()); }
  int32_t GetPlayingDirectionKind() const { return playing_ ? current_.kind : -1; }
  // Directions finished since the world was built (tests).
  int64_t finished_count() const { return finished_; }
  // Ends applied since the world was built (tests).
  int64_t ended_count() const { return ended_count_; }
  // Kinds finished, in order (tests read it; capped).
  const std::deque<int32_t>& finished_kinds() const { return finished_kinds_; }

  void WriteState(StateWriter& w) const;

 private:
  void StartRequest(const BtlDirectionRequest& r);
  void StartBattleState(const BtlDirectionRequest& r);
  void UpdatePlaying(int32_t elapsed_ms);
  void Finish(bool scene_shown);
  int CanEnd() const;
  void End();
  void Enqueue(const BtlDirectionRequest& r);

  std::deque<BtlDirectionRequest> queue_;
  BtlDirectionRequest current_;
  bool playing_ = false;
  int32_t active_ = 0;
  // End has been applied (or refused) for the current direction.
  bool ended_ = false;
  bool overflow_logged_ = false;
  int64_t finished_ = 0;
  int64_t ended_count_ = 0;
  std::deque<int32_t> finished_kinds_;
};

}  // namespace battle
