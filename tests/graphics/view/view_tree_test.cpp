// The view tree: key order, geometry, hit tests, visibility, sprites and the
// references a destroyed view leaves behind.
#include "graphics/view/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "tests/support/input/input_script.h"
#include "tests/support/input/recording_views.h"

namespace orvex::test {
namespace {

class ViewTreeTest : public ::testing::Test {
 protected:
  InputTestEnv env_;
  EventLog log_;
};

// Follows only the forward links. The back links and the last-child pointer are compared
// separately where they matter.
std::vector<CView*> Children(const CView* parent) {
  std::vector<CView*> out;
  for (CView* c = parent->m_p_first_child; c != nullptr; c = c->m_p_next) out.push_back(c);
  return out;
}

TEST_F(ViewTreeTest, ChildrenKeepAscendingKeysAndAttachOrder) {
  CView parent;
  CView a, b, c, d;
  a.m_z = 5;
  b.m_z = 3;
  c.m_z = 5;
  d.m_z = 1;
  // Keys 5, 3, 5, 1 are attached in the order a, b, c, d. The list becomes d, b, a, c: the equal
  // keys of a and c keep their attach order.
  for (CView* v : {&a, &b, &c, &d}) AttachChildView(v, &parent);
  EXPECT_EQ(Children(&parent), (std::vector<CView*>{&d, &b, &a, &c}));
  EXPECT_EQ(parent.m_p_last_child, &c);
  for (CView* v : {&a, &b, &c, &d}) DetachChildView(&parent, v);
  EXPECT_EQ(parent.m_p_first_child, nullptr);
  EXPECT_EQ(parent.m_p_last_child, nullptr);
}

// Random attach, detach, re-attach (also into another parent) and key
// changes against a model, checking the links after every step.
TEST_F(ViewTreeTest, RandomOperationsKeepTheListsConsistent) {
  constexpr int kViews = 64;
  std::vector<std::unique_ptr<CView>> views;
  for (int i = 0; i < kViews; ++i) views.push_back(std::make_unique<CView>());
  CView parents[2];
  // Each vector holds the order expected for the parent with the same index; a view is in at most
  // one of the two.
  std::vector<CView*> model[2];
  // The fixed seed gives the same sequence of operations on every run, so a failing step can be
  // repeated.
  std::mt19937 rng(1234);
  auto check = [&](int p) {
    const auto got = Children(&parents[p]);
    ASSERT_EQ(got, model[p]);
    // prev trails the walk by one view, so every back link is compared with the real predecessor.
    // For an empty list it stays null, which is also the expected last child.
    CView* prev = nullptr;
    for (CView* c : got) {
      ASSERT_EQ(c->m_p_prev, prev);
      ASSERT_EQ(c->m_p_parent, &parents[p]);
      if (prev) {
        ASSERT_LE(prev->m_z, c->m_z);
      }
      prev = c;
    }
    ASSERT_EQ(parents[p].m_p_last_child, prev);
  };
  auto model_insert = [&](int p, CView* v) {
    // upper_bound finds the place behind all equal keys, matching the attach order the real list
    // keeps. lower_bound would put a new view in front of its equals.
    auto it = std::upper_bound(model[p].begin(), model[p].end(), v->m_z,
                               [](uint32_t z, const CView* c) { return z < c->m_z; });
    model[p].insert(it, v);
  };
  auto model_remove = [&](CView* v) {
    // Erases from both vectors, because attaching a view that is linked elsewhere also takes it
    // out of the other parent.
    for (auto& m : model) std::erase(m, v);
  };
  for (int step = 0; step < 5000; ++step) {
    CView* v = views[rng() % kViews].get();
    const int p = static_cast<int>(rng() % 2);
    switch (rng() % 4) {
      case 0:  // attach (a linked child moves)
        // The view leaves the model before it is inserted again, so a re-attached view moves
        // behind the others with its key, even under the same parent.
        model_remove(v);
        AttachChildView(v, &parents[p]);
        model_insert(p, v);
        break;
      case 1: {  // detach from a parent it may not be in: only its own list changes
        const bool in = std::find(model[p].begin(), model[p].end(), v) != model[p].end();
        // Called even when the view is linked to the other parent or to none; the model then stays
        // as it is, and the real lists must as well.
        DetachChildView(&parents[p], v);
        if (in) model_remove(v);
        break;
      }
      case 2:  // a new key takes effect at the next attach
        // Only unlinked views get a new key. SetZ does not re-sort the siblings, so changing a
        // linked view would break the ascending order that check demands.
        if (std::find(model[0].begin(), model[0].end(), v) == model[0].end() &&
            std::find(model[1].begin(), model[1].end(), v) == model[1].end()) {
          // Keys are 0 to 7, about half of them with the top bit set. They must be compared as
          // unsigned: 0x80000000 belongs behind 7, while a signed comparison would put it first.
          v->SetZ(static_cast<uint32_t>(rng() % 8) | (rng() % 2 ? 0x80000000u : 0));
        }
        break;
      default:  // re-attach to the same parent
        if (std::find(model[p].begin(), model[p].end(), v) != model[p].end()) {
          model_remove(v);
          AttachChildView(v, &parents[p]);
          model_insert(p, v);
        }
        break;
    }
    check(0);
    check(1);
    // A failed ASSERT inside a lambda leaves only that lambda, so the loop has to ask for the
    // failure itself to stop at the first bad step.
    if (HasFatalFailure()) return;
  }
  for (auto& m : model) {
    // parents is declared after views and therefore destroyed first; unlinking here leaves no
    // child attached at that point.
    for (CView* v : std::vector<CView*>(m)) DetachChildView(v->m_p_parent, v);
  }
}

TEST_F(ViewTreeTest, GeometryAddsUpThroughTheParents) {
  CView a(IntRect{10, 20, 100, 100}, 0, nullptr, nullptr);
  CView b(IntRect{5, 6, 50, 50}, 0, nullptr, nullptr);
  CView c(IntRect{1, 2, 3, 4}, 0, nullptr, nullptr);
  AttachChildView(&b, &a);
  AttachChildView(&c, &b);
  // The positions of all three levels are summed: 10 + 5 + 1 = 16 and 20 + 6 + 2 = 28.
  EXPECT_EQ(c.GetAbsolutePos(), (IntPoint{16, 28}));
  EXPECT_EQ(c.GetAbsoluteRect(), (IntRect{16, 28, 3, 4}));
  EXPECT_EQ(GetRootView(&c), &a);
  // A view without a parent has no root view; it does not count as its own.
  EXPECT_EQ(GetRootView(&a), nullptr);

  // The view was constructed with a null allocator, so it is given one before it has to create a
  // sprite.
  c.m_p_allocator = env_.allocator();
  ASSERT_NE(c.CreateSprite(IntRect{0, 0, 3, 4}), nullptr);
  // The parents add 15 and 26, so the sprite is expected at 15 + 2 = 17 and 26 + 3 = 29.
  c.SetRectValues(2, 3, 40, 30);
  EXPECT_EQ(c.m_p_sprite->GetAbsoluteRect(), (IntRect{17, 29, 40, 30})) << "the sprite sits at the view's origin";
  c.SetSizeValues(7, 8);
  EXPECT_EQ(c.m_p_sprite->m_w, 7);
  EXPECT_EQ(c.m_p_sprite->m_h, 8);
  DetachChildView(&b, &c);
  DetachChildView(&a, &b);
}

TEST_F(ViewTreeTest, OverridingTheRecordSetterSeesTheValueForms) {
  // Overrides the record form only. The count shows that SetRectValues goes through the virtual
  // SetRect, and the width shows that the base class still stores the rectangle.
  struct Spy : CView {
    int calls = 0;
    void SetRect(const IntRect& r) override {
      ++calls;
      CView::SetRect(r);
    }
  } spy;
  spy.SetRectValues(1, 2, 3, 4);
  EXPECT_EQ(spy.calls, 1);
  EXPECT_EQ(spy.m_w, 3);
}

TEST_F(ViewTreeTest, HitTests) {
  // A 4x4 source whose pixel (1, 1) of the used part is transparent.
  COrvexSurface surface;
  ASSERT_NE(surface.Create(6, 6, env_.allocator()), 0);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) surface.m_pixels[y * surface.m_pitch + x] = 0xFF808080u;
  }
  // The cases show the source from (2, 2) on, so this pixel (3, 3) is the view's pixel (1, 1). Its
  // colour is white and only its alpha is 0, so alpha decides.
  surface.m_pixels[3 * surface.m_pitch + 3] = 0x00FFFFFFu;

