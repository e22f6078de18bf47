/*
 * Implements the view tree, the sprite each view may own and the hit tests. Siblings form a doubly
 * linked list in rising z, built by AttachChildView; visibility, opacity, ticks, refreshes and
 * sprite attachment run down it through virtual calls. Setup stores the geometry and creates the
 * sprite, but the sprite joins a screen only through AttachSprites. Input lookup walks siblings
 * from the back, so higher views are met first. The global display manager may be null and is
 * checked before use.
 */
#include "graphics/view/view.h"

#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/system_alloc.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"

namespace {

constexpr hvgl::AllocTag kViewTag{37, 0, 0};
// Sprite operator of views: the normal operator with alpha blending.
constexpr int32_t kViewSpriteOperator = 2;

bool InList(const CView* parent, const CView* child) {
  for (const CView* c = parent->m_p_first_child; c != nullptr; c = c->m_p_next) {
    if (c == child) return true;
  }
  return false;
}

}  // namespace

CView::CView() { m_flags = kViewVisible | kViewEnabled | kViewBubble; }

// Stores the parent pointer without linking the view into the parent's list, and makes no sprite;
// AttachChildView and CreateSprite do these.
CView::CView(const IntRect& rect, uint32_t z, CView* parent, hvgl::IMemoryAllocator* allocator) : CView() {
  m_x = rect.x;
  m_y = rect.y;
  m_w = rect.w;
  m_h = rect.h;
  m_z = z;
  m_p_parent = parent;
  m_p_allocator = allocator;
}

CView::~CView() {
  EndDeliveriesAt(this);
  if (g_p_display_manager != nullptr) g_p_display_manager->ForgetView(this);
  DestroySprite();
}

// Being noexcept, a null return makes the new expression yield null and skip the constructor, so
// callers have to check the result.
void* CView::operator new(std::size_t size) noexcept { return hvgl::SystemAlloc(size); }
void CView::operator delete(void* block) noexcept { hvgl::SystemFree(block); }

void DestroyOwnedSprite(COrvexSprite* sprite, hvgl::IMemoryAllocator* allocator) {
  if (sprite == nullptr) return;
  if (sprite->m_p_screen != nullptr) {
    COrvexSpriteManager* screen = sprite->m_p_screen;
    sprite->m_p_screen = nullptr;
    RemoveSpriteFromScreen(sprite, screen);
  }
  // The sprite was built by placement new in an allocator block, so it is destroyed explicitly and
  // the block is then returned. The allocator must be the one that supplied it; with null the
  // destructor still runs but no memory is returned.
  sprite->~COrvexSprite();
  if (allocator != nullptr) allocator->Free(sprite);
}

void CView::DestroySprite() {
  COrvexSprite* sprite = m_p_sprite;
  // Cleared first, so the view no longer refers to the sprite during its teardown and a repeated
  // call does nothing.
  m_p_sprite = nullptr;
  DestroyOwnedSprite(sprite, m_p_allocator);
}

// ---- virtual operations ----

void CView::SetRect(const IntRect& rect) {
  // The sprite's position is relative to the view: a view rectangle of (10, 20, 100, 50) gives the
  // sprite (0, 0, 100, 50).
  if (m_p_sprite != nullptr) m_p_sprite->SetRect(IntRect{0, 0, rect.w, rect.h});
  CField::SetRect(rect);
}

void CView::SetSize(const IntSize& size) {
  if (m_p_sprite != nullptr) m_p_sprite->SetSize(size);
  CField::SetSize(size);
}

void CView::ReleaseGraphics() { DestroySprite(); }

void CView::Tick(float seconds) {
  for (CView* c = m_p_first_child; c != nullptr;) {
    // Read before the call so that a child may detach or delete itself in its own Tick.
    CView* next = c->m_p_next;
    c->Tick(seconds);
    c = next;
  }
}

void CView::SetVisible(bool visible) {
  if (visible) {
    m_flags |= kViewVisible;
  } else {
    m_flags &= ~kViewVisible;
  }
  if (m_p_sprite != nullptr) m_p_sprite->SetVisible(visible);
  // Overwrites the children's own state: a child hidden separately becomes visible again when its
  // parent is shown.
  for (CView* c = m_p_first_child; c != nullptr; c = c->m_p_next) c->SetVisible(visible);
}

