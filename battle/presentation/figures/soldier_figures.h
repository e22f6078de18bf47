// A soldier's figures on the battle screen: one body sprite and one marker
// sprite per figure, cut from the unit animation bank's image of the unit's
// set, zoom and colour. Each frame the figures animate (the animation
// kind chosen from the unit's situation, the strike moment launching its
// projectiles), fade, take their tint and stand at their field positions'
// screen points; the banner bearer carries the unit's banner.
//
// The sprites draw in the order of their set-up keys (markers under
// bodies); the depth key a figure takes each frame is its constant depth,
// tested against the map's depth plane, so walls and buildings in front of
// it hide it.
#pragma once

#include <cstdint>

#include "battle/field/battle_map_tables.h"
#include "battle/field/geometry.h"
#include "battle/presentation/figures/anime_frames.h"
#include "battle/presentation/figures/soldier_frames.h"
#include "battle/units/soldier.h"
#include "graphics/sprites/sprite.h"

class COrvexAnimeManager;
class CEffectAnime;

namespace battle {

class CUnitFormation;
class UnitBannerBank;

inline constexpr uint32_t kFigureBodyKey = 512;
inline constexpr uint32_t kFigureMarkerKey = 256;
// The soldiers' dust: effect 13 on ground with CELLF_TERRAIN_A, else 12.
inline constexpr int kDustEffect = 12;
inline constexpr int kDustEffectSoft = 13;
inline constexpr uint32_t kDustDepthBias = 4096;

// The animation bank's index of a set, zoom and army colour (capped at 3).
int32_t SoldierAnimeIndex(int32_t set, int32_t zoom, int32_t colour);
// The sequence an animation kind (0..8) plays in a set (0..5); 0 outside.
int32_t SoldierSequence(int32_t set, int32_t kind);
// The figure's depth below the terrain height: 2048 for a focused unit or a
// ranged soldier, 128 for a hiding unit, else 1024; 0 when the height is
// not above it.
uint32_t FigureDepth(int32_t height, bool focused, bool ranged_soldier, bool unit_hides);

// What the animation choice reads of the soldier's unit and frame.
struct AnimationChoice {
  bool order_in_camp = false;   // the unit's current order is 6
  bool special_attack = false;  // the unit's flag 0x40000000
  bool has_opponent = false;    // the unit's current order has one
  bool ranged_mode = false;     // the unit's flag 0x100000
  int32_t set = 0;
  bool cycle_passed = false;
  bool step_due = false;
  int32_t random2 = 0;  // a draw with maximum 2
};
// Chooses the soldier's next animation kind (kept in m_anim_next and
// m_loop_next) and takes it over when it differs; walking starts or stops
// only in a frame with a step, and the fall is left only by Revive. True
// when the kind changed (the caller restarts the clock).
bool ChooseSoldierAnimation(CUnitSoldier* soldier, const AnimationChoice& choice);

// What the figures need of the battle around them.
class FigureSurroundings : public HitLauncher {
 public:
  // The screen point (scroll added) of a field position on the mesh of a
  // cell layer, with the terrain height there.
  virtual MeshPoint ToScreen(FieldPos at, int32_t level, int32_t* height) = 0;
  // Whether the step from `from` to `to` is blocked for the unit.
  virtual bool StepBlocked(FieldPos from, FieldPos to, const CUnitFormation& unit) = 0;
  // A presentation draw 0..max (the wall clock among its terms).
  virtual int32_t Random(int32_t max, int32_t term) = 0;
  // Starts a dust effect; null when none could start.
  virtual CEffectAnime* PlayDust(int kind, MeshPoint at, uint32_t depth, uint32_t bias) = 0;
};

// The frame as the figures see it.
struct FigureFrame {
  bool step_due = false;
  int32_t step_fraction = 0;
  int32_t battle_ms = 0;  // the battle time of the frame
  int32_t frame_ms = 0;
  bool paused = false;
  // The shared pulse the selected units' tint follows.
  int32_t pulse = 0;
  // The unit's army colour (what its projectiles are drawn in).
  int32_t army_colour = 0;
};

class SoldierSprites {
 public:
  SoldierSprites() = default;
  ~SoldierSprites() { Release(); }
  SoldierSprites(const SoldierSprites&) = delete;
  SoldierSprites& operator=(const SoldierSprites&) = delete;

