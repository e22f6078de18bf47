// Scroll bars: a CScroller view that owns two arrow buttons, a track (the
// button between them) and a thumb lying on the track. The scroller keeps a
// range, a page and a position in abstract units (rows for lists); clicks
// on its parts, wheel notches and pan gestures move the position, the parts
// are laid out again and the same event travels on to the owner, which
// reads the new position.
//
// Owners construct the wanted kind (CVScrollBar or CHScrollBar), build it
// with SetupVScrollBar / InitVScrollBar / SetupHScrollBar, then write
// m_minimum, m_maximum, m_page, m_position and m_step directly, clear
// m_fraction and call Refresh after later changes. When everything fits
// they call SetActive(false) and hide the bar.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"
#include "ui/widgets/image_button.h"

class COrvexSurface;
class CScroller;
class CTmbButton;
namespace hvgl {
class IMemoryAllocator;
}

// Bits of the scroller's m_flags (the catch bit is kViewCheckedOrCatchAll).
inline constexpr uint32_t kScrollerVertical = 0x10000;
inline constexpr uint32_t kScrollerCatch = kViewCheckedOrCatchAll;
inline constexpr uint32_t kScrollerActive = 0x40000;

// Event ids, relative to the scroller's own id (0).
inline constexpr int32_t kScrollUpArrow = 0xE001;
inline constexpr int32_t kScrollDownArrow = 0xE002;
inline constexpr int32_t kScrollLeftArrow = 0xE003;
inline constexpr int32_t kScrollRightArrow = 0xE004;
inline constexpr int32_t kScrollThumb = 0xE005;
inline constexpr int32_t kScrollThumbVertical = 0xE006;
inline constexpr int32_t kScrollThumbHorizontal = 0xE007;
inline constexpr int32_t kScrollTrack = 0xE008;
inline constexpr int32_t kScrollPageUp = 0xE00B;
inline constexpr int32_t kScrollPageDown = 0xE00C;
inline constexpr int32_t kScrollPageLeft = 0xE00D;
inline constexpr int32_t kScrollPageRight = 0xE00E;

// The bar's thickness and the smallest thumb.
inline constexpr int kScrollBarThickness = 16;
// Image group of the arrow parts, held from set-up to release.
inline constexpr int kScrollArrowGroup = 83;

// An arrow.
class CScrButton : public COrvexButton {
 public:
  CScrButton() = default;
  // Clicks again every 120 ms while held over the arrow or its scroller.
  void OnTimer(int32_t id, int32_t count) override;

  CScroller* m_p_owner_scroller = nullptr;
};

// The track between the arrows; its own surface shows a three-slice.
class CMovButton : public COrvexButton {
 public:
  CMovButton() = default;
  ~CMovButton() override;
  void SetRect(const IntRect& rect) override;
  void OnTimer(int32_t id, int32_t count) override;
  // Redraws the three-slice whatever the state.
  void ShowPressed(bool pressed) override;

  CScroller* m_p_owner_scroller = nullptr;
  COrvexSurface* m_p_skin = nullptr;
  COrvexSurface* m_p_skin_parts[3] = {};
  CTmbButton* m_p_thumb = nullptr;
};

// The thumb: a plain view dragged with the mouse capture.
class CTmbButton : public CView {
 public:
  CTmbButton() = default;
  ~CTmbButton() override;
  void SetRect(const IntRect& rect) override;
  // Visible only while the scroller is active.
  void SetVisible(bool visible) override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  void Refresh() override;

  CScroller* m_p_owner_scroller = nullptr;
  COrvexSurface* m_p_skin = nullptr;
  COrvexSurface* m_p_skin_parts[3] = {};
  CView* m_p_prev_capture = nullptr;
  int32_t m_grab_x = 0;
  int32_t m_grab_y = 0;
  int32_t m_dragged = 0;
};

class CScroller : public CView {
 public:
  CScroller();
  ~CScroller() override;

  // Destroys the four parts and releases the arrow group (once created).
  void ReleaseGraphics() override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  void Click() override;
  int OnEvent(const ViewEvent& event) override;
  void Refresh() override;

  // Nothing when already active. Builds the parts at z + 1 (arrows, track)
  // and z + 2 (thumb) from the part allocator (null: the system allocator),
  // loads the arrow group, activates and lays out.
  void Setup(hvgl::IMemoryAllocator* allocator, bool vertical, bool catch_input, uint32_t z, const IntRect& rect,
             CView* parent);
  void SetActive(bool active);
  // The bar becomes 16 pixels thick along the rectangle's length.
  void Layout(const IntRect& rect);
  int32_t ScrollPosToPixels(int32_t value, int32_t length) const;
  // Offset of the thumb's leading edge in a track of `length` pixels.
  int32_t ScrollPixelsToPos(int32_t offset, int32_t length) const;

  bool IsVertical() const { return (m_flags & kScrollerVertical) != 0; }
  bool IsActive() const { return (m_flags & kScrollerActive) != 0; }
  // Pixels per unit; an owner-written step <= 0 counts as 1.
  int32_t Step() const { return m_step > 0 ? m_step : 1; }

  CScrButton* m_p_back_arrow = nullptr;
  CScrButton* m_p_forward_arrow = nullptr;
  CTmbButton* m_p_thumb = nullptr;
  CMovButton* m_p_track = nullptr;
  int32_t m_position = 0;
  int32_t m_page = 0;
  int32_t m_minimum = 0;
  int32_t m_maximum = 0;
  int32_t m_step = 1;
  int32_t m_pending = 0;
  int32_t m_fraction = 0;
  int32_t m_created = 0;
  hvgl::IMemoryAllocator* m_p_part_allocator = nullptr;
  // The wheel or pan event this bar applied last, so that an owner that
  // forwards wheel and pan events to the bar does not apply one twice when
  // it bubbled up through the bar; the owner clears it.
  const ViewEvent* m_p_applied_event = nullptr;

 protected:
  // Applies m_pending to the position (wheel and pan).
  void ApplyPending();
};

class CVScrollBar : public CScroller {
 public:
  int OnEvent(const ViewEvent& event) override;
  bool WantsGestures(const IntPoint& point) override;
};

class CHScrollBar : public CScroller {
 public:
  int OnEvent(const ViewEvent& event) override;
  bool WantsGestures(const IntPoint& point) override;
};

void SetupVScrollBar(hvgl::IMemoryAllocator* allocator, uint32_t z, CScroller* scroller, bool catch_input,
                     const IntRect& rect, CView* parent);
void InitVScrollBar(CView* parent, const IntRect& rect, CScroller* scroller, bool catch_input, uint32_t z,
                    hvgl::IMemoryAllocator* allocator);
void SetupHScrollBar(hvgl::IMemoryAllocator* allocator, uint32_t z, CScroller* scroller, const IntRect& rect,
                     CView* parent);
