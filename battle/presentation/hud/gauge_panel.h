// The command window's gauge and fort panel: the rules it is drawn by. The
// commander gauge as 20 pips in groups of five, the forts held as markers
// and a level image with a sweeping shine, and the two-second flash when a
// fort is won or lost.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/sprite_kinds.h"

class CView;
namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

// ---- Layout constants.
inline constexpr IntPoint kGaugePanelOrigin[2] = {{39, 79}, {31, 123}};  // by form: other, local
inline constexpr int32_t kGaugePips = 20;
inline constexpr int32_t kMaxForts = 6;
inline constexpr int32_t kPlainPipPart = 1919;
inline constexpr int32_t kChangeAnimationMs = 2000;
inline constexpr uint32_t kShineCycleMs = 2400;
inline constexpr int32_t kGaugeBackgroundPart = 1918;
inline constexpr int32_t kFortMarkerPart = 2068;
inline constexpr int32_t kShinePart = 1927;
inline constexpr int32_t kFlashSprites = 4;
inline constexpr uint32_t kGaugePanelZBase = 1535;
// Offsets from the panel origin.
inline constexpr IntPoint kGaugeNumberOffset{6, 2};
inline constexpr IntPoint kFortMarkerOffset{7, 16};
inline constexpr int32_t kFortMarkerStep = 9;
inline constexpr int32_t kShineY = 2;
inline constexpr int32_t kShineX[2] = {4, 12};  // by form

// A fort count kept inside 0..6 (the ownership updates may overshoot).
constexpr int32_t ClampFortCount(int32_t n) { return n < 0 ? 0 : n > kMaxForts ? kMaxForts : n; }
// Pip l (0..19) relative to the panel origin.
constexpr IntPoint GaugePipPosition(int32_t l) { return {33 + 14 * l + 6 * (l / 5), 2}; }
// The lit pips of a gauge of 0..200 (one per 10 points).
constexpr int32_t GaugePipCount(int32_t gauge) {
  return gauge < 0 ? 0 : gauge / 10 > kGaugePips ? kGaugePips : gauge / 10;
}
// The level image's part for a fort count; -1 with no fort.
int32_t FortLevelPart(int32_t forts);
// The shine's offset across a background of width w: once per 2.4 s with
// an odd count, twice with an even one.
int32_t ShineOffset(int32_t forts, uint32_t shine_clock, int32_t w);
// The pips' part at time t of a change animation.
int32_t ChangePipPart(int32_t t, bool gain);
// The frame flash sprite k (0..3) of row 0 or 1 shows at time t, -1 while
// hidden; its part is FlashRowPart(row, frame, gain).
int32_t FlashRowFrame(int row, int k, int32_t t);
constexpr int32_t FlashRowPart(int row, int32_t frame, bool gain) {
  return (row == 0 ? 2134 : 2140) + frame + (gain ? 16 : 0);
}
// Flash sprite k's rectangle in the window of `form` (1 local) after a
// gain or a loss.
IntRect FlashRect(int form, int row, int k, bool gain);

// The panel at a command window's lower left: the gauge's pips and number,
// the fort markers, the level image with its shine and the two flash rows.
// Its sprites belong to the window's view and join the topmost screen.
class BtlGaugePanel {
 public:
  enum Change : int32_t { kNoChange = 0, kGain = 1, kLoss = 2 };

  BtlGaugePanel() = default;
  ~BtlGaugePanel() { Release(); }
  BtlGaugePanel(const BtlGaugePanel&) = delete;
  BtlGaugePanel& operator=(const BtlGaugePanel&) = delete;

  // Builds the sprites under `window` at the form's origin (1 local, 0 the
  // other); 0 without an allocator or when the gauge number or the level
  // image cannot be made (what was built is released). Missing parts
  // leave their sprites empty.
  int Create(hvgl::IMemoryAllocator* allocator, CView* window, int form, uint32_t z_base = kGaugePanelZBase);
  void SetGaugePips(int32_t n);
  // The fort count (kept inside 0..6); animated: the markers follow at
  // once and the two-second change animation starts.
  void SetFortCount(int32_t n, bool animate);
  void SetVisible(bool show);
  void SetZ(uint32_t z);
  // Once per frame: the level image's shine and the change animation.
  void Tick(uint32_t elapsed_ms);
  void Release();

  int32_t forts() const { return forts_; }
  int32_t pips() const { return pips_; }
  int32_t change() const { return change_; }
  int32_t change_clock() const { return change_clock_; }
  uint32_t shine_clock() const { return shine_clock_; }
  bool shown() const { return shown_; }
  const CImageSprite& background() const { return background_; }
  const CImageSprite& pip(int l) const { return pip_sprites_[l]; }
  const CImageSprite& fort_marker(int k) const { return fort_markers_[k]; }
  const CImageSprite& flash(int row, int k) const { return flash_[row][k]; }
  const CImageSprite& level_image() const { return level_; }
  const DigitSprites& number() const { return number_; }
  int32_t level_part() const { return level_part_; }
  int32_t shine_offset() const { return shine_offset_; }

 private:
  void UpdateLevelImage(uint32_t elapsed_ms);
  void StepChangeAnimation(uint32_t elapsed_ms);
  void AnimatePips(int32_t t, bool gain);
  void AnimateFlashRow(int row, int32_t t, bool gain);
  void ResetChangeEffects(bool gain);
  void ShowPips(int32_t part, int32_t lit);
  IntPoint Origin() const { return kGaugePanelOrigin[form_ != 0 ? 1 : 0]; }

  int32_t forts_ = 0;
  int32_t pips_ = 0;
  CImageSprite background_;
  CImageSprite pip_sprites_[kGaugePips];
  DigitSprites number_;
  int form_ = 0;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  CImageSprite fort_markers_[kMaxForts];
  bool shown_ = false;
  int32_t change_ = kNoChange;
  CImageSprite level_;
  CImageSprite flash_[2][kFlashSprites];
  int32_t change_clock_ = 0;
  uint32_t shine_clock_ = 0;
  bool created_ = false;
  int32_t pip_part_ = kPlainPipPart;
  int32_t level_part_ = -1;
  int32_t shine_offset_ = 0;
};

}  // namespace battle
