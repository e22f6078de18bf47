/*
 * Checks the order in which a screen keeps its sprites and what drawing them leaves in the back
 * buffer. The same sprites sit in an AVL tree, rooted at the left child of the screen's header,
 * and in a circular list through that header; the tree tests walk both and compare them with each
 * other and with an expected order. The drawing tests send a 4 x 4 source through the global
 * g_sprite_target into a 64 x 64 back buffer, then read pixels, flags and the amounts of screen
 * effects driven by a fake clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/display/sprite_screen.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view.h"
#include "tests/support/test_allocator.h"
#include "tests/support/fake_clock.h"
#include "tools/mkdata/gen/det_random.h"

namespace {

using orvex::test::TestAllocator;

// The draw list from the header on.
std::vector<const COrvexSprite*> DrawList(const COrvexSpriteManager& screen) {
  std::vector<const COrvexSprite*> out;
  const COrvexBaseLink* head = &screen.m_header;
  // The list is circular and the header is its end mark, not a sprite, so an empty screen gives an
  // empty vector. The cast below holds only because the header is never reached inside the loop.
  for (const COrvexBaseLink* l = head->m_p_next; l != head; l = l->m_p_next) {
    EXPECT_EQ(l, l->m_p_next->m_p_prev);
    out.push_back(static_cast<const COrvexSprite*>(l));
  }
  return out;
}

// Checks the subtree at n (parent links, AVL heights and balance, order of
// keys); appends the in-order sequence. Returns the height.
int CheckSubtree(const COrvexSprite* n, const COrvexSprite* parent, COrvexSprite* const* link,
                 std::vector<const COrvexSprite*>* in_order, bool* ok) {
  const COrvexSprite* sentinel = SpriteTreeSentinel();
  if (n == sentinel) return 0;
  // Each node stores its parent and also the address of the pointer that leads to it (a parent's
  // m_p_left or m_p_right). Both must be updated when nodes rotate, and the pointer at that
  // address must lead back to n.
  if (n->m_p_tree_parent != parent || n->m_pp_tree_link != link || *link != n) *ok = false;
  const int lh = CheckSubtree(n->m_p_left, n, &n->m_p_left, in_order, ok);
  in_order->push_back(n);
  const int rh = CheckSubtree(n->m_p_right, n, &n->m_p_right, in_order, ok);
  if (lh - rh > 1 || rh - lh > 1) *ok = false;
  if (n->m_height != std::max(lh, rh) + 1) *ok = false;
  // Only strict disorder fails: a rotation can leave an equal key on either side, so equal keys
  // are legal in both subtrees. Their order among themselves is checked by comparing the in-order
  // walk with the list.
  if (n->m_p_left != sentinel && n->m_p_left->m_z > n->m_z) *ok = false;
  if (n->m_p_right != sentinel && n->m_p_right->m_z < n->m_z) *ok = false;
  return std::max(lh, rh) + 1;
}

// The sentinel's bytes, to prove nothing writes it.
std::vector<unsigned char> SentinelBytes() {
  const auto* p = reinterpret_cast<const unsigned char*>(SpriteTreeSentinel());
  return std::vector<unsigned char>(p, p + sizeof(COrvexSprite));
}

class SpriteTreeTest : public ::testing::Test {
 protected:
  // The header acts as the root's parent, so the root passes the same link checks as other nodes.
  // A failed ASSERT returns from this helper alone; a caller that must stop as well wraps the call
  // in ASSERT_NO_FATAL_FAILURE.
  void ExpectConsistent(const std::vector<const COrvexSprite*>& expected_order) {
    bool ok = true;
    std::vector<const COrvexSprite*> in_order;
    CheckSubtree(screen_.m_header.m_p_left, &screen_.m_header, &screen_.m_header.m_p_left, &in_order, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(in_order, DrawList(screen_));
    ASSERT_EQ(expected_order, in_order);
  }

  COrvexSpriteScreen screen_;
};

TEST_F(SpriteTreeTest, EqualKeysDrawInRegistrationOrder) {
  COrvexSprite s[4];
  // Sorted by key this gives s[3] (0), s[1] (5), then the two tens in the order they were added:
  // s[0], s[2].
  const uint32_t keys[] = {10, 5, 10, 0};
  for (int i = 0; i < 4; ++i) {
    s[i].m_z = keys[i];
    ASSERT_TRUE(AddSpriteToScreen(&s[i], &screen_));
  }
  ExpectConsistent({&s[3], &s[1], &s[0], &s[2]});
  // Adding twice, removing an unregistered sprite, null sprites.
  EXPECT_FALSE(AddSpriteToScreen(&s[0], &screen_));
  COrvexSprite loose;
  EXPECT_FALSE(RemoveSpriteFromScreen(&loose, &screen_));
  EXPECT_FALSE(ResortSprite(&loose, &screen_));
  EXPECT_FALSE(AddSpriteToScreen(nullptr, &screen_));
  ExpectConsistent({&s[3], &s[1], &s[0], &s[2]});
  // The root (two children) leaves; the others keep their order.
  COrvexSprite* root = screen_.m_header.m_p_left;
  ASSERT_NE(SpriteTreeSentinel(), root->m_p_left);
  ASSERT_NE(SpriteTreeSentinel(), root->m_p_right);
  ASSERT_TRUE(RemoveSpriteFromScreen(root, &screen_));
  std::vector<const COrvexSprite*> rest;
  for (const COrvexSprite* p : {&s[3], &s[1], &s[0], &s[2]}) {
    if (p != root) rest.push_back(p);
  }
  ExpectConsistent(rest);
  EXPECT_EQ(0, root->m_height);
  // A sprite outside the tree has height 0 and is its own parent.
  EXPECT_EQ(root, root->m_p_tree_parent);
  EXPECT_FALSE(root->IsLinked());
}

TEST_F(SpriteTreeTest, RandomOperationsAgainstAMultimap) {
  const std::vector<unsigned char> sentinel = SentinelBytes();
  constexpr int kSprites = 500;
  std::vector<std::unique_ptr<COrvexSprite>> sprites;
  for (int i = 0; i < kSprites; ++i) sprites.push_back(std::make_unique<COrvexSprite>());
  // The model's key is z plus a running number. The number is renewed on each add and each resort,
  // so a resorted sprite goes behind its equals even when its new z is the same as the old one.
  std::map<std::pair<uint32_t, uint64_t>, const COrvexSprite*> model;
  std::vector<std::pair<uint32_t, uint64_t>> key_of(kSprites);
  std::vector<bool> in(kSprites, false);
  uint64_t seq = 0;
  mkdata::DetRandom random(14);
  auto order = [&] {
    std::vector<const COrvexSprite*> v;
    for (const auto& [key, s] : model) v.push_back(s);
    return v;
  };
  for (int step = 0; step < 10000; ++step) {
    const int i = static_cast<int>(random.Below(kSprites));
    COrvexSprite* s = sprites[static_cast<size_t>(i)].get();
    const int op = static_cast<int>(random.Below(3));
    if (!in[static_cast<size_t>(i)]) {
      // Eight z values for 500 sprites make long runs of equal keys, where mistakes in order would
      // show.
      s->m_z = random.Below(8);
      s->m_p_screen = &screen_;
      ASSERT_TRUE(AddSpriteToScreen(s, &screen_));
      key_of[static_cast<size_t>(i)] = {s->m_z, seq++};
      model[key_of[static_cast<size_t>(i)]] = s;
      in[static_cast<size_t>(i)] = true;
    } else if (op == 0) {
      s->m_p_screen = nullptr;
      ASSERT_TRUE(RemoveSpriteFromScreen(s, &screen_));
      model.erase(key_of[static_cast<size_t>(i)]);
      in[static_cast<size_t>(i)] = false;
    } else {
      model.erase(key_of[static_cast<size_t>(i)]);
      s->m_z = random.Below(8);
      ASSERT_TRUE(ResortSprite(s, &screen_));
      key_of[static_cast<size_t>(i)] = {s->m_z, seq++};
      model[key_of[static_cast<size_t>(i)]] = s;
    }
    // Checking after each step makes a failure name the first operation that broke the structure.
    ASSERT_NO_FATAL_FAILURE(ExpectConsistent(order())) << "step " << step;
  }
  EXPECT_EQ(sentinel, SentinelBytes());
  // Sprites destroyed while registered leave the tree.
  for (int i = 0; i < kSprites; i += 2) sprites[static_cast<size_t>(i)].reset();
  bool ok = true;
  std::vector<const COrvexSprite*> in_order;
  // ExpectConsistent(order()) cannot be used here: the model still holds pointers to the destroyed
  // sprites. The tree and the list are compared with each other instead.
  CheckSubtree(screen_.m_header.m_p_left, &screen_.m_header, &screen_.m_header.m_p_left, &in_order, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(in_order, DrawList(screen_));
}

TEST(SpriteScreenTest, ClosingAScreenUnregistersItsSprites) {
  // Declared outside the block so that it outlives the screen and can be inspected after the
  // screen's destructor has run.
  COrvexSprite survivor;
  {
    COrvexSpriteScreen screen;
    survivor.m_p_screen = &screen;
    ASSERT_TRUE(AddSpriteToScreen(&survivor, &screen));
  }
  EXPECT_EQ(nullptr, survivor.m_p_screen);
  EXPECT_EQ(0, survivor.m_height);
  EXPECT_FALSE(survivor.IsLinked());
}

// ---- drawing ----

class SpriteDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, back_.Create(64, 64, &allocator_));
    ASSERT_EQ(1, source_.Create(4, 4, &allocator_));
    source_.FillRect({0, 0, 4, 4}, 0xFF112233u);
    g_sprite_target = {&back_, 0};
  }
  // The target is global and points at this fixture's back_, so it must be cleared before back_ is
  // destroyed.
  void TearDown() override { g_sprite_target = {}; }

  void Register(COrvexSprite* s, uint32_t z, CView* owner) {
    ASSERT_TRUE(SetupSprite(&source_, s, z, owner, 0));
    s->SetVisible(true);
    s->m_p_screen = &screen_;
    ASSERT_TRUE(AddSpriteToScreen(s, &screen_));
  }
  // The pitch counts pixels, not bytes, as it indexes an array of uint32_t.
  uint32_t At(int x, int y) const { return back_.m_pixels[y * back_.m_pitch + x]; }

  ScopedSse2Flag portable_{0};
  // Declared before the surfaces created with it, so it is destroyed after them.
  TestAllocator allocator_;
  COrvexSurface back_;
  COrvexSurface source_;
  COrvexSpriteScreen screen_;
};

TEST_F(SpriteDrawTest, DestinationFollowsNestedOwners) {
  CView outer;
  outer.SetPosValues(10, 20);
  CView inner;
  inner.SetPosValues(5, 5);
  inner.SetParent(&outer);
  COrvexSprite s;
  Register(&s, 1, &inner);
  source_.m_flags |= kSurfaceTextMark;
  DrawScreenSprites(&screen_);
  // The owners' offsets add up: 10 + 5 = 15 and 20 + 5 = 25. The 4 x 4 source then covers x 15 to
  // 18 and y 25 to 28, so (19, 29) is the first diagonal pixel left untouched.
  EXPECT_EQ(15, s.m_blit.m_dst_x);
  EXPECT_EQ(25, s.m_blit.m_dst_y);
  EXPECT_EQ(0xFF112233u, At(15, 25));
  EXPECT_EQ(0xFF112233u, At(18, 28));
  EXPECT_EQ(0u, At(19, 29));
  EXPECT_EQ(0, source_.m_flags & kSurfaceTextMark);
}

TEST_F(SpriteDrawTest, SpritesThatDrawNothing) {
  COrvexSprite hidden, no_source, transparent;
  Register(&hidden, 1, nullptr);
  hidden.SetVisible(false);
  Register(&no_source, 2, nullptr);
  no_source.m_blit.m_p_source = nullptr;
  Register(&transparent, 3, nullptr);
  transparent.m_blit.m_operator = 1;
  transparent.SetOpacity(0);
  source_.m_flags |= kSurfaceTextMark;
  DrawScreenSprites(&screen_);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(0u, At(x, y));
  }
  // Drawing a source clears this mark, as the test above shows, so its survival proves that
  // source_ was not drawn at all, not merely drawn without visible effect.
  EXPECT_NE(0, source_.m_flags & kSurfaceTextMark);
  // Hidden by its owner and shown again; a sprite that was hidden stays so.
  hidden.SetVisible(true);
  hidden.SetShownByOwner(false);
  EXPECT_EQ(kSpriteHiddenByOwner, hidden.m_flags & 3);
  hidden.SetShownByOwner(true);
  EXPECT_EQ(kSpriteVisible, hidden.m_flags & 3);
  hidden.SetVisible(false);
  hidden.SetShownByOwner(false);
  hidden.SetShownByOwner(true);
  EXPECT_EQ(0u, hidden.m_flags & 3);
}

TEST_F(SpriteDrawTest, SetRectNonVirtualStoresOnlyChanges) {
  struct Counting : COrvexSprite {
    void SetRect(const IntRect& r) override {
      ++calls;
      COrvexSprite::SetRect(r);
    }
    int calls = 0;
  } s;
  s.SetRectNonVirtual({1, 2, 3, 4});
  EXPECT_EQ((IntRect{1, 2, 3, 4}), (IntRect{s.m_x, s.m_y, s.m_w, s.m_h}));
  s.SetRectNonVirtual({1, 2, 3, 4});
  s.SetRectNonVirtual({1, 2, 3, 5});
  EXPECT_EQ(5, s.m_h);
  // The override was never entered: SetRectNonVirtual stores the fields without going through the
  // virtual SetRect.
  EXPECT_EQ(0, s.calls);
}

TEST_F(SpriteDrawTest, EffectFadesOverTime) {
  orvex::test::FakeClock clock(1000);
  g_sprite_target.time_base = 1000;
  COrvexScreenEffect& e = screen_.m_effects[0];
  e.m_p_screen = &screen_;
  ASSERT_TRUE(AddSpriteToScreen(&e, &screen_));
  ASSERT_EQ(1, e.Start(500, 5, 200, 9));  // kind 9: off, checked at draw
  e.Draw();
  EXPECT_FALSE(e.m_flags & kSpriteVisible);
  // Start counts nested calls; resetting the count makes the next Start a first one again.
  e.m_nesting = 0;
  ASSERT_EQ(1, e.Start(500, 5, 200, 0));
  const struct {
    uint32_t at;
    int amount;
  } frames[] = {{0, 0}, {100, 0}, {250, 40}, {500, 100}, {501, 200}, {900, 200}};
  // During the fade a draw shows the amount worked out by the draw before it. At 100 the amount
  // becomes 200 * 100 / 500 = 40, seen at 250; the 100 worked out at 250 is seen at 500, and the
  // full 200 at 501.
  for (const auto& f : frames) {
    clock.Set(1000 + f.at);
    e.Draw();
    EXPECT_EQ(f.amount, e.m_amount) << f.at;
  }
  EXPECT_TRUE(e.m_flags & kSpriteVisible);  // held
  // Started twice, stopped once: still held; the second stop fades out.
  ASSERT_EQ(1, e.Start(500, 5, 100, 0));
  EXPECT_EQ(2u, e.m_nesting);
  e.Stop(100, false);
  e.Draw();
  // One of two starts is still open, so the effect keeps its 200 and does not take the 100 asked
  // for by the second Start.
  EXPECT_EQ(200, e.m_amount);
  e.Stop(100, false);
  clock.Advance(101);
  e.Draw();
  // The second draw is needed because of the one-draw delay: the first reaches the end of the
  // fade, the second shows 0 and hides the effect.
  e.Draw();
  EXPECT_EQ(0, e.m_amount);
  EXPECT_FALSE(e.m_flags & kSpriteVisible);
  // Duration 0: the target on the first frame.
  ASSERT_EQ(1, e.Start(0, 5, 77, 0));
  e.Draw();
  EXPECT_EQ(77, e.m_amount);
  // A very long fade does not overflow.
  e.m_nesting = 0;
  e.m_amount = 0;
  ASSERT_EQ(1, e.Start(0xFFFFFFF0u, 5, 255, 0));
  e.Draw();
  // Exactly half of the duration 0xFFFFFFF0, so the amount is 255 / 2, rounded down to 127. The
  // product 255 * 0x7FFFFFF8 does not fit in 32 bits.
  clock.Advance(0x7FFFFFF8u);
  e.Draw();
  e.Draw();
  EXPECT_EQ(127, e.m_amount);
}

TEST_F(SpriteDrawTest, DarkenBetweenTwoSpritesChangesOnlyTheLowerOne) {
  orvex::test::FakeClock clock(0);
  COrvexSprite lower, upper;
  Register(&lower, 1, nullptr);
  Register(&upper, 10, nullptr);
  upper.SetPosValues(8, 0);
  COrvexScreenEffect& e = screen_.m_effects[0];
  e.m_p_screen = &screen_;
  ASSERT_TRUE(AddSpriteToScreen(&e, &screen_));
  // The effect's z of 5 lies between 1 and 10, so it filters what lower has already put in the
  // back buffer, and upper is drawn afterwards in its own colour. Duration 0 gives the full 128 on
  // the single frame drawn.
  ASSERT_EQ(1, e.Start(0, 5, 128, 0));
  DrawScreenSprites(&screen_);
  EXPECT_EQ(128, e.m_amount);
  EXPECT_NE(0xFF112233u, At(0, 0));
  EXPECT_EQ(0xFF112233u, At(8, 0));
  COrvexSurface reference;
  ASSERT_EQ(1, reference.Create(1, 1, &allocator_));
  reference.m_pixels[0] = 0xFF112233u;
  // The expected colour comes from darkening one pixel by the same amount, so the test does not
  // depend on the exact formula.
  DarkenSurface(&reference, 128);
  EXPECT_EQ(reference.m_pixels[0], At(0, 0));
}

}  // namespace
