/*
 * Plays frame animations in slots taken from fixed pools, so starting an effect allocates nothing.
 * CreateEffectManager builds the pools, loads the kinds with their images and binds every slot to
 * a starting kind; playing an effect claims an inactive slot, switches it to the wanted kind and
 * makes it visible. TickEffects then advances the running slots, each choosing its frame from
 * elapsed time and hiding itself when a non-looping run ends. Everything works on the current
 * manager state, which has to be installed before creation and destroyed through the same pointer.
 */
#include "ui/sprites/effect_anime.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "data/resources/resource_cache.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/fills.h"
#include "ui/sprites/battle_view.h"
#include "ui/sprites/sprite_support.h"

namespace {

constexpr hvgl::AllocTag kEffectTag{hvgl::kAllocCategoryGame, 0, 0};
// Operators are packed as the blit operation times four plus the alpha mode.
constexpr int kOpBlend = 4 * kBlitOpNormal + kAlphaBlend;
constexpr int kOpAdd = 4 * kBlitOpAdd + kAlphaOpaque;
constexpr int kOpSub = 4 * kBlitOpSub + kAlphaOpaque;
constexpr int kOp14 = 14;
constexpr uint32_t kDeepOffset = 4096;
constexpr int kSpecialFirst = 44;
constexpr int kSpecialLast = 51;
constexpr int kSpecialPool = 3;
constexpr uint32_t kTintPresets[5] = {0x40253E40, 0x40253E40, 0x40401C16, 0x40401C16, 0x403C3C3C};
// The kinds every pool's slots are bound to at start-up.
constexpr int kBindKinds[kEffectPoolCount] = {1, 5, 0, 44};

// Null until Init or SetCurrentEffectManager installs a state; the manager functions then do
// nothing.
EffectManagerState* g_p_effects = nullptr;

// The pool 1 flag is tested first here and in PoolOf, so a kind carrying both flags gets the z key
// and the pool that belong together.
uint32_t ZKey(uint32_t flags) {
  if (flags & kEffectPool1) return 1056;
  if (flags & kEffectPool2) return 4096;
  return 768;
}

// The first matching flag wins, in the order add, sub, operator 14; a kind with none of them is
// alpha blended.
int Operator(uint32_t flags) {
  if (flags & kEffectAdd) return kOpAdd;
  if (flags & kEffectSub) return kOpSub;
  if (flags & kEffectOp14) return kOp14;
  return kOpBlend;
}

// 30 frames at 15 per second last 2000 ms. A rate that is not positive counts as 1, and long
// results are capped because converting an out-of-range double to int32_t is undefined.
int32_t Duration(const EffectKindHeader& h) {
  const double fps = h.m_fps > 0 ? static_cast<double>(h.m_fps) : 1.0;
  const double ms = static_cast<double>(h.m_frame_count) * 1000.0 / fps;
  return ms < 2147483647.0 ? static_cast<int32_t>(ms) : INT32_MAX;
}

// The kind range is tested before the flags, so kinds 44 to 51 land in the special pool whatever
// their flags say.
int PoolOf(int kind, uint32_t flags) {
  if (kind >= kSpecialFirst && kind <= kSpecialLast) return kSpecialPool;
  if (flags & kEffectPool1) return 1;
  if (flags & kEffectPool2) return 2;
  return 0;
}

bool ReadExactly(hvgl::IInputStream* stream, void* buffer, uint32_t size) {
  return size == 0 || stream->Read(static_cast<uint8_t*>(buffer), 0, size) == size;
}

// The first inactive slot of the pool from its search start, wrapping.
CEffectAnime* FindFree(EffectManagerState* s, int pool, uint32_t* index) {
  const auto size = static_cast<uint32_t>(kEffectPoolSizes[pool]);
  for (uint32_t n = 0; n < size; ++n) {
    // Callers store the used index plus one, which may equal the pool size; the modulo wraps it.
    // In a pool of 8 with a stored 8, the search begins at slot 0.
    const uint32_t i = (s->m_next[pool] + n) % size;
    if (s->m_pools[pool][i].m_active == 0) {
      *index = i;
      return &s->m_pools[pool][i];
    }
  }
  return nullptr;
}

template <typename F>
void ForEachSlot(EffectManagerState* s, F f) {
  for (int p = 0; p < kEffectPoolCount; ++p) {
    if (s->m_pools[p] == nullptr) continue;
    for (int i = 0; i < kEffectPoolSizes[p]; ++i) f(s->m_pools[p][i]);
  }
}

COrvexSurface* KindImage(EffectManagerState* s, int kind, int view) {
  // The image array holds the view-0 images first and the view-1 images after them. A one-image
  // kind uses its view-0 entry in both views, and its second entry stays empty.
  const bool shared = (s->m_p_kinds[kind].m_header.m_flags & kEffectOneImage) != 0;
  return &s->m_p_images[shared || view == 0 ? kind : kEffectKindCount + kind];
}

void LogBadKind(int kind) {
  char text[48];
  std::snprintf(text, sizeof text, "bad effect kind %d\n", kind);
  g_err_log.Write(text);
}

}  // namespace

