// Blit throughput in Mpix/s: portable unscaled, SSE2 unscaled opaque and portable scaled
// members through COrvexSurface::Blit beside the same work done by memcpy (the bandwidth
// ceiling of a copy), by pixman (SRC, OVER and ADD on a8r8g8b8; pixman is
// premultiplied, so only throughput compares) and by the reference model
// (what the generated specialisation gains). The dispatch pair measures the
// cost of Blit against calling the table entry directly. An SSE2 row runs
// at flag 0x200 beside its portable twin at flag 0 (anchor:portable). The
// scaled rows count destination pixels; their pixman anchor scales the
// source with a transform and pixman's nearest or bilinear filter (pixman
// places its samples otherwise, so again only throughput compares), and
// their memcpy anchor copies the destination rows.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "tests/graphics/kernels/support/test_allocator.h"

#ifdef ORVEX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{1920, 1080}, {256, 256}, {20, 20}};

// One member and its anchors.
enum Anchor : unsigned { kMemcpy = 1, kPixmanSrc = 2, kPixmanOver = 4, kPixmanAdd = 8, kReference = 16 };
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

// A destination and a source of one size, with depth planes when asked,
// filled with seeded pixels of every alpha and depths that pass about half
// of the tests. With src_off the source is that many pixels wider and the
// copy starts that many pixels into it.
struct Scene {
  graphics_test::TestAllocator allocator;
  COrvexSurface dst;
  COrvexSurface src;
  int src_off = 0;
  std::vector<uint32_t> dst_start;

  Scene(Size size, bool depth, int src_offset = 0) : src_off(src_offset) {
    AllocSurfacePlanes(&dst, size.w, size.h, depth, &allocator);
    AllocSurfacePlanes(&src, size.w + src_off, size.h, depth, &allocator);
    std::mt19937 rng(12345);
    const int64_t plane = int64_t{dst.m_pitch} * dst.m_height;
    const int64_t src_plane = int64_t{src.m_pitch} * src.m_height;
    for (int64_t i = 0; i < std::max(plane, src_plane); ++i) {
      if (i < plane) dst.m_pixels[i] = rng();
      if (i < src_plane) src.m_pixels[i] = rng();
      if (depth) {
        if (i < plane) dst.m_depth_pixels[i] = (rng() & 0xFF000000u) | (rng() & 0xFFFF);
        if (i < src_plane) src.m_depth_pixels[i] = (rng() & 0xFF000000u) | (rng() & 0xFFFF);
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
  graphics_test::TestAllocator allocator;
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
void Ours(benchmark::State& state, uint32_t index, Size size, int src_off) {
  ScopedSse2Flag flag(index & kIndexSse2);
  Scene scene(size, NeedsDepth(index), src_off);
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

#ifdef ORVEX_HAVE_PIXMAN
void PixmanAnchor(benchmark::State& state, pixman_op_t op, Size size, int src_off) {
  Scene scene(size, false, src_off);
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

std::string SizeName(Size s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

std::string MemberName(uint32_t index) {
  char text[16];
  std::snprintf(text, sizeof text, "Member_0x%03X", index);
  return text;
}

void RegisterAnchors(const std::string& base, unsigned anchors, Size size, int src_off) {
  if (anchors & kMemcpy) benchmark::RegisterBenchmark((base + "anchor:memcpy").c_str(), MemcpyAnchor, size, src_off);
#ifdef ORVEX_HAVE_PIXMAN
  if (anchors & kPixmanSrc) {
    benchmark::RegisterBenchmark((base + "anchor:pixman").c_str(), PixmanAnchor, PIXMAN_OP_SRC, size, src_off);
  }
  if (anchors & kPixmanOver) {
    benchmark::RegisterBenchmark((base + "anchor:pixman").c_str(), PixmanAnchor, PIXMAN_OP_OVER, size, src_off);
  }
  if (anchors & kPixmanAdd) {
    benchmark::RegisterBenchmark((base + "anchor:pixman").c_str(), PixmanAnchor, PIXMAN_OP_ADD, size, src_off);
  }
#endif
}

int Register() {
  for (const MemberCase& m : kMembers) {
    for (Size size : kSizes) {
      const std::string base = MemberName(m.index) + "/" + SizeName(size) + "/";
      benchmark::RegisterBenchmark((base + "ours").c_str(), Ours, m.index, size, 0);
      RegisterAnchors(base, m.anchors, size, 0);
      if (m.anchors & kReference) {
        benchmark::RegisterBenchmark((base + "anchor:reference").c_str(), ReferenceAnchor, m.index, size);
      }
    }
  }
  for (const Sse2Case& m : kSse2Members) {
    for (Size size : kSse2Sizes) {
      for (int src_off : {0, 1}) {
        const std::string base = MemberName(m.index) + "/" + SizeName(size) + (src_off != 0 ? "_srcoff1" : "") + "/";
        benchmark::RegisterBenchmark((base + "ours").c_str(), Ours, m.index, size, src_off);
        benchmark::RegisterBenchmark((base + "anchor:portable").c_str(), Ours, m.index & ~kIndexSse2, size, src_off);
        RegisterAnchors(base, m.anchors, size, src_off);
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
  for (Size size : {Size{1, 1}, Size{20, 20}}) {
    benchmark::RegisterBenchmark(("Dispatch/" + SizeName(size) + "/ours").c_str(), Dispatch, size);
    benchmark::RegisterBenchmark(("Dispatch/" + SizeName(size) + "/anchor:direct").c_str(), Direct, size);
  }
  return 0;
}

const int registered = Register();

}  // namespace
