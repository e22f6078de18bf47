/*
 * Registers sprites on a screen, draws them in z order and runs the timed full-screen filters.
 * Insertion descends the AVL tree by z, and the place found there also gives the place in the draw
 * list; removal goes the other way and takes the replacement node from the list. Drawing then
 * walks the list without touching the tree. Tree and list must therefore change together, and a
 * sprite must leave its screen before its links are reset. Screen effects are registered like
 * other sprites but change the back buffer as it stands when their turn comes.
 */
#include "graphics/sprites/sprite.h"

#include <algorithm>

#include "graphics/display/sprite_screen.h"
#include "graphics/surface/fills.h"
#include "graphics/view/view.h"
#include "platform/clock.h"

SpriteDrawTarget g_sprite_target;

namespace {

// Gives access to the protected tag constructor. The default constructor would call Reset, which
// asks for Sentinel() while that very object is still being created.
class SentinelSprite : public COrvexSprite {
 public:
  SentinelSprite() : COrvexSprite(SentinelTag{}) {}
};

// Created on first use and never destroyed, so no destructor writes it.
COrvexSprite* Sentinel() {
  static SentinelSprite* const sentinel = new SentinelSprite();
  return sentinel;
}

// The link is the address of the child slot that holds the sprite, so it is non-null exactly while
// the sprite hangs in a tree.
bool InTree(const COrvexSprite* s) { return s->m_pp_tree_link != nullptr; }

// An empty subtree has height 0 and a leaf 1. Both children must be up to date first.
void UpdateHeight(COrvexSprite* n) { n->m_height = std::max(n->m_p_left->m_height, n->m_p_right->m_height) + 1; }

// Makes `child` the subtree at *link under `parent` (the sentinel is never
// written).
void Attach(COrvexSprite* child, COrvexSprite* parent, COrvexSprite** link) {
  *link = child;
  if (child == Sentinel()) return;
  child->m_p_tree_parent = parent;
  child->m_pp_tree_link = link;
}

// Needs a real left child. Parent and link are saved first because attaching n under l overwrites
// them. The subtree between the two keys moves before n takes its slot, and n's height is computed
// before l's, since l now stands above n.
void RotateRight(COrvexSprite* n) {
  COrvexSprite* l = n->m_p_left;
  COrvexSprite* parent = n->m_p_tree_parent;
  COrvexSprite** link = n->m_pp_tree_link;
  Attach(l->m_p_right, n, &n->m_p_left);
  Attach(n, l, &l->m_p_right);
  Attach(l, parent, link);
  UpdateHeight(n);
  UpdateHeight(l);
}

// Mirror of RotateRight, with the same order of steps; needs a real right child.
void RotateLeft(COrvexSprite* n) {
  COrvexSprite* r = n->m_p_right;
  COrvexSprite* parent = n->m_p_tree_parent;
  COrvexSprite** link = n->m_pp_tree_link;
  Attach(r->m_p_left, n, &n->m_p_right);
  Attach(n, r, &r->m_p_left);
  Attach(r, parent, link);
  UpdateHeight(n);
  UpdateHeight(r);
}

// Restores the AVL balance from n up towards the header. A subtree whose
// height comes out as it was leaves every balance above it as it was, so
// the climb ends there.
void Rebalance(COrvexSprite* n, COrvexSprite* header) {
  while (n != header) {
    COrvexSprite* parent = n->m_p_tree_parent;
    COrvexSprite** link = n->m_pp_tree_link;
    const int old_height = n->m_height;
    const int lh = n->m_p_left->m_height;
    const int rh = n->m_p_right->m_height;
    if (lh > rh + 1) {
      COrvexSprite* l = n->m_p_left;
      // A taller inner grandchild needs two rotations, as one would only move the imbalance to the
      // other side. Example: 30 with left child 10, whose right child is 20: turning 10 left gives
      // 30, 20, 10 in a line, and turning 30 right puts 20 on top.
      if (l->m_p_left->m_height < l->m_p_right->m_height) RotateLeft(l);
      RotateRight(n);
    } else if (rh > lh + 1) {
      COrvexSprite* r = n->m_p_right;
      if (r->m_p_right->m_height < r->m_p_left->m_height) RotateRight(r);
      RotateLeft(n);
    } else {
      UpdateHeight(n);
    }
    // Read through the slot, because after a rotation another node than n stands there.
    if ((*link)->m_height == old_height) return;
    n = parent;
  }
}

void ResetTreeFields(COrvexSprite* s) {
  s->m_p_left = Sentinel();
  s->m_p_right = Sentinel();
  s->m_p_tree_parent = s;
  s->m_pp_tree_link = nullptr;
  s->m_height = 0;
}

}  // namespace

