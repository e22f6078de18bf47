/*
 * Composes one picture into an off-screen surface the size of the start-up design rectangle and
 * shows it through a global sprite on the topmost sprite screen. Sprite, surface, screen pointer
 * and present flag are globals, so there is one background at a time. Creating clears the back
 * buffer, builds the sprite and sets the flag; destroying undoes the sprite and surface in the
 * reverse order, and rebuilding runs both in turn.
 */
#include "frontend/menu/menu_background.h"

#include "foundation/hvgl/memory_pools.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/texture_container.h"

COrvexSprite g_menu_background_sprite;
COrvexSurface g_menu_background_surface;
COrvexSpriteManager* g_menu_background_screen = nullptr;
int g_menu_background_present = 0;

namespace {

constexpr int kFrameResource = 355;
constexpr IntSize kFramePicture{1920, 1200};
constexpr int kOpOpaque = 0;
constexpr int kOpBlend = 2;
constexpr int kModalGroup = 83;
constexpr int kOpenGroup = 88;

// The two groups the background holds while the menus run, loaded once.
bool g_groups_held = false;

void ClearBackBuffer() {
  if (g_p_display_manager != nullptr) g_p_display_manager->m_back_buffer.Clear();
}

}  // namespace

void BuildMenuBackgroundSprite() {
  const IntRect place = GetStartupDesignRect();
  // Returning here leaves the sprite on no screen and the screen pointer null, which
  // DestroyMenuBackground checks before it removes anything.
  if (!g_menu_background_surface.Create(place.w, place.h, &g_memory_pool8)) return;
  SetupSprite(&g_menu_background_surface, &g_menu_background_sprite, 1, nullptr, kOpOpaque);
  COrvexSurface* picture = nullptr;
  int n = LoadResourceSurfaces(kFrameResource, &picture, &g_memory_pool8);
  if (n > 0) {
    BlitSurfaceOp({0, 0, place.w, place.h}, {0, 0, kFramePicture.w, kFramePicture.h}, &g_menu_background_surface,
                  picture, kGeomBilinear, kOpBlend);
  }
  ReleaseSurfaceArray(&picture, &n);
  g_menu_background_sprite.SetOpacity(255);
  g_menu_background_sprite.SetRectNonVirtual(place);
  g_menu_background_sprite.SetVisible(true);
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  if (screen != nullptr && AddSpriteToScreen(&g_menu_background_sprite, screen)) {
    g_menu_background_sprite.m_p_screen = screen;
    g_menu_background_screen = screen;
  }
}

void CreateMenuBackground() {
  ClearBackBuffer();
  // DestroyMenuBackground leaves this flag set, so a rebuild does not load the two groups a second
  // time.
  if (!g_groups_held) {
    LoadImageGroup(kModalGroup);
    LoadImageGroup(kOpenGroup);
    g_groups_held = true;
  }
  BuildMenuBackgroundSprite();
  g_menu_background_present = 1;
}

void DestroyMenuBackground() {
  if (g_menu_background_screen != nullptr && g_menu_background_sprite.m_p_screen != nullptr) {
    // The sprite leaves its screen before its surface is released below, or the screen would still
    // list a sprite whose pixels are gone.
    RemoveSpriteFromScreen(&g_menu_background_sprite, g_menu_background_screen);
  }
  g_menu_background_sprite.m_p_screen = nullptr;
  g_menu_background_screen = nullptr;
  g_menu_background_sprite.Reset();
  g_menu_background_surface.Release();
  ClearBackBuffer();
  g_menu_background_present = 0;
}

void RebuildMenuBackground() {
  if (!g_menu_background_present) return;
  DestroyMenuBackground();
  CreateMenuBackground();
}
