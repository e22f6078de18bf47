// The sprite composer: draws a sprite screen into the sprites' target
// (g_sprite_target.back_buffer) redrawing only what changed since its last
// frame.
//
// Each frame it walks the draw list and describes every sprite's blit (the
// descriptor with its absolute place, and its source's write stamp). A blit
// that differs from the one of the last frame, or that came or went, makes
// its rectangle dirty; inside the dirty rectangles every blit is drawn
// again, clipped to them, in z order over what the target holds.
//
// A blend reads the pixel under it, so a pixel that was not covered by an
// opaque copy can change again when the same frame is drawn over itself.
// Redrawn rectangles are therefore compared with what they held: a pixel
// that came out unchanged has settled, and the rectangle around those that
// changed is drawn again with the next frame, until it settles too. That
// keeps every frame equal, byte for byte, to a whole redraw.
//
// A screen that clears the target before every frame hands the clear to
// the composer as the ground (SetGround): each frame then starts from the
// target filled with that colour, in the rectangles drawn again as in a
// whole redraw, so a frame whose ground and blits did not change draws
// nothing, where a clear of its own would force a whole redraw every frame.
//
// An opaque copy over the whole of the target's planes hides everything
// drawn before it: a frame starts at the last such copy, and the sprites
// below it are neither drawn nor followed (a Draw of their own included),
// unless a blit above it tests depth, which the sprites below it wrote.
//
// A whole redraw (every sprite's Draw from the cover on, as
// DrawScreenSprites) is made for
// the first frame, another screen or target, a target written outside the
// composer (its write stamp moved), a resized target, a sprite whose Draw
// is its own (a screen effect, a fog) while it is visible or just after, a
// sprite not yet drawn once, a blit with depth or one drawing its own
// target, a ground set, changed or taken away, after Invalidate, and where
// the dirty area is most of the target.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/geometry.h"

class COrvexSprite;
class COrvexSpriteManager;
class COrvexSurface;

// What the last Compose drew.
struct ComposedFrame {
  bool whole = true;
  // A partial frame: the rectangles drawn again, and within them the
  // smallest rectangles holding every pixel that changed (the only places
  // where the target differs from its previous frame).
  std::vector<IntRect> redrawn;
  std::vector<IntRect> changed;
  int64_t redrawn_pixels = 0;
};

class SpriteComposer {
 public:
  // Dirty rectangles kept apart at most; more are joined into one.
  static constexpr int kMaxRects = 16;

  // Draws the screen's sprites (nothing without a screen); see above.
  const ComposedFrame& Compose(COrvexSpriteManager* screen);
  // The next Compose redraws whole.
  void Invalidate() { valid_ = false; }
  // From the next Compose on, every frame is drawn over the target filled
  // with `colour` (FillRect over the target's width and height, as a clear
  // before each frame would do); ClearGround goes back to drawing over what
  // the target holds.
  void SetGround(uint32_t colour) { ground_ = colour; }
  void ClearGround() { ground_.reset(); }
  // Lets its memory go (a display manager released without its destructor
  // at exit keeps none); the next Compose redraws whole.
  void Release();
  const ComposedFrame& LastFrame() const { return frame_; }

 private:
  // One sprite's blit as the frame draws it.
  struct Op {
    const COrvexSprite* sprite = nullptr;
    BlitDescriptor blit;
    uint64_t source_stamp = 0;
    IntRect footprint;       // every pixel the blit may write, inside the planes
    bool clippable = false;  // an unscaled blit, drawn rectangle by rectangle
    bool covers = false;     // an opaque copy over the whole target
  };

  // Describes the list into next_; false when the frame must be whole.
  bool Describe(COrvexSpriteManager* screen, COrvexSurface* target);
  bool Matches(const Op& a, const Op& b) const;
  void FindDirty();
  void AddDirty(const IntRect& r);
  void GrowForWholeBlits();
  void DrawWhole(COrvexSpriteManager* screen, COrvexSurface* target);
  void AddGroundUnsettled(const IntRect& r, const COrvexSurface* target);
  void DrawRect(COrvexSurface* target, const IntRect& r);
  void Remember(COrvexSpriteManager* screen, COrvexSurface* target);

  bool valid_ = false;
  bool custom_last_ = false;
  const COrvexSpriteManager* screen_ = nullptr;
  const COrvexSurface* target_ = nullptr;
  const uint32_t* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pitch_ = 0;
  uint64_t target_stamp_ = 0;
  std::optional<uint32_t> ground_;        // the ground asked for
  std::optional<uint32_t> drawn_ground_;  // the ground of the last frame
  IntRect bounds_;
  COrvexSprite* first_drawn_ = nullptr;       // the cover a frame starts at, or null: the list's start
  std::vector<Op> ops_;                       // the last frame's blits
  std::vector<Op> next_;                      // this frame's
  std::vector<const COrvexSprite*> unknown_;  // shown, with a Draw not known to be plain
  std::vector<IntRect> dirty_;
  std::vector<IntRect> unsettled_;
  std::vector<uint32_t> before_;
  ComposedFrame frame_;
};
