// Blit throughput in Mpix/s: portable unscaled, SSE2 unscaled opaque and blend, portable and
// SSE2 scaled members through COrvexSurface::Blit beside the same work done by memcpy (the bandwidth
// ceiling of a copy), by pixman (SRC, OVER and ADD on a8r8g8b8; pixman is
// premultiplied, so only throughput compares) and by the reference model
// (what the generated specialisation gains). The dispatch pair measures the
// cost of Blit against calling the table entry directly. An SSE2 row runs
// at flag 0x200 beside its portable twin at flag 0 (anchor:portable). The
// scaled rows count destination pixels; their pixman anchor scales the
// source with a transform and pixman's nearest or bilinear filter (pixman
// places its samples otherwise, so again only throughput compares), and
// their memcpy anchor copies the destination rows.
//
// Pixels: "random" rows use seeded pixels of every alpha, which keeps an
// anchor from skipping anything; "sprite" rows (blend and add members) use
// what the game's pictures look like: runs of fully transparent and fully
// opaque pixels around soft edges, where an anchor's run skipping pays off.
// Copies and memcpy ("same_buffers" rows) run on one shared scene,
// alternated within each iteration, each timing only its own half (manual
// time, so the runner pairs them on real time).
//
// Sprites as the game draws them ("Sprite/<what>/<size>/<pixels>" rows):
// the image corpus (panels, gradients, shaded ellipses and soft strokes
// over transparent margins, tools/mkdata/gen/corpus_image.h) at the
// sprite's size, or the same picture made opaque, drawn at (17, 33) onto an
// opaque 1280 x 720 screen (larger where the sprite needs it) through
// COrvexSurface::Blit at the SSE2 flag, so the fixed cost of a blit
// (dispatch, clipping, the row schedule) counts. Pixman is given the
// premultiplied copy: OVER beside the blend, ADD beside the add blend, SRC
// beside the copies; memcpy copies the rows (both planes beside the
// depth-tested copy). The scaled sprite rows draw at 0.5x with the filter
// of the member beside pixman's scaled composite with the same filter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/surface/blit.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"
#include "tests/support/test_allocator.h"
#include "tools/mkdata/gen/corpus_image.h"

#ifdef ORVEX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// A sprite scene's source has 50 % opaque, 30 % transparent and 20 % edge
// pixels (alphas 1..254); every other scene has uniformly random words.
struct Size {
  int w, h;
  bool sprite = false;
};
constexpr Size kSizes[] = {{1920, 1080}, {256, 256}, {20, 20}};

// One member and its anchors.
// kPixmanAddBeside: pixman ADD reported beside a blend as anchor:pixman_add.
enum Anchor : unsigned {
  kMemcpy = 1,
  kPixmanSrc = 2,
  kPixmanOver = 4,
  kPixmanAdd = 8,
  kReference = 16,
  kPixmanAddBeside = 32
};
struct MemberCase {
  uint32_t index;
  unsigned anchors;
};
constexpr MemberCase kMembers[] = {
    {0x000, kMemcpy | kPixmanSrc},
    {0x0C0, kMemcpy | kPixmanSrc},
    {0x001, kPixmanOver},
    {0x1E1, kPixmanOver},
    {0x002, kPixmanOver | kReference},
    {0x012, kPixmanOver},
    {0x022, kPixmanOver},
    {0x0C2, kPixmanOver},
    {0x1F2, kPixmanOver},
    {0x003, kPixmanOver},
    {0x1F3, kPixmanOver | kReference},
    {0x004, kPixmanAdd},
    {0x006, kPixmanAdd},
    {0x1F6, kPixmanAdd},
    {0x007, kPixmanAdd},
    {0x008, kPixmanAdd},
    {0x00A, kPixmanAdd},
    {0x00B, kPixmanAdd},
};

// The SSE2 unscaled opaque rows: copy, add and subtract with their option
// sets, each at the flag and beside its portable twin.
struct Sse2Case {
  uint32_t index;
  unsigned anchors;
};
constexpr Sse2Case kSse2Members[] = {
    {0x200, kMemcpy | kPixmanSrc}, {0x220, kMemcpy | kPixmanSrc}, {0x240, kMemcpy | kPixmanSrc},
    {0x2C0, kMemcpy | kPixmanSrc}, {0x3C0, kMemcpy | kPixmanSrc}, {0x204, kMemcpy | kPixmanAdd},
    {0x2C4, kMemcpy | kPixmanAdd}, {0x208, kMemcpy | kPixmanAdd}, {0x2C8, kMemcpy | kPixmanAdd},
};
constexpr Size kSse2Sizes[] = {{1024, 576}, {1920, 1080}, {256, 256}, {20, 20}, {1, 1}};

