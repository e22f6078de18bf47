// The design-size layout of the full-screen start-up dialogs: content is laid
// out for a 1280 x 720 design (1024 x 576 on screens at most 576 high) and
// centred; full-screen artwork for one of three design rectangles
// (1280 x 800, 1600 x 1000, 1920 x 1200) chosen by the screen size. The
// screen is the display manager's. Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

// Entries of the start-up layout table.
inline constexpr int kStartupLayoutEntries = 12;

// The display manager's screen size ({0, 0} without one).
IntSize GetStartupScreenSize();

// The design rectangle for a screen, centred (negative offsets stay).
IntRect GetStartupDesignRectFor(IntSize screen);
IntRect GetStartupDesignRect();

// Fills *out (when given) with {0, 0, w, h} of the first non-null of large,
// medium, small; then sets *chosen to large (design height 1200 or more),
// medium (1000 or more) or small, the first of those that is given; with
// none given *chosen stays. `add_origin` adds the design rectangle's origin.
void CalcStartupLayout(const IntRect* large, const IntRect* medium, const IntRect* small, IntRect* out, IntRect* chosen,
                       bool add_origin);
// The same without the size, smallest variant first.
void CalcStartupLayoutFor(IntRect* chosen, const IntRect* small, const IntRect* medium, const IntRect* large,
                          bool add_origin);

// One row of a menu's placement table: an entry number and its rectangle
// on the small, medium and large designs.
struct StartupPlacement {
  int entry;
  IntRect small;
  IntRect medium;
  IntRect large;
};
// The row of `entry` in a table of `count` rows; null when none.
const StartupPlacement* FindStartupPlacement(const StartupPlacement* table, int count, int entry);
// That row's rectangle for the current design size (a zero rectangle when
// the table holds no such entry); `add_origin` adds the design origin.
IntRect ResolveStartupPlacement(const StartupPlacement* table, int count, int entry, bool add_origin);

// Entry n of the layout table; a zero rectangle for any other n.
IntRect GetStartupLayoutRect(int n);

// The bar of a dialog: n even is the top bar, n odd the bottom bar, placed
// for the screen; *size (when given) receives the bar's size. `dialog_rect`
// (may be null) is the dialog's content rectangle: the bottom bar of a
// dialog taller than 720 sits near the screen's bottom edge. The signature
// is the in-game dialog's StartupDialogRectHook.
void GetStartupDialogRect(IntRect* rect, IntSize* size, int32_t n, const IntRect* dialog_rect);
void GetStartupDialogRectFor(IntSize screen, IntRect* rect, IntSize* size, int32_t n, const IntRect* dialog_rect);
// The y of the bottom bar of a dialog taller than 720 on a screen H high.
int32_t GetStartupTallBarY(int32_t screen_h);
// The top bar and the title text inside it, in screen coordinates.
IntRect GetStartupTitleBarRect();
IntRect GetStartupTitleTextRect();

// The authored w x h rectangle at the top-left of `picture`'s image; an
// image smaller than that holds the whole picture at a smaller size, and
// the rectangle is the whole image.
IntRect GetStartupPictureSource(const COrvexSurface& picture, int w, int h);

// Draws `picture` (authored at the large variant's size, from its top-left)
// scaled into `destination` at the variant chosen for the design size, with
// the design origin (Centred) or without it.
void DrawStartupLayoutImage(COrvexSurface* destination, const IntRect* medium, COrvexSurface* picture,
                            const IntRect* large, const IntRect* small, int geometry);
void DrawStartupLayoutImageCentred(COrvexSurface* destination, COrvexSurface* picture, const IntRect* large,
                                   const IntRect* medium, const IntRect* small);

// Reads the image container of archive resource `resource` into a new
// surface array; the number of surfaces, 0 (array empty) on any failure.
int LoadResourceSurfaces(int resource, COrvexSurface** array, hvgl::IMemoryAllocator* allocator);

// The start-up frame picture (resource 355), loaded once and kept for the
// run; the shared copy, or null when it is not loaded.
void LoadStartupFrameImage();
COrvexSurface* GetStartupFrameImage();
// Drops the shared copy (tests).
void ReleaseStartupFrameImageForTesting();