// ---- links ----

COrvexBaseLink::~COrvexBaseLink() { Unlink(); }

// The node must not be in a list already, as its old neighbours are not repaired. The old
// predecessor has to be updated before at->m_p_prev is overwritten.
void COrvexBaseLink::LinkBefore(COrvexBaseLink* at) {
  m_p_prev = at->m_p_prev;
  m_p_next = at;
  at->m_p_prev->m_p_next = this;
  at->m_p_prev = this;
  m_p_list = at->m_p_list;
}

// After the last entry this means before the head, which is the end of the circular list.
void COrvexBaseLink::LinkAfter(COrvexBaseLink* at) { LinkBefore(at->m_p_next); }

void COrvexBaseLink::Unlink() {
  // On a self-linked node these writes change nothing, so unlinking twice, as a removed sprite's
  // destructor does, has no effect.
  m_p_prev->m_p_next = m_p_next;
  m_p_next->m_p_prev = m_p_prev;
  m_p_prev = m_p_next = this;
  m_p_list = nullptr;
}

// ---- sprites ----

const COrvexSprite* SpriteTreeSentinel() { return Sentinel(); }

COrvexSprite::COrvexSprite(SentinelTag) {
  // Being its own child lets tree code read a child of the sentinel and still find height 0.
  m_p_left = m_p_right = this;
  m_p_tree_parent = this;
  m_blit.m_operator = kSpriteOperatorOff;
}

COrvexSprite::COrvexSprite() { Reset(); }

COrvexSprite::~COrvexSprite() {
  if (m_p_screen != nullptr) {
    COrvexSpriteManager* screen = m_p_screen;
    // RemoveSpriteFromScreen leaves m_p_screen alone, so it is cleared here.
    m_p_screen = nullptr;
    RemoveSpriteFromScreen(this, screen);
  }
  Reset();
}

void COrvexSprite::Reset() {
  m_p_screen = nullptr;
  m_blit = BlitDescriptor{};
  m_blit.m_opacity = 255;
  m_blit.m_tint = kSpriteTintNeutral;
  m_blit.m_operator = kSpriteOperatorOff;
  // This forgets the sprite's own tree links without repairing its neighbours or the draw list; a
  // registered sprite has to be removed from its screen first.
  ResetTreeFields(this);
  m_layer = 0;
}

void COrvexSprite::SetVisible(bool visible) {
  if (visible) {
    m_flags |= kSpriteVisible;
  } else {
    m_flags &= ~kSpriteVisible;
  }
}

void COrvexSprite::SetShownByOwner(bool shown) {
  // A sprite that was already hidden gets no mark, so showing the owner again does not reveal it.
  // Flags go 1 to 2 on hiding and back to 1 on showing; a second hide changes nothing.
  if (!shown && (m_flags & kSpriteVisible)) {
    SetVisible(false);
    m_flags |= kSpriteHiddenByOwner;
  } else if (shown && (m_flags & kSpriteHiddenByOwner)) {
    SetVisible(true);
    m_flags &= ~kSpriteHiddenByOwner;
  }
}

// Keeps the low eight bits: 255 is the highest opacity, and 256 would become 0.
void COrvexSprite::SetOpacity(int value) { m_blit.m_opacity = static_cast<uint8_t>(value); }

void COrvexSprite::SetRectNonVirtual(const IntRect& rect) {
  if (m_x == rect.x && m_y == rect.y && m_w == rect.w && m_h == rect.h) return;
  CField::SetRect(rect);
}

