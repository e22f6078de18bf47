// The connecting animation: a 200 x 200 looping picture, centred on the
// screen, that says the program waits for the game service or the match
// partner. At most one is shown, held in g_p_connect_anime. The matching
// window shows it when it opens, the waits advance it, the window hides it.
//
// Also MatchingUIParams, the values the matching window is built with.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/view.h"

class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

struct ConnectAnimeParams {
  hvgl::IMemoryAllocator* allocator = nullptr;
  uint32_t z = 0;
  int32_t x = 0;  // top-left corner of the 200 x 200 box
  int32_t y = 0;
};

// No allocator, z 0, the box centred on the screen.
void InitConnectAnimeParams(ConnectAnimeParams* params);

struct MatchingUIParams {
  hvgl::IMemoryAllocator* allocator = nullptr;
  int32_t control_id_base = 4096;
  uint32_t z = 0x50000;
};

inline constexpr int kConnectAnimeSide = 200;
inline constexpr int kConnectAnimeFirstPart = 1742;  // twelve parts, 100 ms each

class COnlineConnectAnime : public CView {
 public:
  COnlineConnectAnime();
  ~COnlineConnectAnime() override;

  void SetParams(const ConnectAnimeParams& params) { m_params = params; }
  // Loads the image group, places the view and its 200 x 200 picture and
  // shows it.
  virtual void Open();
  // Hides it and frees the picture, the sprite and the image group.
  virtual void Close();
  // Draws the frame of the clock's time.
  virtual void Advance();

  ConnectAnimeParams m_params;
  COrvexSurface* m_p_picture = nullptr;
  uint32_t m_now = 0;  // ms of the last advance
};

// The part shown at `now_ms`: 1742 + ((now x 30 / 1000) mod 36) / 3.
int ConnectAnimePartAt(uint32_t now_ms);

extern COnlineConnectAnime* g_p_connect_anime;

// Nothing while one is shown; else makes one from the parameters'
// allocator and opens it (none when the allocation fails).
void ShowConnectAnime(const ConnectAnimeParams& params);
// Advances the shown animation and, with `pump`, pumps one frame; nothing
// when none is shown.
void StepConnectAnime(int pump);
// Closes and frees the shown animation; nothing when none is shown.
void HideConnectAnime();
