// The battle's pop-ups: small pictures cut from image parts that show up at
// a screen point, drift, fade in and out and disappear (damage numbers made
// of digits, a tactic's stat-change icons, the fort banners), and the
// per-unit queue that shows a unit's pop-ups one after another.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/field/battle_map_tables.h"

namespace battle {

// One pop-up picture: its rectangle on the sheet (fractions of the sheet's
// size), centre, duration and fade.
struct PopupDefinition {
  // Null: the definition is unusable and nothing is started.
  const void* sheet = nullptr;
  float u = 0, v = 0, width = 0, height = 0;
  float centre_x = 0, centre_y = 0;
  int32_t frame_count = 1;
  float rate = 0;  // 1000 / duration
  int32_t flags = 1;
  int32_t drift_x = 0, drift_y = 0;  // pixels per second
  int32_t drift_ms = 0;
  int32_t fade_in_ms = 0;
  int32_t fade_out_ms = 0;  // the fade out starts here
};

// An image part as the pop-ups take it: its rectangle on its sheet and the
// sheet's size; `sheet` null when the part is missing.
struct PopupPart {
  const void* sheet = nullptr;
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t sheet_w = 0, sheet_h = 0;
};
using PopupPartLookup = PopupPart (*)(int32_t part, void* context);

PopupDefinition BuildPopupDefinition(const PopupPart& part, int32_t duration, int32_t drift_ms, int32_t fade_in,
                                     int32_t fade_out, int32_t drift_x, int32_t drift_y);

// The seven definition sets the battle opens.
struct BattlePopupSets {
  PopupDefinition fort_captured;
  PopupDefinition fort_lost;
  PopupDefinition unit_effect_a;
  PopupDefinition unit_effect_b;
  PopupDefinition stat_icons[20];
  PopupDefinition digits[2][10];
};
void BuildFortCapturedSet(PopupPartLookup lookup, void* context, PopupDefinition* out);
void BuildFortLostSet(PopupPartLookup lookup, void* context, PopupDefinition* out);
void BuildUnitEffectSet(int which, PopupPartLookup lookup, void* context, PopupDefinition* out);
void BuildStatIconSet(PopupPartLookup lookup, void* context, PopupDefinition out[20]);
// Digit i is the 10 x 16 cell at (part x + 10 i, part y), centre (5, 8).
void BuildDigitSet(int32_t part_id, PopupPartLookup lookup, void* context, PopupDefinition out[10]);
void BuildBattlePopupSets(PopupPartLookup lookup, void* context, BattlePopupSets* out);

// What starts and drives the pop-ups (the effect manager in the program; a
// double in tests). A pop-up is an opaque handle.
class PopupPlayer {
 public:
  virtual ~PopupPlayer() = default;
  // Null when the effect pool is full.
  virtual void* Play(const PopupDefinition& def, uint32_t depth, MeshPoint at) = 0;
  // `follower` moves and vanishes with `anchor`, at an offset.
  virtual void Follow(void* follower, void* anchor, MeshPoint offset) = 0;
  virtual void Stop(void* popup) = 0;
  virtual bool Finished(void* popup) = 0;
  // Out of the effect manager's own ticking (a queue drives it).
  virtual void Detach(void* popup) = 0;
  virtual void SetVisible(void* popup, bool visible) = 0;
  virtual void Place(void* popup, MeshPoint at) = 0;
  virtual void Advance(void* popup, int32_t ms) = 0;
  virtual void Tint(void* popup, int32_t colour_index) = 0;
};

void* PlayPopup(PopupPlayer* player, const PopupDefinition& def, uint32_t depth, MeshPoint at);
// The digits of `number` (least significant first, 1..10 of them), the one
// at index n / 2 the anchor at `at`, digit j at ((j - n / 2) x -8, 0) from
// it. Returns the anchor (null when it could not start).
void* PlayNumberPopup(PopupPlayer* player, uint32_t number, const PopupDefinition digits[10], MeshPoint at,
                      uint32_t depth);

// A unit's queue of waiting pop-ups, shown one after another.
struct PopupQueue {
  static constexpr int kSize = 128;
  void* current = nullptr;
  void* waiting[kSize] = {};
  int32_t read = 0;
  int32_t write = 0;
  const void* owner = nullptr;
  // Pop-ups dropped because 128 were waiting.
  int32_t dropped = 0;
};
void InitPopupQueue(PopupQueue* q);
void ReleasePopupQueue(PopupPlayer* player, PopupQueue* q);
// A pop-up taken out of the manager's ticking, hidden and queued. With 128
// waiting it is stopped and dropped instead (and counted).
void QueuePopup(PopupPlayer* player, void* popup, PopupQueue* q);
// Each frame: the next waiting pop-up becomes current when none is; the
// current one is placed, advanced and shown when `shown`, and dropped once
// finished.
void UpdatePopupQueue(PopupPlayer* player, PopupQueue* q, MeshPoint at, int32_t ms, bool shown);

// The ten stat values of a tactic, in the icons' order (A, D, G, F, S, I, W,
// the leadership bonus L, R, T), and its P value.
struct TacticStats {
  int32_t value[10] = {};
  int32_t p = 0;
};
// The icons of the stats that rose (2 i) or fell (2 i + 1), 16 pixels apart
// upward; with a queue, each is tinted with `colour_index` and queued.
// Returns the icons started.
int PlayStatChangePopups(PopupPlayer* player, MeshPoint at, uint32_t depth, const PopupDefinition icons[20],
                         const TacticStats& stats, PopupQueue* queue, int32_t colour_index);

}  // namespace battle