// The portable scaled rows: nearest and bilinear ops 0, 2 and 7, source
// size to destination size.
struct ScaledSize {
  Size src, dst;
};
constexpr ScaledSize kScaledSizes[] = {
    {{512, 288}, {1024, 576}}, {{1024, 576}, {512, 288}}, {{512, 288}, {768, 432}},
    {{256, 256}, {384, 384}},  {{10, 10}, {20, 20}},
};
constexpr MemberCase kScaledMembers[] = {
    {0x800, kMemcpy | kPixmanSrc}, {0x802, kMemcpy | kPixmanOver}, {0x807, kMemcpy | kPixmanAdd},
    {0x400, kMemcpy | kPixmanSrc}, {0x402, kMemcpy | kPixmanOver}, {0x407, kMemcpy | kPixmanAdd},
};

// The SSE2 scaled rows: nearest and bilinear ops 0, 2, 4 and 6 at 2x up,
// 0.5x, 1.5x and a 256 x 256 sprite drawn at 384 x 384, each beside its
// portable twin, pixman with the row's filter and the memcpy of the
// destination rows.
constexpr ScaledSize kSse2ScaledSizes[] = {
    {{512, 288}, {1024, 576}},
    {{1024, 576}, {512, 288}},
    {{512, 288}, {768, 432}},
    {{256, 256}, {384, 384}},
};
constexpr MemberCase kSse2ScaledMembers[] = {
    {0xA00, kMemcpy | kPixmanSrc}, {0xA02, kMemcpy | kPixmanOver},
    {0xA04, kMemcpy | kPixmanAdd}, {0xA06, kMemcpy | kPixmanOver | kPixmanAddBeside},
    {0x600, kMemcpy | kPixmanSrc}, {0x602, kMemcpy | kPixmanOver},
    {0x604, kMemcpy | kPixmanAdd}, {0x606, kMemcpy | kPixmanOver | kPixmanAddBeside},
};

// The SSE2 unscaled blend rows: the normal blend with its option sets, and
// the add and subtract blends, beside pixman OVER (which multiplies per
// pixel as they do) and the memcpy ceiling.
constexpr Sse2Case kSse2BlendMembers[] = {
    {0x202, kMemcpy | kPixmanOver}, {0x212, kMemcpy | kPixmanOver}, {0x222, kMemcpy | kPixmanOver},
    {0x242, kMemcpy | kPixmanOver}, {0x2F2, kMemcpy | kPixmanOver}, {0x206, kMemcpy | kPixmanOver | kPixmanAddBeside},
    {0x2C6, kMemcpy | kPixmanOver}, {0x20A, kMemcpy | kPixmanOver},
};
constexpr Size kSse2BlendSizes[] = {{1024, 576}, {1920, 1080}, {256, 256, true}, {20, 20}, {1, 1}};

enum class Pixels { kRandom, kSprite };

// Sprite-like source pixels along a row: transparent and opaque runs of
// 8..64 pixels joined by 4-pixel alpha ramps, premultiplied (no channel
// above its alpha) so pixman reads them as it should.
class SpriteRow {
 public:
  explicit SpriteRow(std::mt19937& rng) : rng_(rng) { NextRun(); }
  uint32_t Next() {
    if (left_ == 0) NextRun();
    --left_;
    uint32_t alpha = opaque_ ? 0xFF : 0;
    if (ramp_ > 0) {
      alpha = opaque_ ? 0xFF * (5 - ramp_) / 5 : 0xFF * ramp_ / 5;
      --ramp_;
    }
    if (alpha == 0) return 0;
    const uint32_t c = rng_();
    auto channel = [&](int shift) { return (((c >> shift) & 0xFF) * alpha / 0xFF) << shift; };
    return alpha << 24 | channel(16) | channel(8) | channel(0);
  }

 private:
  void NextRun() {
    opaque_ = !opaque_;
    left_ = 8 + static_cast<int>(rng_() % 57);
    ramp_ = 4;
  }
  std::mt19937& rng_;
  bool opaque_ = true;
  int left_ = 0;
  uint32_t ramp_ = 0;
};

// A destination and a source of one size, with depth planes when asked,
// filled with seeded pixels (random, or sprite-like sources over an opaque
// background) and depths that pass about half of the tests. With src_off the
// source is that many pixels wider and the copy starts that many pixels
// into it.
struct Scene {
  orvex::test::TestAllocator allocator;
  COrvexSurface dst;
  COrvexSurface src;
  int src_off = 0;
  std::vector<uint32_t> dst_start;

