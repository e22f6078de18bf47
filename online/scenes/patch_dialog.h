// The update-progress window: while the login downloads an update it shows
// "ダウンロードしています", the bytes received out of the total, the share
// done, a bar and an abort button "中止". It is not modal: the update
// runner's events open it, feed it and close it (OnRpcPatchEvent through
// the shell's online UI), and the abort button only asks the runner to
// stop; the window stays until the runner reports the end.
//
// A total of 0 means the size is unknown: the window then shows the bytes
// received only, keeps the share and the bar empty and the abort button
// clickable.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/window.h"
#include "ui/widgets/caption_button.h"

class CFontSprite;
class CImageSprite;
class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

inline constexpr int32_t kPatchDialogId = 1;
inline constexpr int32_t kPatchAbortId = kPatchDialogId + 1;
inline constexpr uint32_t kPatchDialogZ = 0x10000000;
inline constexpr int kPatchDialogW = 460;
inline constexpr int kPatchDialogH = 208;
inline constexpr int kPatchBarW = 264;

class CPatchDialogView : public CWindow {
 public:
  // A null allocator is the system allocator.
  explicit CPatchDialogView(hvgl::IMemoryAllocator* allocator);
  ~CPatchDialogView() override;

  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  // Builds the window centred in the game window and opens it; an open
  // window is only activated.
  void Open() override;
  // Closes it and frees its parts; 0 when not open.
  int Close() override;

  // Negative values count as 0 (unknown total, nothing received).
  void SetTotal(int64_t total);
  void SetProgress(int64_t done);
  // Bar, abort button, count and share from m_done and m_total.
  void Refresh();

  // The bar's fill width for the figures: 0 with an unknown total, else
  // 264 x done / total in 64 bits, never past the frame.
  static int32_t FillWidth(int64_t done, int64_t total);
  // The share shown: -1 (none) with an unknown total, 100 once done reaches
  // the total, else the whole percent done, at most 99.
  static int32_t SharePercent(int64_t done, int64_t total);

  hvgl::IMemoryAllocator* m_p_owner_allocator = nullptr;
  CView m_content;
  COrvexSurface* m_p_frame = nullptr;
  CImageSprite* m_p_upper_box = nullptr;
  CImageSprite* m_p_lower_box = nullptr;
  CFontSprite* m_p_caption = nullptr;
  CFontSprite* m_p_count = nullptr;
  CFontSprite* m_p_share = nullptr;
  CImageSprite* m_p_bar_frame = nullptr;
  CImageSprite* m_p_bar_fill = nullptr;
  COrvexStrButton m_abort;
  int64_t m_total = 0;  // 0: not known
  int64_t m_done = 0;
  // Abort presses passed on to the update runner (tests read it).
  int32_t m_abort_requests = 0;

 private:
  void DestroyParts();
  void DrawFill();
};

// The shell's update-progress operations over one window from the online
// allocator. Opening makes the window the display manager's head window and
// keeps the previous head until it closes; opening again while it is open
// reuses it. Without a display they log once and do nothing.
void OpenPatchWindow();
void SetPatchWindowTotal(int64_t total);
void SetPatchWindowProgress(int64_t bytes);
// Closes and frees the window and gives the head back; nothing when none.
void ClosePatchWindow();
// The open window, or null.
CPatchDialogView* GetPatchWindow();