  CView view(IntRect{100, 100, 4, 4}, 0, nullptr, env_.allocator());
  // The rectangle includes its start and excludes its end: at x 100 and width 4, column 103 hits
  // and column 104 misses. A rectangle with no width or height is never hit.
  struct Case {
    const char* name;
    uint32_t extra_flags;
    bool sprite;
    IntRect rect;
    IntPoint point;
    bool hit;
  } cases[] = {
      {"last column in", 0, false, {100, 100, 4, 4}, {103, 100}, true},
      {"one past out", 0, false, {100, 100, 4, 4}, {104, 100}, false},
      {"zero width", kViewPixelHit, true, {100, 100, 0, 4}, {100, 100}, false},
      {"zero height", 0, false, {100, 100, 4, 0}, {100, 100}, false},
      {"opaque pixel", kViewPixelHit, true, {100, 100, 4, 4}, {100, 100}, true},
      {"transparent pixel at the source offset", kViewPixelHit, true, {100, 100, 4, 4}, {101, 101}, false},
      {"pixel test without a sprite", kViewPixelHit, false, {100, 100, 4, 4}, {101, 101}, true},
  };
  for (const Case& c : cases) {
    // The flags are assigned as a whole and the graphics released for each case, so neither the
    // pixel-hit bit nor a sprite carries over from the case before.
    view.m_flags = 0x13 | c.extra_flags;
    view.ReleaseGraphics();
    view.SetRect(c.rect);
    if (c.sprite) {
      ASSERT_NE(view.CreateSprite(IntRect{0, 0, 4, 4}), nullptr);
      view.SetSpriteSource(&surface, IntRect{2, 2, 4, 4});
    }
    EXPECT_EQ(HitTestView(&view, c.point), c.hit) << c.name;
  }
  EXPECT_TRUE(IsSurfacePixelTransparent(&surface, IntPoint{6, 0})) << "outside the surface";
  EXPECT_TRUE(IsSurfacePixelTransparent(&surface, IntPoint{-1, 0}));
  EXPECT_FALSE(IsSurfacePixelTransparent(&surface, IntPoint{0, 0}));
  // The sprite uses the surface as its source, so the view gives it up before the surface is
  // released.
  view.ReleaseGraphics();
  surface.Release();
}

