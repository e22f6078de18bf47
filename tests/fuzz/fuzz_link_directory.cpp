// The LINK directory rules on arbitrary archive images: the head is checked
// against an independent reading with both minimum counts, reads whose
// positions and sizes come from the input are clamped and must stay inside
// the image, and each resource read is decoded as the resource cache does
// (compared with the reference decoder).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/resources/link_directory.h"
#include "data/resources/resource_lz.h"
#include "foundation/byte_order.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/reference_decoders.h"

namespace {

constexpr size_t kMaxCapacity = size_t{1} << 20;

std::string Le32Bytes(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// An archive of `count` entries with block size 16 and a few resources.
std::string Archive(uint32_t count, uint32_t block, const std::vector<std::string>& resources) {
  std::string s = "LINK" + Le32Bytes(count) + Le32Bytes(block) + Le32Bytes(0);
  const size_t table = s.size();
  s.append(8 * size_t{count}, '\0');
  for (size_t i = 0; i < resources.size() && i < count; ++i) {
    while (s.size() % block) s.push_back('\0');
    const std::string entry =
        Le32Bytes(static_cast<uint32_t>(s.size() / block)) + Le32Bytes(static_cast<uint32_t>(resources[i].size()));
    s.replace(table + 8 * i, 8, entry);
    s += resources[i];
  }
  return s;
}

void CheckHead(const uint8_t* data, size_t size, uint32_t min_entries) {
  const LinkDirectoryCheck check = ParseLinkDirectory(data, size, min_entries);
  bool ok = size >= 16 && std::memcmp(data, "LINK", 4) == 0;
  const uint64_t n = size >= 16 ? byte_order::LoadLe32(data + 4) : 0;
  ok = ok && n >= min_entries && 16 + 8 * n <= size && byte_order::LoadLe32(data + 8) != 0;
  FUZZ_CHECK(ok == (check.status == LinkDirectoryStatus::kOk));
  char reason[256];
  DescribeLinkDirectoryFault(check, "fuzz.bin", min_entries, size, reason, sizeof(reason));
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const std::string packed("\0\0\0\0\0\0\0\0\x04\0\0\0\0\0\0\0\x40\x00\x41\x00", 20);
  return {
      std::string(),
      "LINK\x01\x02",
      Archive(502, 16, {packed, "plain bytes", packed}),
      Archive(828, 16, {packed}),
      Archive(3, 16, {packed, packed}),
      Archive(502, 0, {}),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint32_t k = 0; k < kResourceArchiveCount; ++k) CheckHead(data, size, kResourceArchiveMinEntries[k]);
  // The rest of the run works on any head that holds its directory.
  const LinkDirectoryCheck check = ParseLinkDirectory(data, size, 0);
  if (check.status != LinkDirectoryStatus::kOk) return 0;
  const uint32_t count = std::min<uint32_t>(check.head.entry_count, 64);
  // Reused across runs; only the guard byte after the capacity is reset.
  static std::vector<uint8_t> read;
  static std::vector<uint8_t> out(kMaxCapacity + 1);
  static std::vector<uint8_t> ref(kMaxCapacity + 1);
  for (uint32_t index = 0; index < count; ++index) {
    LinkResourceSpan span{};
    if (!FindLinkResource(data, index, size, &span)) continue;
    FUZZ_CHECK(span.start <= size && span.size <= size - span.start);
    // A read whose position and size come from the input bytes.
    const uint8_t* knobs = data + 16 + 8 * size_t{index};
    const uint32_t position = knobs[0] % 32;
    const uint32_t want =
        knobs[4] & 1 ? span.size - std::min(span.size, position) : byte_order::LoadLe32(knobs + 4) % 4096;
    const uint32_t n = ClampResourceRead(span.size, position, want);
    FUZZ_CHECK(n <= want && (n == 0 || position + n <= span.size));
    read.assign(data + span.start + position, data + span.start + position + n);
    // Decode the whole resource the way the cache does.
    if (span.size >= kPackedResourceHeaderSize) {
      const uint8_t* packed = data + span.start;
      const size_t capacity = std::min<size_t>(PackedResourceUnpackedSize(packed), kMaxCapacity);
      out[capacity] = 0xCD;
      const LzResult a = DecodeResourceLz(packed, span.size, out.data(), capacity);
      const LzResult b = orvex::test::ReferenceDecodeLz(packed, span.size, ref.data(), capacity);
      FUZZ_CHECK(a.status == b.status && a.produced == b.produced);
      FUZZ_CHECK(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(a.produced), ref.begin()));
      FUZZ_CHECK(out[capacity] == 0xCD);
    }
  }
  return 0;
}
