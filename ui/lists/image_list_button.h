// CImageListBtn: one picture button of an image list. The list re-binds it
// to other entries as the strip scrolls; the button turns the entry's item
// into a framed picture and keeps six ready state images (normal, hovered,
// checked, checked and hovered, disabled, disabled and hovered), so hover
// and press changes only switch the sprite's source and a rebind costs one
// redraw. While the owning list scrolls fast the picture is drawn with
// nearest scaling (and smaller portraits); while it scrolls very fast only a
// blank frame is shown.
//
// Also the slot arithmetic the image lists share.
//
// Window's thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "ui/widgets/balloon_button.h"

class CImageListBase;
class COrvexSurface;
struct ListEntry;

namespace hvgl {
class IMemoryAllocator;
}

// The value wrapped into [0, modulus): a negative value is raised by the
// modulus first. Modulus 0 leaves the value.
int32_t WrapIndex(int32_t value, int32_t modulus);
// Whether the position is a rest position of the step: step != 0 and
// (position - step / 2) mod step == 0.
bool IsStepBoundary(int32_t step, int32_t position);
// (position - step / 2) / step, truncating; -1 for step 0, a negative step
// divides by 1.
int32_t StepIndex(int32_t position, int32_t step);

// The image lists' "mod": the non-negative remainder, 0 for modulus 0.
int32_t ImageListMod(int64_t value, int32_t modulus);
// Division rounding toward minus infinity; 0 for divisor 0.
int32_t ImageListFloorDiv(int64_t value, int32_t divisor);

inline constexpr int kImageListSoundPress = 1;
inline constexpr int kImageListSoundRefusal = 5;

// Picture tints and frame overlays of the six states.
struct ImageListStateLook {
  uint32_t picture_tint;
  int32_t first_overlay_part;
  uint32_t overlay_tint;
};
const ImageListStateLook& ImageListStateLookOf(int32_t state);

// A picture to draw: a surface and the rectangle of it that is the picture.
struct ImageListPicture {
  COrvexSurface* surface = nullptr;
  IntRect rect{0, 0, 0, 0};
  bool owned = false;  // made for this draw; ReleaseImage frees it
};

class CImageListBtn : public COrvexBalloonButton {
 public:
  // Six state images of `size` from the allocator (the system's when null),
  // each cleared. A failed image leaves its slot null.
  CImageListBtn(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture_size);
  ~CImageListBtn() override;

  // ---- what the button adds ----
  virtual void Open(int32_t id, uint32_t z, const IntRect& rect, CView* parent);
  virtual void SetDepth(uint32_t z);
  virtual void BindEntry(ListEntry* entry);
  virtual void SetTint(uint32_t tint);
  virtual void Invalidate();
  // false without a picture.
  virtual bool CreateItemImage(ImageListPicture* picture) = 0;
  virtual IntSize GetImageSize();
  virtual void ReleaseImage(ImageListPicture* picture);
  // The size of the surface DrawItem draws on: the button's, or the size
  // the kind's painter gives its picture (a shared scratch surface cannot
  // be resized by the painter).
  virtual IntSize PictureSize() const { return {m_width, m_height}; }
  virtual void DrawItem(COrvexSurface* target);
  virtual void RenderStateImage(COrvexSurface* picture, bool down);
  virtual void DrawItemText(COrvexSurface* state_image);
  virtual bool InsetsPicture() = 0;
  virtual bool HasFrame() { return true; }
  virtual void ShowTooltip() = 0;
  // Whether the kind draws its pictures with this class's DrawItem and
  // RenderStateImage. Under a neutral picture tint the state image is then
  // the drawn picture itself, and the picture is drawn straight into it.
  virtual bool DrawsWithTheBaseRules() const { return true; }

  // ---- overrides ----
  void SetRect(const IntRect& rect) override;
  void SetOpacity(int value) override;
  bool WantsGestures(const IntPoint& point) override;
  void OnMouseMove(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  void ShowPressed(bool pressed) override;
  void ReleaseGraphics() override;

  // Redraws the current state image with the checked bit (group members)
  // or the pressed bit.
  void RefreshStateImage();
  void RedrawStateImage(bool down);
  // The state index: disabled entry 4, else checked entry or
  // down 2, else 0; plus 1 while hovered.
  int32_t StateIndex(bool down) const;
  // Whether the state's image is drawn by DrawItem itself (the base rules,
  // a neutral picture tint and a picture of the image's size) rather than
  // copied from a drawn picture.
  bool DrawsStateImageInPlace(int32_t state) const;

  // The owning image list (the parent when it is one), or null.
  CImageListBase* OwnerList() const;
  bool IsListScrollingFast() const;
  bool IsListScrollingVeryFast() const;

  ListEntry* m_entry = nullptr;
  const void* m_drawn_item = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_image_width = 0;
  int32_t m_image_height = 0;
  int32_t m_state = 6;
  // How many times DrawItem ran (rebinding the drawn item draws nothing).
  int32_t m_draw_count = 0;
  // Per state image: the version of the shared blank frame it shows, 0 when
  // it shows something else (a very fast rebind then has nothing to draw).
  uint32_t m_blank_generation[6] = {};

 protected:
  // Draws parts first..first+8 as a nine-part frame over the whole state
  // image, with operator 3.
  void DrawNinePart(COrvexSurface* target, int32_t first_part, const IntRect& box);
  // The state's frame overlay (its nine parts under its overlay tint) over
  // the whole state image. The frame is drawn once into a kept scratch of
  // the button size; only the parts of it that are not see-through reach
  // the image.
  void BlitStateOverlay(COrvexSurface* image, int32_t state);
  COrvexSurface* NewScratch(IntSize size);
};

// Frees the scratch surfaces that picture buttons share (the picture, its
// samples and the kept frames; they grow to the largest button drawn and
// are kept; the next draw makes them again), and their size in bytes.
void ReleaseImageListScratch();
size_t ImageListScratchBytes();

// The owner list's geometry choice for a picture: nearest while it scrolls
// fast.
int32_t ImageListPictureGeometry(const CImageListBtn* button);