void COrvexSprite::Draw() {
  // Set ahead of the early returns, so even a hidden sprite becomes known as one that draws by its
  // blit.
  m_drawn_by_blit = true;
  if (m_p_screen == nullptr || !(m_flags & kSpriteVisible) || m_blit.m_p_source == nullptr) return;
  if ((m_blit.m_operator & 1) && m_blit.m_opacity == 0) return;
  COrvexSurface* target = g_sprite_target.back_buffer;
  if (target == nullptr) return;
  // Worked out at each draw, since the rectangle is relative to the owner.
  const IntRect dst = GetAbsoluteRect();
  m_blit.m_dst_x = dst.x;
  m_blit.m_dst_y = dst.y;
  m_blit.m_dst_w = dst.w;
  m_blit.m_dst_h = dst.h;
  target->Blit(m_blit);
  m_blit.m_p_source->m_flags &= static_cast<uint16_t>(~kSurfaceTextMark);
}

bool SetupSprite(COrvexSurface* source, COrvexSprite* sprite, uint32_t z, CView* owner, int32_t op) {
  if (source == nullptr || sprite == nullptr) return false;
  // The sprite leaves its screen before its key and links change, and the caller has to register
  // it again. Visibility flags stay as they were, unlike in ReconfigureSprite.
  if (sprite->m_p_screen != nullptr) {
    COrvexSpriteManager* screen = sprite->m_p_screen;
    sprite->m_p_screen = nullptr;
    RemoveSpriteFromScreen(sprite, screen);
  }
  sprite->Reset();
  sprite->SetRect(IntRect{0, 0, source->m_width, source->m_height});
  sprite->m_z = z;
  sprite->m_p_parent = owner;
  sprite->m_blit.m_p_source = source;
  sprite->m_blit.m_src_x = 0;
  sprite->m_blit.m_src_y = 0;
  sprite->m_blit.m_src_w = source->m_width;
  sprite->m_blit.m_src_h = source->m_height;
  sprite->m_blit.m_operator = op;
  sprite->m_blit.m_opacity = 255;
  sprite->m_blit.m_tint = kSpriteTintNeutral;
  return true;
}

void ReconfigureSprite(COrvexSprite* sprite, uint32_t z, const IntRect& rect, CView* owner, int32_t op) {
  if (sprite == nullptr) return;
  // A registered sprite is fully reset and so loses its source surface; one that is on no screen
  // keeps its source and source rectangle.
  if (sprite->m_p_screen != nullptr) {
    COrvexSpriteManager* screen = sprite->m_p_screen;
    sprite->m_p_screen = nullptr;
    RemoveSpriteFromScreen(sprite, screen);
    sprite->Reset();
  }
  sprite->m_z = z;
  sprite->m_p_parent = owner;
  sprite->SetRect(rect);
  sprite->m_blit.m_operator = op;
  sprite->m_blit.m_opacity = 255;
  sprite->m_blit.m_tint = kSpriteTintNeutral;
  // Cleared one by one because the Reset above runs only for a sprite that was on a screen.
  sprite->m_blit.m_const_depth = 0;
  sprite->m_blit.m_user_value = 0;
  sprite->m_blit.m_depth_test = 0;
  sprite->m_blit.m_depth_write = 0;
  sprite->m_blit.m_geometry = 0;
  sprite->SetVisible(true);
}

void SetSpriteSource(COrvexSprite* sprite, const IntRect& source) {
  if (sprite == nullptr) return;
  sprite->m_blit.m_src_x = source.x;
  sprite->m_blit.m_src_y = source.y;
  sprite->m_blit.m_src_w = source.w;
  sprite->m_blit.m_src_h = source.h;
}

// ---- the tree ----

