/*
 * Works out where the start-up dialogs put their bars, titles and full-screen artwork, and loads
 * and draws that artwork. Two schemes run side by side. Bars and titles come from kLayout and are
 * centred by DesignOffset, while artwork and placement tables go through GetStartupDesignRectFor
 * and CalcStartupLayout, which choose among up to three authored rectangles. Both start from the
 * display manager's screen size. The state kept between calls is the shared frame picture, which
 * LoadStartupFrameImage has to fill before GetStartupFrameImage can return it.
 */
#include "frontend/startup/startup_layout.h"

#include <algorithm>
#include <array>

#include "data/resources/resource_archives.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/texture_container.h"

namespace {

constexpr int kOpBlend = 2;
constexpr int kFramePictureResource = 355;

// Rows are addressed by number, so their order matters: 0 to 2 serve the 1280 x 720 design and 3
// to 5 hold the same roles for 1024 x 576. The button rows are measured inside the 360 wide bar: a
// single button at 142, 76 wide, has its middle at 180.
constexpr std::array<IntRect, kStartupLayoutEntries> kLayout = {{
    {460, 590, 360, 88},  // bottom bar, 1280 x 720
    {460, 50, 360, 88},   // top bar, 1280 x 720
    {522, 67, 232, 40},   // title text, 1280 x 720
    {332, 510, 360, 88},  // bottom bar, 1024 x 576
    {332, -5, 360, 88},   // top bar, 1024 x 576
    {394, 12, 232, 40},   // title text, 1024 x 576
    {142, 7, 76, 56},     // single button
    {107, 7, 76, 56},     // OK of two
    {177, 7, 76, 56},     // Cancel of two
    {72, 7, 76, 56},      // OK of three
    {142, 7, 76, 56},     // extra of three
    {212, 7, 76, 56},     // Cancel of three
}};

COrvexSurface* g_frame_picture = nullptr;
int g_frame_picture_count = 0;

bool ShortScreen(IntSize screen) { return screen.h <= 576; }

// The offset that centres the 1280 x 720 (or 1024 x 576) design.
IntPoint DesignOffset(IntSize screen) {
  // A 1920 x 1080 screen gives (320, 180). A 1024 x 600 screen is not short, so it gives the
  // negative offset (-128, -60).
  if (ShortScreen(screen)) return {(screen.w - 1024) / 2, (screen.h - 576) / 2};
  return {(screen.w - 1280) / 2, (screen.h - 720) / 2};
}

// Both limits are exclusive: a height of exactly 800 is still class 0, and 801 is class 1.
int SizeClass(int32_t v, int32_t medium, int32_t large) { return v > large ? 2 : v > medium ? 1 : 0; }

}  // namespace

IntSize GetStartupScreenSize() {
  if (g_p_display_manager == nullptr) return {0, 0};
  return {g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h};
}

IntRect GetStartupDesignRectFor(IntSize screen) {
  static constexpr IntSize kDesigns[] = {{1280, 800}, {1600, 1000}, {1920, 1200}};
  // The more demanding axis decides. 1366 x 768 is class 0 by height but class 1 by width, so it
  // gets the 1600 x 1000 design at (-117, -116), and the artwork overhangs the screen instead of
  // leaving a gap.
  const int c = std::max(SizeClass(screen.h, 800, 1000), SizeClass(screen.w, 1280, 1600));
  const IntSize d = kDesigns[c];
  return {(screen.w - d.w) / 2, (screen.h - d.h) / 2, d.w, d.h};
}

IntRect GetStartupDesignRect() { return GetStartupDesignRectFor(GetStartupScreenSize()); }

void CalcStartupLayout(const IntRect* large, const IntRect* medium, const IntRect* small, IntRect* out, IntRect* chosen,
                       bool add_origin) {
  if (out != nullptr) {
    const IntRect* first = large != nullptr ? large : medium != nullptr ? medium : small;
    if (first != nullptr) *out = {0, 0, first->w, first->h};
  }
  // A null `chosen` asks for the authored size alone, without consulting the screen.
  if (chosen == nullptr) return;
  const IntRect d = GetStartupDesignRect();
  // The fallback only goes towards smaller variants. On an 800 high design with just `large`
  // given, no branch runs and *chosen keeps the caller's value, so callers set it beforehand. The
  // origin below is added even then.
  if (d.h >= 1200 && large != nullptr) {
    *chosen = *large;
  } else if (d.h >= 1000 && medium != nullptr) {
    *chosen = *medium;
  } else if (small != nullptr) {
    *chosen = *small;
  }
  if (add_origin) {
    chosen->x += d.x;
    chosen->y += d.y;
  }
}

void CalcStartupLayoutFor(IntRect* chosen, const IntRect* small, const IntRect* medium, const IntRect* large,
                          bool add_origin) {
  CalcStartupLayout(large, medium, small, nullptr, chosen, add_origin);
}

IntRect GetStartupLayoutRect(int n) {
  if (n < 0 || n >= kStartupLayoutEntries) return {0, 0, 0, 0};
  return kLayout[static_cast<size_t>(n)];
}

int32_t GetStartupTallBarY(int32_t screen_h) {
  // A 1080 high screen gives 908, an 800 high one 40 + 631 = 671, and a 600 high one 521.
  if (screen_h >= 900) return screen_h - 172;
  if (screen_h >= 720) return (screen_h - 720) / 2 + 631;
  return screen_h - 79;
}

