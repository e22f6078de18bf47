#include "tests/support/test_allocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orvex::test {

namespace {

constexpr uint32_t kGuardWord = 0xFEEDFACEu;
constexpr int kGuardBytes = 64;  // before and after each payload

size_t Rounded(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A block of `size` payload bytes: the guard before the payload, the
// payload rounded up to words, the guard after it up to the block's end.
// Only the guards are filled with the guard word and checked, not the
// payload (a surface's block is megabytes; filling it a word at a time
// before clearing it was most of a dialog's creation).
struct Spans {
  size_t payload_end;  // the words [kGuardBytes, payload_end) are the payload's
  size_t total;
};

Spans SpansOf(int size) {
  const size_t payload_end = kGuardBytes + Rounded(static_cast<size_t>(size), 4);
  return {payload_end, Rounded(payload_end + kGuardBytes, kGuardBytes)};
}

void FillGuard(uint8_t* base, size_t from, size_t to) {
  for (size_t i = from; i + 4 <= to; i += 4) std::memcpy(base + i, &kGuardWord, 4);
}

bool GuardIntact(const uint8_t* base, size_t from, size_t to) {
  for (size_t i = from; i + 4 <= to; i += 4) {
    uint32_t w;
    std::memcpy(&w, base + i, 4);
    if (w != kGuardWord) return false;
  }
  return true;
}

}  // namespace

TestAllocator::~TestAllocator() {
  for (auto& [payload, block] : blocks_) std::free(block.base);
}

bool TestAllocator::ShouldFail() {
  if (fail_after_ < 0) return false;
  if (fail_after_ == 0) return true;
  --fail_after_;
  return false;
}

void* TestAllocator::AllocAligned(int size, int alignment, const hvgl::AllocTag* tag) {
  if (size < 0 || alignment <= 0 || (alignment & (alignment - 1)) != 0 || alignment > kGuardBytes) return nullptr;
  if (ShouldFail()) return nullptr;
  const Spans spans = SpansOf(size);
  auto* base = static_cast<uint8_t*>(std::aligned_alloc(kGuardBytes, spans.total));
  if (base == nullptr) return nullptr;
  // The payload's last word keeps the guard word's bytes past `size`, as
  // when the whole block was filled before the payload's bytes.
  FillGuard(base, 0, kGuardBytes);
  FillGuard(base, kGuardBytes + static_cast<size_t>(size) / 4 * 4, spans.total);
  uint8_t* payload = base + kGuardBytes;
  std::memset(payload, 0xCD, static_cast<size_t>(size));
  Block b;
  b.size = size;
  b.alignment = alignment;
  b.tag = tag != nullptr ? *tag : hvgl::AllocTag{};
  b.base = base;
  blocks_[payload] = b;
  if (GetUsedSize() > peak_) peak_ = GetUsedSize();
  return payload;
}

void* TestAllocator::Realloc(void* p, int size, const hvgl::AllocTag* tag) { return ReallocAligned(p, size, 16, tag); }

void* TestAllocator::ReallocAligned(void* p, int size, int alignment, const hvgl::AllocTag* tag) {
  const Block* old = Find(p);
  if (p != nullptr && old == nullptr) return nullptr;
  void* q = AllocAligned(size, alignment, tag);
  if (q == nullptr) return nullptr;
  if (old != nullptr) {
    std::memcpy(q, p, static_cast<size_t>(std::min(old->size, size)));
    Free(p);
  }
  return q;
}

void TestAllocator::Free(void* p) {
  auto it = blocks_.find(p);
  if (it == blocks_.end()) return;
  std::free(it->second.base);
  blocks_.erase(it);
  ++frees_;
}

bool TestAllocator::GuardsIntact() const {
  for (const auto& [payload, block] : blocks_) {
    const auto* base = static_cast<const uint8_t*>(block.base);
    const Spans spans = SpansOf(block.size);
    if (!GuardIntact(base, 0, kGuardBytes) || !GuardIntact(base, spans.payload_end, spans.total)) return false;
  }
  return true;
}

const TestAllocator::Block* TestAllocator::Find(const void* p) const {
  auto it = blocks_.find(p);
  return it == blocks_.end() ? nullptr : &it->second;
}

int TestAllocator::GetUsedSizeByTag(int category) const {
  int n = 0;
  for (const auto& [payload, block] : blocks_) n += block.tag.category == category ? block.size : 0;
  return n;
}

int TestAllocator::GetUsedSize() const {
  int n = 0;
  for (const auto& [payload, block] : blocks_) n += block.size;
  return n;
}

int TestAllocator::GetBlockSize(const void* p) const {
  const Block* b = Find(p);
  return b != nullptr ? b->size : 0;
}

hvgl::AllocTag* TestAllocator::GetBlockTag(void* p) {
  auto it = blocks_.find(p);
  return it == blocks_.end() ? nullptr : &it->second.tag;
}

}  // namespace orvex::test
