// The help browser: a modal dialog with the index of help topics (kana
// rows, syllables, pages) on the left and the chosen topic's page on the
// right. Page words that link to other topics are drawn in their own style,
// highlighted under the pointer and followed on a click; back and forward
// walk a history of 200 places. Every dialog's help button opens it
// (SetHelpBrowserHook with OpenHelpBrowser).
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/help/link_text.h"
#include "ui/lists/scroll_view.h"
#include "ui/widgets/cmd_dialog.h"

class CFontSprite;
class CHelpDlg;
class CImageSprite;
class COrvexStrButton;

inline constexpr int32_t kHelpBackRowTopic = 694;
inline constexpr int kHelpHistorySize = 200;
inline constexpr int kHelpIndexRows = 267;
inline constexpr int kHelpPageLines = 100;
inline constexpr int kHelpFrameCount = 5;
inline constexpr int kHelpButtonCount = 3;
// Ids relative to the content pane's id.
inline constexpr int32_t kHelpIndexButtonId = 4096;
inline constexpr int32_t kHelpBackButtonId = 4097;
inline constexpr int32_t kHelpForwardButtonId = 4098;
inline constexpr int32_t kHelpIndexViewId = 4352;
inline constexpr int32_t kHelpPageViewId = 4353;

struct HelpIndexRow : ScrollItem {
  int32_t zero0 = 0;
  int32_t zero1 = 0;
  int32_t topic = 0;  // kHelpBackRowTopic for the back row
};

// A page line: where it starts in the page text.
struct HelpPageLine : ScrollItem {
  int32_t null_word = 0;
  int32_t zero = 0;
  const char* p_start = nullptr;
};

struct HelpPlace {
  int32_t folder = -1;
  int32_t topic = -1;
};

struct HelpHistory {
  HelpPlace m_entries[kHelpHistorySize];
  int32_t m_head = 0;    // the oldest entry
  int32_t m_count = 0;   // entries in use
  int32_t m_cursor = 0;  // the current entry, counted from the head

  void Clear();
  // Drops the entries ahead of the cursor, then appends (overwriting the
  // oldest when full); the cursor goes to the new entry.
  void Push(const HelpPlace& place);
  const HelpPlace& Current() const;
};

// The index rows: a bar below each row's title, the title (or the back
// row's two glyphs) in the index colours.
class CRenderScrollSpriteHelpIdx : public CRenderScrollSpriteBase {
 public:
  CRenderScrollSpriteHelpIdx() = default;
  ~CRenderScrollSpriteHelpIdx() override;
  void RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) override;  // DrawRow
  void RenderBackground(CImageSprite* sprite) override;                          // DrawEmptyRow
  void SetTargetSurface(COrvexSurface* surface) override;
  void ReleaseTargetSurface() override;

  COrvexSurface* m_p_row_surface = nullptr;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
};

// The page view's renderer draws no rows: the link text is drawn into the
// page surface.
class CRenderScrollSpriteHelpExp : public CRenderScrollSpriteBase {
 public:
  void SetTargetSurface(COrvexSurface* surface) override { m_p_target = surface; }
  COrvexSurface* m_p_target = nullptr;
};

// The page view: scrolling moves the link text and draws the page again.
class CScrollViewHelpExp : public CScrollView {
 public:
  void Redraw(bool forced) override;
  CHelpDlg* m_p_dialog = nullptr;
};

class CHelpDlg : public CStrategyBaseCmdDialog2 {
 public:
  // A start topic outside 0..266 opens topic 0.
  explicit CHelpDlg(int32_t topic);
  ~CHelpDlg() override;

  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  int Close() override;

  // The browser's dialog parameters with the allocator and the style
  // (which selects its frame and button pictures), Create and the base's
  // buttons: ready to open.
  void Prepare(hvgl::IMemoryAllocator* allocator, int32_t style);
  void Refresh(bool rebuild_index);
  void RebuildIndex();
  void LoadPage();
  void PushHistory();
  void GoBack();
  void GoForward();
  // The page's scroll offset (first line x 24); draws the page again.
  void SetPageScroll(int32_t first_line);
  // The index's first visible row for n rows with the current row r.
  static int32_t IndexScrollRow(int32_t rows, int32_t current);

  CLinkTextMgr m_link_text;
  ScrollSource m_index_source;
  CScrollView* m_p_index_view = nullptr;
  CRenderScrollSpriteHelpIdx* m_p_index_renderer = nullptr;
  HelpIndexRow m_index_rows[kHelpIndexRows];
  int32_t m_index_row_count = 0;
  ScrollSource m_page_source;
  CScrollViewHelpExp* m_p_page_view = nullptr;
  CRenderScrollSpriteHelpExp* m_p_page_renderer = nullptr;
  HelpPageLine m_page_lines[kHelpPageLines];
  int32_t m_page_line_count = 0;
  CImageSprite* m_p_frames[kHelpFrameCount] = {};
  COrvexStrButton* m_p_buttons[kHelpButtonCount] = {};
  CFontSprite* m_p_title_sprite = nullptr;
  int32_t m_folder = 0;
  int32_t m_topic = 0;
  const char* m_p_page_text = nullptr;  // m_page_text once a page is loaded
  char m_page_text[kLinkTextCapacity] = {};
  const LinkSegment* m_p_hovered_link = nullptr;
  HelpHistory m_history;
  uint32_t m_saved_touch_flag = 0;

 private:
  void CreateParts();
  void DestroyParts();
  void DrawPage();
  void SetPlace(int32_t folder, int32_t topic);
};

// Opens the browser at the topic over the owner window (hidden meanwhile,
// so that the browser alone is drawn; none: nothing is hidden), runs it and
// destroys it. The style selects its frame and button pictures.
void OpenHelpBrowser(hvgl::IMemoryAllocator* allocator, int32_t topic, CWindow* owner, int32_t style);