void CView::SetEnabled(bool enabled) {
  // A disabled view must not remain the gesture target; the parent takes over if this view
  // bubbles, otherwise there is no target. Unlike visibility, the enabled state is not passed to
  // children.
  if (!enabled && g_p_display_manager != nullptr && g_p_display_manager->m_p_gesture_target == this) {
    g_p_display_manager->m_p_gesture_target = (m_flags & kViewBubble) ? m_p_parent : nullptr;
  }
  if (enabled) {
    m_flags |= kViewEnabled;
  } else {
    m_flags &= ~kViewEnabled;
  }
}

// kViewOwnerHidden records that the hiding happened here. A visible view that is hidden and shown
// again comes back, while one that was already hidden gets no mark and stays hidden.
void CView::SetShownByOwner(bool shown) {
  if (!shown && (m_flags & kViewVisible)) {
    SetVisible(false);
    m_flags |= kViewOwnerHidden;
  } else if (shown && (m_flags & kViewOwnerHidden)) {
    SetVisible(true);
    m_flags &= ~kViewOwnerHidden;
  }
}

void CView::Reparent(CView* parent) { SetParent(parent); }

int CView::OnContentChanged() { return 1; }

int CView::IsWindow() { return 0; }

void CView::SetOpacity(int value) {
  for (CView* c = m_p_first_child; c != nullptr; c = c->m_p_next) c->SetOpacity(value);
}

bool CView::WantsGestures(const IntPoint& point) {
  // The question climbs to the root, whose answer is the display manager's flag, unless an
  // override on the way answers first.
  if (m_p_parent != nullptr) return m_p_parent->WantsGestures(point);
  return g_p_display_manager != nullptr && (g_p_display_manager->m_input_flags & kInputFlagPanGestures) != 0;
}

int CView::OnEvent(const ViewEvent&) { return 0; }

void CView::OnTimer(int32_t, int32_t) {}

void CView::Refresh() {
  for (CView* c = m_p_first_child; c != nullptr; c = c->m_p_next) c->Refresh();
}

int CView::AttachSprites() {
  int ok = 1;
  if (m_p_sprite != nullptr) {
    COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
    // A sprite already on a screen counts as a failure, so a second attach returns 0. A failure
    // neither stops the children below nor undoes what was attached.
    if (screen == nullptr || m_p_sprite->m_p_screen != nullptr || !AddSpriteToScreen(m_p_sprite, screen)) {
      ok = 0;
    } else {
      m_p_sprite->m_p_screen = screen;
    }
  }
  for (CView* c = m_p_first_child; c != nullptr; c = c->m_p_next) {
    if (c->AttachSprites() == 0) ok = 0;
  }
  return ok;
}

int CView::DetachSprites() {
  int ok = 1;
  for (CView* c = m_p_first_child; c != nullptr; c = c->m_p_next) {
    if (c->DetachSprites() == 0) ok = 0;
  }
  if (m_p_sprite != nullptr && m_p_sprite->m_p_screen != nullptr) {
    COrvexSpriteManager* screen = m_p_sprite->m_p_screen;
    // Cleared even if the removal then fails. A sprite on no screen is no failure, so detaching
    // twice still returns 1.
    m_p_sprite->m_p_screen = nullptr;
    if (!RemoveSpriteFromScreen(m_p_sprite, screen)) ok = 0;
  }
  return ok;
}

void CView::ShowNarration(const char* text) {
  // Passes the text upward while each view is enabled and bubbles; this base shows nothing itself,
  // so at a root the text is dropped.
  if ((m_flags & kViewEnabled) && (m_flags & kViewBubble) && m_p_parent != nullptr) m_p_parent->ShowNarration(text);
}

// ---- non-virtual operations ----

void CView::Setup(hvgl::IMemoryAllocator* allocator, int32_t id, const IntRect& rect, uint32_t z, CView* parent) {
  // The allocator and z are stored first because CreateSprite reads them. The qualified calls
  // bypass overrides in derived classes.
  m_p_allocator = allocator;
  m_id = id;
  m_z = z;
  CField::SetParent(parent);
  CView::SetRect(rect);
  CreateSprite(IntRect{0, 0, rect.w, rect.h});
}