  Scene(Size size, bool depth, int src_offset = 0, Pixels pixels = Pixels::kRandom) : src_off(src_offset) {
    AllocSurfacePlanes(&dst, size.w, size.h, depth, &allocator);
    AllocSurfacePlanes(&src, size.w + src_off, size.h, depth, &allocator);
    std::mt19937 rng(12345);
    const int64_t plane = int64_t{dst.m_pitch} * dst.m_height;
    const int64_t src_plane = int64_t{src.m_pitch} * src.m_height;
    SpriteRow sprite(rng);
    for (int64_t i = 0; i < std::max(plane, src_plane); ++i) {
      if (pixels == Pixels::kSprite) {
        if (i < plane) dst.m_pixels[i] = 0xFF000000u | (rng() & 0xFFFFFF);
        if (i < src_plane) src.m_pixels[i] = sprite.Next();
      } else {
        if (i < plane) dst.m_pixels[i] = rng();
        if (i < src_plane) src.m_pixels[i] = rng();
      }
      if (depth) {
        if (i < plane) dst.m_depth_pixels[i] = (rng() & 0xFF000000u) | (rng() & 0xFFFF);
        if (i < src_plane) src.m_depth_pixels[i] = (rng() & 0xFF000000u) | (rng() & 0xFFFF);
      }
    }
    if (size.sprite) {
      for (int64_t i = 0; i < src_plane; ++i) {
        const uint32_t kind = rng() % 10;
        const uint32_t alpha = kind < 5 ? 0xFF : kind < 8 ? 0 : 1 + rng() % 254;
        src.m_pixels[i] = (src.m_pixels[i] & 0xFFFFFFu) | alpha << 24;
      }
    }
    dst_start.assign(dst.m_pixels, dst.m_pixels + int64_t{dst.m_pitch} * dst.m_rows);
  }

  BlitDescriptor DescriptorFor(uint32_t index) {
    BlitDescriptor d;
    d.m_p_source = &src;
    d.m_src_x = src_off;
    d.m_src_w = d.m_dst_w = dst.m_width;
    d.m_src_h = d.m_dst_h = dst.m_height;
    d.m_operator = static_cast<int32_t>(index & 0xF);
    if (index & kIndexOpacity) d.m_opacity = 160;
    if (index & kIndexTint) d.m_tint = 0x30405060;
    d.m_depth_test = (index & kIndexDepthTest) ? 1 : 0;
    d.m_depth_write = (index & kIndexDepthWrite) ? 1 : 0;
    if (index & kIndexConstDepth) d.m_const_depth = 0x80008000;
    return d;
  }
};

// A destination and a source of different sizes for the scaled rows.
struct ScaledScene {
  orvex::test::TestAllocator allocator;
  COrvexSurface dst;
  COrvexSurface src;

  ScaledScene(Size src_size, Size dst_size, bool depth) {
    AllocSurfacePlanes(&dst, dst_size.w, dst_size.h, depth, &allocator);
    AllocSurfacePlanes(&src, src_size.w, src_size.h, depth, &allocator);
    std::mt19937 rng(12345);
    for (COrvexSurface* s : {&dst, &src}) {
      for (int64_t i = 0; i < int64_t{s->m_pitch} * s->m_height; ++i) {
        s->m_pixels[i] = rng();
        if (depth) s->m_depth_pixels[i] = (rng() & 0xFF000000u) | (rng() & 0xFFFF);
      }
    }
  }

  BlitDescriptor DescriptorFor(uint32_t index) {
    BlitDescriptor d;
    d.m_p_source = &src;
    d.m_src_w = src.m_width;
    d.m_src_h = src.m_height;
    d.m_dst_w = dst.m_width;
    d.m_dst_h = dst.m_height;
    d.m_geometry = static_cast<int32_t>((index >> 10) & 3);
    d.m_operator = static_cast<int32_t>(index & 0xF);
    if (index & kIndexOpacity) d.m_opacity = 160;
    if (index & kIndexTint) d.m_tint = 0x30405060;
    d.m_depth_test = (index & kIndexDepthTest) ? 1 : 0;
    d.m_depth_write = (index & kIndexDepthWrite) ? 1 : 0;
    if (index & kIndexConstDepth) d.m_const_depth = 0x80008000;
    return d;
  }
};