TEST_F(ViewTreeTest, FindViewAtPointRules) {
  CView root(IntRect{0, 0, 100, 100}, 0, nullptr, nullptr);
  CView panel(IntRect{0, 0, 100, 100}, 1, nullptr, nullptr);
  // The inner view has the highest key of all, 9, yet loses to the leaf with 2: its key is not
  // weighed against the leaf, a later sibling of its parent.
  CView inner(IntRect{0, 0, 50, 50}, 9, nullptr, nullptr);
  CView leaf(IntRect{0, 0, 50, 50}, 2, nullptr, nullptr);
  AttachChildView(&panel, &root);
  AttachChildView(&inner, &panel);
  AttachChildView(&leaf, &root);
  // The leaf (walked first, backwards) wins at once over the subtree.
  EXPECT_EQ(FindViewAtPoint(&root, IntPoint{10, 10}), &leaf);
  // Disabled: never returned; invisible but enabled: returned.
  leaf.m_flags &= ~kViewEnabled;
  EXPECT_EQ(FindViewAtPoint(&root, IntPoint{10, 10}), &inner);
  inner.m_flags &= ~kViewVisible;
  EXPECT_EQ(FindViewAtPoint(&root, IntPoint{10, 10}), &inner);
  // Disabling the panel cuts off its whole subtree: inner is still enabled but no longer found,
  // and the search falls back to the root.
  panel.m_flags &= ~kViewEnabled;
  EXPECT_EQ(FindViewAtPoint(&root, IntPoint{10, 10}), &root);
  EXPECT_EQ(FindViewAtPoint(&root, IntPoint{100, 10}), nullptr);
  panel.m_flags |= kViewEnabled;

  // Two subtrees with equal keys: the earlier sibling wins.
  CView root2(IntRect{0, 0, 100, 100}, 0, nullptr, nullptr);
  // Both subtrees are built alike, three levels deep with the same rectangles and keys, so that
  // only the sibling order can decide between g1 and g2.
  CView s1(IntRect{0, 0, 100, 100}, 1, nullptr, nullptr), s2(IntRect{0, 0, 100, 100}, 1, nullptr, nullptr);
  CView c1(IntRect{0, 0, 10, 10}, 4, nullptr, nullptr), c2(IntRect{0, 0, 10, 10}, 4, nullptr, nullptr);
  CView g1(IntRect{0, 0, 10, 10}, 4, nullptr, nullptr), g2(IntRect{0, 0, 10, 10}, 4, nullptr, nullptr);
  AttachChildView(&s1, &root2);
  AttachChildView(&s2, &root2);
  AttachChildView(&c1, &s1);
  AttachChildView(&c2, &s2);
  AttachChildView(&g1, &c1);
  AttachChildView(&g2, &c2);
  EXPECT_EQ(FindViewAtPoint(&root2, IntPoint{5, 5}), &g1);
  // The capture view is answered as soon as it is met.
  env_.manager().m_p_capture = &g2;
  // Without the capture g1 won at this very point; as capture holder, g2 ends the search in its
  // favour.
  EXPECT_EQ(FindViewAtPoint(&root2, IntPoint{5, 5}), &g2);
  env_.manager().m_p_capture = nullptr;
  // The pairs run from the deepest links up to the roots, so every view is unlinked before the
  // locals are destroyed.
  for (auto [p, c] : {std::pair{&c2, &g2},
                      {&c1, &g1},
                      {&s2, &c2},
                      {&s1, &c1},
                      {&root2, &s2},
                      {&root2, &s1},
                      {&root, &leaf},
                      {&panel, &inner},
                      {&root, &panel}}) {
    DetachChildView(p, c);
  }
}

