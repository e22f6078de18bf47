// The tutorial's advice: short messages in the advice window, often with a
// camera move, a pointing arrow and a sound, requested through the
// direction manager so that they play in order between battle steps. Each
// piece of advice shows at most once a battle, only in the tutorial
// (offline) with advice switched on.
//
// Arrows that point at HUD windows carry anchor codes, not pixels: the
// queued requests are battle state, the same at any screen size; the arrow
// step resolves them through the HUD's anchors.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"
#include "battle/hooks.h"

namespace battle {

struct ArrowBlock;

inline constexpr int kAdviceCount = 47;

// ArrowBlock::screen_mask bits: point 0 or 1 is an anchor code
// {x = anchor id, y = dx in the low 16 bits, dy in the high 16 bits}.
inline constexpr uint8_t kArrowPoint0Anchor = 0x4;
inline constexpr uint8_t kArrowPoint1Anchor = 0x8;

// Anchor ids of the HUD windows an advice arrow points at.
inline constexpr int32_t kAdviceAnchorTotalInfo = 0;
inline constexpr int32_t kAdviceAnchorMiniMap = 1;
enum CommandWindowAnchor : int32_t {
  kCommandAnchorLeft = 0,
  kCommandAnchorRight = 1,
  kCommandAnchorRow0 = 2,
  kCommandAnchorRow1 = 3,
  kCommandAnchorRow2 = 4,
  // The window's point (its place + kCommandAnchorPointOffset).
  kCommandAnchorPoint = 5,
  kCommandAnchorCount = 6,
};
inline constexpr int32_t kCommandAnchorPointDx = 160;
inline constexpr int32_t kCommandAnchorPointDy = 40;
constexpr int32_t CommandWindowAnchorId(int side, CommandWindowAnchor a) {
  return 2 + (side & 1) * kCommandAnchorCount + a;
}
// The offset an anchor code carries in its y.
constexpr int32_t AnchorCodeDx(int32_t y) { return static_cast<int16_t>(static_cast<uint32_t>(y) & 0xFFFFu); }
constexpr int32_t AnchorCodeDy(int32_t y) { return static_cast<int16_t>(static_cast<uint32_t>(y) >> 16); }
constexpr int32_t AnchorOffset(int32_t dx, int32_t dy) {
  return static_cast<int32_t>((static_cast<uint32_t>(dx) & 0xFFFFu) | static_cast<uint32_t>(dy) << 16);
}

// Installs the process default of the advice slot (null restores advice
// switched off); the program calls it once at start-up.
void SetDefaultAdviceHooks(AdviceHooks* advice);

// The message id of advice n (0..46) on a map (45..47 have their own
// texts) with the touch-input setting; -1 outside 0..46.
int32_t AdviceMessageId(int n, int32_t map, bool touch);

class TutorialAdvice final : public AdviceHooks {
 public:
  // Advice n with a value: its message id, or -1 when no advice may be
  // shown or n was shown already. Advice 45 and 46 are only marked: their
  // callers show them.
  int Show(int n, int value);

  void ShowAdvice(int n, int value) override { Show(n, value); }
  void ShowAdviceOnce(int n) override { Show(n, -1); }
  int TakeAdviceMessage(int n) override { return Show(n, -1); }
  // The introduction, before the battle's first frame.
  void RunTutorialIntro() override;
  void ShowAdviceSequence6() override;
  void ShowAdviceFirstContact(FieldPos at) override;
  void ShowAdviceSelection() override;
  void ShowAdviceOrders() override;
  void ShowAdviceSequence21() override;
  void ShowAdviceUnitTarget(CUnitFormation* unit) override;
  void ShowAdviceClosing();
  // The closing message when `side` gives the tutorial up: 6353 on maps
  // 45..47, else 6386, naming the side's player, shown at once.
  void ShowClosingAdvice(int side) override;
  void ShowAdviceSequence29() override;
  void RunFortCaptureAdvice(CBtlObjFort* fort) override;

  // Whether advice may be given now (the tutorial, offline, advice on).
  static bool Allowed();
  static bool Shown(int n);
};

}  // namespace battle