// ---- CEffectAnime ----

CEffectAnime::~CEffectAnime() { LeaveSpriteScreen(&m_sprite); }

// Refreshes the settings derived from the kind after m_p_def has changed. Only kinds without a
// pool flag are depth tested.
void CEffectAnime::ApplyKind() {
  const uint32_t flags = m_p_def->m_header.m_flags;
  SetZ(ZKey(flags));
  m_sprite.m_blit.m_depth_test = (flags & (kEffectPool1 | kEffectPool2)) == 0 ? 1 : 0;
  m_sprite.m_blit.m_operator = Operator(flags);
  m_duration_ms = Duration(m_p_def->m_header);
}

int CEffectAnime::Bind(COrvexSurface* image, EffectKindDef* def) {
  // A slot is bound once; later changes of kind go through Start, which refuses a slot that was
  // never bound.
  if (m_p_def != nullptr || image == nullptr || def == nullptr) return 0;
  m_p_image = image;
  m_p_def = def;
  // The blend operator passed here is a placeholder, replaced by the kind's own below.
  ReconfigureSprite(&m_sprite, ZKey(def->m_header.m_flags), {0, 0, 0, 0}, nullptr, kOpBlend);
  m_sprite.m_blit.m_p_source = image;
  m_sprite.m_blit.m_depth_test = (def->m_header.m_flags & (kEffectPool1 | kEffectPool2)) == 0 ? 1 : 0;
  m_sprite.m_blit.m_operator = Operator(def->m_header.m_flags);
  m_sprite.SetVisible(false);
  m_sprite.m_blit.m_opacity = 255;
  m_sprite.m_blit.m_depth_write = 0;
  // The sprite stays attached until the slot is destroyed; starting and stopping only change its
  // visibility.
  AttachToTopmostScreen(&m_sprite);
  m_duration_ms = Duration(def->m_header);
  m_elapsed_ms = 0;
  return 1;
}

// With restart 0 only the image, kind definition and fade are exchanged: time, position and loop
// setting carry on, and the kind, depth and loop arguments are ignored. RebindEffectsForView
// relies on this to swap images in mid-play. The def, image and fade are kept as pointers, so they
// must stay valid while the effect runs.
int CEffectAnime::Start(EffectKindDef* def, COrvexSurface* image, int kind, uint32_t depth, int loop, int restart,
                        EffectFade* fade) {
  if (m_p_def == nullptr || def == nullptr || image == nullptr) return 0;
  m_p_fade = fade;
  if (image != m_p_image) {
    m_p_image = image;
    m_sprite.m_blit.m_p_source = image;
  }
  // Compared by address, so editing a definition in place does not refresh the operator, z key or
  // duration.
  if (def != m_p_def) {
    m_p_def = def;
    ApplyKind();
  }
  if (restart != 0) {
    m_elapsed_ms = 0;
    // Any follow target has to be set after Start, because a restart drops it.
    m_p_follow = nullptr;
    m_kind = kind;
    m_loop = loop;
    m_active = 1;
    m_alive = 1;
    m_sprite.SetOpacity(255);
    m_sprite.m_blit.m_tint = kTintNeutral;
    m_sprite.SetVisible(true);
    SetDepth(depth);
  }
  // A tick of zero time selects the frame and source cell at once instead of waiting for the next
  // update.
  Tick({0, 0}, 0);
  return 1;
}

