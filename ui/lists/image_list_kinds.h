// The picture buttons of the game-data image lists: officers, units,
// forces, secret plans and items. Each draws a frame and insets its
// picture; portraits come from the portrait cache and belong to it.
//
// Window's thread only.
#pragma once

#include "ui/lists/image_list_button.h"

class CObject;

// An officer's portrait in the portrait kind (kind 1 while the list scrolls
// fast); the large or small default portrait when record mode hides an
// officer not yet revealed. A button outside an image list never scrolls.
class CImageListPersonBtn : public CImageListBtn {
 public:
  CImageListPersonBtn(hvgl::IMemoryAllocator* allocator, int32_t portrait_kind, IntSize size, IntSize picture_size,
                      IntSize scrolling_size);
  bool CreateItemImage(ImageListPicture* picture) override;
  IntSize GetImageSize() override;
  bool InsetsPicture() override { return true; }
  void ShowTooltip() override {}

  int32_t m_portrait_kind = 0;
  IntSize m_scrolling_size{0, 0};

 protected:
  // The face id of the bound item; -1 without one.
  virtual int32_t FaceId() const;
};

// The portrait of the unit's first officer (a unit row may also hold an
// officer).
class CImageListUnitBtn : public CImageListPersonBtn {
 public:
  CImageListUnitBtn(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture_size, IntSize scrolling_size);

 protected:
  int32_t FaceId() const override;
};

// The portrait of the force's ruler.
class CImageListForceBtn : public CImageListPersonBtn {
 public:
  CImageListForceBtn(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture_size, IntSize scrolling_size);

 protected:
  int32_t FaceId() const override;
};

inline constexpr int32_t kHisakuFirstPicturePart = 1535;
inline constexpr int32_t kHisakuPictureCount = 20;

// The image part of a plan id: the id is held to 0..19.
int32_t HisakuPicturePart(int32_t plan_id);

// A 246 x 330 picture of the plan's image part, made for each draw and
// freed after it, with the name, the period and the description on top.
class CImageListHisakuBtn : public CImageListBtn {
 public:
  CImageListHisakuBtn(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture_size);
  bool CreateItemImage(ImageListPicture* picture) override;
  void DrawItemText(COrvexSurface* state_image) override;
  bool InsetsPicture() override { return true; }
  void ShowTooltip() override {}
};

// The item's image from the portrait cache, kind 4.
class CImageListItemBtn : public CImageListBtn {
 public:
  CImageListItemBtn(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture_size);
  bool CreateItemImage(ImageListPicture* picture) override;
  bool InsetsPicture() override { return true; }
  void ShowTooltip() override {}
};

// A portrait of the cache as a picture; false when the cache has none.
bool GetCachedPortrait(int32_t face, int32_t kind, ImageListPicture* picture);
