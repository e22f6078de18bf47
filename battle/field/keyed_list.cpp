/*
 * Builds, filters, sorts and empties linked lists whose nodes are borrowed from a preallocated
 * pool. A node's m_ptr alone says whether it is taken: Add fills it after TakeNode hands the node
 * out, and ResetNode clears it, which gives the node back without the pool being told. Nodes hang
 * behind the dummy m_head, and m_count has to follow each node gained or lost. Additions go to the
 * front, so copying a list reverses its order. The pool must outlive its lists, as emptying a list
 * writes to its nodes.
 */
#include "battle/field/keyed_list.h"

#include <new>

#include "battle/field/field_objects.h"
#include "battle/world.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle {

namespace {

// A null m_ptr is the free mark TakeNode looks for, so the node can be taken again once this
// returns; read m_next before calling.
void ResetNode(KeyedListNode* node) {
  node->m_key = kKeyedListAnyKey;
  node->m_ptr = nullptr;
  node->m_next = nullptr;
}

}  // namespace

int KeyedListNodePool::Create(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr) return 0;
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  void* block = allocator->Alloc(static_cast<int>(sizeof(KeyedListNode) * kKeyedListNodeCount), &tag);
  if (block == nullptr) return 0;
  m_nodes = static_cast<KeyedListNode*>(block);
  for (int i = 0; i < kKeyedListNodeCount; ++i) new (&m_nodes[i]) KeyedListNode();
  m_rover = 0;
  m_allocator = allocator;
  refused_adds_for_testing = 0;
  return 1;
}

void KeyedListNodePool::Destroy() {
  if (m_nodes == nullptr || m_allocator == nullptr) return;
  m_allocator->Free(m_nodes);
  m_nodes = nullptr;
}

// The node is not marked here: until the caller stores a non-null m_ptr, another call would return
// the same one. The rover stays on the node found. With it at 2047 and that node held, n = 1 wraps
// the search to index 0.
KeyedListNode* KeyedListNodePool::TakeNode() {
  if (m_nodes == nullptr) return nullptr;
  for (int n = 0; n < kKeyedListNodeCount; ++n) {
    const int i = (m_rover + n) % kKeyedListNodeCount;
    if (m_nodes[i].m_ptr == nullptr) {
      m_rover = i;
      return &m_nodes[i];
    }
  }
  return nullptr;
}

int32_t KeyedListNodePool::CountInUse() const {
  if (m_nodes == nullptr) return 0;
  int32_t n = 0;
  for (int i = 0; i < kKeyedListNodeCount; ++i) n += m_nodes[i].m_ptr != nullptr ? 1 : 0;
  return n;
}

void CKeyedList::InitFromUnitMask(uint32_t mask) {
  Clear();
  AddUnitsByMask(mask);
}

void CKeyedList::InitCopy(const CKeyedList& source) {
  Clear();
  AddAll(source, true);
}

void CKeyedList::Add(IBtlFocusableObj* ptr, int32_t key, bool allow_duplicates) {
  if (ptr == nullptr) return;
  if (!allow_duplicates && Find(ptr) != nullptr) return;
  // A list without a pool of its own looks up the current world's pool on each addition; freeing
  // nodes needs no pool at all.
  KeyedListNodePool* pool = pool_ != nullptr ? pool_ : KeyedListPool();
  KeyedListNode* node = pool != nullptr ? pool->TakeNode() : nullptr;
  if (node == nullptr) {
    if (pool != nullptr) ++pool->refused_adds_for_testing;
    return;
  }
  node->m_key = key;
  node->m_ptr = ptr;
  node->m_next = m_head.m_next;
  m_head.m_next = node;
  ++m_count;
}

void CKeyedList::AddUnitsByMask(uint32_t mask) {
  const BattleWorld* world = CurrentWorldOrNull();
  const CKeyedList* all =
      world != nullptr && world->links().units != nullptr ? world->links().units->AllUnits() : nullptr;
  if (all == nullptr) return;
  for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) {
    // The key serves as the bit number, and the range test comes first because shifting a 32-bit
    // value by a negative count or by 32 and more is undefined.
    if (n->m_key >= 0 && n->m_key < 32 && (mask >> n->m_key) & 1u) Add(n->m_ptr, n->m_key, true);
  }
}

void CKeyedList::AddAll(const CKeyedList& source, bool allow_duplicates) {
  for (KeyedListNode* n = source.m_head.m_next; n != nullptr; n = n->m_next) Add(n->m_ptr, n->m_key, allow_duplicates);
}

void CKeyedList::Remove(IBtlFocusableObj* ptr, int32_t key) {
  KeyedListNode* prev = &m_head;
  while (prev->m_next != nullptr) {
    KeyedListNode* node = prev->m_next;
    if (node->m_ptr == ptr && (key == kKeyedListAnyKey || node->m_key == key)) {
      prev->m_next = node->m_next;
      ResetNode(node);
      --m_count;
    } else {
      // prev moves only past a node that stays, so neighbouring matches are all caught.
      prev = node;
    }
  }
}