void CEffectAnime::Stop() {
  // This alone makes the slot available to FindFree, so a pointer kept by a caller may later refer
  // to a different effect.
  m_active = 0;
  m_p_fade = nullptr;
  m_p_follow = nullptr;
  m_sprite.SetVisible(false);
}

void CEffectAnime::SetPos(IntPoint pos) {
  m_x = pos.x;
  m_y = pos.y;
}

void CEffectAnime::SetZ(uint32_t z) { SetSpriteZ(&m_sprite, z); }

void CEffectAnime::SetTintPreset(int preset) {
  if (preset >= 0 && preset < 5) m_sprite.m_blit.m_tint = kTintPresets[preset];
}

// Returns the offset actually applied. For a deep kind, depth 5000 becomes 904 and 4096 is
// returned; depth 4096 or less becomes 0 and 0 is returned. Comparing before subtracting keeps the
// unsigned depth from wrapping.
uint32_t CEffectAnime::SetDepth(uint32_t depth) {
  const uint32_t offset = m_p_def != nullptr && (m_p_def->m_header.m_flags & kEffectDeep) ? kDeepOffset : 0;
  if (offset < depth) {
    m_sprite.m_blit.m_const_depth = depth - offset;
    return offset;
  }
  m_sprite.m_blit.m_const_depth = 0;
  return 0;
}

// Advances the clock, then derives opacity, frame and position from it. Returns 0 when the sprite
// was updated and -1 when there was nothing to draw.
int CEffectAnime::Tick(IntPoint delta, int32_t ms) {
  // Once the followed object is neither alive nor visible, the effect is made transparent before
  // its clock moves. The slot remains active and keeps its elapsed time.
  if (m_p_follow != nullptr && m_p_follow->m_alive == 0 && !m_p_follow->IsVisible()) {
    m_sprite.SetOpacity(0);
    return -1;
  }
  if (m_active == 0 || m_p_def == nullptr || m_p_image == nullptr) return -1;
  m_elapsed_ms += ms;
  if (m_elapsed_ms >= m_duration_ms) {
    if (m_loop == 0) {
      Stop();
      return -1;
    }
    // The overshoot is discarded: a 1000 ms loop at 990 ms that receives 33 ms restarts at 0, not
    // at 23.
    m_elapsed_ms = 0;
  }
  const uint32_t flags = m_p_def->m_header.m_flags;
  // Moves the effect against the scroll so that it stays put on the map. A following effect is
  // left out because its position is an offset from the target, which is added further down.
  if (!(flags & kEffectScreenFixed) && m_p_follow == nullptr) {
    m_x -= delta.x;
    m_y -= delta.y;
  }
  const EffectFade* fade = m_p_fade;
  if (fade != nullptr) {
    // With a 200 ms fade-in, 50 ms gives 50 * 255 / 200 = 63. With a duration of 1000 and a
    // fade-out from 800, 900 ms gives 100 * 255 / 200 = 127. Where the two overlap, the fade-in
    // wins. The 64-bit product is needed because an int32_t would overflow after about 8.4 million
    // ms.
    int64_t opacity = 255;
    if (fade->m_fade_in_ms != 0 && m_elapsed_ms < fade->m_fade_in_ms) {
      opacity = int64_t{m_elapsed_ms} * 255 / std::max(fade->m_fade_in_ms, 1);
    } else if (m_elapsed_ms >= fade->m_fade_out_ms) {
      opacity = int64_t{m_duration_ms - m_elapsed_ms} * 255 / std::max(m_duration_ms - fade->m_fade_out_ms, 1);
    }
    m_sprite.SetOpacity(static_cast<int>(opacity & 0xFF));
  }
  const uint32_t frames = m_p_def->m_header.m_frame_count;
  if (frames == 0 || m_p_def->m_p_frames == nullptr) return -1;
  // Maps elapsed time onto the frame table: 500 of 1000 ms with 12 frames picks frame 6. The clamp
  // below keeps the index inside the table.
  auto n = static_cast<uint32_t>(static_cast<double>(frames) * m_elapsed_ms / std::max(m_duration_ms, 1));
  if (n >= frames) n = frames - 1;
  const EffectFrameDef& f = m_p_def->m_p_frames[n];
  // Frame cells and pivots are fractions of the image size, so one table serves both view images:
  // u 0.25 is pixel 128 in an image 512 wide.
  const auto W = static_cast<double>(m_p_image->m_width);
  const auto H = static_cast<double>(m_p_image->m_height);
  const auto cx = static_cast<int32_t>(f.m_u * W);
  const auto cy = static_cast<int32_t>(f.m_v * H);
  const auto cw = static_cast<int32_t>(f.m_w * W);
  const auto ch = static_cast<int32_t>(f.m_h * H);
  const auto px = static_cast<int32_t>(f.m_pivot_u * W);
  const auto py = static_cast<int32_t>(f.m_pivot_v * H);
  int32_t drift_x = 0;
  int32_t drift_y = 0;
  if (fade != nullptr) {
    // Velocity is in pixels per second and the drift stops at m_move_ms: at 40 with a limit of
    // 1000 ms, the shift stays at 40 pixels from then on.
    const int64_t s = std::min(m_elapsed_ms, fade->m_move_ms);
    drift_x = static_cast<int32_t>(s * fade->m_vx / 1000);
    drift_y = static_cast<int32_t>(s * fade->m_vy / 1000);
  }
  const IntPoint follow = m_p_follow != nullptr ? IntPoint{m_p_follow->m_x, m_p_follow->m_y} : IntPoint{0, 0};
  // Subtracting the pivot puts that point of the cell, not its corner, at the effect's position.
  m_sprite.SetRectNonVirtual({drift_x + follow.x + m_x - px, drift_y + follow.y + m_y - py, cw, ch});
  const BlitDescriptor& b = m_sprite.m_blit;
  if (b.m_src_x != cx || b.m_src_y != cy || b.m_src_w != cw || b.m_src_h != ch) {
    SetSpriteSource(&m_sprite, {cx, cy, cw, ch});
  }
  return 0;
}