bool AddSpriteToScreen(COrvexSprite* sprite, COrvexSpriteManager* screen) {
  if (sprite == nullptr || screen == nullptr) return false;
  // Refuses a sprite that is still in a tree, whether this screen's or another's.
  if (sprite->m_p_left != Sentinel() || sprite->m_p_right != Sentinel() || sprite->m_height != 0 || InTree(sprite)) {
    return false;
  }
  COrvexSprite* header = &screen->m_header;
  COrvexSprite* parent = header;
  COrvexSprite** link = &header->m_p_left;
  const COrvexSprite* const sentinel = Sentinel();
  while (*link != sentinel) {
    parent = *link;
    // An equal key goes right, behind those already there: adding z 5, 5, 3 draws 3, then the
    // first 5, then the second.
    link = sprite->m_z < parent->m_z ? &parent->m_p_left : &parent->m_p_right;
  }
  Attach(sprite, parent, link);
  sprite->m_p_left = Sentinel();
  sprite->m_p_right = Sentinel();
  // Starts at the height of the empty slot it fills. Rebalance sees it change from 0 to 1 and so
  // climbs on to the parent.
  sprite->m_height = 0;
  // The in-order neighbour: a left child goes before its parent, a right
  // child after it; the first node goes before the header (the list end).
  if (parent == header || link == &parent->m_p_left) {
    sprite->LinkBefore(parent);
  } else {
    sprite->LinkAfter(parent);
  }
  sprite->m_p_list = screen;
  Rebalance(sprite, header);
  return true;
}

bool RemoveSpriteFromScreen(COrvexSprite* sprite, COrvexSpriteManager* screen) {
  if (sprite == nullptr || screen == nullptr || !InTree(sprite)) return false;
  COrvexSprite* header = &screen->m_header;
  COrvexSprite* s = sprite;
  // Balancing has to begin at the lowest node whose subtree changed; with at most one child that
  // is the parent of the removed sprite.
  COrvexSprite* start = s->m_p_tree_parent;
  if (s->m_p_left == Sentinel() || s->m_p_right == Sentinel()) {
    COrvexSprite* child = s->m_p_left != Sentinel() ? s->m_p_left : s->m_p_right;
    Attach(child, s->m_p_tree_parent, s->m_pp_tree_link);
  } else {
    // The in-order predecessor is the previous entry of the draw list; it
    // has no right child.
    auto* p = static_cast<COrvexSprite*>(s->m_p_prev);
    // When the predecessor is the direct left child it moves up with its own left subtree and is
    // itself the lowest changed node. Otherwise its left subtree fills its old place, and the
    // climb starts at its old parent.
    if (p->m_p_tree_parent == s) {
      start = p;
    } else {
      start = p->m_p_tree_parent;
      Attach(p->m_p_left, p->m_p_tree_parent, p->m_pp_tree_link);
      Attach(s->m_p_left, p, &p->m_p_left);
    }
    Attach(s->m_p_right, p, &p->m_p_right);
    Attach(p, s->m_p_tree_parent, s->m_pp_tree_link);
    // Rebalance compares with the height the slot had before, so the replacement must carry the
    // removed sprite's height.
    p->m_height = s->m_height;
  }
  Rebalance(start, header);
  ResetTreeFields(s);
  s->Unlink();
  return true;
}

bool ResortSprite(COrvexSprite* sprite, COrvexSpriteManager* screen) {
  // A sprite that is in no tree is not added. A resorted one ends up behind others with the same
  // key.
  if (!RemoveSpriteFromScreen(sprite, screen)) return false;
  return AddSpriteToScreen(sprite, screen);
}

void DrawScreenSprites(COrvexSpriteManager* screen) {
  if (screen == nullptr) return;
  COrvexBaseLink* head = &screen->m_header;
  for (COrvexBaseLink* link = head->m_p_next; link != head;) {
    // Draw may take its own sprite off the list, but must leave the successor linked, because the
    // walk continues from it.
    COrvexBaseLink* next = link->m_p_next;
    static_cast<COrvexSprite*>(link)->Draw();
    link = next;
  }
}

// ---- the manager ----

COrvexSpriteManager::COrvexSpriteManager() {
  // The header stands for both ends of the draw list, and its left child slot holds the root.
  m_p_head = &m_header;
  m_header.m_p_list = this;
}

