// The battle AI's function sets: three numbered collections of 85
// expressions, read from resources 35, 36 and 37 into the world's symbol
// pool when the AI is set up. Nothing in play evaluates them yet; the
// strategies keep a pointer to one set each.
//
// Resource format: 32-bit little-endian node codes, expression after
// expression, each in pre-order and ended by the end code 0x40000015.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/ai/symbols.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle::ai {

inline constexpr int32_t kFunctionSetExpressions = 85;
inline constexpr int32_t kFunctionSetCount = 3;
inline constexpr int32_t kFunctionSetFirstResource = 35;  // set n is resource 35 + n

class CBtlAlgoFunctionSet {
 public:
  explicit CBtlAlgoFunctionSet(int32_t index = 0) : m_index(index) {}
  // Frees the roots (their pool nodes stay with the pool).
  virtual ~CBtlAlgoFunctionSet();
  CBtlAlgoFunctionSet(const CBtlAlgoFunctionSet&) = delete;
  CBtlAlgoFunctionSet& operator=(const CBtlAlgoFunctionSet&) = delete;

  // Builds the 85 empty roots and reads the resource into them: 1, or 0
  // when the roots cannot be allocated or the pool runs out. A missing
  // resource leaves 85 empty expressions (each 0); a resource that ends
  // early leaves the rest empty and the expression it cut has no value.
  int Load(hvgl::IMemoryAllocator* allocator, SymbolPool* pool, int32_t resource_id);
  // The same from the resource's bytes (null bytes: a missing resource).
  int LoadBytes(hvgl::IMemoryAllocator* allocator, SymbolPool* pool, const uint8_t* bytes, std::size_t size);

  // Root n (null outside 0..84 or before Load).
  CBtlSymbolRoot* root(int32_t n) const;
  // The value of expression n on `world`: 0 for an empty one, no value for
  // an ill-formed one or an n outside 0..84.
  int32_t Evaluate(int32_t n, const SymbolWorld* world) const;
  int32_t index() const { return m_index; }

 private:
  void Release();
  int Prepare(hvgl::IMemoryAllocator* allocator);

  CBtlSymbolRoot* m_roots = nullptr;
  hvgl::IMemoryAllocator* m_allocator = nullptr;
  int32_t m_index;
};

class CBtlAlgoFunctionSetManager {
 public:
  CBtlAlgoFunctionSetManager() = default;
  virtual ~CBtlAlgoFunctionSetManager();
  CBtlAlgoFunctionSetManager(const CBtlAlgoFunctionSetManager&) = delete;
  CBtlAlgoFunctionSetManager& operator=(const CBtlAlgoFunctionSetManager&) = delete;

  // 0 without an allocator; otherwise allocates the three sets and loads
  // them from resources 35, 36 and 37 into `pool`, and answers 1 (a set
  // that failed is logged, and its expressions stay as far as they came).
  int Load(hvgl::IMemoryAllocator* allocator, SymbolPool* pool);
  // Set 0..2, or null (outside 0..2, or before Load / after a failed one).
  CBtlAlgoFunctionSet* GetSet(int32_t index) const;

 private:
  void Release();

  CBtlAlgoFunctionSet* m_sets = nullptr;
  hvgl::IMemoryAllocator* m_allocator = nullptr;
};

}  // namespace battle::ai
