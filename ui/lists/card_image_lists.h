// The card image lists: the player's card button (a card face with its
// 20-pixel margin, scaled to the button), the two lapped card strips of the
// card list windows and the deck editor's card row.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/lists/image_list_button.h"
#include "ui/lists/image_list_ctrl.h"
#include "ui/lists/lapped_image_list.h"

// The picture of a card of a size class with its margin: 164 x 220 for
// class 1, 276 x 380 for class 3, empty otherwise.
IntSize NetUserCardPictureSize(int32_t size_class);

// The owned card of the bound entry, drawn with DrawNetCard and the margin
// flag into a picture of the class's size and scaled onto the state image;
// a hover glow for the hovered states.
class CImageListNetUserCardBtn : public CImageListBtn {
 public:
  CImageListNetUserCardBtn(int32_t size_class, hvgl::IMemoryAllocator* allocator, IntSize size);

  bool CreateItemImage(ImageListPicture*) override { return false; }
  void DrawItem(COrvexSurface*) override {}
  void RenderStateImage(COrvexSurface* picture, bool down) override;
  void DrawItemText(COrvexSurface*) override {}
  bool InsetsPicture() override { return false; }
  bool HasFrame() override { return false; }
  void ShowTooltip() override {}
  void ReleaseGraphics() override;

  int32_t m_card_size_class = 1;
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