// Rates count destination pixels.
void SetRate(benchmark::State& state, Size size) {
  const double pixels = static_cast<double>(size.w) * size.h;
  state.counters["Mpix/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
}

bool NeedsDepth(uint32_t index) { return (index & (kIndexDepthTest | kIndexDepthWrite)) != 0; }

// Runs index through Blit; the flag is the index's SSE2 bit.
void Ours(benchmark::State& state, uint32_t index, Size size, int src_off, Pixels pixels) {
  ScopedSse2Flag flag(index & kIndexSse2);
  Scene scene(size, NeedsDepth(index), src_off, pixels);
  const BlitDescriptor d = scene.DescriptorFor(index);
  if (ComputeKernelIndex(scene.dst, d) != index) state.SkipWithError("descriptor does not select the member");
  for (auto _ : state) {
    scene.dst.Blit(d);
    benchmark::ClobberMemory();
  }
  SetRate(state, size);
}

// A scaled member through Blit; the flag is the index's SSE2 bit.
void ScaledOurs(benchmark::State& state, uint32_t index, Size src_size, Size dst_size) {
  ScopedSse2Flag flag(index & kIndexSse2);
  ScaledScene scene(src_size, dst_size, NeedsDepth(index));
  const BlitDescriptor d = scene.DescriptorFor(index);
  if (ComputeKernelIndex(scene.dst, d) != index) state.SkipWithError("descriptor does not select the member");
  for (auto _ : state) {
    scene.dst.Blit(d);
    benchmark::ClobberMemory();
  }
  SetRate(state, dst_size);
}

void ReferenceAnchor(benchmark::State& state, uint32_t index, Size size) {
  Scene scene(size, NeedsDepth(index));
  scene.dst.Blit(scene.DescriptorFor(index));  // fills BlitParams
  for (auto _ : state) {
    blit_reference::ReferenceBlit(scene.dst, index, blit_reference::Variant::kPortable);
    benchmark::ClobberMemory();
  }
  SetRate(state, size);
}

void MemcpyRows(Scene& scene, Size size) {
  const size_t row_bytes = static_cast<size_t>(size.w) * 4;
  for (int y = 0; y < size.h; ++y) {
    std::memcpy(scene.dst.m_pixels + int64_t{y} * scene.dst.m_pitch,
                scene.src.m_pixels + int64_t{y} * scene.src.m_pitch + scene.src_off, row_bytes);
  }
}

// The memcpy ceiling of a scaled row: copying the destination's rows.
void MemcpyAnchor(benchmark::State& state, Size size, int src_off) {
  Scene scene(size, false, src_off);
  const size_t row_bytes = static_cast<size_t>(size.w) * 4;
  for (auto _ : state) {
    for (int y = 0; y < size.h; ++y) {
      std::memcpy(scene.dst.m_pixels + int64_t{y} * scene.dst.m_pitch,
                  scene.src.m_pixels + int64_t{y} * scene.src.m_pitch + src_off, row_bytes);
    }
    benchmark::ClobberMemory();
  }
  SetRate(state, size);
}

// A copy member and memcpy over one shared scene per size and offset,
// alternated: each iteration runs both and times one of them.
void CopyPair(benchmark::State& state, uint32_t index, Size size, int src_off, bool time_ours) {
  ScopedSse2Flag flag(index & kIndexSse2);
  static std::vector<std::unique_ptr<Scene>> scenes;
  Scene* scene = nullptr;
  for (auto& s : scenes) {
    if (s->dst.m_width == size.w && s->dst.m_height == size.h && s->src_off == src_off) scene = s.get();
  }
  if (!scene) scene = scenes.emplace_back(std::make_unique<Scene>(size, false, src_off)).get();
  const BlitDescriptor d = scene->DescriptorFor(index);
  if (ComputeKernelIndex(scene->dst, d) != index) state.SkipWithError("descriptor does not select the member");
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    double timed = 0;
    for (int k = 0; k < 2; ++k) {
      const auto start = Clock::now();
      if ((k == 0) == time_ours) {
        scene->dst.Blit(d);
      } else {
        MemcpyRows(*scene, size);
      }
      benchmark::ClobberMemory();
      if (k == 0) timed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetIterationTime(timed);
  }
  SetRate(state, size);
}

#ifdef ORVEX_HAVE_PIXMAN
void PixmanAnchor(benchmark::State& state, pixman_op_t op, Size size, int src_off, Pixels pixels) {
  Scene scene(size, false, src_off, pixels);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, size.w + src_off, size.h, scene.src.m_pixels, scene.src.m_pitch * 4);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, size.w, size.h, scene.dst.m_pixels, scene.dst.m_pitch * 4);
  for (auto _ : state) {
    pixman_image_composite32(op, src, nullptr, dst, src_off, 0, 0, 0, 0, 0, size.w, size.h);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  SetRate(state, size);
}