  // The set-up's sprite half: the animation taken from the bank (unless
  // `skip`), then, when it exists, every figure's body sprite at key 512
  // on frame 0 of sequence 0, direction 0, and its marker sprite at key 256
  // showing `marker` (null: none), all visible on the topmost sprite
  // screen. 0 when a sprite cannot join the screen.
  int Setup(const CUnitSoldier& soldier, const COrvexAnimeManager* bank, int32_t colour, int32_t zoom, bool skip,
            COrvexSurface* marker);
  // The bank half of SetAnimationSet: index set x 8 + zoom x 4 + colour,
  // its animation and image, every body sprite's source; nothing when
  // `skip`.
  void SetAnimationSet(const COrvexAnimeManager* bank, int32_t set, int32_t colour, int32_t zoom, bool skip);
  // Every figure's sprites hidden.
  void HideSprites();
  // Off the screen and back to nothing.
  void Release();

  // Step 5 of the animation: each figure's frame at its time and facing,
  // its screen anchor and height, its depth, its screen rectangle and its
  // marker centred on the anchor. A frame the animation lacks keeps the
  // previous rectangles.
  void PlaceFigureOnScreen(const CUnitSoldier& soldier, FigureSurroundings* around);
  // The animation: the clock advanced, the strike moment's hit events
  // launched, the next kind chosen.
  void Animate(CUnitSoldier* soldier, const FigureFrame& frame, FigureSurroundings* around);
  // The whole frame of the soldier: fade, opacities, the banner's opacity
  // (the bearer), then, unless the body's opacity is 0, the animation, the
  // tint, the sprites, the banner's place, turn and wave, and dust.
  void Draw(CUnitSoldier* soldier, const FigureFrame& frame, const FigureGreyView& grey, FigureSurroundings* around,
            UnitBannerBank* banners, int banner);

  int32_t figures() const { return figures_; }
  const COrvexSprite& body(int i) const { return body_[i]; }
  const COrvexSprite& marker(int i) const { return marker_[i]; }
  const IntRect& screen_rect(int i) const { return screen_[i]; }
  MeshPoint anchor(int i) const { return anchor_[i]; }
  uint32_t depth(int i) const { return depth_[i]; }
  int32_t anime_index() const { return anime_index_; }
  const COrvexAnime* anime() const { return anime_; }
  uint32_t clock() const { return clock_; }
  bool cycle_passed() const { return cycle_passed_; }
  void set_clock(uint32_t clock) { clock_ = clock; }

 private:
  int32_t figures_ = 0;
  COrvexSprite body_[kMaxFigures];
  COrvexSprite marker_[kMaxFigures];
  AnimeFrame frame_[kMaxFigures];
  IntRect screen_[kMaxFigures] = {};
  MeshPoint anchor_[kMaxFigures] = {};
  IntRect marker_rect_[kMaxFigures] = {};
  uint32_t depth_[kMaxFigures] = {};
  const COrvexAnime* anime_ = nullptr;
  COrvexSurface* image_ = nullptr;
  COrvexSurface* marker_image_ = nullptr;
  int32_t anime_index_ = -1;
  uint32_t clock_ = 0;
  bool cycle_passed_ = false;
  bool hit_fired_ = false;
  bool placed_ = false;  // PlaceFigureOnScreen has run since Setup
  uint32_t tint_ = kSpriteTintNeutral;
  CEffectAnime* dust_ = nullptr;
};

}  // namespace battle
