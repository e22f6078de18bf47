// CLappedImageList: the vertical picture fan at the left of a text list.
// The pictures overlap like a fanned stack; the centre one is drawn
// largest, opaque and on top, the others shrink and fade toward the ends,
// and only the centre picture takes clicks. Five kinds fix the sizes and
// the button class for officers, units, items, secret plans and forces.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "foundation/hvgl/memory_allocator.h"
#include "ui/lists/image_list_base.h"

// A parabola through 0 at x = 0 and x = d' (x = c - e, d' = d - 2e), capped
// at b and never below 0; 2147483647 for d' = 0. Single precision.
int32_t LappedRamp(float a, float b, int32_t c, float d, float e);

inline constexpr hvgl::AllocTag kImageListButtonTag{37, 0, 0};

// Constructs a T from the arguments in a block of the allocator; null when
// the allocation fails.
template <typename T, typename... A>
T* NewImageListButton(hvgl::IMemoryAllocator* allocator, A... args) {
  void* block = allocator != nullptr ? allocator->Alloc(static_cast<int>(sizeof(T)), &kImageListButtonTag) : nullptr;
  return block != nullptr ? ::new (block) T(args...) : nullptr;
}

class CLappedImageList : public CImageListBase {
 public:
  CLappedImageList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries, uint32_t max_checked,
                   int32_t visible, CView* parent, hvgl::IMemoryAllocator* allocator, IntSize picture, IntSize small,
                   IntSize large);
  ~CLappedImageList() override;

  void SelectButton(int32_t index) override;
  // The layout depends only on the view size; the last slot, which an
  // empty list pulls in, goes back to the centre so that a list that gets
  // entries again cannot scroll past its last one.
  void ComputeLayout() override { m_last_slot = m_slot_count / 2; }
  void GetButtonPosition(int32_t p, IntRect* rect) override;
  void GetButtonOpacity(int32_t p, uint8_t* opacity) override;
  void GetButtonTint(int32_t p, uint32_t* tint) override;
  void GetItemImageRect(const IntRect* source, IntRect* rect) override;
  int32_t IsWrapping() override { return 1; }
  int32_t MarksCentre() override { return 1; }
  virtual int32_t GetButtonOffset(int32_t width);

  // The size of the centre button.
  IntSize CentreButtonSize();

  int32_t m_small_width = 0;
  int32_t m_small_height = 0;
  int32_t m_large_width = 0;
  int32_t m_large_height = 0;
};

class CLappedImagePersonList : public CLappedImageList {
 public:
  CLappedImagePersonList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries, uint32_t max_checked,
                         CView* parent, hvgl::IMemoryAllocator* allocator);
  ~CLappedImagePersonList() override = default;
  void CreateItemButton(int32_t index) override;
};

class CLappedImageUnitList : public CLappedImageList {
 public:
  CLappedImageUnitList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries, uint32_t max_checked,
                       CView* parent, hvgl::IMemoryAllocator* allocator);
  void CreateItemButton(int32_t index) override;
};

class CLappedImageItemList : public CLappedImageList {
 public:
  CLappedImageItemList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries, uint32_t max_checked,
                       CView* parent, hvgl::IMemoryAllocator* allocator);
  void CreateItemButton(int32_t index) override;
};

// Also loads the groups 98 and 50 and releases them after its graphics.
class CLappedImageHisakuList : public CLappedImageList {
 public:
  CLappedImageHisakuList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries, uint32_t max_checked,
                         CView* parent, hvgl::IMemoryAllocator* allocator);
  ~CLappedImageHisakuList() override;
  void CreateItemButton(int32_t index) override;
};

class CLappedImageForceList : public CLappedImageList {
 public:
  CLappedImageForceList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries, uint32_t max_checked,
                        CView* parent, hvgl::IMemoryAllocator* allocator);
  void CreateItemButton(int32_t index) override;
};