// The source scaled to the destination with `filter`, edges padded.
void ScaledPixmanAnchor(benchmark::State& state, pixman_op_t op, pixman_filter_t filter, Size src_size, Size dst_size) {
  ScaledScene scene(src_size, dst_size, false);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, src_size.w, src_size.h, scene.src.m_pixels, scene.src.m_pitch * 4);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, dst_size.w, dst_size.h, scene.dst.m_pixels, scene.dst.m_pitch * 4);
  pixman_transform_t scale;
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(static_cast<double>(src_size.w) / dst_size.w),
                              pixman_double_to_fixed(static_cast<double>(src_size.h) / dst_size.h));
  pixman_image_set_transform(src, &scale);
  pixman_image_set_filter(src, filter, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, dst_size.w, dst_size.h);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  SetRate(state, dst_size);
}
#endif

// ---------------------------------------------------------------------------
// Sprites as the game draws them.

enum class SpriteKind { kCorpus, kOpaque };

std::string SizeName(Size s);

// The corpus picture of a size as pixel words, made opaque for kOpaque.
std::vector<uint32_t> SpritePixels(Size size, SpriteKind kind) {
  const std::string bytes = mkdata::MakeImageCorpus(size.w, size.h, 0x5B17E);
  std::vector<uint32_t> px(static_cast<size_t>(size.w) * static_cast<size_t>(size.h));
  std::memcpy(px.data(), bytes.data(), px.size() * 4);
  if (kind == SpriteKind::kOpaque) {
    for (uint32_t& p : px) p |= 0xFF000000u;
  }
  return px;
}

uint32_t Premultiplied(uint32_t p) {
  const uint32_t a = p >> 24;
  auto channel = [&](int shift) { return (((p >> shift) & 0xFF) * a / 0xFF) << shift; };
  return a << 24 | channel(16) | channel(8) | channel(0);
}

constexpr int kSpriteX = 17;
constexpr int kSpriteY = 33;

// A sprite picture and an opaque screen of at least 1280 x 720 that it is
// drawn onto at (17, 33), at the size `drawn` (the sprite's own size for
// the unscaled members); `premultiplied` fills the sprite with the
// premultiplied copy (pixman's pixels).
struct SpriteScene {
  orvex::test::TestAllocator allocator;
  COrvexSurface screen;
  COrvexSurface sprite;
  Size size, drawn;

  SpriteScene(Size sprite_size, Size drawn_size, SpriteKind kind, bool depth, bool premultiplied)
      : size(sprite_size), drawn(drawn_size) {
    AllocSurfacePlanes(&screen, std::max(1280, kSpriteX + drawn.w + 15), std::max(720, kSpriteY + drawn.h + 7), depth,
                       &allocator);
    AllocSurfacePlanes(&sprite, size.w, size.h, depth, &allocator);
    std::mt19937 rng(12345);
    for (int64_t i = 0; i < int64_t{screen.m_pitch} * screen.m_height; ++i) {
      screen.m_pixels[i] = 0xFF000000u | (rng() & 0xFFFFFF);
      if (depth) screen.m_depth_pixels[i] = (rng() & 0xFF000000u) | (rng() & 0xFFFF);
    }
    const std::vector<uint32_t> px = SpritePixels(size, kind);
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.w; ++x) {
        const uint32_t p = px[static_cast<size_t>(y) * static_cast<size_t>(size.w) + static_cast<size_t>(x)];
        sprite.m_pixels[int64_t{y} * sprite.m_pitch + x] = premultiplied ? Premultiplied(p) : p;
        if (depth) sprite.m_depth_pixels[int64_t{y} * sprite.m_pitch + x] = (rng() & 0xFF000000u) | (rng() & 0xFFFF);
      }
    }
  }

  BlitDescriptor DescriptorFor(uint32_t index) {
    BlitDescriptor d;
    d.m_p_source = &sprite;
    d.m_dst_x = kSpriteX;
    d.m_dst_y = kSpriteY;
    d.m_src_w = size.w;
    d.m_src_h = size.h;
    d.m_dst_w = drawn.w;
    d.m_dst_h = drawn.h;
    d.m_geometry = static_cast<int32_t>((index >> 10) & 3);
    d.m_operator = static_cast<int32_t>(index & 0xF);
    d.m_depth_test = (index & kIndexDepthTest) ? 1 : 0;
    d.m_depth_write = (index & kIndexDepthWrite) ? 1 : 0;
    return d;
  }
};

