#include "frontend/movie/movie_window.h"

#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/sprites/sprite.h"

CMovieWindow::CMovieWindow() { m_flags = kViewVisible | kViewEnabled | kViewBubble; }

void CMovieWindow::SetParams(const MovieWindowParams& params) {
  m_p_window_allocator = params.allocator;
  m_z_key = params.z_key;
}

int CMovieWindow::Run() {
  COrvexDisplayManager* dm = g_p_display_manager;
  if (dm != nullptr && dm->TopmostScreen() != nullptr) DrawScreenSprites(dm->TopmostScreen());
  if (dm != nullptr) dm->PushSpriteScreen();
  Open();
  Play();
  Close();
  if (dm != nullptr) dm->PopSpriteScreen();
  return 1;
}