TEST_F(ViewTreeTest, CoveredOnlyByHigherKeysLookingInsideLowerOnes) {
  CView root(IntRect{0, 0, 100, 100}, 0, nullptr, nullptr);
  CView button(IntRect{0, 0, 50, 50}, 5, nullptr, nullptr);
  CView low_panel(IntRect{0, 0, 100, 100}, 2, nullptr, nullptr);
  CView cousin(IntRect{40, 40, 20, 20}, 8, nullptr, nullptr);
  AttachChildView(&button, &root);
  AttachChildView(&low_panel, &root);
  // The low panel contains the point and was attached later, but its key 2 is below the button's
  // 5, so by itself it covers nothing.
  EXPECT_FALSE(IsViewCoveredAt(&button, IntPoint{45, 45}));
  AttachChildView(&cousin, &low_panel);
  // The cousin spans 40 to 59 in both directions and so contains (45, 45). Its key 8 is compared
  // with the button's 5, although its parent's key is lower.
  EXPECT_TRUE(IsViewCoveredAt(&button, IntPoint{45, 45})) << "a higher key inside a lower panel covers";
  EXPECT_FALSE(IsViewCoveredAt(&button, IntPoint{10, 10}));
  // The key is written directly; the cousin is the panel's only child, so no sibling order can
  // suffer.
  cousin.m_z = 5;
  EXPECT_FALSE(IsViewCoveredAt(&button, IntPoint{45, 45})) << "an equal key does not cover";
  EXPECT_FALSE(IsViewCoveredAt(&root, IntPoint{45, 45})) << "no parent";
  DetachChildView(&low_panel, &cousin);
  DetachChildView(&root, &low_panel);
  DetachChildView(&root, &button);
}