// Rates count the pixels drawn.
void SpriteOurs(benchmark::State& state, uint32_t index, Size size, Size drawn, SpriteKind kind) {
  ScopedSse2Flag flag(index & kIndexSse2);
  SpriteScene scene(size, drawn, kind, NeedsDepth(index), false);
  const BlitDescriptor d = scene.DescriptorFor(index);
  if (ComputeKernelIndex(scene.screen, d) != index) state.SkipWithError("descriptor does not select the member");
  for (auto _ : state) {
    scene.screen.Blit(d);
    benchmark::ClobberMemory();
  }
  SetRate(state, drawn);
}

// The sprite's rows copied onto the screen; with `depth`, the depth plane's
// rows too.
void SpriteMemcpy(benchmark::State& state, Size size, bool depth) {
  SpriteScene scene(size, size, SpriteKind::kOpaque, depth, false);
  const size_t row_bytes = static_cast<size_t>(size.w) * 4;
  for (auto _ : state) {
    for (int y = 0; y < size.h; ++y) {
      const int64_t at = int64_t{kSpriteY + y} * scene.screen.m_pitch + kSpriteX;
      std::memcpy(scene.screen.m_pixels + at, scene.sprite.m_pixels + int64_t{y} * scene.sprite.m_pitch, row_bytes);
      if (depth) {
        std::memcpy(scene.screen.m_depth_pixels + at, scene.sprite.m_depth_pixels + int64_t{y} * scene.sprite.m_pitch,
                    row_bytes);
      }
    }
    benchmark::ClobberMemory();
  }
  SetRate(state, size);
}

#ifdef ORVEX_HAVE_PIXMAN
// A scaled draw gets the transform and `filter`, edges padded.
void SpritePixman(benchmark::State& state, pixman_op_t op, pixman_filter_t filter, Size size, Size drawn,
                  SpriteKind kind) {
  SpriteScene scene(size, drawn, kind, false, true);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, size.w, size.h, scene.sprite.m_pixels, scene.sprite.m_pitch * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, scene.screen.m_width, scene.screen.m_height,
                                                 scene.screen.m_pixels, scene.screen.m_pitch * 4);
  if (size.w != drawn.w || size.h != drawn.h) {
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(static_cast<double>(size.w) / drawn.w),
                                pixman_double_to_fixed(static_cast<double>(size.h) / drawn.h));
    pixman_image_set_transform(src, &scale);
    pixman_image_set_filter(src, filter, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  }
  for (auto _ : state) {
    pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, kSpriteX, kSpriteY, drawn.w, drawn.h);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  SetRate(state, drawn);
}
#endif

constexpr Size kSpriteSizes[] = {{20, 20},   {32, 32},   {48, 48},    {64, 64},    {128, 128},
                                 {256, 256}, {640, 360}, {1280, 720}, {1920, 1080}};
struct SpriteCase {
  uint32_t index;
  const char* what;
  bool opaque_only;  // a copy: the picture's alpha does not matter
};
constexpr SpriteCase kSpriteCases[] = {
    {0x202, "blend", false},
    {0x206, "add_blend", false},
    {0x200, "copy", true},
    {0x2C0, "depth_copy", true},
};
constexpr ScaledSize kHalfSizes[] = {{{64, 64}, {32, 32}}, {{256, 256}, {128, 128}}, {{2560, 1440}, {1280, 720}}};
struct ScaledSpriteCase {
  uint32_t index;
  const char* what;
  SpriteKind kind;
};
constexpr ScaledSpriteCase kScaledSpriteCases[] = {
    {0x600, "bilinear_copy", SpriteKind::kOpaque},
    {0x602, "bilinear_blend", SpriteKind::kCorpus},
    {0xA02, "nearest_blend", SpriteKind::kCorpus},
};

