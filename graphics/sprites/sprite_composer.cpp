#include "graphics/sprites/sprite_composer.h"

#include <algorithm>
#include <cstring>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/blit.h"

namespace {

// Sprites looked ahead in the last frame's list for the one at hand before
// it counts as new (a sprite removed or moved further is dirty, not lost).
constexpr size_t kComposerLookAhead = 64;

bool RectEmpty(const IntRect& r) { return r.w <= 0 || r.h <= 0; }

int64_t RectArea(const IntRect& r) { return RectEmpty(r) ? 0 : int64_t{r.w} * r.h; }

IntRect RectIntersect(const IntRect& a, const IntRect& b) {
  const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

IntRect RectUnion(const IntRect& a, const IntRect& b) {
  const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Overlapping or side by side.
bool RectsTouch(const IntRect& a, const IntRect& b) {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

bool RectContains(const IntRect& outer, const IntRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// The coordinates [lo, hi) of one axis that a blit may write, within
// [0, dst_size). An unscaled walk pairs destination d0 + i with source
// s0 + i (or steps down for a negative extent) for min(|dn|, |sn|) pairs,
// dropping the pairs outside either plane; a scaled one covers its
// destination extent. False when nothing is written.
bool AxisFootprint(int64_t d0, int64_t dn, int64_t s0, int64_t sn, int64_t dst_size, int64_t src_size, bool scaled,
                   int64_t* lo, int64_t* hi) {
  if (!scaled) {
    const int64_t n = std::min(dn < 0 ? -dn : dn, sn < 0 ? -sn : sn);
    if (dn > 0 && sn > 0) {
      *lo = d0 + std::max<int64_t>(0, -s0);
      *hi = d0 + std::min(n, src_size - s0);
    } else if (dn > 0) {
      *lo = d0;
      *hi = d0 + n;
    } else {
      *lo = d0 - n + 1;
      *hi = d0 + 1;
    }
  } else if (dn > 0) {
    *lo = d0;
    *hi = d0 + dn;
  } else {
    *lo = 0;
    *hi = dst_size;
  }
  *lo = std::max<int64_t>(*lo, 0);
  *hi = std::min(*hi, dst_size);
  return *lo < *hi;
}

}  // namespace

bool SpriteComposer::Matches(const Op& a, const Op& b) const {
  const BlitDescriptor& x = a.blit;
  const BlitDescriptor& y = b.blit;
  return a.sprite == b.sprite && a.source_stamp == b.source_stamp && x.m_p_source == y.m_p_source &&
         x.m_src_x == y.m_src_x && x.m_src_y == y.m_src_y && x.m_src_w == y.m_src_w && x.m_src_h == y.m_src_h &&
         x.m_dst_x == y.m_dst_x && x.m_dst_y == y.m_dst_y && x.m_dst_w == y.m_dst_w && x.m_dst_h == y.m_dst_h &&
         x.m_opacity == y.m_opacity && x.m_tint == y.m_tint && x.m_const_depth == y.m_const_depth &&
         x.m_depth_test == y.m_depth_test && x.m_depth_write == y.m_depth_write && x.m_geometry == y.m_geometry &&
         x.m_operator == y.m_operator;
}

bool SpriteComposer::Describe(COrvexSpriteManager* screen, COrvexSurface* target) {
  next_.clear();
  unknown_.clear();
  first_drawn_ = nullptr;
  bool plain = true;
  // The last opaque copy over the whole of the planes, and what follows it.
  COrvexSprite* cover = nullptr;
  size_t cover_op = 0, cover_unknown = 0;
  bool plain_above = true, depth_read_above = false;
  COrvexBaseLink* head = &screen->m_header;
  for (COrvexBaseLink* link = head->m_p_next; link != head; link = link->m_p_next) {
    auto* s = static_cast<COrvexSprite*>(link);
    // A sprite with a Draw of its own (or one never drawn yet) may write
    // anywhere while it is visible.
    if (!s->m_drawn_by_blit) {
      if (s->m_flags & kSpriteVisible) {
        plain = plain_above = false;
        unknown_.push_back(s);
      }
      continue;
    }
    COrvexSurface* source = s->m_blit.m_p_source;
    if (s->m_p_screen == nullptr || !(s->m_flags & kSpriteVisible) || source == nullptr) continue;
    if ((s->m_blit.m_operator & 1) && s->m_blit.m_opacity == 0) continue;
    // What COrvexSprite::Draw leaves behind, whether or not the sprite is
    // drawn again.
    const IntRect dst = s->GetAbsoluteRect();
    s->m_blit.m_dst_x = dst.x;
    s->m_blit.m_dst_y = dst.y;
    s->m_blit.m_dst_w = dst.w;
    s->m_blit.m_dst_h = dst.h;
    source->m_flags &= static_cast<uint16_t>(~kSurfaceTextMark);

    const std::optional<uint32_t> index = ComputeKernelIndex(*target, s->m_blit);
    if (!index) continue;
    // Depth planes are not followed, and a blit of the target reads pixels
    // of other places.
    if ((*index & (kIndexDepthTest | kIndexDepthWrite | kIndexConstDepth)) != 0 || source == target) {
      plain = plain_above = false;
      if (*index & kIndexDepthTest) depth_read_above = true;
      continue;
    }
    Op op;
    op.sprite = s;
    op.blit = s->m_blit;
    op.source_stamp = source->m_write_stamp;
    const BlitDescriptor& b = op.blit;
    const bool scaled = b.m_geometry != kGeomUnscaled;
    int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!AxisFootprint(b.m_dst_x, b.m_dst_w, b.m_src_x, b.m_src_w, target->m_pitch, source->m_pitch, scaled, &x0,
                       &x1) ||
        !AxisFootprint(b.m_dst_y, b.m_dst_h, b.m_src_y, b.m_src_h, target->m_height, source->m_height, scaled, &y0,
                       &y1)) {
      continue;
    }
    op.footprint = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                    static_cast<int32_t>(y1 - y0)};
    op.clippable = !scaled && b.m_dst_w > 0 && b.m_dst_h > 0 && b.m_src_w > 0 && b.m_src_h > 0;
    // An opaque copy (which ignores opacity) without tint writes its
    // source's pixels whatever lay under them.
    op.covers = op.clippable && (*index & (kIndexOperatorMask | kIndexTint)) == 0 &&
                RectContains(op.footprint, {0, 0, target->m_width, target->m_height});
    next_.push_back(op);
    if (op.covers && RectContains(op.footprint, bounds_)) {
      cover = s;
      cover_op = next_.size() - 1;
      cover_unknown = unknown_.size();
      plain_above = true;
      depth_read_above = false;
    }
  }
  // Nothing drawn before the cover shows: the frame starts at the cover,
  // unless a blit above it tests depth that the sprites below it wrote.
  if (cover == nullptr || depth_read_above) return plain;
  next_.erase(next_.begin(), next_.begin() + static_cast<ptrdiff_t>(cover_op));
  unknown_.erase(unknown_.begin(), unknown_.begin() + static_cast<ptrdiff_t>(cover_unknown));
  first_drawn_ = cover;
  return plain_above;
}

void SpriteComposer::AddDirty(const IntRect& r) {
  const IntRect clipped = RectIntersect(r, bounds_);
  if (!RectEmpty(clipped)) dirty_.push_back(clipped);
}

// Joins the dirty rectangles that overlap or touch, and all of them into
// one when more than kMaxRects stay apart.
namespace {

void JoinRects(std::vector<IntRect>* rects) {
  bool joined = true;
  while (joined) {
    joined = false;
    for (size_t i = 0; i < rects->size() && !joined; ++i) {
      for (size_t j = i + 1; j < rects->size(); ++j) {
        if (!RectsTouch((*rects)[i], (*rects)[j])) continue;
        (*rects)[i] = RectUnion((*rects)[i], (*rects)[j]);
        rects->erase(rects->begin() + static_cast<ptrdiff_t>(j));
        joined = true;
        break;
      }
    }
  }
  if (rects->size() > static_cast<size_t>(SpriteComposer::kMaxRects)) {
    IntRect all = rects->front();
    for (const IntRect& r : *rects) all = RectUnion(all, r);
    rects->assign(1, all);
  }
}

}  // namespace

void SpriteComposer::FindDirty() {
  dirty_.clear();
  size_t j = 0;
  for (const Op& op : next_) {
    const size_t end = std::min(ops_.size(), j + kComposerLookAhead);
    size_t k = j;
    while (k < end && ops_[k].sprite != op.sprite) ++k;
    if (k == end) {
      AddDirty(op.footprint);
      continue;
    }
    for (size_t m = j; m < k; ++m) AddDirty(ops_[m].footprint);
    if (!Matches(ops_[k], op)) {
      AddDirty(ops_[k].footprint);
      AddDirty(op.footprint);
    }
    j = k + 1;
  }
  for (size_t m = j; m < ops_.size(); ++m) AddDirty(ops_[m].footprint);
  JoinRects(&dirty_);
}

// A blit that cannot be clipped is drawn whole: the rectangle it meets
// takes all of it in.
void SpriteComposer::GrowForWholeBlits() {
  bool grown = true;
  while (grown) {
    grown = false;
    for (const Op& op : next_) {
      if (op.clippable) continue;
      for (IntRect& r : dirty_) {
        if (RectEmpty(RectIntersect(r, op.footprint)) || RectContains(r, op.footprint)) continue;
        r = RectUnion(r, op.footprint);
        grown = true;
      }
    }
    if (grown) JoinRects(&dirty_);
  }
}

void SpriteComposer::DrawRect(COrvexSurface* target, const IntRect& r) {
  const size_t w = static_cast<size_t>(r.w);
  before_.resize(w * static_cast<size_t>(r.h));
  const ptrdiff_t pitch = target->m_pitch;
  uint32_t* const origin = target->m_pixels + r.y * pitch + r.x;
  for (int32_t y = 0; y < r.h; ++y) std::memcpy(&before_[y * w], origin + y * pitch, w * 4);

  if (ground_) target->FillRect(r, *ground_);
  for (const Op& op : next_) {
    const IntRect part = RectIntersect(op.footprint, r);
    if (RectEmpty(part)) continue;
    if (!op.clippable) {
      target->Blit(op.blit);
      continue;
    }
    BlitDescriptor d = op.blit;
    d.m_src_x += part.x - d.m_dst_x;
    d.m_src_y += part.y - d.m_dst_y;
    d.m_dst_x = part.x;
    d.m_dst_y = part.y;
    d.m_dst_w = d.m_src_w = part.w;
    d.m_dst_h = d.m_src_h = part.h;
    target->Blit(d);
  }

  // What changed: drawn again with the next frame, until it settles.
  int32_t x0 = r.w, x1 = 0, y0 = r.h, y1 = 0;
  for (int32_t y = 0; y < r.h; ++y) {
    const uint32_t* now = origin + y * pitch;
    const uint32_t* was = &before_[y * w];
    if (std::memcmp(now, was, w * 4) == 0) continue;
    int32_t a = 0;
    while (now[a] == was[a]) ++a;
    int32_t b = r.w;
    while (now[b - 1] == was[b - 1]) --b;
    x0 = std::min(x0, a);
    x1 = std::max(x1, b);
    y0 = std::min(y0, y);
    y1 = y + 1;
  }
  frame_.redrawn.push_back(r);
  frame_.redrawn_pixels += RectArea(r);
  if (x0 < x1) {
    const IntRect changed{r.x + x0, r.y + y0, x1 - x0, y1 - y0};
    frame_.changed.push_back(changed);
    if (ground_) {
      AddGroundUnsettled(changed, target);
    } else {
      unsettled_.push_back(changed);
    }
  }
}

// Over a ground every pixel the fill reaches comes out the same however
// often the frame is drawn: only the spare columns beyond the width, which
// the fill leaves as they are, can still change under a blend.
void SpriteComposer::AddGroundUnsettled(const IntRect& r, const COrvexSurface* target) {
  const IntRect spare = RectIntersect(r, {target->m_width, 0, target->m_pitch - target->m_width, target->m_height});
  if (!RectEmpty(spare)) unsettled_.push_back(spare);
}

void SpriteComposer::DrawWhole(COrvexSpriteManager* screen, COrvexSurface* target) {
  if (ground_) target->FillRect({0, 0, target->m_width, target->m_height}, *ground_);
  if (first_drawn_ == nullptr) {
    DrawScreenSprites(screen);
  } else {
    // As DrawScreenSprites, from the cover on.
    COrvexBaseLink* head = &screen->m_header;
    for (COrvexBaseLink* link = first_drawn_; link != head;) {
      COrvexBaseLink* next = link->m_p_next;
      static_cast<COrvexSprite*>(link)->Draw();
      link = next;
    }
  }
  // The sprites drawn for the first time are known now; one that showed
  // and kept a Draw of its own may have written anywhere.
  const bool own_draw_shown =
      std::any_of(unknown_.begin(), unknown_.end(), [](const COrvexSprite* s) { return !s->m_drawn_by_blit; });
  custom_last_ = !Describe(screen, target) || own_draw_shown;
  frame_.whole = true;
  frame_.redrawn_pixels = RectArea(bounds_);
  unsettled_.clear();
  const bool covered = std::any_of(next_.begin(), next_.end(), [](const Op& op) { return op.covers; });
  if (ground_) {
    AddGroundUnsettled(bounds_, target);
  } else if (!covered) {
    unsettled_.push_back(bounds_);
  }
}

void SpriteComposer::Remember(COrvexSpriteManager* screen, COrvexSurface* target) {
  ops_.swap(next_);
  screen_ = screen;
  target_ = target;
  pixels_ = target->m_pixels;
  width_ = target->m_width;
  height_ = target->m_height;
  pitch_ = target->m_pitch;
  target_stamp_ = target->m_write_stamp;
  drawn_ground_ = ground_;
  valid_ = true;
}

void SpriteComposer::Release() {
  valid_ = false;
  first_drawn_ = nullptr;
  std::vector<Op>().swap(ops_);
  std::vector<Op>().swap(next_);
  std::vector<const COrvexSprite*>().swap(unknown_);
  std::vector<IntRect>().swap(dirty_);
  std::vector<IntRect>().swap(unsettled_);
  std::vector<uint32_t>().swap(before_);
  std::vector<IntRect>().swap(frame_.redrawn);
  std::vector<IntRect>().swap(frame_.changed);
}

const ComposedFrame& SpriteComposer::Compose(COrvexSpriteManager* screen) {
  frame_.whole = false;
  frame_.redrawn.clear();
  frame_.changed.clear();
  frame_.redrawn_pixels = 0;
  COrvexSurface* target = g_sprite_target.back_buffer;
  if (screen == nullptr || target == nullptr || target->m_pixels == nullptr) {
    if (ground_ && target != nullptr) target->FillRect({0, 0, target->m_width, target->m_height}, *ground_);
    DrawScreenSprites(screen);
    frame_.whole = true;
    valid_ = false;
    return frame_;
  }
  bounds_ = {0, 0, target->m_pitch, target->m_height};
  bool whole = !valid_ || screen != screen_ || target != target_ || target->m_pixels != pixels_ ||
               target->m_width != width_ || target->m_height != height_ || target->m_pitch != pitch_ ||
               target->m_write_stamp != target_stamp_ || ground_ != drawn_ground_;
  const bool plain = Describe(screen, target);
  whole = whole || !plain || custom_last_;
  if (!whole) {
    // Most of the picture changed: drawn whole, without the comparison
    // (a busy screen). What is only settling is drawn in parts.
    FindDirty();
    int64_t area = 0;
    for (const IntRect& r : dirty_) area += RectArea(r);
    whole = area * 2 > int64_t{target->m_width} * target->m_height;
  }
  if (!whole) {
    for (const IntRect& r : unsettled_) AddDirty(r);
    JoinRects(&dirty_);
    GrowForWholeBlits();
  }
  if (whole) {
    DrawWhole(screen, target);
  } else {
    custom_last_ = false;
    unsettled_.clear();
    for (const IntRect& r : dirty_) DrawRect(target, r);
  }
  Remember(screen, target);
  return frame_;
}
