// The menus' background: a sprite under every start-up dialog showing the
// start-up frame picture (resource 355) over the design rectangle, kept on
// the top sprite screen while the start menus run. The settings dialog
// rebuilds it after a change of the screen size.
//
// Window's thread only.
#pragma once

class COrvexSprite;
class COrvexSpriteManager;
class COrvexSurface;

extern COrvexSprite g_menu_background_sprite;
extern COrvexSurface g_menu_background_surface;
// The screen the sprite was added to; null while it is on none.
extern COrvexSpriteManager* g_menu_background_screen;
extern int g_menu_background_present;

// Clears the back buffer, loads image groups 83 and 88 unless the
// background holds them already, builds the sprite and marks the background
// present.
void CreateMenuBackground();
// The surface at the design rectangle's size with the picture drawn in, the
// sprite shown on it at the design rectangle on the top sprite screen.
void BuildMenuBackgroundSprite();
// Takes the sprite off its screen, frees the surface, clears the back
// buffer and marks the background gone.
void DestroyMenuBackground();
// Destroys and creates it again, only while it is present.
void RebuildMenuBackground();