TEST_F(ViewTreeTest, VisibilityEnabledAndNarration) {
  RecordingView parent(&log_, "parent");
  RecordingView child(&log_, "child");
  AttachChildView(&child, &parent);
  child.m_p_allocator = env_.allocator();
  // The child needs a sprite because the checks below also follow the sprite's own visible bit.
  child.CreateSprite(IntRect{0, 0, 1, 1});
  child.SetVisible(false);
  parent.SetVisible(true);
  EXPECT_TRUE(child.m_flags & kViewVisible) << "showing the parent shows the children";
  EXPECT_TRUE(child.m_p_sprite->m_flags & kSpriteVisible);
  parent.SetVisible(false);
  EXPECT_FALSE(child.m_p_sprite->m_flags & kSpriteVisible);

  // SetShownByOwner: hiding an invisible view does nothing and showing it
  // again keeps it hidden; a visible one comes back.
  child.SetShownByOwner(false);
  child.SetShownByOwner(true);
  EXPECT_FALSE(child.m_flags & kViewVisible);
  child.SetVisible(true);
  child.SetShownByOwner(false);
  EXPECT_FALSE(child.m_flags & kViewVisible);
  // This bit records that the owner hid a view that was visible. Without it, showing the view
  // again could not tell it from one that was already hidden.
  EXPECT_TRUE(child.m_flags & kViewOwnerHidden);
  child.SetShownByOwner(true);
  EXPECT_TRUE(child.m_flags & kViewVisible);
  EXPECT_FALSE(child.m_flags & kViewOwnerHidden);

  // The gesture role passes to the parent only with the bubble bit.
  env_.manager().m_p_gesture_target = &child;
  // Disabling a view must take the gesture role away from it. With the bubble bit set the parent
  // inherits the role; without it, as below, nobody holds it.
  child.SetEnabled(false);
  EXPECT_EQ(env_.manager().m_p_gesture_target, &parent);
  child.SetEnabled(true);
  child.m_flags &= ~kViewBubble;
  env_.manager().m_p_gesture_target = &child;
  child.SetEnabled(false);
  EXPECT_EQ(env_.manager().m_p_gesture_target, nullptr);
  DetachChildView(&parent, &child);
}

TEST_F(ViewTreeTest, SpritesJoinAndLeaveScreens) {
  CView parent(IntRect{0, 0, 10, 10}, 1, nullptr, env_.allocator());
  CView child(IntRect{0, 0, 10, 10}, 2, nullptr, env_.allocator());
  AttachChildView(&child, &parent);
  parent.CreateSprite(IntRect{0, 0, 10, 10});
  child.CreateSprite(IntRect{0, 0, 10, 10});
  EXPECT_EQ(parent.AttachSprites(), 0) << "no sprite screen";
  EXPECT_EQ(child.m_p_sprite->m_p_screen, nullptr);

  COrvexSurface back_buffer;
  ASSERT_NE(back_buffer.Create(16, 16, env_.allocator()), 0);
  COrvexSpriteScreen screen;
  // The screen is opened on the manager's own screen list, which is where AttachSprites finds it.
  ASSERT_TRUE(screen.Open(&env_.manager().m_screens, env_.allocator(), &back_buffer, false));
  // The result is 1 although two sprites join, one for each view, so it reports success and not a
  // number of sprites.
  EXPECT_EQ(parent.AttachSprites(), 1);
  EXPECT_EQ(child.m_p_sprite->m_p_screen, &screen);
  EXPECT_EQ(parent.AttachSprites(), 0) << "already registered";
  // A new key reaches a sprite that is already registered at once, without detaching and attaching
  // again.
  child.SetZ(9);
  EXPECT_EQ(child.m_p_sprite->m_z, 9u);
  EXPECT_EQ(parent.m_p_first_child, &child) << "the view itself is not re-sorted";
  EXPECT_EQ(parent.DetachSprites(), 1);
  EXPECT_EQ(parent.m_p_sprite->m_p_screen, nullptr);
  EXPECT_EQ(child.m_p_sprite->m_p_screen, nullptr);
  // A destroyed registered sprite leaves its screen.
  child.AttachSprites();
  child.ReleaseGraphics();
  EXPECT_EQ(child.m_p_sprite, nullptr);
  // By now the parent's sprite is detached and the child's is destroyed, so the screen closes
  // empty; the back buffer it was opened with is released after it.
  screen.Close();
  back_buffer.Release();
  DetachChildView(&parent, &child);
}