void GetStartupDialogRectFor(IntSize screen, IntRect* rect, IntSize* size, int32_t n, const IntRect* dialog_rect) {
  const bool even = n % 2 == 0;
  const int entry = ShortScreen(screen) ? (even ? 4 : 3) : (even ? 1 : 0);
  IntRect r = kLayout[static_cast<size_t>(entry)];
  if (size != nullptr) *size = {r.w, r.h};
  // Without a dialog rectangle the bar stays in design coordinates and is not centred.
  if (dialog_rect != nullptr) {
    // For a tall dialog only x is centred; the table's y is replaced. With a dialog 800 high on
    // 1920 x 1080, the bottom bar lands at (780, 908).
    if (n == 1 && dialog_rect->h > 720) {
      r.x += (screen.w - 1280) / 2;
      r.y = GetStartupTallBarY(screen.h);
    } else {
      const IntPoint offset = DesignOffset(screen);
      r.x += offset.x;
      r.y += offset.y;
    }
  }
  if (rect != nullptr) *rect = r;
}

void GetStartupDialogRect(IntRect* rect, IntSize* size, int32_t n, const IntRect* dialog_rect) {
  GetStartupDialogRectFor(GetStartupScreenSize(), rect, size, n, dialog_rect);
}

IntRect GetStartupTitleBarRect() {
  const IntSize screen = GetStartupScreenSize();
  IntRect r = GetStartupLayoutRect(ShortScreen(screen) ? 4 : 1);
  const IntPoint offset = DesignOffset(screen);
  return {r.x + offset.x, r.y + offset.y, r.w, r.h};
}

IntRect GetStartupTitleTextRect() {
  const IntSize screen = GetStartupScreenSize();
  IntRect r = GetStartupLayoutRect(ShortScreen(screen) ? 5 : 2);
  const IntPoint offset = DesignOffset(screen);
  return {r.x + offset.x, r.y + offset.y, r.w, r.h};
}

IntRect GetStartupPictureSource(const COrvexSurface& picture, int w, int h) {
  if (picture.m_width < w || picture.m_height < h) return {0, 0, picture.m_width, picture.m_height};
  return {0, 0, w, h};
}

namespace {

void DrawLayoutImage(COrvexSurface* destination, COrvexSurface* picture, const IntRect* large, const IntRect* medium,
                     const IntRect* small, int geometry, bool add_origin) {
  if (destination == nullptr || picture == nullptr) return;
  IntRect source{0, 0, picture->m_width, picture->m_height};
  // The first pass only fetches the authored size, and `source` keeps the whole image when no
  // variant is given. The second pass finds the destination, starting from `source` so that a
  // design without a matching variant draws the picture at its source size.
  CalcStartupLayout(large, medium, small, &source, nullptr, false);
  source = GetStartupPictureSource(*picture, source.w, source.h);
  IntRect chosen = source;
  CalcStartupLayout(large, medium, small, nullptr, &chosen, add_origin);
  BlitSurfaceOp(chosen, source, destination, picture, geometry, kOpBlend);
}

}  // namespace

void DrawStartupLayoutImage(COrvexSurface* destination, const IntRect* medium, COrvexSurface* picture,
                            const IntRect* large, const IntRect* small, int geometry) {
  DrawLayoutImage(destination, picture, large, medium, small, geometry, false);
}

void DrawStartupLayoutImageCentred(COrvexSurface* destination, COrvexSurface* picture, const IntRect* large,
                                   const IntRect* medium, const IntRect* small) {
  DrawLayoutImage(destination, picture, large, medium, small, kGeomBilinear, true);
}

int LoadResourceSurfaces(int resource, COrvexSurface** array, hvgl::IMemoryAllocator* allocator) {
  if (array == nullptr) return 0;
  *array = nullptr;
  CResManFileInputStream stream;
  if (!stream.OpenResource(resource)) return 0;
  int count = 0;
  if (!LoadSurfaceArrayFromStream(&stream, array, &count, allocator)) {
    // A failed load may already have made some surfaces, so they are released before 0 is
    // returned.
    ReleaseSurfaceArray(array, &count);
    stream.Close();
    return 0;
  }
  stream.Close();
  return count;
}

void LoadStartupFrameImage() {
  // The pointer, not the count, marks the picture as loaded; if the resource cannot be opened it
  // stays null and the next call tries again.
  if (g_frame_picture != nullptr) return;
  g_frame_picture_count = LoadResourceSurfaces(kFramePictureResource, &g_frame_picture, nullptr);
}

COrvexSurface* GetStartupFrameImage() { return g_frame_picture_count > 0 ? g_frame_picture : nullptr; }

void ReleaseStartupFrameImageForTesting() { ReleaseSurfaceArray(&g_frame_picture, &g_frame_picture_count); }

const StartupPlacement* FindStartupPlacement(const StartupPlacement* table, int count, int entry) {
  // The first match wins, so a repeated entry number further down is never reached.
  for (int i = 0; i < count; ++i) {
    if (table[i].entry == entry) return &table[i];
  }
  return nullptr;
}

IntRect ResolveStartupPlacement(const StartupPlacement* table, int count, int entry, bool add_origin) {
  const StartupPlacement* p = FindStartupPlacement(table, count, entry);
  if (p == nullptr) return {0, 0, 0, 0};
  IntRect chosen{0, 0, 0, 0};
  // All three variants are passed, so one is always chosen and the zero rectangle never survives
  // this call.
  CalcStartupLayoutFor(&chosen, &p->small, &p->medium, &p->large, add_origin);
  return chosen;
}
