/*
 * Holds the duel window's fixed design places, computed at compile time, and centres that window
 * on a given screen.
 */
#include "battle/presentation/duel/duel_layout.h"

namespace battle {

namespace {

constexpr int32_t kCardW = 96;
constexpr int32_t kCardH = 128;
constexpr int32_t kCardStep = 108;

constexpr DuelLayout MakeLayout() {
  DuelLayout l{};
  l.size = {1280, 720};
  l.movie = {0, 0, 1280, 720};
  l.panel[0] = {32, 24, 360, 96};
  l.panel[1] = {888, 24, 360, 96};
  for (int i = 0; i < 5; ++i) {
    l.card[0][i] = {120 + i * kCardStep, 560, kCardW, kCardH};
    l.card[1][i] = {620 + i * kCardStep, 140, kCardW, kCardH};
    // The 48-pixel icon is centred on its 96-pixel card by the offset of 24, and sits 4 pixels
    // below the card's bottom edge at 268.
    l.matchup[i] = {620 + i * kCardStep + 24, 272, 48, 48};
  }
  for (int j = 0; j < 2; ++j) {
    l.special[0][j] = {700 + j * 88, 600, 76, 56};
    l.special[1][j] = {120 + j * 88, 140, 76, 56};
  }
  l.confirm = {1100, 590, 76, 56};
  l.play[0] = {360, 340, 128, 128};
  l.play[1] = {792, 340, 128, 128};
  l.preview = {900, 480, 64, 48};
  l.preview_total = {970, 480, 80, 48};
  l.banner = {440, 24};
  l.bout = {608, 360};
  l.hp_gauge = {340, 300};
  l.hp_length = 600;
  l.time_gauge = {340, 500};
  l.time_length = 600;
  l.result = {320, 180};
  l.slide = 200;
  return l;
}

constexpr DuelLayout kLayout = MakeLayout();

}  // namespace

const DuelLayout& GetDuelLayout() { return kLayout; }

IntRect DuelWindowRect(IntSize screen) {
  // A 1920 x 1080 screen gives the corner (320, 180). A screen smaller than the design gives a
  // negative corner.
  return {(screen.w - kLayout.size.w) / 2, (screen.h - kLayout.size.h) / 2, kLayout.size.w, kLayout.size.h};
}

}  // namespace battle
