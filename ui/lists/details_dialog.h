// CDetailsInfoBase: the mechanics every details dialog shares. A scrolling
// list of the caller's entries at the left (up to 1024 rows, 10 visible),
// the details of the last picked entry at the right, a page area that
// slides horizontally in 0.4 s, page tabs, two page-edge markers, page
// changes by Alt+Left / Alt+Right or a pen flick, and the tablet pen
// property while the dialog is open. The entries stay the caller's; the
// dialog checks the key entry while it runs and unchecks every entry when
// it closes.
//
// A concrete dialog supplies the rows, the row renderer, its parts and the
// number of pages. Its Open creates everything (COrvexDialog::Create, its
// parts, SetupRows, CreateArrowSprites) and ends with CDetailsInfoBase::Open;
// its DetachSprites releases everything again (the window manager calls it
// when the dialog closes). A create step that fails marks the dialog
// failed: the first Tick ends the modal loop and the answer is the row
// selected so far.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/lists/scroll_view.h"
#include "ui/widgets/cmd_dialog.h"

class CGroupButton;
class CImageSprite;
class CObject;
class COrvexSprite;
class COrvexStrButton;
class COrvexSurface;
struct ListEntry;

// A row of the details list: the scroll view reads the row number through
// the ScrollItem head.
struct ScrollRow : ScrollItem {
  int32_t checked = 0;
  int32_t enabled = 0;
  CObject* item = nullptr;
};

// The most rows a details list holds (the scroll view's limit).
inline constexpr int32_t kDetailsMaxRows = static_cast<int32_t>(kScrollMaxRows);
inline constexpr int32_t kDetailsVisibleRows = 10;
inline constexpr int32_t kDetailsPageWidth = 852;
inline constexpr float kDetailsSlideSeconds = 0.4f;
// Child ids, added to the id base (the content pane's id).
inline constexpr int32_t kDetailsListId = 0x1000;
inline constexpr int32_t kDetailsTabId = 0x1100;

// Messages and keys of the page keys.
inline constexpr uint32_t kDetailsSysKeyDown = 0x104;
inline constexpr uint32_t kDetailsSysKeyUp = 0x105;
inline constexpr uint32_t kDetailsKeyLeft = 0x25;
inline constexpr uint32_t kDetailsKeyRight = 0x27;

// The row renderer base of the details dialogs: keeps one row's background
// (bar parts 747..749 at the bar rectangle), drawn once.
class CRenderScrollSpriteDIBase : public CRenderScrollSpriteBase {
 public:
  ~CRenderScrollSpriteDIBase() override;
  // Creates the row image from the allocator; false when it cannot be had.
  virtual bool SetTargetSurface(hvgl::IMemoryAllocator* allocator, const IntRect& row, const IntRect& bar);
  // Frees the row image once.
  void ReleaseTargetSurface() override;
  using CRenderScrollSpriteBase::SetTargetSurface;

  COrvexSurface* m_row_image = nullptr;
  hvgl::IMemoryAllocator* m_allocator = nullptr;
};

// A sprite with a surface of its own in the owner, filled with parts
// first..last of the group drawn as a box over its whole size; null when it
// cannot be made.
CImageSprite* NewDetailsPartsSprite(hvgl::IMemoryAllocator* allocator, const IntRect& rect, uint32_t z, CView* owner,
                                    int group, int first, int last);
// Releases and frees the sprite; nothing for null.
void FreeDetailsSprite(CImageSprite** sprite, hvgl::IMemoryAllocator* allocator);
void ShowDetailsSprite(COrvexSprite* sprite, bool visible);

class CDetailsInfoBase : public CStrategyBaseCmdDialog2 {
 public:
  CDetailsInfoBase();
  ~CDetailsInfoBase() override;

  // Open, the modal loop and Close: Open builds the dialog here, so the
  // loop runs whatever Open did (a failed Open ends it at the first tick).
  int RunModal(CWindow* owner) override;

  void Tick(float seconds) override;
  void SetVisible(bool visible) override;
  void OnSysKeyDown(const RoutedInput& input) override;
  void OnSysKeyUp(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  void Open() override;
  int Close() override;

  virtual void UpdateControls();
  // False when a part could not be made (the dialog is marked failed).
  virtual bool SetupRows(const IntRect& list, const IntRect& row, const CObject* key);
  virtual void ReleaseRows();
  virtual void FillRows() = 0;
  virtual bool CreateRenderer() = 0;
  virtual void DestroyRenderer() = 0;
  virtual bool CreateDecorations() { return true; }
  virtual void DestroyDecorations() {}
  virtual bool CreateArrowSprites();
  virtual void ReleaseArrowSprites();
  virtual void SetEntries(ListEntry* entries);
  // Counts above 1024 are cut to 1024 (logged); negative counts are 0.
  virtual void SetEntryCount(int32_t count);
  virtual void ScrollTo(int32_t page);
  virtual void AnimateScroll() {}
  virtual int32_t GetPageCount() = 0;

  // The page keys: (message, virtual key).
  void HandlePageKey(uint32_t message, uint32_t key);
  // Marks the dialog failed (logged once per dialog).
  void MarkFailed(const char* what);
  // From ScrollTo until the slide's end step.
  bool IsSliding() const { return m_slide_end_pending != 0; }

  ScrollSource m_row_source;
  CScrollView* m_list = nullptr;
  CRenderScrollSpriteDIBase* m_renderer = nullptr;
  ScrollRow m_rows[kDetailsMaxRows];
  int32_t m_entry_count = 0;
  int32_t m_first_row = 0;
  ListEntry* m_entries = nullptr;
  int32_t m_page = 0;
  float m_slide_time = 0.0f;
  int32_t m_slide_start_pending = 0;
  int32_t m_slide_end_pending = 0;
  CImageSprite* m_frame_sprite = nullptr;
  COrvexSurface* m_page_surface = nullptr;
  COrvexSprite* m_page_sprite = nullptr;
  CImageSprite* m_edge_markers[2] = {};
  COrvexStrButton* m_tabs[2] = {};
  CGroupButton* m_tab_group = nullptr;
  int32_t m_result_row = 0;
  int32_t m_gesture_seen = 0;

  // Our own: a create step failed; the key entry checked by SetupRows.
  bool m_failed = false;
};
