// The menus' background sprite over the UI harness at 1920 x 1080: built at
// the design rectangle on the top screen, rebuilt only while present.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/hvgl/memory_pools.h"
#include "frontend/menu/menu_background.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/sprites/sprite.h"
#include "tests/frontend/support/general_pool_test.h"

namespace orvex::test {
namespace {

// Checks that the menu background's global sprite, surface and present flag change together
// through create, rebuild and destroy. A rebuild before creation must leave all three empty, and
// one after it must keep the sprite on the topmost screen, drawing from the same surface object.
// The fixture's helper also demands a non-null screen, so two null pointers cannot pass as a
// match.
class MenuBackground : public GeneralPoolTest {
 protected:
  MenuBackground() : GeneralPoolTest(24 << 20) {}
  static bool OnTopScreen() {
    return g_menu_background_sprite.m_p_screen != nullptr &&
           g_menu_background_sprite.m_p_screen == g_p_display_manager->TopmostScreen();
  }
};

TEST_F(MenuBackground, RebuildActsOnlyWhilePresent) {
  RebuildMenuBackground();
  EXPECT_EQ(g_menu_background_present, 0);
  EXPECT_EQ(g_menu_background_sprite.m_p_screen, nullptr);
  EXPECT_EQ(g_menu_background_surface.m_pixels, nullptr);

  CreateMenuBackground();
  EXPECT_EQ(g_menu_background_present, 1);
  ASSERT_TRUE(OnTopScreen());
  EXPECT_EQ(g_menu_background_surface.m_width, 1920);
  EXPECT_EQ(g_menu_background_surface.m_height, 1200);
  EXPECT_EQ(g_menu_background_sprite.m_x, 0);
  // The 1200-high design is centred on the 1080-high screen: (1080 - 1200) / 2 = -60, so 60 rows
  // fall outside at the top and 60 at the bottom.
  EXPECT_EQ(g_menu_background_sprite.m_y, -60);
  EXPECT_EQ(g_menu_background_sprite.m_blit.m_p_source, &g_menu_background_surface);

  g_menu_background_surface.Clear();
  RebuildMenuBackground();
  EXPECT_EQ(g_menu_background_present, 1);
  ASSERT_TRUE(OnTopScreen());
  EXPECT_EQ(g_menu_background_sprite.m_blit.m_p_source, &g_menu_background_surface);

  DestroyMenuBackground();
  EXPECT_EQ(g_menu_background_present, 0);
  EXPECT_EQ(g_menu_background_sprite.m_p_screen, nullptr);
  EXPECT_EQ(g_menu_background_surface.m_pixels, nullptr);
}

}  // namespace
}  // namespace orvex::test
