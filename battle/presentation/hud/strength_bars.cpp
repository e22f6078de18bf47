/*
 * Draws a strength bar with digits over each headquarters and each gate, following them on screen.
 * Open builds the bars hidden, Update places them, refreshes their values and reveals them, and
 * Close releases everything. Two flags decide visibility: shown_ is what the HUD asked for, and
 * placed_ records that Update has run, so that no bar appears before it has a position. Gate
 * objects are borrowed, so they must outlive the bars or Close must come first.
 */
#include "battle/presentation/hud/strength_bars.h"

#include <algorithm>

#include "battle/field/field_objects.h"
#include "battle/state.h"
#include "graphics/images/image_atlas.h"

namespace battle {

namespace {

// ---- Layout constants.
constexpr int32_t kPlayerBarPart = 2129;
constexpr int32_t kOtherBarPart = 2130;
constexpr int32_t kBarLength = 120;
constexpr int32_t kBarHeight = 18;
// Digits start 4 pixels past the gauge, at x 124, which leaves 56 of the 180 pixel bar width for
// them.
constexpr IntPoint kBarDigitsAt{kBarLength + 4, 2};
constexpr int32_t kBarDigitCount = 5;
constexpr int32_t kBarDigitFont = 7;
constexpr int32_t kBarRectWidth = 180;
constexpr int32_t kBarZ = 0x8000;

}  // namespace

int HudStrengthBars::SetUpBar(CBarWithNumber* bar, int part, int32_t maximum, CView* parent,
                              hvgl::IMemoryAllocator* allocator) {
  IntRect rect{};
  if (GetImagePart(part, &rect) == nullptr) return 0;
  BarWithNumberParams p;
  p.m_gauge_part = part;
  // The gauge segment takes its width from the image part, so a missing part fails the setup.
  p.m_segment_w = rect.w;
  p.m_length = kBarLength;
  p.m_maximum = std::max(maximum, 0);
  p.m_digit_font = kBarDigitFont;
  p.m_digit_x = kBarDigitsAt.x;
  p.m_digit_y = kBarDigitsAt.y;
  p.m_digit_count = kBarDigitCount;
  p.m_p_parent = parent;
  p.m_rect_w = kBarRectWidth;
  p.m_rect_h = kBarHeight;
  p.m_z = kBarZ;
  p.m_p_allocator = allocator;
  if (bar->Setup(p) == 0) {
    // Frees whatever a failed Setup had already made; the caller then closes the other bars.
    bar->ReleaseSprite();
    return 0;
  }
  bar->SetVisible(false);
  return 1;
}

int HudStrengthBars::Open(hvgl::IMemoryAllocator* allocator, CView* parent, const BattleState& s, int player_side,
                          const CBtlObjDoor* const gates[kGateSlots]) {
  // Reopening starts from nothing, so bars and gate pointers of an earlier battle do not linger.
  Close();
  if (allocator == nullptr || parent == nullptr) return 0;
  opened_ = true;
  // Shown with the HUD, though each waits for its first place.
  shown_ = true;
  for (int side = 0; side < 2; ++side) {
    // The part follows the player while the index stays the side: with player_side 1, hq_[1] uses
    // part 2129 and hq_[0] part 2130.
    const int part = side == player_side ? kPlayerBarPart : kOtherBarPart;
    if (SetUpBar(&hq_[side], part, s.m_hq_strength[side], parent, allocator) == 0) {
      Close();
      return 0;
    }
  }
  for (int k = 0; k < kGateSlots; ++k) {
    const CBtlObjDoor* g = gates != nullptr ? gates[k] : nullptr;
    // Empty slots get no bar, and Update and Show pass over them by the same null test.
    if (g == nullptr) continue;
    const int part = g->m_side == player_side ? kPlayerBarPart : kOtherBarPart;
    const int32_t maximum = g->m_isMainGate != 0 ? kMainGateBarMaximum : kGateBarMaximum;
    gates_[k] = g;
    if (SetUpBar(&gate_bars_[k], part, maximum, parent, allocator) == 0) {
      Close();
      return 0;
    }
  }
  return 1;
}

void HudStrengthBars::Close() {
  for (CBarWithNumber& b : hq_) b.ReleaseSprite();
  for (CBarWithNumber& b : gate_bars_) b.ReleaseSprite();
  std::fill(std::begin(gates_), std::end(gates_), nullptr);
  opened_ = false;
  shown_ = false;
  placed_ = false;
}

void HudStrengthBars::Place(CBarWithNumber* bar, FieldPos at, IntPoint offset, const ToScreen& to_screen) {
  const MeshPoint p = to_screen(at);
  // The offset is added after projection, so it is in screen pixels and does not scale with the
  // zoom.
  bar->SetPos({p.x + offset.x, p.y + offset.y});
}

void HudStrengthBars::Update(const BattleState& s, const ToScreen& to_screen) {
  if (!opened_ || !to_screen) return;
  for (int side = 0; side < 2; ++side) {
    const CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
    if (hq == nullptr) continue;
    CBarWithNumber& bar = hq_[side];
    Place(&bar, hq->m_centerPos, kHqBarOffset, to_screen);
    // Strength above the maximum is capped: with a maximum of 3000, a strength of 3500 shows as
    // 3000 until RaiseHeadquartersMaximum lifts the limit.
    const int32_t value = std::min(s.m_hq_strength[side], bar.m_params.m_maximum);
    if (value != bar.m_value) bar.SetValue(value);
    if (shown_ && (bar.m_flags & kViewVisible) == 0) bar.SetVisible(true);
  }
  // From now on Show may reveal the bars itself instead of leaving it to Update.
  placed_ = true;
  for (int k = 0; k < kGateSlots; ++k) {
    const CBtlObjDoor* g = gates_[k];
    if (g == nullptr) continue;
    CBarWithNumber& bar = gate_bars_[k];
    // A gate with no durability left loses its bar; should the value rise to 1 or more, the code
    // below shows it again.
    if (g->m_durability < 1) {
      if ((bar.m_flags & kViewVisible) != 0) bar.SetVisible(false);
      continue;
    }
    Place(&bar, g->m_centerPos, kGateBarOffset, to_screen);
    // A gate's bar cannot show more than it holds.
    const int32_t value = std::min(g->m_durability, bar.m_params.m_maximum);
    if (value != bar.m_value) bar.SetValue(value);
    if (shown_ && (bar.m_flags & kViewVisible) == 0) bar.SetVisible(true);
  }
}

void HudStrengthBars::Show(bool show) {
  if (!opened_) return;
  shown_ = show;
  // Before their first place the bars wait for the next frame.
  const bool visible = show && placed_;
  for (CBarWithNumber& b : hq_) b.SetVisible(visible);
  // Broken gates stay hidden even when the HUD returns, matching Update's rule.
  for (int k = 0; k < kGateSlots; ++k)
    if (gates_[k] != nullptr) gate_bars_[k].SetVisible(visible && gates_[k]->m_durability >= 1);
}

// The maximum only grows; an equal or lower strength changes nothing. The displayed number stays
// as it was until the next Update reads the new strength.
void HudStrengthBars::RaiseHeadquartersMaximum(int side, int32_t strength) {
  if (!opened_ || (side != 0 && side != 1)) return;
  CBarWithNumber& bar = hq_[side];
  if (strength <= bar.m_params.m_maximum) return;
  bar.SetMaximum(strength);
  // The gauge's length follows the new maximum.
  bar.SetValue(bar.m_value);
}

}  // namespace battle
