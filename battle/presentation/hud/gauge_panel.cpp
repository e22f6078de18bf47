#include "battle/presentation/hud/gauge_panel.h"

namespace battle {

namespace {

struct FlashRow {
  int32_t x, y_gain, y_loss, w, h;
};
// By form (0 other, 1 local) and row.
constexpr FlashRow kFlashRows[2][2] = {{{66, 76, 64, 80, 32}, {70, 73, 70, 72, 28}},
                                       {{54, 120, 108, 80, 32}, {58, 117, 114, 72, 28}}};
constexpr int32_t kFlashColumnStep = 81;
constexpr int32_t kFlashStepMs = 100;
constexpr int32_t kFlashStart[2] = {600, 700};
constexpr int32_t kFlashFrames[2] = {6, 10};

}  // namespace

int32_t FortLevelPart(int32_t forts) {
  const int32_t n = ClampFortCount(forts);
  return n == 0 ? -1 : 1920 + (n - 1) / 2;
}

int32_t ShineOffset(int32_t forts, uint32_t shine_clock, int32_t w) {
  if (w <= 0) return 0;
  const uint32_t speed = (ClampFortCount(forts) & 1) != 0 ? 1 : 2;
  return static_cast<int32_t>((static_cast<uint32_t>(w) * speed * (shine_clock % kShineCycleMs) / kShineCycleMs) %
                              static_cast<uint32_t>(w));
}

int32_t ChangePipPart(int32_t t, bool gain) {
  const int32_t base = gain ? 1928 : 1923;
  if (t <= 500) return base;
  if (t <= 600) return base + 1;
  if (t <= 700) return base + 2;
  if (t <= 800) return base + 3;
  return kPlainPipPart;
}

int32_t FlashRowFrame(int row, int k, int32_t t) {
  const int r = row & 1;
  const int32_t i = kFlashStart[r] + kFlashStepMs * k;
  const int32_t last = kFlashFrames[r] - 1;
  if (t < i - kFlashStepMs || t > i + kFlashStepMs * last) return -1;
  if (t <= i) return 0;
  return (t - i + kFlashStepMs - 1) / kFlashStepMs;
}

IntRect FlashRect(int form, int row, int k, bool gain) {
  const FlashRow& f = kFlashRows[form != 0 ? 1 : 0][row & 1];
  return {f.x + kFlashColumnStep * k, gain ? f.y_gain : f.y_loss, f.w, f.h};
}

}  // namespace battle
