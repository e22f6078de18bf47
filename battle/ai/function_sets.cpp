/*
 * Turns resource bytes into expression roots and owns the memory the roots lie in. The manager's
 * Load constructs every set in one allocator block, then has each read its resource; a set's Load
 * hands the bytes to LoadBytes, which appends code after code to the current root and moves to the
 * next root at the end code. The sets draw their nodes from one shared pool, so what an early set
 * uses is gone for a later one. Loading again first releases what was held.
 */
#include "battle/ai/function_sets.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle::ai {

namespace {

constexpr hvgl::AllocTag kSetTag{hvgl::kAllocCategoryGame, 0, 0};
// More codes than the pool can hold: a longer resource fills the pool
// before its end matters.
constexpr std::size_t kMaxResourceBytes = (static_cast<std::size_t>(kSymbolPoolNodes) + 1) * 4;

// A format with a single number may leave out b, since snprintf ignores arguments the format does
// not use. Text beyond 127 characters is cut.
void Log(const char* format, int32_t a, int32_t b = 0) {
  char line[128];
  std::snprintf(line, sizeof(line), format, a, b);
  g_err_log.Write(line);
}

}  // namespace

// --- One set ---

CBtlAlgoFunctionSet::~CBtlAlgoFunctionSet() { Release(); }

// Both pointers end null, so calling this again, or on a set that was never loaded, does nothing.
void CBtlAlgoFunctionSet::Release() {
  if (m_roots != nullptr && m_allocator != nullptr) {
    std::destroy_n(m_roots, kFunctionSetExpressions);
    m_allocator->Free(m_roots);
  }
  m_roots = nullptr;
  m_allocator = nullptr;
}

int CBtlAlgoFunctionSet::Prepare(hvgl::IMemoryAllocator* allocator) {
  // Dropping the old roots first keeps a second load from leaking their block.
  Release();
  if (allocator == nullptr) return 0;
  void* block = allocator->Alloc(static_cast<int>(sizeof(CBtlSymbolRoot) * kFunctionSetExpressions), &kSetTag);
  if (block == nullptr) {
    Log("ai: function set %d not allocated\n", m_index);
    return 0;
  }
  m_allocator = allocator;
  m_roots = static_cast<CBtlSymbolRoot*>(block);
  // The block is raw memory: every root must be constructed before AppendSymbol or the destroy_n
  // in Release touches it.
  for (int32_t i = 0; i < kFunctionSetExpressions; ++i) new (m_roots + i) CBtlSymbolRoot();
  return 1;
}

int CBtlAlgoFunctionSet::Load(hvgl::IMemoryAllocator* allocator, SymbolPool* pool, int32_t resource_id) {
  CResManFileInputStream stream;
  if (!stream.OpenResource(resource_id)) {
    Log("ai: function set %d: resource %d missing\n", m_index, resource_id);
    // Null bytes still build the roots, so a missing resource answers 1 when the allocation works.
    return LoadBytes(allocator, pool, nullptr, 0);
  }
  const uint64_t size = stream.view().GetSize();
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size < kMaxResourceBytes ? size : kMaxResourceBytes));
  const uint32_t got =
      bytes.empty() ? 0 : stream.ReadBytes(bytes.data(), 0, static_cast<uint32_t>(bytes.size()), false);
  stream.Close();
  // After a short read the zero-filled tail must go, or it would be parsed as codes of value 0.
  bytes.resize(got);
  static constexpr uint8_t kNothing = 0;  // an empty resource is not a missing one
  return LoadBytes(allocator, pool, bytes.empty() ? &kNothing : bytes.data(), bytes.size());
}

int CBtlAlgoFunctionSet::LoadBytes(hvgl::IMemoryAllocator* allocator, SymbolPool* pool, const uint8_t* bytes,
                                   std::size_t size) {
  if (Prepare(allocator) == 0) return 0;
  if (bytes == nullptr) return 1;  // a missing resource: 85 empty expressions
  if (pool == nullptr || pool->block == nullptr) {
    Log("ai: function set %d: no symbol pool\n", m_index);
    return 0;
  }
  // A tail of one to three bytes is dropped: 10 bytes give 2 codes.
  const std::size_t codes = size / 4;
  int32_t n = 0;
  for (std::size_t i = 0; i < codes && n < kFunctionSetExpressions; ++i) {
    const uint32_t code = byte_order::LoadLe32(bytes + i * 4);
    if (AppendSymbol(pool, m_roots + n, code) == 0) {
      g_err_log.Write("ai: symbol pool full\n");
      // Only an expression that already has a node is marked as cut; one not yet begun stays
      // empty. Expressions closed earlier keep their nodes although the load answers 0.
      if (m_roots[n].next != nullptr) m_roots[n].MarkCutShort();
      return 0;
    }
    // The end code has itself been appended by now, so it is part of the expression being closed.
    if (code == kEndCode) {
      m_roots[n].CloseExpression();
      ++n;
    }
  }
  if (n < kFunctionSetExpressions) {
    // The data stopped early: the expression it cut has no value, the
    // ones after it stay empty.
    Log("ai: function set %d truncated at expression %d\n", m_index, n);
    if (m_roots[n].next != nullptr) m_roots[n].MarkCutShort();
  }
  return 1;
}

CBtlSymbolRoot* CBtlAlgoFunctionSet::root(int32_t n) const {
  if (m_roots == nullptr || n < 0 || n >= kFunctionSetExpressions) return nullptr;
  return m_roots + n;
}

int32_t CBtlAlgoFunctionSet::Evaluate(int32_t n, const SymbolWorld* world) const {
  const CBtlSymbolRoot* r = root(n);
  return r != nullptr ? r->Evaluate(world) : kNoValue;
}

// --- The manager ---

CBtlAlgoFunctionSetManager::~CBtlAlgoFunctionSetManager() { Release(); }

// Destroying the sets frees each one's roots, which must happen before the block holding the sets
// goes.
void CBtlAlgoFunctionSetManager::Release() {
  if (m_sets != nullptr && m_allocator != nullptr) {
    std::destroy_n(m_sets, kFunctionSetCount);
    m_allocator->Free(m_sets);
  }
  m_sets = nullptr;
  m_allocator = nullptr;
}

int CBtlAlgoFunctionSetManager::Load(hvgl::IMemoryAllocator* allocator, SymbolPool* pool) {
  Release();
  if (allocator == nullptr) return 0;
  m_allocator = allocator;
  void* block = allocator->Alloc(static_cast<int>(sizeof(CBtlAlgoFunctionSet) * kFunctionSetCount), &kSetTag);
  if (block == nullptr) {
    g_err_log.Write("ai: function sets not allocated\n");
    return 1;
  }
  m_sets = static_cast<CBtlAlgoFunctionSet*>(block);
  // All sets are constructed before the first one loads, so Release can destroy the full count
  // whatever the loads answer.
  for (int32_t i = 0; i < kFunctionSetCount; ++i) new (m_sets + i) CBtlAlgoFunctionSet(i);
  for (int32_t i = 0; i < kFunctionSetCount; ++i) {
    if (m_sets[i].Load(allocator, pool, kFunctionSetFirstResource + i) == 0) {
      Log("ai: function set %d failed to load\n", i);
    }
  }
  return 1;  // a failed set is not reported: nothing evaluates the sets yet
}

CBtlAlgoFunctionSet* CBtlAlgoFunctionSetManager::GetSet(int32_t index) const {
  if (m_sets == nullptr || index < 0 || index >= kFunctionSetCount) return nullptr;
  return m_sets + index;
}

}  // namespace battle::ai
