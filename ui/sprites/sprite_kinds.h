// Sprite kinds that own what they show: CImageSprite (a surface of its own
// or an atlas part), CFontSprite (a surface its caller draws text into),
// CAlphaSprite (a second, mask image) and CAnimeSprite (a grid of cells
// stepped by FrameSteppers). An own surface is freed exactly once, through
// the allocator it came from; atlas parts and masks are never freed here.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/sprites/sprite.h"

class CView;
namespace hvgl {
class IMemoryAllocator;
}

// Frames of a cell grid: columns = image width / cell width, frames =
// rows x columns; flag bit 0 held, bit 1 loop. Unsigned arithmetic.
struct FrameStepper {
  static constexpr uint8_t kHeld = 0x1;
  static constexpr uint8_t kLoop = 0x2;

  // False, stepper unchanged, for an empty cell or an image smaller than
  // one cell in either direction.
  bool Configure(IntSize cell, IntSize image);
  // 1 when the frame changed. Nothing while held; a one-shot stops held on
  // its last frame.
  int Step();
  // Only while held: advances once.
  int StepHeld();
  IntRect GetCellRect() const;

  uint32_t m_tick = 0;
  uint32_t m_frame = 0;
  uint32_t m_columns = 0;
  uint32_t m_frame_count = 0;
  uint32_t m_ticks_per_frame = 1;
  uint32_t m_cell_w = 0;
  uint32_t m_cell_h = 0;
  int32_t m_origin_x = 0;
  int32_t m_origin_y = 0;
  uint8_t m_flags = 0;

 private:
  int Advance();
};

// A surface object from the allocator (tag category 37) with its cleared
// plane at w x h, or null: NewOwnedSurface (graphics/skin/labels.h) in the
// sprite kinds' argument order.
COrvexSurface* NewOwnSurface(hvgl::IMemoryAllocator* allocator, IntSize size);

class CImageSprite : public COrvexSprite {
 public:
  CImageSprite() = default;
  ~CImageSprite() override;

  // A new w x h surface of its own (cleared; flag sets the glyph-renderer
  // bit), shown with operator 2. 0 when the surface cannot be made.
  int Create(hvgl::IMemoryAllocator* allocator, IntPoint pos, uint32_t z, IntSize size, CView* owner, int flag);
  // Shows an atlas part at its own size with operator 2. 0, and nothing
  // shown, when no loaded group holds the part.
  int CreateFromPart(IntPoint pos, uint32_t z, int part, CView* owner, hvgl::IMemoryAllocator* allocator);
  // Shows another part at the sprite's position; the part's sheet, or null
  // (nothing shown then).
  COrvexSurface* SetPart(int part);
  // Frees the own surface, leaves the screen and resets; may be repeated.
  void Release();

  COrvexSurface* m_p_own_surface = nullptr;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;

 private:
  void FreeOwnSurface();
};

class CFontSprite : public COrvexSprite {
 public:
  CFontSprite() = default;
  ~CFontSprite() override;

  // As CImageSprite::Create with the glyph-renderer bit always set and
  // operator 3.
  int Create(hvgl::IMemoryAllocator* allocator, IntPoint pos, uint32_t z, IntSize size, CView* owner);
  void Release();

  COrvexSurface* m_p_own_surface = nullptr;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
};

class CAlphaSprite : public COrvexSprite {
 public:
  CAlphaSprite() = default;

  virtual void Update() {}
  // 0 without a source; 1 when the source's or the mask's text mark is set.
  virtual int IsSurfaceMarked();
  // Sets or clears the text mark of the source and of the mask.
  virtual void SetSurfaceMark(int flag);

  void Release();
  void SetMaskRect(const IntRect& rect);

  int32_t m_mask_x = 0;
  int32_t m_mask_y = 0;
  int32_t m_mask_w = 0;
  int32_t m_mask_h = 0;
  COrvexSurface* m_p_mask_surface = nullptr;
};

class CAnimeSprite : public CAlphaSprite {
 public:
  CAnimeSprite() = default;

  virtual void ApplyFrame();
  // Registers with the topmost sprite screen; 0 without one.
  virtual int AttachToScreen(int flag);
  virtual int DetachFromScreen();
  // 1 when a frame changed.
  virtual int Tick();

  // The system allocator for the steppers; operator 2; hidden.
  void Setup(CView* owner, const IntRect& rect, uint32_t z);
  // A new image stepper over the image's cells (none for a null image, a
  // failed allocation or an image smaller than a cell).
  void SetImage(COrvexSurface* image, IntSize cell);
  void StepHeld();
  // Frees both steppers, then as CAlphaSprite::Release.
  void Release();

  FrameStepper* m_p_image_stepper = nullptr;
  FrameStepper* m_p_mask_stepper = nullptr;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;

 private:
  void FreeStepper(FrameStepper** stepper);
};
