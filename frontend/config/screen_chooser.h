// The screen-mode chooser's lists: every display mode the program may use,
// full-screen modes and window sizes, from the selected monitor's mode list
// and the installed screen modes (frontend/config/screen_modes.h).
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "frontend/config/config_dialog.h"
#include "graphics/blit_interface/geometry.h"
#include "ui/lists/scroll_view.h"

// One display mode: full screen (1) or a window (0) of width x height.
struct DisplayModeEntry {
  int32_t full_screen = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The number of allowed display modes of the selected monitor; *maximum
// gets the largest allowed width and, separately, height.
int CountAllowedModes(IntSize* maximum);
// 1 when a mode of that client size may be listed: an allowed size whose
// outer size (framed for a window) is within `maximum` and 1920 x 1200.
int ModeFits(int height, int width, int full_screen, const IntSize& maximum);
// Fills `list` (room for `capacity` entries) with the full-screen modes or
// the window sizes, each size once, sorted by width, then height; the count
// into *count. The modes are enumerated afresh, so the list never takes
// more than `capacity` entries even when a mode appeared since counting.
void BuildModeList(DisplayModeEntry* list, int capacity, const IntSize& maximum, int* count, int full_screen);

// ---- The chooser sub-dialog ----
// Every listed mode as a row "%6d X %4d フルスクリーン" / "… ウィンドウ",
// full-screen modes first; one click on a row chooses it (result 1). The
// settings dialog's frame and title stay visible behind it, and the window
// is not registered for raw touch while it is open.

class CParamView2;
class CImageSprite;
class CScreenResolution;

// The creation values of the chooser over a settings dialog.
inline constexpr int32_t kChooserHelpTopic = 26;
inline constexpr int32_t kChooserListId = 5888;
inline constexpr int32_t kChooserTitleId = 5968;
inline constexpr uint32_t kChooserZStep = 0x1000;

// One row of the chooser's list.
struct ResolutionRow : ScrollItem {
  int32_t zero[2] = {};
  const DisplayModeEntry* mode = nullptr;
};

class CRenderResolution : public CRenderScrollSpriteBase {
 public:
  ~CRenderResolution() override;
  void RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) override;
  void RenderBackground(CImageSprite* /*sprite*/) override {}
  void Create(hvgl::IMemoryAllocator* allocator, CScreenResolution* owner);
  void Release();

  CScreenResolution* m_p_owner = nullptr;
  IntRect m_clip{0, 0, 414, 342};
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
};

class CScreenResolution : public CStratupSubCommandDialog {
 public:
  CScreenResolution() = default;
  ~CScreenResolution() override;

  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  int Close() override;
  void BuildLayout() override;
  void CreateButtons() override;
  void DrawBackground() override {}

  void GetChosenMode(DisplayModeEntry* out) const { *out = m_chosen; }

  CParamView2* m_p_title = nullptr;
  CImageSprite* m_p_list_frame = nullptr;
  DisplayModeEntry* m_full_screen_modes = nullptr;
  int m_full_screen_count = 0;
  DisplayModeEntry* m_window_modes = nullptr;
  int m_window_count = 0;
  int m_row_count = 0;
  ResolutionRow* m_rows = nullptr;
  DisplayModeEntry* m_row_modes = nullptr;
  CScrollView* m_p_list = nullptr;
  CRenderResolution* m_p_renderer = nullptr;
  ScrollSource m_source;
  DisplayModeEntry m_chosen;
  uint32_t m_saved_touch_bit = 0;

 private:
  void FreeLists();
};
