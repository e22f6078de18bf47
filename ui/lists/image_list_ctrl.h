// CImageListCtrl: the horizontal picture strip of the online scenes: four
// pictures side by side with a scroll bar below; pictures scrolling out at
// either side shrink toward half size, pile up at the edge and fade. A
// click toggles its entry's checked flag, one entry at a time.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/lists/lapped_image_list.h"

class CImageListCtrl : public CImageListBase {
 public:
  CImageListCtrl(uint32_t z, int32_t count, int32_t table_size, ListEntry* entries, const IntSize* pair_a,
                 const IntSize* pair_b, CView* parent, hvgl::IMemoryAllocator* allocator, int32_t gap,
                 int32_t image_width, int32_t image_height, int32_t margin_left, int32_t margin_top,
                 const IntPoint* position);
  ~CImageListCtrl() override;

  void SelectButton(int32_t index) override;
  void ComputeLayout() override;
  void GetButtonPosition(int32_t p, IntRect* rect) override;
  void GetButtonOpacity(int32_t p, uint8_t* opacity) override;
  void GetButtonTint(int32_t p, uint32_t* tint) override;
  void GetItemImageRect(const IntRect* source, IntRect* rect) override;
  int32_t IsWrapping() override { return 0; }
  int32_t MarksCentre() override { return 0; }

  // The size of the buttons: the picture size.
  IntSize CentreButtonSize() const { return {m_image_width, m_image_height}; }

  IntSize m_extra_size_a{0, 0};
  IntSize m_extra_size_b{0, 0};
  int32_t m_table_size = 0;

 protected:
  // The zone of full-size pictures: lo, hi, A and the travel of a picture.
  struct Zone {
    int32_t length, lo, hi, span_a, travel;
  };
  Zone ComputeZone();
};
