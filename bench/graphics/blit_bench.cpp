// Blit throughput in Mpix/s of destination pixels: portable members through
// COrvexSurface::Blit beside the same work done by memcpy (the bandwidth
// ceiling of a copy of the destination rows), by pixman (SRC, OVER and ADD
// on a8r8g8b8, scaled rows with a scale transform and pixman's nearest or
// bilinear filter; pixman is premultiplied and places its samples otherwise,
// so only throughput compares) and by the reference model (what the
// generated specialisation gains). The dispatch pair measures the cost of
// Blit against calling the table entry directly.
#include <benchmark/benchmark.h>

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

// The scaled members and their sizes: source to destination.
struct ScaledSize {
  Size src, dst;
};
constexpr ScaledSize kScaledSizes[] = {{{512, 288}, {1024, 576}},
                                       {{1024, 576}, {512, 288}},
                                       {{512, 288}, {768, 432}},
                                       {{256, 256}, {384, 384}},
                                       {{10, 10}, {20, 20}}};
constexpr MemberCase kScaledMembers[] = {
    {0x800, kMemcpy | kPixmanSrc}, {0x802, kMemcpy | kPixmanOver}, {0x807, kMemcpy | kPixmanAdd},
    {0x400, kMemcpy | kPixmanSrc}, {0x402, kMemcpy | kPixmanOver}, {0x407, kMemcpy | kPixmanAdd},
};

void FillSurface(COrvexSurface& s, std::mt19937& rng, bool depth) {
  const int64_t plane = int64_t{s.m_pitch} * s.m_height;
  for (int64_t i = 0; i < plane; ++i) {
    s.m_pixels[i] = rng();
    if (depth) s.m_depth_pixels[i] = (rng() & 0xFF000000u) | (rng() & 0xFFFF);
  }
}

// A destination and a source, with depth planes when asked, filled with
// seeded pixels of every alpha and depths that pass about half of the
// tests.
struct Scene {
  graphics_test::TestAllocator allocator;
  COrvexSurface dst;
  COrvexSurface src;

  Scene(Size size, bool depth) : Scene(size, size, depth) {}
  Scene(Size dst_size, Size src_size, bool depth) {
    AllocSurfacePlanes(&dst, dst_size.w, dst_size.h, depth, &allocator);
    AllocSurfacePlanes(&src, src_size.w, src_size.h, depth, &allocator);
    std::mt19937 rng(12345);
    FillSurface(dst, rng, depth);
    FillSurface(src, rng, depth);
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

void Ours(benchmark::State& state, uint32_t index, Size src_size, Size dst_size) {
  ScopedSse2Flag flag(index & kIndexSse2);
  Scene scene(dst_size, src_size, NeedsDepth(index));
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

void MemcpyAnchor(benchmark::State& state, Size size) {
  Scene scene(size, false);
  const size_t row_bytes = static_cast<size_t>(size.w) * 4;
  for (auto _ : state) {
    for (int y = 0; y < size.h; ++y) {
      std::memcpy(scene.dst.m_pixels + int64_t{y} * scene.dst.m_pitch,
                  scene.src.m_pixels + int64_t{y} * scene.src.m_pitch, row_bytes);
    }
    benchmark::ClobberMemory();
  }
  SetRate(state, size);
}

#ifdef ORVEX_HAVE_PIXMAN
// Unscaled when the sizes are equal; otherwise the source is scaled to the
// destination with `filter`, edges padded.
void PixmanAnchor(benchmark::State& state, pixman_op_t op, Size src_size, Size dst_size, pixman_filter_t filter) {
  Scene scene(dst_size, src_size, false);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, src_size.w, src_size.h, scene.src.m_pixels, scene.src.m_pitch * 4);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, dst_size.w, dst_size.h, scene.dst.m_pixels, scene.dst.m_pitch * 4);
  if (src_size.w != dst_size.w || src_size.h != dst_size.h) {
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(static_cast<double>(src_size.w) / dst_size.w),
                                pixman_double_to_fixed(static_cast<double>(src_size.h) / dst_size.h));
    pixman_image_set_transform(src, &scale);
    pixman_image_set_filter(src, filter, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  }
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

void RegisterMember(const MemberCase& m, Size src, Size dst, const std::string& size_name) {
  const std::string base = MemberName(m.index) + "/" + size_name + "/";
  benchmark::RegisterBenchmark((base + "ours").c_str(), Ours, m.index, src, dst);
  if (m.anchors & kMemcpy) benchmark::RegisterBenchmark((base + "anchor:memcpy").c_str(), MemcpyAnchor, dst);
#ifdef ORVEX_HAVE_PIXMAN
  const pixman_filter_t filter = (m.index & kIndexBilinear) ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST;
  const pixman_op_t op = (m.anchors & kPixmanSrc)    ? PIXMAN_OP_SRC
                         : (m.anchors & kPixmanOver) ? PIXMAN_OP_OVER
                                                     : PIXMAN_OP_ADD;
  if (m.anchors & (kPixmanSrc | kPixmanOver | kPixmanAdd)) {
    benchmark::RegisterBenchmark((base + "anchor:pixman").c_str(), PixmanAnchor, op, src, dst, filter);
  }
#endif
  if (m.anchors & kReference) {
    benchmark::RegisterBenchmark((base + "anchor:reference").c_str(), ReferenceAnchor, m.index, dst);
  }
}

int Register() {
  for (const MemberCase& m : kMembers) {
    for (Size size : kSizes) RegisterMember(m, size, size, SizeName(size));
  }
  for (const MemberCase& m : kScaledMembers) {
    for (const ScaledSize& s : kScaledSizes)
      RegisterMember(m, s.src, s.dst, SizeName(s.src) + "_to_" + SizeName(s.dst));
  }
  for (Size size : {Size{1, 1}, Size{20, 20}}) {
    benchmark::RegisterBenchmark(("Dispatch/" + SizeName(size) + "/ours").c_str(), Dispatch, size);
    benchmark::RegisterBenchmark(("Dispatch/" + SizeName(size) + "/anchor:direct").c_str(), Direct, size);
  }
  return 0;
}

const int registered = Register();

}  // namespace