// ---- the manager ----

void EffectManagerState::Init(EffectManagerState* state) {
  *state = EffectManagerState{};
  g_p_effects = state;
}

EffectManagerState* CurrentEffectManager() { return g_p_effects; }

EffectManagerState* SetCurrentEffectManager(EffectManagerState* state) {
  EffectManagerState* previous = g_p_effects;
  g_p_effects = state;
  return previous;
}

// Reads the header, the frame table, the width and height, then the pixel rows. Header and frames
// are read as raw bytes, so their struct layouts are the file format. On failure, whatever was
// allocated stays in def and image for the owner to free.
int ReadEffectKind(hvgl::IInputStream* stream, EffectKindDef* def, COrvexSurface* image,
                   hvgl::IMemoryAllocator* allocator) {
  EffectKindHeader& h = def->m_header;
  if (!ReadExactly(stream, &h, sizeof h)) return 0;
  // Checked before the count is used to size the frame table.
  if (h.m_frame_count < 1 || h.m_frame_count > kMaxEffectFrames) return 0;
  // An unusable rate or scale is replaced by 1, whereas bad frame coordinates below reject the
  // whole kind.
  if (!std::isfinite(h.m_fps) || h.m_fps <= 0) h.m_fps = 1;
  if (!std::isfinite(h.m_view1_scale) || h.m_view1_scale <= 0) h.m_view1_scale = 1;
  const auto bytes = static_cast<int>(sizeof(EffectFrameDef) * h.m_frame_count);
  def->m_p_frames = static_cast<EffectFrameDef*>(allocator->Alloc(bytes, &kEffectTag));
  if (def->m_p_frames == nullptr || !ReadExactly(stream, def->m_p_frames, static_cast<uint32_t>(bytes))) return 0;
  for (uint32_t i = 0; i < h.m_frame_count; ++i) {
    const EffectFrameDef& f = def->m_p_frames[i];
    for (float v : {f.m_u, f.m_v, f.m_w, f.m_h, f.m_pivot_u, f.m_pivot_v}) {
      // Tick multiplies these by the image size and converts to int32_t, which is undefined for
      // NaN or infinity; the limit also bounds the products.
      if (!std::isfinite(v) || std::fabs(v) > 65536.0f) return 0;
    }
  }
  int32_t size[2];
  if (!ReadExactly(stream, size, 8)) return 0;
  if (size[0] < 1 || size[1] < 1 || size[0] > kMaxEffectImageSide || size[1] > kMaxEffectImageSide) return 0;
  if (AllocSurfacePlanes(image, size[0], size[1], false, allocator) == 0) return 0;
  image->MarkWritten();
  for (int32_t y = 0; y < size[1]; ++y) {
    // Rows are packed in the stream but lie m_pitch apart in the surface, so each is read
    // separately.
    if (!ReadExactly(stream, image->m_pixels + static_cast<size_t>(y) * image->m_pitch,
                     static_cast<uint32_t>(size[0]) * 4u)) {
      return 0;
    }
  }
  return 1;
}

