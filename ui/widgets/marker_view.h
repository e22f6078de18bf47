// Markers: a coloured, framed tag with a centred one-line label (a skill or
// a unit marker) that may show the shared balloon about a skill, a
// technology or a city while the mouse is over it; DrawMarker paints the
// same look straight into a surface.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"

class COrvexSurface;
class CFontSprite;
namespace hvgl {
class IMemoryAllocator;
}

// Colour codes '!'..'+': code c uses image group c and parts
// 497 + 9 (c - 33) .. + 8.
inline constexpr int kMarkerFirstCode = '!';
inline constexpr int kMarkerLastCode = '+';
inline constexpr int kMarkerLabelBytes = 128;
int MarkerFirstPart(int code);
// 9 for '*', else 8.
int MarkerLabelStyle(int code);

// Balloon kinds of a marker.
inline constexpr int kMarkerBalloonNone = 0;
inline constexpr int kMarkerBalloonSkill = 1;
inline constexpr int kMarkerBalloonTechnology = 2;
inline constexpr int kMarkerBalloonCity = 3;

class CMarkerView : public CView {
 public:
  CMarkerView();
  ~CMarkerView() override;

  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  void SetOpacity(int value) override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnMouseLeave() override;
  int AttachSprites() override;

  // A null allocator is the system allocator.
  void Create(const IntRect& rect, hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, int code, CView* parent);
  // At most 127 bytes, never splitting a double-byte character.
  void SetText(const char* text);
  void SetColour(int code);
  // Balloon kind 1 with the skill; -1 is none.
  void SetSkillBalloon(int skill);
  // The frame, then the label, at the marker's place moved by (dx, dy).
  void BlitImages(COrvexSurface* target, int dx, int dy);
  void DrawLabel();

  CFontSprite* m_p_label = nullptr;
  int32_t m_label_style = 8;
  char m_label_text[kMarkerLabelBytes] = {};
  int32_t m_balloon_kind = kMarkerBalloonNone;
  int32_t m_skill_id = -1;
  int32_t m_technology_id = -1;
  int32_t m_city_id = -1;
  int32_t m_balloon_layout[3] = {};  // offset x, offset y, side
  hvgl::IMemoryAllocator* m_p_marker_allocator = nullptr;
  IntRect m_rect{0, 0, 0, 0};
  uint32_t m_z_key = 0;
  COrvexSurface* m_p_frame = nullptr;
};

// The frame (codes '!'..'*' only) with operator 3 into rect of the target
// and the text centred on it; nothing for a null target or another code.
void DrawMarker(COrvexSurface* target, const char* text, int code, hvgl::IMemoryAllocator* allocator,
                const IntRect& rect);
