// Sprites: a rectangle placed relative to its owner view with a complete
// blit description of what to draw there. A sprite screen keeps its sprites
// in an AVL tree keyed by the unsigned z key and, threaded through the same
// nodes, a draw list in ascending z order (equal keys in registration
// order). Screen effects are sprites that filter everything drawn below
// their key instead of blitting.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/view/field.h"

class COrvexBaseList;
class COrvexSpriteManager;
class COrvexSpriteScreen;

// Intrusive node of a circular doubly linked list; self-linked when not in
// a list.
class COrvexBaseLink {
 public:
  COrvexBaseLink() = default;
  virtual ~COrvexBaseLink();
  COrvexBaseLink(const COrvexBaseLink&) = delete;
  COrvexBaseLink& operator=(const COrvexBaseLink&) = delete;

  bool IsLinked() const { return m_p_next != this; }
  void LinkBefore(COrvexBaseLink* at);
  void LinkAfter(COrvexBaseLink* at);
  void Unlink();

  COrvexBaseLink* m_p_prev = this;
  COrvexBaseLink* m_p_next = this;
  COrvexBaseList* m_p_list = nullptr;
};

// List head base: the head link is the sentinel node of the circular list.
class COrvexBaseList {
 public:
  COrvexBaseLink* m_p_head = nullptr;
};

inline constexpr uint32_t kSpriteVisible = 0x1;
inline constexpr uint32_t kSpriteHiddenByOwner = 0x2;
inline constexpr uint32_t kSpriteTintNeutral = 0x40404040;
inline constexpr int32_t kSpriteOperatorOff = 16;

// Where sprites draw (the display manager's back buffer, layer 0) and the
// time base of screen effects; set when the display is set up. No surface:
// sprites draw nothing.
struct SpriteDrawTarget {
  COrvexSurface* back_buffer = nullptr;
  uint32_t time_base = 0;
};
extern SpriteDrawTarget g_sprite_target;

class COrvexSprite : public CField, public COrvexBaseLink {
 public:
  COrvexSprite();
  ~COrvexSprite() override;

  virtual void SetVisible(bool visible);
  // Temporary hide and restore: hiding a visible sprite clears bit 0 and
  // sets bit 1; showing a sprite with bit 1 sets bit 0 and clears bit 1.
  virtual void SetShownByOwner(bool shown);
  virtual void SetOpacity(int value);
  // Blits onto the back buffer at the absolute rectangle when registered,
  // visible, with a source, and not an odd operator at opacity 0.
  virtual void Draw();

  // Source, tree links and blit values to their defaults; flags and
  // geometry are kept.
  void Reset();
  // Stores the rectangle without the virtual setter; nothing when all four
  // values are unchanged.
  void SetRectNonVirtual(const IntRect& rect);

  COrvexSpriteScreen* m_p_screen = nullptr;
  BlitDescriptor m_blit;
  COrvexSprite* m_p_left = nullptr;
  COrvexSprite* m_p_right = nullptr;
  COrvexSprite* m_p_tree_parent = nullptr;
  COrvexSprite** m_pp_tree_link = nullptr;
  int32_t m_height = 0;
  int32_t m_layer = 0;
  // Set by COrvexSprite::Draw: this sprite draws its blit and nothing else,
  // so the composer may draw it again clipped (graphics/sprites/
  // sprite_composer.h). A Draw of its own that never calls the base one
  // leaves it false.
  bool m_drawn_by_blit = false;

 protected:
  struct SentinelTag {};
  explicit COrvexSprite(SentinelTag);
};

// The shared empty child of every tree; never written.
const COrvexSprite* SpriteTreeSentinel();

// Sets the sprite up to show a whole surface; false for a null surface.
bool SetupSprite(COrvexSurface* source, COrvexSprite* sprite, uint32_t z, CView* owner, int32_t op);
void ReconfigureSprite(COrvexSprite* sprite, uint32_t z, const IntRect& rect, CView* owner, int32_t op);
void SetSpriteSource(COrvexSprite* sprite, const IntRect& source);

// Tree operations on a screen's sprite manager; the caller sets (adds) or
// clears (removes) m_p_screen.
bool AddSpriteToScreen(COrvexSprite* sprite, COrvexSpriteManager* screen);
bool RemoveSpriteFromScreen(COrvexSprite* sprite, COrvexSpriteManager* screen);
// Removes and inserts again with the current key (after a z change).
bool ResortSprite(COrvexSprite* sprite, COrvexSpriteManager* screen);
// Draws every sprite in list order, reading each successor before the call.
void DrawScreenSprites(COrvexSpriteManager* screen);

// A sprite that filters the back buffer below its z key: kind 0 darken,
// 1 whiten, 2 grey, 3 sepia (the blit operator field), any other value off.
// The constant-depth field holds the duration, the user value the elapsed
// time of the previous frame and the depth-test field the hold flag.
class COrvexScreenEffect : public COrvexSprite {
 public:
  COrvexScreenEffect() = default;

  int Start(uint32_t duration_ms, uint32_t z, int32_t target, int32_t kind);
  int Stop(uint32_t duration_ms, bool force);
  void Draw() override;

  int32_t m_from = 0;
  int32_t m_amount = 0;
  int32_t m_to = 0;
  uint32_t m_start = 0;
  uint32_t m_nesting = 0;
};

// The tree part of a sprite screen: the header sprite (the root is its left
// child; its link is the draw list's head) and the four screen effects.
class COrvexSpriteManager : public COrvexBaseList {
 public:
  COrvexSpriteManager();
  // Removes every sprite still registered (clearing its screen) and resets
  // the effects.
  ~COrvexSpriteManager();
  COrvexSpriteManager(const COrvexSpriteManager&) = delete;
  COrvexSpriteManager& operator=(const COrvexSpriteManager&) = delete;

  COrvexSprite m_header;
  COrvexScreenEffect m_effects[4];
};