void CKeyedList::RemoveFrom(CKeyedList* other) const {
  // On itself every node goes; the walk below would read the next link of
  // a node it has just given back to the pool.
  if (other == this) {
    other->Clear();
    return;
  }
  for (KeyedListNode* n = m_head.m_next; n != nullptr; n = n->m_next) other->Remove(n->m_ptr, kKeyedListAnyKey);
}

void CKeyedList::Clear() {
  FreeNodes(m_head.m_next);
  m_head.m_next = nullptr;
  m_count = 0;
}

// Nodes are reset but not unlinked, so the caller must detach the chain from m_head, as Clear
// does.
void CKeyedList::FreeNodes(KeyedListNode* chain) {
  while (chain != nullptr) {
    KeyedListNode* next = chain->m_next;
    ResetNode(chain);
    --m_count;
    chain = next;
  }
}

KeyedListNode* CKeyedList::NodeAt(int32_t index) const {
  if (index < 0) return m_head.m_next;
  if (index >= m_count) return nullptr;
  KeyedListNode* n = m_head.m_next;
  for (int32_t i = 0; i < index && n != nullptr; ++i) n = n->m_next;
  return n;
}

KeyedListNode* CKeyedList::Find(const IBtlFocusableObj* ptr) const {
  for (KeyedListNode* n = m_head.m_next; n != nullptr; n = n->m_next) {
    if (n->m_ptr == ptr) return n;
  }
  return nullptr;
}

// The strict comparison keeps the first of equal keys. A key of 2147483647 cannot beat the
// starting bound, so a list holding nothing else gives null.
KeyedListNode* CKeyedList::MinKeyNode() const {
  KeyedListNode* best = nullptr;
  int32_t bound = 2147483647;
  for (KeyedListNode* n = m_head.m_next; n != nullptr; n = n->m_next) {
    if (n->m_key < bound) {
      bound = n->m_key;
      best = n;
    }
  }
  return best;
}

KeyedListNode* CKeyedList::MaxKeyNode() const {
  KeyedListNode* best = nullptr;
  int32_t bound = -2147483647 - 1;
  for (KeyedListNode* n = m_head.m_next; n != nullptr; n = n->m_next) {
    if (n->m_key > bound) {
      bound = n->m_key;
      best = n;
    }
  }
  return best;
}

void CKeyedList::SortByKey(bool ascending) { m_head.m_next = SplitSort(m_head.m_next, ascending); }

// Merge sort that relinks the nodes and takes no new ones. fast moves two nodes for each one of
// slow, so slow stops at the end of the first half: four nodes split 2 and 2, five split 3 and 2.
KeyedListNode* CKeyedList::SplitSort(KeyedListNode* chain, bool ascending) {
  if (chain == nullptr || chain->m_next == nullptr) return chain;
  KeyedListNode* slow = chain;
  KeyedListNode* fast = chain->m_next->m_next;
  while (fast != nullptr) {
    fast = fast->m_next;
    slow = slow->m_next;
    if (fast != nullptr) fast = fast->m_next;
  }
  KeyedListNode* right = slow->m_next;
  slow->m_next = nullptr;
  return MergeChains(SplitSort(chain, ascending), SplitSort(right, ascending), ascending);
}

KeyedListNode* CKeyedList::MergeChains(KeyedListNode* left, KeyedListNode* right, bool ascending) {
  KeyedListNode head;
  KeyedListNode* tail = &head;
  while (left != nullptr && right != nullptr) {
    // Ties take the left node in both directions, so equal keys keep their order.
    const bool take_left = ascending ? left->m_key <= right->m_key : left->m_key >= right->m_key;
    KeyedListNode*& from = take_left ? left : right;
    tail->m_next = from;
    tail = from;
    from = from->m_next;
  }
  tail->m_next = left != nullptr ? left : right;
  return head.m_next;
}

uint32_t CKeyedList::GetUnitSlotMask() const {
  const BattleWorld* world = CurrentWorldOrNull();
  const UnitManagerLink* units = world != nullptr ? world->links().units : nullptr;
  uint32_t mask = 0;
  for (KeyedListNode* n = m_head.m_next; n != nullptr; n = n->m_next) {
    if (n->m_ptr->GetKind() != 0 || units == nullptr) continue;
    const int32_t slot = units->SlotOf(n->m_ptr);
    if (slot >= 0 && slot < 32) mask |= 1u << slot;
  }
  return mask;
}

void StepPingPongValue(PingPong16* r, int16_t step) {
  if (r->rising != 0) {
    r->value = static_cast<int16_t>(r->value + step);
    if (r->value >= r->limit) {
      r->value = r->limit;
      r->rising = 0;
    }
  } else {
    r->value = static_cast<int16_t>(r->value - step);
    if (r->value <= 0) {
      r->value = 0;
      r->rising = 1;
    }
  }
  // Needed when the limit has dropped below a falling value (50 with limit 20 and step 5 gives 45,
  // then 20), or when a 16-bit sum has wrapped negative.
  if (r->value > r->limit) r->value = r->limit;
  if (r->value < 0) r->value = 0;
}

}  // namespace battle
