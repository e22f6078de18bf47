// CView: a node of the retained view tree. Children are kept in ascending
// order of their unsigned z key (equal keys in order of attachment); the
// view's sprite draws it; input reaches it through the input operations,
// which turn each message into a ViewEvent delivered to OnEvent and up the
// chain of ancestors (view_event.h, view_input.cpp).
//
// A view does not own its children through this base: the derived class
// that creates them detaches and deletes them. View objects live in the
// system allocator; `new` yields null when it is exhausted.
//
// Other names for the same things:
//   - IsViewTopmostAt is IsViewCoveredAt;
//   - the "modal input root" and the "head window" are the display
//     manager's m_p_modal_root; the "front window" is m_p_active_window;
//   - CField::GetAbsoluteRect and CView::GetAbsolutePos return their record;
//   - SetSpriteSource(surface, rect) also sets the sprite's source surface;
//   - ReleaseGraphics removes a registered sprite from its screen before it
//     destroys it;
//   - "IsKeyDown is 1 while held" means the sign-extended key value: negative
//     while held, odd when pressed since the previous query.
//
// Window's thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/view/field.h"

class COrvexSprite;
class COrvexSurface;
struct RoutedInput;
struct ViewEvent;
namespace hvgl {
class IMemoryAllocator;
}

// Bits of m_flags; bits not named here are free for derived classes.
inline constexpr uint32_t kViewVisible = 0x1;
inline constexpr uint32_t kViewEnabled = 0x2;
inline constexpr uint32_t kViewPixelHit = 0x4;  // hit only where the sprite's source pixel is not transparent
inline constexpr uint32_t kViewHover = 0x8;
inline constexpr uint32_t kViewBubble = 0x10;  // events, narration and the gesture-target role pass to the parent
inline constexpr uint32_t kViewOwnerHidden = 0x20;
inline constexpr uint32_t kViewOpenOrPressed = 0x10000;      // button pressed look; window open
inline constexpr uint32_t kViewCheckedOrCatchAll = 0x20000;  // button checked; root window takes missed input
inline constexpr uint32_t kButtonClickable = 0x80000;
inline constexpr uint32_t kButtonAutoRepeat = 0x200000;
inline constexpr uint32_t kButtonRadio = 0x400000;
inline constexpr uint32_t kButtonToggle = 0x800000;
inline constexpr uint32_t kButtonTouchAnswered = 0x1000000;

class CView : public CField {
 public:
  CView();
  // Stores the rectangle, key, parent pointer and allocator; the view is not
  // inserted into the parent's list.
  CView(const IntRect& rect, uint32_t z, CView* parent, hvgl::IMemoryAllocator* allocator);
  virtual ~CView();

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  // ---- virtual operations ----
  void SetRect(const IntRect& rect) override;
  void SetSize(const IntSize& size) override;
  // Destroys the sprite (removed from its screen first when registered).
  virtual void ReleaseGraphics();
  virtual void Tick(float seconds);
  virtual void SetVisible(bool visible);
  virtual void SetEnabled(bool enabled);
  virtual void SetShownByOwner(bool shown);
  virtual void Reparent(CView* parent);
  virtual int OnContentChanged();
  virtual int IsWindow();
  virtual void SetOpacity(int value);
  virtual bool WantsGestures(const IntPoint& point);

  // Input operations (view_input.cpp).
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnMouseMove(const RoutedInput& input);
  virtual void OnMouseWheel(const RoutedInput& input);
  virtual void OnLButtonDown(const RoutedInput& input);
  virtual void OnLButtonUp(const RoutedInput& input);
  virtual void Click();
  virtual void OnLButtonDblClk(const RoutedInput& input);
  virtual void OnRButtonDown(const RoutedInput& input);
  virtual void OnRButtonUp(const RoutedInput& input);
  virtual void OnRButtonDblClk(const RoutedInput& input);
  virtual void OnKeyDown(const RoutedInput& input);
  virtual void OnKeyUp(const RoutedInput& input);
  virtual void OnChar(const RoutedInput& input);
  virtual void OnSysKeyDown(const RoutedInput& input);
  virtual void OnSysKeyUp(const RoutedInput& input);
  virtual void OnGestureNotify(const RoutedInput& input);
  virtual void OnZoom(const RoutedInput& input);
  virtual void OnPan(const RoutedInput& input);
  virtual void OnRotate(const RoutedInput& input);
  virtual void OnTwoFingerTap(const RoutedInput& input);
  virtual void OnPressAndTap(const RoutedInput& input);
  virtual void OnTwoFingerTouch(const RoutedInput& input);

  virtual int OnEvent(const ViewEvent& event);
  virtual void OnTimer(int32_t id, int32_t count);
  virtual void Refresh();
  // 1 when every sprite of the subtree was registered with the topmost
  // sprite screen.
  virtual int AttachSprites();
  // Children first; 1 when every registered sprite was removed.
  virtual int DetachSprites();
  virtual void ShowNarration(const char* text);

  // ---- non-virtual operations ----
  // Allocator, id and key, parent pointer, rectangle, then a sprite with the
  // source (0, 0, w, h).
  void Setup(hvgl::IMemoryAllocator* allocator, int32_t id, const IntRect& rect, uint32_t z, CView* parent);
  // Replaces the sprite with a new one from m_p_allocator; null when the
  // allocation fails (the view then has no sprite).
  COrvexSprite* CreateSprite(const IntRect& source);
  void SetSpriteSource(const IntRect& source);
  void SetSpriteSource(COrvexSurface* surface, const IntRect& source);
  // Re-sorts a registered sprite; the view keeps its place among siblings.
  void SetZ(uint32_t z);
  IntPoint GetAbsolutePos() const;
  // Whether an enabled, visible child of this view (or, looking inside the
  // children at or below z and inside `asking`, a descendant) with a key
  // above z is hit at the point.
  bool HitTestChildren(const IntPoint& point, const CView* asking, uint32_t z) const;

  int32_t m_id = 0;
  CView* m_p_first_child = nullptr;
  CView* m_p_last_child = nullptr;
  CView* m_p_prev = nullptr;
  CView* m_p_next = nullptr;
  COrvexSprite* m_p_sprite = nullptr;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;

 protected:
  void DestroySprite();
};

// Removes a sprite from its screen when it is registered, destroys it and
// gives its memory back to the allocator it came from; null is ignored.
void DestroyOwnedSprite(COrvexSprite* sprite, hvgl::IMemoryAllocator* allocator);

// Inserts the child in key order (a child in another list leaves it first);
// nothing for null.
void AttachChildView(CView* child, CView* parent);
// Nothing unless the child is in the parent's list.
void DetachChildView(CView* parent, CView* child);
// The topmost ancestor; null for a view without parent.
CView* GetRootView(CView* view);

bool IsPointInViewRect(const CView* view, const IntPoint& point);
bool IsSurfacePixelTransparent(const COrvexSurface* surface, const IntPoint& point);
bool HitTestView(const CView* view, const IntPoint& point);
// Whether a view of a higher key in the same tree covers the point.
bool IsViewCoveredAt(const CView* view, const IntPoint& point);
// The view that receives a point; the capture view wins as soon as it is
// met.
CView* FindViewAtPoint(CView* view, const IntPoint& point);