COrvexSprite* CView::CreateSprite(const IntRect& source) {
  // The old sprite goes before the new one is allocated, so on failure the view has none and null
  // is returned.
  DestroySprite();
  if (m_p_allocator == nullptr) return nullptr;
  void* block = m_p_allocator->Alloc(static_cast<int>(sizeof(COrvexSprite)), &kViewTag);
  if (block == nullptr) return nullptr;
  auto* sprite = new (block) COrvexSprite();
  ReconfigureSprite(sprite, m_z, source, this, kViewSpriteOperator);
  ::SetSpriteSource(sprite, source);
  m_p_sprite = sprite;
  return sprite;
}

void CView::SetSpriteSource(const IntRect& source) {
  if (m_p_sprite != nullptr) ::SetSpriteSource(m_p_sprite, source);
}

void CView::SetSpriteSource(COrvexSurface* surface, const IntRect& source) {
  if (m_p_sprite == nullptr) return;
  m_p_sprite->m_blit.m_p_source = surface;
  ::SetSpriteSource(m_p_sprite, source);
}

void CView::SetZ(uint32_t z) {
  m_z = z;
  // Only the sprite is re-sorted on its screen; the view keeps its place among its siblings until
  // it is attached again.
  if (m_p_sprite == nullptr || m_p_sprite->m_z == z) return;
  m_p_sprite->m_z = z;
  if (m_p_sprite->m_p_screen != nullptr) ResortSprite(m_p_sprite, m_p_sprite->m_p_screen);
}

IntPoint CView::GetAbsolutePos() const {
  IntPoint pos{m_x, m_y};
  // Iterative: a deep tree costs no stack.
  for (const CView* p = m_p_parent; p != nullptr; p = p->m_p_parent) {
    pos.x += p->m_x;
    pos.y += p->m_y;
  }
  return pos;
}

// Tells whether something above z covers the point. Children at or below z, and the asking view,
// do not cover by themselves, but their descendants may: with z 5, a sibling at 5 is passed over
// while its child at 8 counts. A disabled or hidden child is skipped with its whole subtree.
bool CView::HitTestChildren(const IntPoint& point, const CView* asking, uint32_t z) const {
  for (const CView* c = m_p_first_child; c != nullptr; c = c->m_p_next) {
    if (!(c->m_flags & kViewEnabled) || !(c->m_flags & kViewVisible)) continue;
    if (c == asking || z >= c->m_z) {
      if (c->HitTestChildren(point, asking, z)) return true;
    } else if (HitTestView(c, point)) {
      return true;
    }
  }
  return false;
}

// ---- the tree ----

void AttachChildView(CView* child, CView* parent) {
  if (child == nullptr) return;
  // A child linked into a list leaves it first; a bare parent pointer from
  // the constructor or Setup does not count.
  if (child->m_p_parent != nullptr && InList(child->m_p_parent, child)) DetachChildView(child->m_p_parent, child);
  child->SetParent(parent);
  if (parent == nullptr) return;
  child->m_p_prev = nullptr;
  child->m_p_next = nullptr;
  CView* first = parent->m_p_first_child;
  if (first == nullptr) {
    parent->m_p_first_child = child;
    parent->m_p_last_child = child;
    return;
  }
  if (child->m_z < first->m_z) {
    child->m_p_next = first;
    first->m_p_prev = child;
    parent->m_p_first_child = child;
    return;
  }
  // Equal z goes behind the existing ones: adding 3 to 1, 3, 5 puts the new view between the old 3
  // and 5. Searches from the back then meet the newer one first.
  CView* at = first;
  while (at->m_p_next != nullptr && at->m_p_next->m_z <= child->m_z) at = at->m_p_next;
  child->m_p_prev = at;
  child->m_p_next = at->m_p_next;
  if (at->m_p_next != nullptr) {
    at->m_p_next->m_p_prev = child;
  } else {
    parent->m_p_last_child = child;
  }
  at->m_p_next = child;
}

void DetachChildView(CView* parent, CView* child) {
  if (parent == nullptr || child == nullptr || !InList(parent, child)) return;
  // The list ends are moved while the child's own links are still intact; for a single child both
  // ends become null.
  if (parent->m_p_last_child == child) parent->m_p_last_child = child->m_p_prev;
  if (parent->m_p_first_child == child) {
    parent->m_p_first_child = child->m_p_next;
    if (child->m_p_next != nullptr) child->m_p_next->m_p_prev = nullptr;
  } else {
    child->m_p_prev->m_p_next = child->m_p_next;
    if (child->m_p_next != nullptr) child->m_p_next->m_p_prev = child->m_p_prev;
  }
  child->SetParent(nullptr);
  child->m_p_prev = nullptr;
  child->m_p_next = nullptr;
}

