// Gauges built from repeated segment sprites with a cropped last segment,
// and CBarWithNumber: a small view showing a quantity as such a gauge and
// as a digit display.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/view.h"
#include "ui/sprites/digit_sprites.h"

struct SegmentedGauge {
  int32_t m_created = 0;
  int32_t m_grow_right = 1;  // 0: segments go leftward from x
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_maximum = -1;
  int32_t m_target = -1;
  COrvexSurface* m_p_segment_image = nullptr;
  COrvexSurface* m_p_partial_surface = nullptr;
  COrvexSprite* m_p_segments = nullptr;
  uint32_t m_segment_count = 0;
  int32_t m_segment_h = 0;
  int32_t m_segment_w = 0;
  int32_t m_length = 0;
  IntRect m_part_rect{};
  float m_shown_value = 0;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
  int32_t m_visible = 1;

  static void Reset(SegmentedGauge* gauge);
  // 1, or 0 for a segment width or length <= 0, a negative maximum or a
  // failed allocation.
  static int Create(int x, int y, SegmentedGauge* gauge, int part, int segment_w, int length, int maximum, uint32_t z,
                    CView* parent, hvgl::IMemoryAllocator* allocator);
  // Eases the drawn value toward the target by k (1 jumps) and redraws;
  // values are taken within 0..maximum.
  static void SetValue(int target, SegmentedGauge* gauge, float k);
  static uint32_t ValueToPixels(const SegmentedGauge* gauge, int value);
  static void SetVisible(SegmentedGauge* gauge, int visible);
  static void SetOpacity(SegmentedGauge* gauge, int opacity);
  static void SetZ(SegmentedGauge* gauge, uint32_t z);
  static void PlaceSegment(SegmentedGauge* gauge, uint32_t index, int grow_right);
  static void Release(SegmentedGauge* gauge);
};

struct BarWithNumberParams {
  int32_t m_gauge_part = 0;
  int32_t m_segment_w = 0;
  int32_t m_length = 0;
  int32_t m_maximum = 0;
  int32_t m_gauge_x = 0;
  int32_t m_gauge_y = 0;
  int32_t m_digit_font = 0;
  int32_t m_digit_spacing = 0;
  int32_t m_digit_x = 0;
  int32_t m_digit_y = 0;
  int32_t m_digit_count = 0;
  CView* m_p_parent = nullptr;
  int32_t m_id = 0;
  int32_t m_rect_x = 0;
  int32_t m_rect_y = 0;
  int32_t m_rect_w = 0;
  int32_t m_rect_h = 0;
  int32_t m_background_part = -1;  // -1: none
  int32_t m_z = 0;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;  // required
};

void CopyBarWithNumberParams(BarWithNumberParams* destination, const BarWithNumberParams* source);

class CBarWithNumber : public CView {
 public:
  CBarWithNumber();
  ~CBarWithNumber() override;

  void ReleaseGraphics() override { ReleaseSprite(); }
  void SetVisible(bool visible) override;
  virtual void SetValue(int value);
  virtual void SetZ(uint32_t z);

  // 1, or 0 without an allocator or when the digits cannot be made (a
  // failed gauge is not reported).
  int Setup(BarWithNumberParams params);
  // The gauge's new maximum (negative -> 0); the next SetValue uses it.
  void SetMaximum(int value);
  void ReleaseSprite();

  SegmentedGauge m_gauge;
  DigitSprites m_digits;
  int32_t m_value = -1;
  BarWithNumberParams m_params;
};
