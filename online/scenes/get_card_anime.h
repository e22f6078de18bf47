// The card reveal: an eight-second full-screen animation over a darkened
// screen that shows the drawn card's face, a banner shrinking into place, a
// flash and four sparkles. It can be skipped from 2833 ms on with a held
// mouse button or key and ends by itself at 7833 ms. The card draw screen
// plays it after a draw and the fusion animation reuses it.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"
#include "online/scenes/get_card_rules.h"

class CImageSprite;
namespace hvgl {
class IMemoryAllocator;
}

namespace online {

class COnlineGetCardAnime : public CView {
 public:
  COnlineGetCardAnime();
  ~COnlineGetCardAnime() override;

  void SetVisible(bool visible) override;
  int AttachSprites() override;
  int DetachSprites() override;
  // Makes and shows the sprites, starts the clock and, with the dim flag,
  // darkens the screen below the animation.
  virtual void Open();
  // Undoes Open: the darkening's nesting drops back, the sprites go.
  virtual void Close();

  // The box's top-left corner on the screen, the card, the z key, where
  // the sprites come from and whether to darken; clears the timing.
  void SetParams(IntPoint origin, int32_t card_id, uint32_t z, hvgl::IMemoryAllocator* allocator, int dim);
  // Advances one frame; 0 when the animation is over.
  int Step();

  CImageSprite* m_p_sprites[kRevealSpriteCount] = {};
  int32_t m_card_id = -1;
  int32_t m_origin_x = 0;
  int32_t m_origin_y = 0;
  int m_dim_screen = 0;
  uint32_t m_start_time = 0;
  uint32_t m_elapsed = 0;
  uint32_t m_prev_elapsed = 0;

 private:
  void DrawBanner(int frame);
  void PlaceSparkles(int frame);
  bool SkipAsked() const;
  bool m_dimmed = false;
};

// The whole reveal, blocking: centred on the screen at z 0x10000000 over a
// darkened screen; one frame pumped per step.
void PlayGetCardAnime(int32_t card_id, hvgl::IMemoryAllocator* allocator);

}  // namespace online