void RegisterSprites() {
  for (const SpriteCase& c : kSpriteCases) {
    for (Size size : kSpriteSizes) {
      for (SpriteKind kind : {SpriteKind::kCorpus, SpriteKind::kOpaque}) {
        if (c.opaque_only && kind == SpriteKind::kCorpus) continue;
        const std::string base = std::string("Sprite/") + c.what + "/" + SizeName(size) + "/" +
                                 (kind == SpriteKind::kCorpus ? "corpus/" : "opaque/");
        benchmark::RegisterBenchmark((base + "ours").c_str(), SpriteOurs, c.index, size, size, kind);
        if (c.opaque_only) {
          benchmark::RegisterBenchmark((base + "anchor:memcpy").c_str(), SpriteMemcpy, size, NeedsDepth(c.index));
        }
#ifdef ORVEX_HAVE_PIXMAN
        const pixman_op_t op = c.index == 0x202 ? PIXMAN_OP_OVER : c.index == 0x206 ? PIXMAN_OP_ADD : PIXMAN_OP_SRC;
        benchmark::RegisterBenchmark((base + "anchor:pixman").c_str(), SpritePixman, op, PIXMAN_FILTER_NEAREST, size,
                                     size, kind);
#endif
      }
    }
  }
  for (const ScaledSpriteCase& c : kScaledSpriteCases) {
    for (const ScaledSize& s : kHalfSizes) {
      const std::string base = std::string("Sprite/") + c.what + "/" + SizeName(s.src) + "_to_" + SizeName(s.dst) +
                               (c.kind == SpriteKind::kCorpus ? "/corpus/" : "/opaque/");
      benchmark::RegisterBenchmark((base + "ours").c_str(), SpriteOurs, c.index, s.src, s.dst, c.kind);
#ifdef ORVEX_HAVE_PIXMAN
      const pixman_filter_t filter = (c.index & kIndexBilinear) ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST;
      const pixman_op_t op = (c.index & 0xF) == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
      benchmark::RegisterBenchmark((base + "anchor:pixman").c_str(), SpritePixman, op, filter, s.src, s.dst, c.kind);
#endif
    }
  }
}

void Dispatch(benchmark::State& state, Size size) {
  ScopedSse2Flag flag(0);
  Scene scene(size, false);
  const BlitDescriptor d = scene.DescriptorFor(0x002);
  for (auto _ : state) {
    scene.dst.Blit(d);
    benchmark::ClobberMemory();
  }
}

void Direct(benchmark::State& state, Size size) {
  Scene scene(size, false);
  scene.dst.Blit(scene.DescriptorFor(0x002));  // fills BlitParams
  const BlitKernel fn = KernelTable().entries[0x002].fn;
  for (auto _ : state) {
    fn(scene.dst);
    benchmark::ClobberMemory();
  }
}

std::string SizeName(Size s) { return std::to_string(s.w) + "x" + std::to_string(s.h) + (s.sprite ? "_sprite" : ""); }

std::string MemberName(uint32_t index) {
  char text[16];
  std::snprintf(text, sizeof text, "Member_0x%03X", index);
  return text;
}

// The anchors of one row; memcpy pairs with the copy on shared buffers in
// rows of its own.
void RegisterAnchors(const std::string& base, uint32_t index, unsigned anchors, Size size, int src_off, Pixels pixels) {
  if ((anchors & kMemcpy) && pixels == Pixels::kRandom) {
    benchmark::RegisterBenchmark((base + "same_buffers/ours").c_str(), CopyPair, index, size, src_off, true)
        ->UseManualTime();
    benchmark::RegisterBenchmark((base + "same_buffers/anchor:memcpy").c_str(), CopyPair, index, size, src_off, false)
        ->UseManualTime();
  }
#ifdef ORVEX_HAVE_PIXMAN
  const pixman_op_t op = (anchors & kPixmanSrc)    ? PIXMAN_OP_SRC
                         : (anchors & kPixmanOver) ? PIXMAN_OP_OVER
                                                   : PIXMAN_OP_ADD;
  if (anchors & (kPixmanSrc | kPixmanOver | kPixmanAdd)) {
    benchmark::RegisterBenchmark((base + "anchor:pixman").c_str(), PixmanAnchor, op, size, src_off, pixels);
  }
  if (anchors & kPixmanAddBeside) {
    benchmark::RegisterBenchmark((base + "anchor:pixman_add").c_str(), PixmanAnchor, PIXMAN_OP_ADD, size, src_off,
                                 pixels);
  }
#endif
}

const char* PixelsName(Pixels pixels) { return pixels == Pixels::kSprite ? "sprite/" : "random/"; }