TEST_F(ViewTreeTest, ExhaustedAllocatorsGiveNoSpriteAndNoView) {
  // A pool of 256 bytes is used up with 16-byte blocks until it returns null, so that the sprite
  // creation that follows has to fail.
  std::vector<unsigned char> tiny(256);
  hvgl::CMemoryAllocator small;
  small.Initialize(tiny.data(), static_cast<int>(tiny.size()), 4, 4, 16);
  CView view(IntRect{0, 0, 10, 10}, 0, nullptr, &small);
  std::vector<void*> blocks;
  while (void* b = small.Alloc(16, nullptr)) blocks.push_back(b);
  EXPECT_EQ(view.CreateSprite(IntRect{0, 0, 10, 10}), nullptr);
  // The setters run on a view without a sprite and must cope with that; the view's own rectangle
  // still changes.
  view.SetRectValues(1, 1, 5, 5);
  view.SetZ(3);
  view.SetSpriteSource(IntRect{0, 0, 1, 1});
  EXPECT_EQ(view.m_w, 5);
  for (void* b : blocks) small.Free(b);

  // The loop ends only when new CView() yields null, so it relies on the class reporting an
  // exhausted pool that way instead of throwing.
  std::vector<CView*> views;
  while (CView* v = new CView()) views.push_back(v);
  EXPECT_FALSE(views.empty());
  for (CView* v : views) delete v;
}

// A view that holds every role the display manager knows, and timers, and
// is the capture holder's previous capture: nothing points to it after
// delete, and no timer calls it.
TEST_F(ViewTreeTest, DestroyedViewLeavesNoReferences) {
  COrvexDisplayManager& m = env_.manager();
  auto* window = new RecordingWindow(&log_, "w");
  RecordingButton holder(&log_, "holder");
  window->SetRectValues(0, 0, 100, 100);
  // The active window and the window stack are not set by hand below, so Open has to provide those
  // two roles; the others are written straight into the manager.
  window->Open();
  m.m_p_modal_root = window;
  m.m_p_hover = window;
  m.m_p_gesture_target = window;
  m.m_p_text_focus = window;
  m.m_p_dragged_window = window;
  // Three timers, so that removing only the first one found would leave an owner pointer behind.
  for (int id : {1, 2, 3}) m.SetTimer(window, id, 0);
  m.m_p_capture = &holder;
  // The deleted window is not the capture holder but the view behind it, so the clean-up has to
  // look into the holder's link as well.
  holder.m_p_prev_capture = window;
  delete window;
  EXPECT_EQ(m.m_p_active_window, nullptr);
  EXPECT_EQ(m.m_p_modal_root, nullptr);
  EXPECT_EQ(m.m_p_hover, nullptr);
  EXPECT_EQ(m.m_p_gesture_target, nullptr);
  EXPECT_EQ(m.m_p_text_focus, nullptr);
  EXPECT_EQ(m.m_p_dragged_window, nullptr);
  EXPECT_EQ(m.m_window_stack[0], nullptr);
  EXPECT_EQ(holder.m_p_prev_capture, nullptr);
  for (const ViewTimer& t : m.m_timers) EXPECT_EQ(t.m_p_owner, nullptr);
  // Drops what opening and deleting the window logged, so any line found after RunTimers would
  // come from a timer call. With interval 0 a surviving timer would be due after 10 ms.
  log_.Clear();
  env_.clock().Advance(10);
  m.RunTimers();
  EXPECT_TRUE(log_.lines().empty());
  // The holder is a local of this test, so the manager must not keep pointing to it.
  m.m_p_capture = nullptr;
}

}  // namespace
}  // namespace orvex::test