COrvexSpriteManager::~COrvexSpriteManager() {
  // Sprites still registered leave the tree first, so none keeps a pointer
  // to this screen.
  COrvexBaseLink* head = &m_header;
  while (head->m_p_next != head) {
    auto* s = static_cast<COrvexSprite*>(head->m_p_next);
    s->m_p_screen = nullptr;
    // The fallback makes sure the list gets shorter on each pass, so the loop ends.
    if (!RemoveSpriteFromScreen(s, this)) s->Unlink();
  }
  for (COrvexScreenEffect& e : m_effects) e.Reset();
  m_header.Reset();
}

// ---- screen effects ----

namespace {

void ApplyEffect(int kind, int amount) {
  COrvexSurface* target = g_sprite_target.back_buffer;
  if (target == nullptr) return;
  switch (kind) {
    case 0:
      DarkenSurface(target, amount);
      break;
    case 1:
      WhitenSurface(target, amount);
      break;
    case 2:
      GreySurface(target, amount);
      break;
    case 3:
      SepiaSurface(target, amount);
      break;
    default:
      break;
  }
}

// Unsigned arithmetic keeps differences right across a wrap: a start of 4294967290 and a present
// value of 10 give 16 ms.
uint32_t Elapsed() { return platform::Clock::NowMs() - g_sprite_target.time_base; }

}  // namespace

int COrvexScreenEffect::Start(uint32_t duration_ms, uint32_t z, int32_t target, int32_t kind) {
  // A running effect only counts the further Start; its duration, key, target and kind are
  // ignored.
  if (m_nesting != 0) {
    ++m_nesting;
    return 1;
  }
  SetVisible(true);
  m_blit.m_operator = kind;
  if (z != m_z) {
    m_z = z;
    // Removal follows links and not keys, so the key may change before the sprite is taken out and
    // put back.
    if (m_p_screen != nullptr) ResortSprite(this, m_p_screen);
  }
  // Fades begin at the amount now shown, so a Start during a fade-out continues without a jump.
  m_from = m_amount;
  m_to = target;
  m_blit.m_const_depth = duration_ms;
  m_start = Elapsed();
  m_blit.m_user_value = 0;
  m_blit.m_depth_test = 1;
  m_nesting = 1;
  return 1;
}

int COrvexScreenEffect::Stop(uint32_t duration_ms, bool force) {
  // Each Start needs its Stop: after two Starts the first Stop lowers the count to 1 and changes
  // nothing else, the second begins the fade to 0. Force ends all of them at once.
  if (force || m_nesting < 2) {
    m_nesting = 0;
  } else {
    --m_nesting;
  }
  if (m_nesting != 0) return 1;
  SetVisible(true);
  m_from = m_amount;
  m_to = 0;
  m_blit.m_const_depth = duration_ms;
  m_start = Elapsed();
  m_blit.m_user_value = 0;
  m_blit.m_depth_test = 0;
  return 1;
}

void COrvexScreenEffect::Draw() {
  const int32_t kind = m_blit.m_operator;
  if (kind < 0 || kind > 3) {
    SetVisible(false);
    return;
  }
  if (!(m_flags & kSpriteVisible)) return;
  const uint32_t now = Elapsed() - m_start;
  const uint32_t duration = m_blit.m_const_depth;
  if (duration >= now) {
    // 64-bit: long fades with large amounts do not overflow.
    const uint32_t previous = duration == 0 ? 1 : m_blit.m_user_value;
    // Uses the elapsed time stored by the previous frame, so the first frame shows m_from. From 0
    // to 128 over 1000 ms, a stored 250 gives 128 * 250 / 1000 = 32. A zero duration uses 1 / 1
    // and reaches the target at once.
    const int64_t step = (int64_t{m_to} - m_from) * previous / std::max<uint32_t>(duration, 1);
    m_amount = static_cast<int32_t>((m_from + step) & 0xFF);
    m_blit.m_user_value = now;
  } else {
    m_amount = m_to;
    // With the hold flag from Start the filter stays at its target every frame; after Stop the
    // effect hides itself, with this frame as its last.
    if (m_blit.m_depth_test != 0) {
      m_blit.m_user_value = duration;
    } else {
      SetVisible(false);
      m_blit.m_user_value = 0;
      m_blit.m_const_depth = 0;
    }
  }
  ApplyEffect(kind, m_amount);
}
