// The blit dispatcher on arbitrary requests: two surfaces of at most 32 x 32
// (with or without depth planes, possibly one surface), a descriptor over
// the whole value range and the SSE2 flag. At every geometry the result must
// equal the reference model's, bit for bit, in the variant of the table
// entry that ran, and the blit must stay inside the planes. A surface drawn
// onto itself by an SSE2 kernel is only checked to come out the same twice.
// A mismatch aborts like a crash.
//
// Input layout (little-endian; missing bytes read as 0):
//   0      flags: bit 0 destination depth, bit 1 source depth, bit 2 one
//          surface, bit 3 SSE2 flag
//   1..4   destination width and height, source width and height (1 + b % 32)
//   5..    source x, y, w, h, destination x, y, w, h (i32), opacity (u8),
//          tint, constant depth, user value (u32), depth test, depth
//          write, geometry, operator (i32)
//   then   the words of the destination block, then the source block, the
//          remaining bytes repeated.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics/kernels/reference/reference.h"
#include "graphics/surface/blit.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/graphics/kernels/support/example_rows.h"
#include "tests/support/test_allocator.h"

namespace {

constexpr size_t kHeaderBytes = 5 + 8 * 4 + 1 + 3 * 4 + 4 * 4;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : (pos_++, 0); }
  uint32_t U32() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t{U8()} << (8 * k);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // The pixel bytes after the header, repeated.
  uint32_t Word(size_t n) const {
    if (size_ <= kHeaderBytes) return 0;
    const size_t avail = size_ - kHeaderBytes;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v |= uint32_t{data_[kHeaderBytes + (4 * n + k) % avail]} << (8 * k);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Seeds are written in the same layout.
class Writer {
 public:
  void U8(uint32_t v) { s_.push_back(static_cast<char>(v & 0xFF)); }
  void U32(uint32_t v) {
    for (int k = 0; k < 4; ++k) U8(v >> (8 * k));
  }
  void Header(int flags, int dw, int dh, int sw, int sh, const BlitDescriptor& d) {
    U8(static_cast<uint32_t>(flags));
    for (int v : {dw, dh, sw, sh}) U8(static_cast<uint32_t>(v - 1));
    for (int32_t v : {d.m_src_x, d.m_src_y, d.m_src_w, d.m_src_h, d.m_dst_x, d.m_dst_y, d.m_dst_w, d.m_dst_h}) {
      U32(static_cast<uint32_t>(v));
    }
    U8(d.m_opacity);
    U32(d.m_tint);
    U32(d.m_const_depth);
    U32(d.m_user_value);
    for (int32_t v : {d.m_depth_test, d.m_depth_write, d.m_geometry, d.m_operator}) U32(static_cast<uint32_t>(v));
  }
  std::string Take() { return std::move(s_); }

 private:
  std::string s_;
};

struct Scene {
  orvex::test::TestAllocator allocator;
  COrvexSurface dst;
  COrvexSurface src_storage;
  COrvexSurface* src = nullptr;
};

bool Build(Scene& s, const uint8_t flags, int dw, int dh, int sw, int sh, const Reader& r) {
  if (AllocSurfacePlanes(&s.dst, dw, dh, (flags & 1) != 0, &s.allocator) == 0) return false;
  s.src = &s.dst;
  if ((flags & 4) == 0) {
    s.src = &s.src_storage;
    if (AllocSurfacePlanes(&s.src_storage, sw, sh, (flags & 2) != 0, &s.allocator) == 0) return false;
  }
  size_t n = 0;
  for (int64_t i = 0; i < int64_t{s.dst.m_pitch} * s.dst.m_rows; ++i) s.dst.m_pixels[i] = r.Word(n++);
  if (s.src != &s.dst) {
    for (int64_t i = 0; i < int64_t{s.src->m_pitch} * s.src->m_rows; ++i) s.src->m_pixels[i] = r.Word(n++);
  }
  return true;
}

bool SameBlock(const COrvexSurface& a, const COrvexSurface& b) {
  return std::memcmp(a.m_pixels, b.m_pixels, static_cast<size_t>(a.m_pitch) * static_cast<size_t>(a.m_rows) * 4) == 0;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  using namespace graphics_test;
  std::vector<std::string> seeds;
  for (const DispatchRow& row : kDispatchRows) {
    Writer w;
    const int flags = (row.dst_depth ? 1 : 0) | (row.src_depth ? 2 : 0) | (row.flag != 0 ? 8 : 0);
    w.Header(flags, kDispatchDstW, kDispatchDstH, kDispatchSrcW, kDispatchSrcH, row.desc);
    for (uint32_t i = 0; i < 64; ++i) w.U32(0x80402010u + 0x01030507u * i);
    seeds.push_back(w.Take());
  }
  for (const PixelRow& row : kPixelRows) {
    for (int sse2 : {0, 8}) {
      if (sse2 != 0 && row.at == kClear) continue;
      BlitDescriptor d;
      d.m_src_w = d.m_src_h = d.m_dst_w = d.m_dst_h = 1;
      d.m_geometry = row.geometry;
      d.m_operator = row.op;
      d.m_opacity = row.opacity;
      d.m_tint = row.tint;
      d.m_const_depth = row.const_depth;
      d.m_depth_test = row.test ? 1 : 0;
      d.m_depth_write = row.write ? 1 : 0;
      Writer w;
      w.Header(1 | 2 | sse2, 1, 1, 1, 1, d);
      // 1 x 1 with depth: 4 colour words, 4 depth words per surface.
      for (uint32_t v : {row.dst, row.dst, row.dst, row.dst, row.dst_z, row.dst_z, row.dst_z, row.dst_z, row.src,
                         row.src, row.src, row.src, row.src_z, row.src_z, row.src_z, row.src_z}) {
        w.U32(v);
      }
      seeds.push_back(w.Take());
    }
  }
  for (const WalkRow& row : kWalkRows) {
    BlitDescriptor d;
    d.m_dst_x = row.dst_rect.x;
    d.m_dst_y = row.dst_rect.y;
    d.m_dst_w = row.dst_rect.w;
    d.m_dst_h = row.dst_rect.h;
    d.m_src_x = row.src_rect.x;
    d.m_src_y = row.src_rect.y;
    d.m_src_w = row.src_rect.w;
    d.m_src_h = row.src_rect.h;
    Writer w;
    w.Header(0, row.dst_w, row.dst_h, row.src_w, row.src_h, d);
    for (int i = 0; i < 16; ++i) w.U32(Marker(i % 4, i / 4));
    seeds.push_back(w.Take());
  }
  // One surface drawn onto itself, shifted by a row and a column, through
  // the SSE2 opaque copy and add.
  for (int op : {0, 4}) {
    BlitDescriptor d;
    d.m_src_w = d.m_dst_w = 20;
    d.m_src_h = d.m_dst_h = 6;
    d.m_dst_x = d.m_dst_y = 1;
    d.m_operator = op;
    Writer w;
    w.Header(1 | 4 | 8, 24, 8, 24, 8, d);
    for (int i = 0; i < 64; ++i) w.U32(Marker(i % 24, i / 24));
    seeds.push_back(w.Take());
  }
  for (const ScaledRow& row : kScaledRows) {
    BlitDescriptor d;
    d.m_src_x = row.sx;
    d.m_src_w = row.sw;
    d.m_src_h = 1;
    d.m_dst_x = row.dx;
    d.m_dst_w = row.dw;
    d.m_dst_h = 1;
    d.m_geometry = row.geometry;
    for (int sse2 : {0, 8}) {
      Writer w;
      w.Header(sse2, row.dst_width, 1, row.src_width, 1, d);
      // The destination row, then the source row's values (alpha FF).
      for (int x = 0; x < SurfacePitch(row.dst_width); ++x) w.U32(0x01020304);
      for (int v : row.values) w.U32(0xFF000000u | static_cast<uint32_t>(v));
      seeds.push_back(w.Take());
    }
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r(data, size);
  const uint8_t flags = r.U8();
  const int dw = 1 + r.U8() % 32, dh = 1 + r.U8() % 32, sw = 1 + r.U8() % 32, sh = 1 + r.U8() % 32;
  BlitDescriptor d;
  d.m_src_x = r.I32();
  d.m_src_y = r.I32();
  d.m_src_w = r.I32();
  d.m_src_h = r.I32();
  d.m_dst_x = r.I32();
  d.m_dst_y = r.I32();
  d.m_dst_w = r.I32();
  d.m_dst_h = r.I32();
  d.m_opacity = r.U8();
  d.m_tint = r.U32();
  d.m_const_depth = r.U32();
  d.m_user_value = r.U32();
  d.m_depth_test = r.I32();
  d.m_depth_write = r.I32();
  d.m_geometry = r.I32();
  d.m_operator = r.I32();
  const uint32_t sse2 = (flags & 8) != 0 ? kSse2FlagSet : 0;

  Scene a, b;
  if (!Build(a, flags, dw, dh, sw, sh, r) || !Build(b, flags, dw, dh, sw, sh, r)) return 0;
  const std::vector<uint32_t> src_before(a.src->m_pixels, a.src->m_pixels + int64_t{a.src->m_pitch} * a.src->m_rows);
  {
    ScopedSse2Flag flag(sse2);
    d.m_p_source = a.src;
    a.dst.Blit(d);
  }
  FUZZ_CHECK(a.allocator.GuardsIntact());
  if (a.src != &a.dst) {
    FUZZ_CHECK(std::memcmp(a.src->m_pixels, src_before.data(), src_before.size() * 4) == 0);
  }

  const KernelTableData& table = KernelTable();
  // SSE2 kernels may read ahead of their writes, so a surface drawn onto
  // itself has no fixed result there: it must only come out the same twice.
  d.m_p_source = b.src;
  const std::optional<uint32_t> entry_index = ComputeKernelIndex(b.dst, d, sse2);
  if (a.src == &a.dst && entry_index && *entry_index < kKernelTableSize && table.entries[*entry_index].fn != nullptr &&
      blit_reference::VariantOf(table.entries[*entry_index].family, *entry_index) == blit_reference::Variant::kSse2) {
    ScopedSse2Flag flag(sse2);
    b.dst.Blit(d);
    FUZZ_CHECK(b.allocator.GuardsIntact());
    FUZZ_CHECK(SameBlock(a.dst, b.dst));
    FUZZ_CHECK(a.dst.m_flags == b.dst.m_flags);
    return 0;
  }
  blit_reference::ReferenceDispatch(b.dst, d, sse2, [&table](uint32_t index) -> std::optional<blit_reference::Variant> {
    if (table.entries[index].fn == nullptr) return std::nullopt;
    return blit_reference::VariantOf(table.entries[index].family, index);
  });
  FUZZ_CHECK(SameBlock(a.dst, b.dst));
  FUZZ_CHECK(a.dst.m_flags == b.dst.m_flags);
  return 0;
}
