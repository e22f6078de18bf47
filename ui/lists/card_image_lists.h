// The card image lists: the player's card button (a card face with its
// 20-pixel margin, scaled to the button), the two lapped card strips of the
// card list windows and the deck editor's card row.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/skin/card_faces.h"
#include "ui/lists/image_list_button.h"
#include "ui/lists/image_list_ctrl.h"
#include "ui/lists/lapped_image_list.h"

class CFontSprite;
class CParamView2;

// The picture of a card of a size class with its margin: 164 x 220 for
// class 1, 276 x 380 for class 3, empty otherwise.
IntSize NetUserCardPictureSize(int32_t size_class);

// The owned card of the bound entry, drawn with DrawNetCard and the margin
// flag into a picture of the class's size and scaled onto the state image;
// a hover glow for the hovered states, the checked frame for the checked
// ones.
class CImageListNetUserCardBtn : public CImageListBtn {
 public:
  CImageListNetUserCardBtn(int32_t size_class, hvgl::IMemoryAllocator* allocator, IntSize size);
  ~CImageListNetUserCardBtn() override;

  void Open(int32_t id, uint32_t z, const IntRect& rect, CView* parent) override;

  bool CreateItemImage(ImageListPicture*) override { return false; }
  void DrawItem(COrvexSurface*) override {}
  void RenderStateImage(COrvexSurface* picture, bool down) override;
  bool DrawsWithTheBaseRules() const override { return false; }
  void DrawItemText(COrvexSurface*) override {}
  bool InsetsPicture() override { return false; }
  bool HasFrame() override { return false; }
  void ShowTooltip() override {}
  void ReleaseGraphics() override;

  int32_t m_card_size_class = 1;

 private:
  // The card face's image groups stay loaded from Open to the release, so
  // a rebind paints the face without reading them again.
  void ReleaseCardGroups();
  bool m_card_groups_held = false;
};

// The lapped card strips of the list types 5 and 6; their buttons are
// offset by the scaled half margin.
class CLappedImageNetCardList : public CLappedImageList {
 public:
  CLappedImageNetCardList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries, uint32_t max_checked,
                          CView* parent, hvgl::IMemoryAllocator* allocator);
  void CreateItemButton(int32_t index) override;
  int32_t GetButtonOffset(int32_t width) override;

 protected:
  struct NoBuild {};
  CLappedImageNetCardList(NoBuild, uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries,
                          uint32_t max_checked, CView* parent, hvgl::IMemoryAllocator* allocator);
};

class CLappedImageNetUserCardList : public CLappedImageNetCardList {
 public:
  CLappedImageNetUserCardList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries, uint32_t max_checked,
                              CView* parent, hvgl::IMemoryAllocator* allocator);
  int32_t GetButtonOffset(int32_t width) override;
};

// The deck editor's card row: class-3 cards at 250 x 342, no gap; the
// scene sets the entry count later.
class CNetUserCardImageListCtrl : public CImageListCtrl {
 public:
  CNetUserCardImageListCtrl(uint32_t z, const IntPoint* position, ListEntry* entries, const IntSize* pair_a,
                            const IntSize* pair_b, CView* parent, hvgl::IMemoryAllocator* allocator,
                            int32_t margin_left, int32_t margin_top);
  void CreateItemButton(int32_t index) override;
};

// The medal part of a ranking position: 1722 for 1 (and 0), 1723 for 2,
// 1724 for 3, 1725 for 4..99, 1726 for 100 and above or a negative one.
int32_t RecordCardMedalPart(int32_t rank);

// How a record card shows its "%d位" text: none below 4; 4..99 large in
// style 0, 100 and above small in style 74; at most 9999999.
struct RecordCardRankText {
  bool shown = false;
  int32_t font_size = 0;
  int32_t style = 0;
  IntRect clip{0, 0, 0, 0};
  int32_t value = 0;
};
RecordCardRankText RecordCardRankTextOf(int32_t rank);

inline constexpr int32_t kRecordCardMaxFame = 9999999;

// A player's ranking record: the record panel, the rank medal, the fame
// panel and the rank text. Only the part below the top `m_inactive_top`
// pixels reacts to the pointer.
class CImageListRecordCardBtn : public CImageListBtn {
 public:
  CImageListRecordCardBtn(hvgl::IMemoryAllocator* allocator, IntSize size);
  ~CImageListRecordCardBtn() override;

  void Open(int32_t id, uint32_t z, const IntRect& rect, CView* parent) override;
  void SetDepth(uint32_t z) override;
  void BindEntry(ListEntry* entry) override;
  void SetTint(uint32_t tint) override;
  bool CreateItemImage(ImageListPicture*) override { return false; }
  IntSize PictureSize() const override { return {kRecordPanelW, kRecordPanelH}; }
  void DrawItem(COrvexSurface* target) override;
  void RenderStateImage(COrvexSurface* picture, bool down) override;
  bool DrawsWithTheBaseRules() const override { return false; }
  void DrawItemText(COrvexSurface* state_image) override;
  bool InsetsPicture() override { return false; }
  bool HasFrame() override { return false; }
  void ShowTooltip() override {}
  void ReleaseGraphics() override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  void OnLButtonDblClk(const RoutedInput& input) override;

  // Whether the client point lies in the part that reacts to the pointer.
  bool IsActiveAt(const IntPoint& point) const;

  CParamView2* m_fame_panel = nullptr;
  int32_t m_inactive_top = 74;
};

// A record-card part shown on a record-card design, with its name plate.
class CImageListRecordCardPartsBtn : public CImageListRecordCardBtn {
 public:
  CImageListRecordCardPartsBtn(hvgl::IMemoryAllocator* allocator, IntSize size);
  ~CImageListRecordCardPartsBtn() override;

  void Open(int32_t id, uint32_t z, const IntRect& rect, CView* parent) override;
  void BindEntry(ListEntry* entry) override { CImageListBtn::BindEntry(entry); }
  void SetTint(uint32_t) override {}
  IntSize PictureSize() const override { return {kPartsPreviewW, kPartsPreviewH}; }
  void DrawItem(COrvexSurface* target) override;
  void RenderStateImage(COrvexSurface* picture, bool down) override;
  void DrawItemText(COrvexSurface* state_image) override;
  void ReleaseGraphics() override;
  virtual void SetPartsBase(int32_t design);

  int32_t m_parts_base = 0;
  CFontSprite* m_name_sprite = nullptr;
  // How many times the part was drawn on its design.
  int32_t m_preview_count = 0;
};

// The ranking scene's row of record cards (248 x 390, gap 4).
class CRecordCardImageListCtrl : public CImageListCtrl {
 public:
  CRecordCardImageListCtrl(uint32_t z, const IntPoint* position, int32_t count, ListEntry* entries,
                           const IntSize* pair_a, const IntSize* pair_b, CView* parent,
                           hvgl::IMemoryAllocator* allocator, int32_t margin_left, int32_t margin_top);
  void CreateItemButton(int32_t index) override;
};

// The customisation scene's row of parts (156 x 260, gap 4) on a design.
class CRecordCardPartsImageListCtrl : public CImageListCtrl {
 public:
  CRecordCardPartsImageListCtrl(int32_t design, uint32_t z, const IntPoint* position, int32_t count, ListEntry* entries,
                                const IntSize* pair_a, const IntSize* pair_b, CView* parent,
                                hvgl::IMemoryAllocator* allocator, int32_t margin_left, int32_t margin_top);
  void CreateItemButton(int32_t index) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  // Gives every existing part button the design, which redraws it.
  void SetPartsBase(int32_t design);

  int32_t m_parts_base = 0;
};
