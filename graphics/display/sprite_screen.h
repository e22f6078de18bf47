// A sprite screen: one z-ordered tree of sprites with its four screen
// effects, linked into the display manager's list of screens. A pushed
// screen starts with a frozen copy of the picture as its background
// sprite at z 0.
#pragma once

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"

class COrvexSpriteScreenManager;

class COrvexSpriteScreen : public COrvexSpriteManager, public COrvexBaseLink {
 public:
  COrvexSpriteScreen() = default;
  ~COrvexSpriteScreen() override;

  // Closes the screen first. With take_snapshot, freezes a copy of
  // back_buffer (from allocator) as the background sprite at z 0. Links the
  // screen last in list (it becomes the topmost) and registers the four
  // effects over back_buffer. False when the snapshot cannot be made, list
  // is null or an effect cannot be registered.
  bool Open(COrvexSpriteScreenManager* list, hvgl::IMemoryAllocator* allocator, COrvexSurface* back_buffer,
            bool take_snapshot);
  // Removes every sprite still registered (their screen is cleared), the
  // effects and the background, unlinks the screen and frees the snapshot.
  void Close();

  COrvexSurface m_snapshot;
  COrvexSprite m_background;
  bool m_has_snapshot = false;
};

// The list of screens; its head is the link of a sentinel screen that is
// never drawn. The last screen before the sentinel is the topmost.
class COrvexSpriteScreenManager : public COrvexBaseList {
 public:
  COrvexSpriteScreenManager();
  COrvexSpriteScreenManager(const COrvexSpriteScreenManager&) = delete;
  COrvexSpriteScreenManager& operator=(const COrvexSpriteScreenManager&) = delete;

  // Null when the list is empty.
  COrvexSpriteScreen* Topmost() const;

  COrvexSpriteScreen m_sentinel;
};
