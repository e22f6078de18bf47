// CListBase: the modal text list of the game's records (officers, troop
// branches, tactics, skills, technologies, secret plans, battle history and
// the player's cards). A list box over a ListSource and its column pages,
// with one tab per page above the rows, page changes by tab or swipe, a
// picture strip at the left of the rows, and a layout for the screen size.
// CNetUserCardListBase adds the deck cost panel.
//
// These lists live on the stack of their dialog (ui/lists/list_dialogs.h).
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "ui/lists/list_box.h"
#include "ui/lists/list_source.h"

class CGroupButton;
class COrvexStrButton;
class CParamView2;

inline constexpr int32_t kListTabBaseId = 4100;
inline constexpr int32_t kListMaxTabs = 15;
inline constexpr int32_t kListTabStep = 94;

// One swipe gesture changes the page at most once, program-wide.
extern int32_t g_list_swipe_latch;

// Where a list's parts go on a W x H screen.
struct ListBaseLayout {
  int32_t rows_h;
  IntRect frame;
  IntRect rows;
  IntRect strip;  // empty without column pages
};
// row_step 0 counts as 1; `record_list`: the achievement lists (rows cut
// to whole rows of 32, 32 pixels lower).
ListBaseLayout ComputeListBaseLayout(int32_t w, int32_t h, int32_t list_type, int32_t row_step, bool record_list);

class CListBase : public CListBox {
 public:
  explicit CListBase(ListSource* source);
  ~CListBase() override;

  void ReleaseGraphics() override;
  int OnEvent(const ViewEvent& event) override;
  int32_t HasColumnPages() override { return m_list_type != 8 ? 1 : 0; }
  void SelectColumnPage(int32_t page) override;
  void OnColumnPageSlideEnd() override;
  int32_t IsRowSelectable(int32_t row) override;

  // Builds the window; false when a part it cannot do without failed
  // (everything made so far is released, logged).
  bool Open(int32_t list_type, hvgl::IMemoryAllocator* allocator, int32_t min, int32_t max, int32_t box_kind,
            uint32_t z, int32_t row_step);

  virtual void CreateColumnPageTabs(uint32_t z, IntPoint position);
  virtual void SelectColumnPageTab(int32_t page);
  virtual void DestroyColumnPageTabs();
  // Between the strip and the box set-up: the derived lists' panels.
  virtual void CreatePanels() {}
  virtual void DestroyPanels() {}
  virtual bool IsRecordList() const { return false; }
  virtual CListBaseDL* NewPainter();

  // Starts a slide to page p (mode 1 forward, 2 back); false when there is
  // nothing to do.
  bool StartPageSlide(int32_t page);
  void SetPageArrows();

  hvgl::IMemoryAllocator* m_allocator = nullptr;
  CListBaseDL* m_painter = nullptr;
  ListSource* m_source;
  COrvexStrButton* m_tabs[kListMaxTabs] = {};
  CGroupButton* m_tab_group = nullptr;
  int32_t m_tab_count = 0;
  int32_t m_list_type = 8;
  CView* m_p_strip = nullptr;
  uint32_t m_open_z = 0;
  ListBaseLayout m_layout{};
};

class CNetUserCardListBase : public CListBase {
 public:
  using CListBase::CListBase;
  void ResetFocusRow() override;
  void CreatePanels() override;
  void DestroyPanels() override;
  CListBaseDL* NewPainter() override;
  // The cost of the checked cards in cost mode 0, else the preset cost.
  int32_t UsedCost() const;
  void UpdateCost();

  CParamView2* m_cost_panel = nullptr;
  int32_t m_over_limit = 0;  // the used cost is above the limit
  int32_t m_cost_style = 0;  // the value's text style within the limit
};