namespace {

// The view-1 image: the view-0 image scaled bilinearly by the kind's scale.
bool MakeViewOneImage(const EffectKindDef& def, COrvexSurface* view0, COrvexSurface* view1,
                      hvgl::IMemoryAllocator* allocator) {
  const double scale = def.m_header.m_view1_scale;
  const auto w = static_cast<int>(view0->m_width * scale);
  const auto h = static_cast<int>(view0->m_height * scale);
  // Sizes are truncated, so a small scale can reach zero; that fails the kind instead of creating
  // an empty image.
  if (w < 1 || h < 1 || AllocSurfacePlanes(view1, w, h, false, allocator) == 0) return false;
  BlitSurfaceOp({0, 0, w, h}, {0, 0, view0->m_width, view0->m_height}, view1, view0, kGeomBilinear, 0);
  return true;
}

int LoadKinds(EffectManagerState* s) {
  for (int k = 0; k < kEffectKindCount; ++k) {
    // Resource ids have a gap: kind 51 is 141 and kind 52 is 144.
    const int id = k < 52 ? 90 + k : 144 + (k - 52);
    CArchiveInputStream stream;
    EffectKindDef& def = s->m_p_kinds[k];
    COrvexSurface* view0 = &s->m_p_images[k];
    if (!stream.OpenResource(id) || ReadEffectKind(&stream, &def, view0, s->m_p_allocator) == 0) {
      LogBadKind(k);
      return 0;
    }
    const uint32_t flags = def.m_header.m_flags;
    COrvexSurface* view1 = &s->m_p_images[kEffectKindCount + k];
    if (!(flags & kEffectOneImage) && !MakeViewOneImage(def, view0, view1, s->m_p_allocator)) {
      LogBadKind(k);
      return 0;
    }
    if (flags & kEffectOp14) {
      char text[64];
      std::snprintf(text, sizeof text, "effect kind %d uses operator 14\n", k);
      g_err_log.Write(text);
    }
    if (flags & (kEffectAdd | kEffectSub | kEffectOp14)) {
      // Done only after the view-1 image has been scaled from view 0; premultiplying earlier would
      // apply alpha to view 1 twice.
      PremultiplySurfaceAlpha(view0);
      if (!(flags & kEffectOneImage)) PremultiplySurfaceAlpha(view1);
    }
  }
  return 1;
}

}  // namespace

