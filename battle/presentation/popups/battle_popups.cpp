/*
 * Turns image parts into pop-up definitions and plays them through a PopupPlayer, at once or by
 * way of a unit's queue. The sets have to be built first, because a definition without a sheet
 * starts nothing. A number is several digit pop-ups tied to one anchor, whose handle stands for
 * the whole number, so a queue treats it like a single icon. The queue is a ring in which a null
 * slot is empty; a handle put into it is stopped by the queue's own functions.
 */
#include "battle/presentation/popups/battle_popups.h"

namespace battle {

namespace {

// The neutral value of each stat.
constexpr int32_t kNeutral[10] = {0, 0, 0, 10, 0, 0, 10, 0, 10, 0};

}  // namespace

PopupDefinition BuildPopupDefinition(const PopupPart& part, int32_t duration, int32_t drift_ms, int32_t fade_in,
                                     int32_t fade_out, int32_t drift_x, int32_t drift_y) {
  PopupDefinition d;
  // The empty definition returned here keeps its null sheet, the mark PlayPopup tests, and the
  // divisions below are spared a zero divisor.
  if (part.sheet == nullptr || part.sheet_w <= 0 || part.sheet_h <= 0 || duration <= 0) return d;
  d.sheet = part.sheet;
  d.u = static_cast<float>(part.x) / static_cast<float>(part.sheet_w);
  d.v = static_cast<float>(part.y) / static_cast<float>(part.sheet_h);
  d.width = static_cast<float>(part.w) / static_cast<float>(part.sheet_w);
  d.height = static_cast<float>(part.h) / static_cast<float>(part.sheet_h);
  // The centre stays in pixels while the rectangle above is in fractions of the sheet;
  // MakePopupEffect does the division for it.
  d.centre_x = static_cast<float>(part.w) / 2;
  d.centre_y = static_cast<float>(part.h) / 2;
  // A duration of 2000 ms gives 0.5 frames a second, so the single frame lasts the whole pop-up.
  d.rate = 1000.0f / static_cast<float>(duration);
  d.drift_ms = drift_ms;
  d.fade_in_ms = fade_in;
  d.fade_out_ms = fade_out;
  d.drift_x = drift_x;
  d.drift_y = drift_y;
  return d;
}

void BuildFortCapturedSet(PopupPartLookup lookup, void* context, PopupDefinition* out) {
  *out = BuildPopupDefinition(lookup(2166, context), 2000, 1000, 250, 1750, 0, -28);
}

void BuildFortLostSet(PopupPartLookup lookup, void* context, PopupDefinition* out) {
  *out = BuildPopupDefinition(lookup(2167, context), 2000, 1000, 250, 1750, 0, 28);
}

void BuildUnitEffectSet(int which, PopupPartLookup lookup, void* context, PopupDefinition* out) {
  *out = BuildPopupDefinition(lookup(which == 0 ? 2107 : 2108, context), 1400, 400, 200, 1000, 0, -16);
}

void BuildStatIconSet(PopupPartLookup lookup, void* context, PopupDefinition out[20]) {
  // Even k is a rise and drifts up (negative y), odd k a fall and drifts down, the pairing
  // PlayStatChangePopups relies on.
  for (int k = 0; k < 20; ++k)
    out[k] = BuildPopupDefinition(lookup(2087 + k, context), 1400, 400, 200, 1000, 0, k % 2 == 0 ? -16 : 16);
}

void BuildDigitSet(int32_t part_id, PopupPartLookup lookup, void* context, PopupDefinition out[10]) {
  const PopupPart part = lookup(part_id, context);
  for (int i = 0; i < 10; ++i) {
    PopupPart cell = part;
    cell.x = part.x + 10 * i;
    cell.w = 10;
    cell.h = 16;
    out[i] = BuildPopupDefinition(cell, 1000, 400, 200, 900, 0, -16);
  }
}

void BuildBattlePopupSets(PopupPartLookup lookup, void* context, BattlePopupSets* out) {
  BuildFortCapturedSet(lookup, context, &out->fort_captured);
  BuildFortLostSet(lookup, context, &out->fort_lost);
  BuildUnitEffectSet(0, lookup, context, &out->unit_effect_a);
  BuildUnitEffectSet(1, lookup, context, &out->unit_effect_b);
  BuildStatIconSet(lookup, context, out->stat_icons);
  // The part numbers run against the index: 2126 fills digits[0], 2125 fills digits[1].
  BuildDigitSet(2126, lookup, context, out->digits[0]);
  BuildDigitSet(2125, lookup, context, out->digits[1]);
}

void* PlayPopup(PopupPlayer* player, const PopupDefinition& def, uint32_t depth, MeshPoint at) {
  if (def.sheet == nullptr) return nullptr;
  return player->Play(def, depth, at);
}

void* PlayNumberPopup(PopupPlayer* player, uint32_t number, const PopupDefinition digits[10], MeshPoint at,
                      uint32_t depth) {
  int digit[10];
  int n = 0;
  // The body runs once even for 0, which shows as a single "0"; ten places hold the largest
  // uint32_t, 4294967295.
  do {
    digit[n++] = static_cast<int>(number % 10);
    number /= 10;
  } while (number != 0 && n < 10);
  void* started[10] = {};
  for (int j = 0; j < n; ++j) started[j] = PlayPopup(player, digits[digit[j]], depth, at);
  // For 120 the digits are stored as 0, 2, 1, so the anchor is the 2; the 0 sits 8 pixels to its
  // right and the 1 8 pixels to its left.
  void* anchor = started[n / 2];
  // The other digits have nothing to follow without the anchor, so those that did start are
  // stopped.
  if (anchor == nullptr) {
    for (void* p : started)
      if (p != nullptr) player->Stop(p);
    return nullptr;
  }
  for (int j = 0; j < n; ++j)
    if (j != n / 2 && started[j] != nullptr) player->Follow(started[j], anchor, {(j - n / 2) * -8, 0});
  return anchor;
}

void InitPopupQueue(PopupQueue* q) { *q = PopupQueue{}; }

void ReleasePopupQueue(PopupPlayer* player, PopupQueue* q) {
  if (q->current != nullptr) player->Stop(q->current);
  q->current = nullptr;
  for (void*& p : q->waiting) {
    if (p != nullptr) player->Stop(p);
    p = nullptr;
  }
  q->read = q->write = 0;
}

void QueuePopup(PopupPlayer* player, void* popup, PopupQueue* q) {
  if (popup == nullptr) return;
  // Slots are emptied in the order they were filled, so the write slot is taken only when the
  // whole ring is full.
  if (q->waiting[q->write] != nullptr) {
    // 128 waiting: the newcomer goes, not an unshown one.
    player->Stop(popup);
    ++q->dropped;
    return;
  }
  player->Detach(popup);
  player->SetVisible(popup, false);
  q->waiting[q->write] = popup;
  q->write = (q->write + 1) % PopupQueue::kSize;
}

void UpdatePopupQueue(PopupPlayer* player, PopupQueue* q, MeshPoint at, int32_t ms, bool shown) {
  if (q->current == nullptr && q->waiting[q->read] != nullptr) {
    q->current = q->waiting[q->read];
    q->waiting[q->read] = nullptr;
    q->read = (q->read + 1) % PopupQueue::kSize;
  }
  if (q->current == nullptr) return;
  // Time runs on even when the pop-up is not shown, so a hidden unit's queue still empties.
  player->Place(q->current, at);
  player->Advance(q->current, ms);
  player->SetVisible(q->current, shown);
  if (player->Finished(q->current)) {
    player->Stop(q->current);
    q->current = nullptr;
  }
}

int PlayStatChangePopups(PopupPlayer* player, MeshPoint at, uint32_t depth, const PopupDefinition icons[20],
                         const TacticStats& stats, PopupQueue* queue, int32_t colour_index) {
  int shown = 0, chosen_before = 0;
  for (int k = 0; k < 20; ++k) {
    const int i = k / 2;
    int32_t v = stats.value[i];
    // A positive p forces the rise icon of the first three stats and a negative p the fall icon,
    // whatever the stat's own value.
    if (i < 3 && k % 2 == 0 && stats.p > 0) v = 1;
    if (i < 3 && k % 2 == 1 && stats.p < 0) v = -1;
    const bool chosen = k % 2 == 0 ? v > kNeutral[i] : v < kNeutral[i];
    if (!chosen) continue;
    // The step upward is counted even when the icon cannot start, which leaves a gap in the
    // column.
    void* p = PlayPopup(player, icons[k], depth, {at.x, at.y - 16 * chosen_before++});
    if (p == nullptr) continue;
    ++shown;
    if (queue != nullptr) {
      // Tinting comes before queueing because a full queue stops the pop-up.
      player->Tint(p, colour_index);
      QueuePopup(player, p, queue);
    }
  }
  return shown;
}

}  // namespace battle