CView* GetRootView(CView* view) {
  // A view without a parent yields null, not itself.
  if (view == nullptr || view->m_p_parent == nullptr) return nullptr;
  CView* root = view->m_p_parent;
  while (root->m_p_parent != nullptr) root = root->m_p_parent;
  return root;
}

// ---- hit tests ----

bool IsPointInViewRect(const CView* view, const IntPoint& point) {
  if (view->m_w == 0 || view->m_h == 0) return false;
  const IntPoint abs = view->GetAbsolutePos();
  // Both edges are inclusive: x 10 with width 5 covers 10 to 14. The 64-bit sums keep a large
  // position plus size from overflowing.
  return int64_t{point.x} >= abs.x && int64_t{point.x} <= int64_t{abs.x} + view->m_w - 1 && int64_t{point.y} >= abs.y &&
         int64_t{point.y} <= int64_t{abs.y} + view->m_h - 1;
}

bool IsSurfacePixelTransparent(const COrvexSurface* surface, const IntPoint& point) {
  if (surface == nullptr || surface->m_width <= 0 || surface->m_height <= 0 || surface->m_pixels == nullptr)
    return true;
  if (point.x < 0 || point.y < 0 || point.x >= surface->m_width || point.y >= surface->m_height) return true;
  const uint32_t pixel = surface->m_pixels[int64_t{point.y} * surface->m_pitch + point.x];
  // The top byte is the alpha, so 0x00FFFFFF is transparent while 0x01000000 already counts as a
  // hit.
  return pixel < 0x1000000u;
}

bool HitTestView(const CView* view, const IntPoint& point) {
  const COrvexSprite* sprite = view->m_p_sprite;
  if ((view->m_flags & kViewPixelHit) && sprite != nullptr && sprite->m_blit.m_p_source != nullptr) {
    if (!IsPointInViewRect(view, point)) return false;
    const IntRect abs = sprite->GetAbsoluteRect();
    // Maps the point into the source surface: x 110 on a sprite at absolute 100 with source x 32
    // reads column 42.
    const IntPoint in_source{point.x + sprite->m_blit.m_src_x - abs.x, point.y + sprite->m_blit.m_src_y - abs.y};
    return !IsSurfacePixelTransparent(sprite->m_blit.m_p_source, in_source);
  }
  return IsPointInViewRect(view, point);
}

bool IsViewCoveredAt(const CView* view, const IntPoint& point) {
  if (view == nullptr || view->m_p_parent == nullptr) return false;
  const CView* root = view->m_p_parent;
  while (root->m_p_parent != nullptr) root = root->m_p_parent;
  // The view's own z is the threshold, so siblings with equal z do not cover it.
  return root->HitTestChildren(point, view, view->m_z);
}

CView* FindViewAtPoint(CView* view, const IntPoint& point) {
  // Children are searched only inside this view's rectangle, so a part of a child that sticks out
  // is not found.
  if (!IsPointInViewRect(view, point)) return nullptr;
  CView* candidate = HitTestView(view, point) ? view : nullptr;
  CView* capture = g_p_display_manager != nullptr ? g_p_display_manager->m_p_capture : nullptr;
  for (CView* c = view->m_p_last_child; c != nullptr; c = c->m_p_prev) {
    if (!(c->m_flags & kViewEnabled)) continue;
    if (c->m_p_first_child != nullptr) {
      CView* found = FindViewAtPoint(c, point);
      if (found == nullptr) continue;
      // The capture holder wins regardless of z, so a captured press keeps reaching its view.
      if (capture != nullptr && found == capture) return found;
      // Results from nested views compete by z with the best so far, which starts as this view
      // itself if it was hit; on a tie the later result wins. A childless view that is hit ends
      // the search without this comparison.
      if (candidate == nullptr || found->m_z >= candidate->m_z) candidate = found;
    } else if (HitTestView(c, point)) {
      return c;
    }
  }
  return candidate;
}
