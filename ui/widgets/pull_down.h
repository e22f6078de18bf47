// The pull-down button: a caption button that opens a modal list of up to
// 63 rows beside it and answers the chosen row.
//
// Window's thread only; the list runs a nested modal loop.
#pragma once

#include <cstdint>

#include "graphics/view/window.h"
#include "ui/widgets/caption_button.h"

class COrvexSurface;

inline constexpr int kPullDownMaxRows = 63;
inline constexpr int kPullDownRowHeight = 32;
inline constexpr int kPullDownRowStep = 30;
inline constexpr int32_t kPullDownIdOffset = 0x1000;

// One row of CPullDownButton::ChooseEntry.
struct PullDownEntry {
  const char* text = nullptr;
  int32_t enabled = 1;
  char narration_enabled[81] = {};
  char narration_disabled[81] = {};
};

// The six state colours of a row: {main, second, edge 1, edge 2, effect
// kind} and whether the state lies over a strip (1 hover, 2 pressed).
struct PullDownRowLook {
  uint32_t colour;
  uint32_t colour2;
  uint32_t edge;
  uint32_t edge2;
  int32_t effect_kind;
  int32_t strip;
};
extern const PullDownRowLook kPullDownRowLooks[6];

class CPullDownWindow : public CWindow {
 public:
  CPullDownWindow() = default;
  ~CPullDownWindow() override;

  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void ReleaseGraphics() override;
  void ShowNarration(const char* text) override;

  // texts or entries (entries win); n rows, at most 63. Without either a
  // bare window is built that ends on any click or cancel.
  void Create(const char* const* texts, const PullDownEntry* entries, int open_below, int32_t id, uint32_t z,
              CView* parent, const IntRect& rect, hvgl::IMemoryAllocator* allocator, int n);
  // The chosen flag; g_modalResult holds the row.
  int DoModal();
  void Open() override;
  int Close() override;

  CView* m_p_previous_root = nullptr;
  COrvexSurface* m_p_background = nullptr;
  COrvexSurface* m_row_images[64][6] = {};
  COrvexNarButton* m_row_buttons[64] = {};
  hvgl::IMemoryAllocator* m_p_list_allocator = nullptr;
  int32_t m_row_count = 0;
  int32_t m_chosen = 0;
  int32_t m_open_below = 1;
  int32_t m_width = 0;
  int32_t m_row_height = kPullDownRowHeight;
  int32_t m_modal_result = -1;  // the loop's answer: the chosen row or -1

 private:
  void DrawRowImages(const char* const* texts, const PullDownEntry* entries);
  void CreateRows(const PullDownEntry* entries);
  void FreeRows();
};

class CPullDownButton : public COrvexStrNarButton {
 public:
  CPullDownButton() = default;

  void Create(CView* parent, uint32_t z, const IntRect& rect, int32_t id, hvgl::IMemoryAllocator* allocator,
              int update_caption);
  // The chosen index or -1; with the update-caption flag the chosen text
  // becomes the caption.
  int ChooseText(const char* const* texts, int count);
  // The same with entries; the caption is never updated.
  int ChooseEntry(const PullDownEntry* entries, int count);

  int32_t m_open_below = 1;
  int32_t m_update_caption = 0;

 private:
  int Choose(const char* const* texts, const PullDownEntry* entries, int count);
};