int Register() {
  for (const MemberCase& m : kMembers) {
    const bool blends = (m.anchors & (kPixmanOver | kPixmanAdd)) != 0;
    for (Size size : kSizes) {
      for (Pixels pixels : {Pixels::kRandom, Pixels::kSprite}) {
        if (pixels == Pixels::kSprite && !blends) continue;
        const std::string base = MemberName(m.index) + "/" + SizeName(size) + "/" + PixelsName(pixels);
        benchmark::RegisterBenchmark((base + "ours").c_str(), Ours, m.index, size, 0, pixels);
        RegisterAnchors(base, m.index, m.anchors, size, 0, pixels);
        if ((m.anchors & kReference) && pixels == Pixels::kRandom) {
          benchmark::RegisterBenchmark((base + "anchor:reference").c_str(), ReferenceAnchor, m.index, size);
        }
      }
    }
  }
  for (const Sse2Case& m : kSse2Members) {
    for (Size size : kSse2Sizes) {
      for (int src_off : {0, 1}) {
        const std::string base = MemberName(m.index) + "/" + SizeName(size) + (src_off != 0 ? "_srcoff1" : "") + "/";
        benchmark::RegisterBenchmark((base + "ours").c_str(), Ours, m.index, size, src_off, Pixels::kRandom);
        benchmark::RegisterBenchmark((base + "anchor:portable").c_str(), Ours, m.index & ~kIndexSse2, size, src_off,
                                     Pixels::kRandom);
        RegisterAnchors(base, m.index, m.anchors, size, src_off, Pixels::kRandom);
      }
    }
  }
  for (const MemberCase& m : kScaledMembers) {
    for (const ScaledSize& s : kScaledSizes) {
      const std::string base = MemberName(m.index) + "/" + SizeName(s.src) + "_to_" + SizeName(s.dst) + "/";
      benchmark::RegisterBenchmark((base + "ours").c_str(), ScaledOurs, m.index, s.src, s.dst);
      if (m.anchors & kMemcpy) benchmark::RegisterBenchmark((base + "anchor:memcpy").c_str(), MemcpyAnchor, s.dst, 0);
#ifdef ORVEX_HAVE_PIXMAN
      const pixman_filter_t filter = (m.index & kIndexBilinear) ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST;
      const pixman_op_t op = (m.anchors & kPixmanSrc)    ? PIXMAN_OP_SRC
                             : (m.anchors & kPixmanOver) ? PIXMAN_OP_OVER
                                                         : PIXMAN_OP_ADD;
      benchmark::RegisterBenchmark((base + "anchor:pixman").c_str(), ScaledPixmanAnchor, op, filter, s.src, s.dst);
#endif
    }
  }
  for (const MemberCase& m : kSse2ScaledMembers) {
    for (const ScaledSize& s : kSse2ScaledSizes) {
      const std::string base = MemberName(m.index) + "/" + SizeName(s.src) + "_to_" + SizeName(s.dst) + "/";
      benchmark::RegisterBenchmark((base + "ours").c_str(), ScaledOurs, m.index, s.src, s.dst);
      benchmark::RegisterBenchmark((base + "anchor:portable").c_str(), ScaledOurs, m.index & ~kIndexSse2, s.src, s.dst);
      benchmark::RegisterBenchmark((base + "anchor:memcpy").c_str(), MemcpyAnchor, s.dst, 0);
#ifdef ORVEX_HAVE_PIXMAN
      const pixman_filter_t filter = (m.index & kIndexBilinear) ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST;
      const pixman_op_t op = (m.anchors & kPixmanSrc)    ? PIXMAN_OP_SRC
                             : (m.anchors & kPixmanOver) ? PIXMAN_OP_OVER
                                                         : PIXMAN_OP_ADD;
      benchmark::RegisterBenchmark((base + "anchor:pixman").c_str(), ScaledPixmanAnchor, op, filter, s.src, s.dst);
      if (m.anchors & kPixmanAddBeside) {
        benchmark::RegisterBenchmark((base + "anchor:pixman_add").c_str(), ScaledPixmanAnchor, PIXMAN_OP_ADD, filter,
                                     s.src, s.dst);
      }
#endif
    }
  }
  for (const Sse2Case& m : kSse2BlendMembers) {
    for (Size size : kSse2BlendSizes) {
      for (Pixels pixels : {Pixels::kRandom, Pixels::kSprite}) {
        const std::string base = MemberName(m.index) + "/" + SizeName(size) + "/" + PixelsName(pixels);
        benchmark::RegisterBenchmark((base + "ours").c_str(), Ours, m.index, size, 0, pixels);
        benchmark::RegisterBenchmark((base + "anchor:portable").c_str(), Ours, m.index & ~kIndexSse2, size, 0, pixels);
        RegisterAnchors(base, m.index, m.anchors, size, 0, pixels);
      }
    }
  }
  RegisterSprites();
  for (Size size : {Size{1, 1}, Size{20, 20}}) {
    benchmark::RegisterBenchmark(("Dispatch/" + SizeName(size) + "/ours").c_str(), Dispatch, size);
    benchmark::RegisterBenchmark(("Dispatch/" + SizeName(size) + "/anchor:direct").c_str(), Direct, size);
  }
  return 0;
}

const int registered = Register();

}  // namespace