// A failure returns 0 and leaves the finished stages in the state, for DestroyEffectManager to
// release.
int CreateEffectManager() {
  EffectManagerState* s = g_p_effects;
  if (s == nullptr) return 0;
  hvgl::IMemoryAllocator* allocator = &g_memory_pool9;
  // Stored first, because DestroyEffectManager does nothing while the allocator is null.
  s->m_p_allocator = allocator;
  for (int p = 0; p < kEffectPoolCount; ++p) {
    void* block = allocator->Alloc(static_cast<int>(sizeof(CEffectAnime)) * kEffectPoolSizes[p], &kEffectTag);
    if (block == nullptr) return 0;
    s->m_pools[p] = static_cast<CEffectAnime*>(block);
    for (int i = 0; i < kEffectPoolSizes[p]; ++i) new (&s->m_pools[p][i]) CEffectAnime();
  }
  void* kinds = allocator->Alloc(static_cast<int>(sizeof(EffectKindDef)) * kEffectKindCount, &kEffectTag);
  void* images = allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)) * 2 * kEffectKindCount, &kEffectTag);
  if (kinds == nullptr || images == nullptr) {
    // Neither block is in the state yet, so DestroyEffectManager could not find them.
    if (kinds != nullptr) allocator->Free(kinds);
    if (images != nullptr) allocator->Free(images);
    return 0;
  }
  s->m_p_kinds = static_cast<EffectKindDef*>(kinds);
  s->m_p_images = static_cast<COrvexSurface*>(images);
  // Every entry is constructed before loading starts, so that teardown after a partial load finds
  // valid objects and null frame pointers.
  for (int k = 0; k < kEffectKindCount; ++k) new (&s->m_p_kinds[k]) EffectKindDef();
  for (int i = 0; i < 2 * kEffectKindCount; ++i) new (&s->m_p_images[i]) COrvexSurface();
  if (LoadKinds(s) == 0) return 0;
  // Binding needs the loaded flags and images, so it comes after LoadKinds.
  for (int p = 0; p < kEffectPoolCount; ++p) {
    const int k = kBindKinds[p];
    for (int i = 0; i < kEffectPoolSizes[p]; ++i) {
      if (s->m_pools[p][i].Bind(&s->m_p_images[k], &s->m_p_kinds[k]) == 0) return 0;
    }
  }
  return 1;
}

void DestroyEffectManager() {
  EffectManagerState* s = g_p_effects;
  if (s == nullptr || s->m_p_allocator == nullptr) return;
  // Slots go first: their destructors take the sprites off the screen while the images they point
  // to still exist.
  for (int p = 0; p < kEffectPoolCount; ++p) {
    if (s->m_pools[p] == nullptr) continue;
    for (int i = 0; i < kEffectPoolSizes[p]; ++i) s->m_pools[p][i].~CEffectAnime();
    s->m_p_allocator->Free(s->m_pools[p]);
    s->m_pools[p] = nullptr;
  }
  if (s->m_p_kinds != nullptr) {
    for (int k = 0; k < kEffectKindCount; ++k) {
      if (s->m_p_kinds[k].m_p_frames != nullptr) s->m_p_allocator->Free(s->m_p_kinds[k].m_p_frames);
    }
    s->m_p_allocator->Free(s->m_p_kinds);
    s->m_p_kinds = nullptr;
  }
  if (s->m_p_images != nullptr) {
    for (int i = 0; i < 2 * kEffectKindCount; ++i) s->m_p_images[i].~COrvexSurface();
    s->m_p_allocator->Free(s->m_p_images);
    s->m_p_images = nullptr;
  }
  s->m_p_allocator = nullptr;
}

// Returns null when nothing was started, including when the pool is full; a running effect is
// never cut short to make room. The slot belongs to the pool and may be reused once it stops.
CEffectAnime* PlayEffectAnime(int kind, IntPoint pos, uint32_t depth, int loop, uint32_t bias) {
  EffectManagerState* s = g_p_effects;
  if (s == nullptr || s->m_p_kinds == nullptr || EffectsSuppressedByBattle() || kind < 0 || kind >= kEffectKindCount) {
    return nullptr;
  }
  EffectKindDef* def = &s->m_p_kinds[kind];
  const int pool = PoolOf(kind, def->m_header.m_flags);
  uint32_t index = 0;
  CEffectAnime* slot = FindFree(s, pool, &index);
  if (slot == nullptr) return nullptr;
  // A bias larger than the depth gives 0 instead of wrapping.
  const uint32_t d = depth < bias ? 0 : depth - bias;
  if (slot->Start(def, KindImage(s, kind, s->m_view), kind, d, loop, 1, nullptr) == 0) return nullptr;
  s->m_next[pool] = index + 1;
  slot->SetPos(pos);
  // Start has already ticked, but with the slot's previous position; this second tick of zero time
  // moves the sprite to pos.
  slot->Tick({0, 0}, 0);
  return slot;
}

