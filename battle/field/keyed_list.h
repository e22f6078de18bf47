// Keyed lists: singly linked (key, item) lists whose nodes come from one
// fixed pool of 2048 nodes per battle world, so building and dropping lists
// during a step never allocates. Also the small pool-header, ping-pong and
// 16-bit helpers the battle layer shares.
#pragma once

#include <cstdint>

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

class IBtlFocusableObj;

inline constexpr int kKeyedListNodeCount = 2048;
inline constexpr int32_t kKeyedListAnyKey = -2;  // free nodes, the head, and "any key" for Remove

struct KeyedListNode {
  int32_t m_key = kKeyedListAnyKey;
  IBtlFocusableObj* m_ptr = nullptr;
  KeyedListNode* m_next = nullptr;
};

// Clears the three words of a pool header (rover, block, allocator).
template <class PoolHeader>
PoolHeader* InitPoolHeader(PoolHeader* header) {
  header->m_rover = 0;
  header->m_nodes = nullptr;
  header->m_allocator = nullptr;
  return header;
}

struct KeyedListNodePool {
  int32_t m_rover = 0;
  KeyedListNode* m_nodes = nullptr;
  hvgl::IMemoryAllocator* m_allocator = nullptr;
  // Adds refused for want of a free node (tests only; not battle state).
  int32_t refused_adds_for_testing = 0;

  // 1 when the 2048 nodes were allocated (tag 37) from `allocator`.
  int Create(hvgl::IMemoryAllocator* allocator);
  void Destroy();
  // The first free node from the rover on (cyclic), or null.
  KeyedListNode* TakeNode();
  // Nodes held by some list (a scan of the block; 0 without one).
  int32_t CountInUse() const;
  int32_t IndexOf(const KeyedListNode* node) const { return static_cast<int32_t>(node - m_nodes); }
};

// The keyed lists of the current battle world take their nodes from its
// pool (null when no world is current or it has none).
KeyedListNodePool* KeyedListPool();

class CKeyedList {
 public:
  // Takes its nodes from the current world's battle pool.
  CKeyedList() = default;
  // Takes its nodes from `pool` (a pool of its own, such as the AI's), never
  // from the battle's.
  explicit CKeyedList(KeyedListNodePool* pool) : pool_(pool) {}
  ~CKeyedList() { Clear(); }
  CKeyedList(const CKeyedList&) = delete;
  CKeyedList& operator=(const CKeyedList&) = delete;

  // Empty, then AddUnitsByMask(mask).
  void InitFromUnitMask(uint32_t mask);
  // Empty, then AddAll(source, duplicates allowed).
  void InitCopy(const CKeyedList& source);

  // Puts (key, ptr) in front. Nothing for a null pointer, for a pointer
  // already held when duplicates are not allowed, or when the pool is full.
  void Add(IBtlFocusableObj* ptr, int32_t key, bool allow_duplicates);
  // The units of the world's all-units list whose slot bit is in the mask.
  void AddUnitsByMask(uint32_t mask);
  void AddAll(const CKeyedList& source, bool allow_duplicates);
  // Every node holding ptr under key (kKeyedListAnyKey: any key).
  void Remove(IBtlFocusableObj* ptr, int32_t key);
  // Removes from `other` every pointer this list holds.
  void RemoveFrom(CKeyedList* other) const;
  void Clear();
  // Frees a chain of this list's nodes, lowering the count per node.
  void FreeNodes(KeyedListNode* chain);

  KeyedListNode* NodeAt(int32_t index) const;
  KeyedListNode* Find(const IBtlFocusableObj* ptr) const;
  KeyedListNode* MinKeyNode() const;
  KeyedListNode* MaxKeyNode() const;
  void SortByKey(bool ascending);
  // Slot bits of the unit items (kind 0).
  uint32_t GetUnitSlotMask() const;

  int32_t count() const { return m_count; }
  // The pool named at construction (null: the current world's).
  KeyedListNodePool* pool() const { return pool_; }

  KeyedListNode m_head;
  int32_t m_count = 0;

 private:
  KeyedListNodePool* pool_ = nullptr;

  static KeyedListNode* SplitSort(KeyedListNode* chain, bool ascending);
  static KeyedListNode* MergeChains(KeyedListNode* left, KeyedListNode* right, bool ascending);
};

struct PingPong16 {
  int16_t value = 0;
  int16_t limit = 0;
  int32_t rising = 0;
};
// Moves the value by step toward the limit or 0 and turns at either end
// (16-bit signed arithmetic), then clamps it to 0..limit.
void StepPingPongValue(PingPong16* record, int16_t step);

}  // namespace battle
