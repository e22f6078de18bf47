/*
 * Builds the symbol pool and the function set manager in allocator blocks and ties their lifetime
 * to one object. Creation makes every allocation before it constructs the manager and loads the
 * sets, so a failure needs no half-loaded state undone.
 */
#include "battle/ai/function_sets_access.h"

#include <new>

#include "battle/ai/function_sets.h"
#include "battle/ai/symbols.h"
#include "battle/digest.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle::ai {

namespace {

const hvgl::AllocTag kTag{hvgl::kAllocCategoryGame, 0, 0};

// Owns the pool and the manager it is given; the allocator is borrowed and must outlive it.
class LoadedFunctionSets final : public FunctionSetsAccess {
 public:
  LoadedFunctionSets(SymbolPool* pool, CBtlAlgoFunctionSetManager* manager, hvgl::IMemoryAllocator* allocator)
      : pool_(pool), manager_(manager), allocator_(allocator) {}
  // The manager goes first because its roots refer to nodes in the pool; the pool's block goes
  // before the header that describes it.
  ~LoadedFunctionSets() override {
    manager_->~CBtlAlgoFunctionSetManager();
    allocator_->Free(manager_);
    ReleaseSymbolPool(pool_);
    pool_->~SymbolPool();
    allocator_->Free(pool_);
  }
  CBtlAlgoFunctionSetManager* manager() override { return manager_; }
  SymbolPool* pool() override { return pool_; }
  void WriteState(StateWriter& w) const override {
    w.I32("ai.symbols", -1, "in_use", pool_->in_use);
    w.I32("ai.symbols", -1, "cursor", pool_->cursor);
  }

 private:
  SymbolPool* pool_;
  CBtlAlgoFunctionSetManager* manager_;
  hvgl::IMemoryAllocator* allocator_;
};

}  // namespace

FunctionSetsAccess* CreateFunctionSetsAccess(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr) return nullptr;
  void* header = allocator->Alloc(static_cast<int>(sizeof(SymbolPool)), &kTag);
  if (header == nullptr) return nullptr;
  auto* pool = new (header) SymbolPool();
  void* manager_block = nullptr;
  void* self = nullptr;
  // The tests stop at the first failure, and the block pointers start null, so the cleanup knows
  // which blocks were obtained.
  if (CreateSymbolPool(pool, allocator) == 0 ||
      (manager_block = allocator->Alloc(static_cast<int>(sizeof(CBtlAlgoFunctionSetManager)), &kTag)) == nullptr ||
      (self = allocator->Alloc(static_cast<int>(sizeof(LoadedFunctionSets)), &kTag)) == nullptr) {
    allocator->Free(manager_block);
    ReleaseSymbolPool(pool);
    pool->~SymbolPool();
    allocator->Free(header);
    return nullptr;
  }
  auto* manager = new (manager_block) CBtlAlgoFunctionSetManager();
  // The answer is not used: a set that fails to load does not stop the creation.
  manager->Load(allocator, pool);
  return new (self) LoadedFunctionSets(pool, manager, allocator);
}

void DestroyFunctionSetsAccess(FunctionSetsAccess* sets, hvgl::IMemoryAllocator* allocator) {
  if (sets == nullptr) return;
  // The object was built by placement new, so it is destroyed by hand and its block returned
  // separately.
  sets->~FunctionSetsAccess();
  if (allocator != nullptr) allocator->Free(sets);
}

}  // namespace battle::ai