CEffectAnime* PlayCustomEffect(COrvexSurface* image, EffectKindDef* def, EffectFade* fade, IntPoint pos,
                               uint32_t depth) {
  EffectManagerState* s = g_p_effects;
  if (s == nullptr || s->m_pools[0] == nullptr || def == nullptr || EffectsSuppressedByBattle()) return nullptr;
  // Pool 1 is not used for custom effects; without the pool 2 flag they go to pool 0.
  const int pool = (def->m_header.m_flags & kEffectPool2) ? 2 : 0;
  uint32_t index = 0;
  CEffectAnime* slot = FindFree(s, pool, &index);
  if (slot == nullptr || slot->Start(def, image, kEffectCustom, depth, 0, 1, fade) == 0) return nullptr;
  s->m_next[pool] = index + 1;
  slot->SetPos(pos);
  return slot;
}

// The elapsed time sits between the two scroll distances in the argument list.
void TickEffects(int32_t dx, int32_t ms, int32_t dy) {
  EffectManagerState* s = g_p_effects;
  if (s == nullptr) return;
  s->m_scroll_dx = dx;
  s->m_scroll_dy = dy;
  ForEachSlot(s, [&](CEffectAnime& e) {
    if (e.m_active != 0 && e.m_alive != 0) e.Tick({dx, dy}, ms);
  });
}

void StopAllEffects() {
  if (g_p_effects != nullptr) ForEachSlot(g_p_effects, [](CEffectAnime& e) { e.Stop(); });
}

void StopSpecialEffects() {
  EffectManagerState* s = g_p_effects;
  if (s == nullptr || s->m_pools[kSpecialPool] == nullptr) return;
  for (int i = 0; i < kEffectPoolSizes[kSpecialPool]; ++i) s->m_pools[kSpecialPool][i].Stop();
}

void RebindEffectsForView(int view) {
  EffectManagerState* s = g_p_effects;
  if (s == nullptr || s->m_p_kinds == nullptr || (view != 0 && view != 1)) return;
  const IntSize from = GetBattleMapImageSize(1 - view);
  const IntSize to = GetBattleMapImageSize(view);
  // Without a battle provider both sizes are zero, so the view is left unchanged and the division
  // below is avoided.
  if (from.w == 0 || from.h == 0) return;
  s->m_view = view;
  const IntPoint scroll = GetBattleMapScrollOrigin();
  ForEachSlot(s, [&](CEffectAnime& e) {
    if (e.m_active == 0 || e.m_kind == kEffectCustom || e.m_kind < 0 || e.m_kind >= kEffectKindCount) return;
    // The depth of 0 has no effect here because restart is 0.
    e.Start(&s->m_p_kinds[e.m_kind], KindImage(s, e.m_kind, view), e.m_kind, 0, e.m_loop, 0, e.m_p_fade);
    // Turns a screen position into a map position and scales it: with scroll 100 and map widths
    // 800 to 400, x 300 becomes 200 and then 100. The result has no scroll origin in it;
    // ScrollEffects adds that.
    const double x = static_cast<double>(e.m_x - scroll.x) * to.w / from.w;
    const double y = static_cast<double>(e.m_y - scroll.y) * to.h / from.h;
    e.SetPos({static_cast<int32_t>(x), static_cast<int32_t>(y)});
  });
}

// Adds the origin back to the map positions left by RebindEffectsForView. It is not repeatable: a
// second call shifts the effects again. Custom effects are skipped by both functions, and the
// sprites themselves move at their next tick.
void ScrollEffects() {
  EffectManagerState* s = g_p_effects;
  if (s == nullptr) return;
  const IntPoint origin = GetBattleMapScrollOrigin();
  ForEachSlot(s, [&](CEffectAnime& e) {
    if (e.m_active != 0 && e.m_kind != kEffectCustom) e.SetPos({origin.x + e.m_x, origin.y + e.m_y});
  });
}
