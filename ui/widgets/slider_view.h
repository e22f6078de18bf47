// CSliderView: a horizontal value slider 36 pixels high: a "最小" button,
// a step-down arrow, a track with a fill bar and a draggable thumb, a
// step-up arrow and a "最大" button. The value is unsigned in [minimum,
// maximum]; dragging or pressing on the track, the arrows (repeating while
// held) and the end buttons change it, and every change is reported to the
// parent as a click event {2, id, time, x = the thumb's track pixel}.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"

class CImageSprite;
class COrvexNarButton;
class COrvexStrNarButton;
namespace hvgl {
class IMemoryAllocator;
}

// Part sprites in drawing order.
enum SliderPart : int {
  kSliderTrack = 0,
  kSliderFill,
  kSliderLeftCap,
  kSliderRightCap,
  kSliderThumb,
  kSliderPartCount
};
// Buttons.
enum SliderButton : int { kSliderStepDown = 0, kSliderStepUp, kSliderMinimum, kSliderMaximum, kSliderButtonCount };

// Ids of the four buttons' click events.
inline constexpr int32_t kSliderButtonIds[kSliderButtonCount] = {0xE101, 0xE102, 0xE103, 0xE104};

inline constexpr int kSliderHeight = 36;
inline constexpr int kSliderThumbWidth = 20;
inline constexpr int kSliderFillX = 128;

class CSliderView : public CView {
 public:
  CSliderView();
  ~CSliderView() override;

  // When created: the buttons, part sprites and their surfaces go and the
  // image groups are released; then the view's own sprite.
  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  // The buttons become children, the five part sprites are registered with
  // the topmost sprite screen, then the view's sprites.
  int AttachSprites() override;
  // Releases the graphics (a slider whose window opens again is created
  // again), then the view's sprites.
  int DetachSprites() override;

  // Null allocator: the system allocator. Lays out for the rectangle's
  // width, loads image group 83 and groups 6..9 and 80, makes the parts.
  void Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, CView* parent, const IntRect& rect);
  // Stores the three (note the order); step and quantum 100 for a range of
  // 1000 or more, else 1; then Clamp.
  void SetRange(uint32_t maximum, uint32_t minimum, uint32_t value);
  int32_t ValueToPixel(uint32_t value) const;
  uint32_t PixelToValue(int32_t pixel) const;
  void Clamp();
  void UpdateThumb();
  void UpdateButtons();
  void SetFromPixel(int32_t pixel);
  void Layout();

  uint32_t m_minimum = 0;
  uint32_t m_value = 0;
  uint32_t m_maximum = 1;
  int32_t m_step = 1;
  int32_t m_quantum = 1;
  CImageSprite* m_p_parts[kSliderPartCount] = {};
  COrvexNarButton* m_p_step_down = nullptr;
  COrvexNarButton* m_p_step_up = nullptr;
  COrvexStrNarButton* m_p_minimum_button = nullptr;
  COrvexStrNarButton* m_p_maximum_button = nullptr;
  IntRect m_part_rects[kSliderPartCount] = {};
  IntRect m_part_sources[kSliderPartCount] = {};
  IntRect m_button_rects[kSliderButtonCount] = {};
  IntRect m_rect{0, 0, 0, 0};
  int32_t m_track_length = 1;
  int32_t m_created = 0;
  int32_t m_dragging = 0;

 private:
  void CreateSurfaces();
  void CreateButtons();
  void SetButtonClickable(CView* button, bool clickable);
  // The change notification, once per value that differs from the last
  // one reported.
  void ReportChange();
  uint32_t reported_value_ = 0;
};
