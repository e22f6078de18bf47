/*
 * Carves all storage of the message layer out of one work buffer and builds staging areas, block
 * pools, message lists, rings and event sets on it, beside the records for worker threads. A
 * message node occupies a run of pool blocks: it is allocated as filling, marked ready, taken by a
 * reader and at last freed, and it stays linked in its list until then. Lists, pools and rings
 * have their own locks; where two are needed, the list's is taken before the pool's. The work
 * buffer has to outlive whatever was carved from it.
 */
#include "net/buffers.h"

#include <chrono>
#include <cstring>
#include <new>

#include "net/context.h"
#include "platform/thread.h"

namespace {

uint32_t Round16(uint32_t n) { return (n + 15u) & ~15u; }

// Node links: first block index + 1 (0 = none).
HvolNetMessageNode* NodeAtLink(HvolNetBlockPool* pool, uint32_t link) {
  if (link == 0) return nullptr;
  // Link 3 is block 2, at blocks + 2 * block_size.
  return reinterpret_cast<HvolNetMessageNode*>(pool->blocks + static_cast<size_t>(link - 1) * pool->block_size);
}

}  // namespace

// ---- Work buffer ------------------------------------------------------------

HvolResult hvolNetWorkBufferInitialize(HvolContext* context, HvolNetWorkBuffer* buffer, uint32_t size) {
  // Zeroed before the checks, so that after a failure begin is null and hvolNetWorkBufferAlloc
  // refuses.
  std::memset(buffer, 0, sizeof(*buffer));
  if (size == 0) return hvol::kNetInvalidSize;
  size = Round16(size);
  buffer->begin = static_cast<uint8_t*>(hvolAlloc(context, 16, size, "hvolNetWorkBufferInitialize"));
  if (!buffer->begin) return hvol::kNetAllocFailed;
  buffer->size = size;
  return 0;
}

void hvolNetWorkBufferFinalize(HvolContext* context, HvolNetWorkBuffer* buffer) {
  hvolFree(context, buffer->begin);
  std::memset(buffer, 0, sizeof(*buffer));
}

HvolResult hvolNetWorkBufferAlloc(HvolNetWorkBuffer* buffer, void** out, uint32_t size) {
  uint32_t rounded = Round16(size);
  // Compared by subtraction because next never passes size, whereas next + rounded could wrap.
  // Rounding each piece keeps the next one 16-aligned. Single pieces cannot be given back; the
  // memory returns as a whole in hvolNetWorkBufferFinalize.
  if (!buffer->begin || rounded > buffer->size - buffer->next) {
    *out = nullptr;
    return hvol::kNetAllocFailed;
  }
  *out = buffer->begin + buffer->next;
  buffer->next += rounded;
  return 0;
}

// ---- Staging ----------------------------------------------------------------

HvolResult hvolNetStagingInitialize(HvolNetWorkBuffer* buffer, HvolNetStaging* staging, uint32_t size) {
  std::memset(staging, 0, sizeof(*staging));
  // A size of 0 is valid and gives a staging area without room.
  if (size == 0) return 0;
  void* p = nullptr;
  if (HvolResult r = hvolNetWorkBufferAlloc(buffer, &p, size); r != 0) return r;
  staging->start = static_cast<uint8_t*>(p);
  staging->size = size;
  return 0;
}

void hvolNetStagingReset(HvolNetStaging* staging) {
  staging->read = 0;
  staging->write = 0;
}

uint32_t hvolNetStagingFree(const HvolNetStaging* staging) { return staging->size - staging->write; }
uint32_t hvolNetStagingUnread(const HvolNetStaging* staging) { return staging->write - staging->read; }

HvolResult hvolNetStagingAppend(HvolNetStaging* staging, const void* data, uint32_t length) {
  // Space already read is not reused until everything is read. With size 100, write at 80 and read
  // at 60 there is room for 20 bytes; consuming up to 80 resets both offsets and makes it 100.
  if (length > hvolNetStagingFree(staging)) return hvol::kNetNoRoom;
  std::memcpy(staging->start + staging->write, data, length);
  staging->write += length;
  return 0;
}

// The position is an offset from the start of the area, not a number of bytes to skip.
HvolResult hvolNetStagingConsume(HvolNetStaging* staging, uint32_t position) {
  if (position < staging->read || position > staging->write) return hvol::kNetInvalidArgument;
  staging->read = position;
  if (staging->read == staging->write) hvolNetStagingReset(staging);
  return 0;
}

// ---- Pools and lists ----------------------------------------------------------

HvolResult hvolNetPoolInitialize(HvolNetBlockPool* pool, HvolNetWorkBuffer* buffer, uint32_t region_size,
                                 uint32_t block_size) {
  if (region_size < 16 || block_size == 0) return hvol::kNetInvalidSize;
  region_size &= ~15u;
  void* p = nullptr;
  if (HvolResult r = hvolNetWorkBufferAlloc(buffer, &p, region_size); r != 0) return r;
  pool->block_size = block_size;
  pool->count = region_size / (block_size + sizeof(HvolNetPoolEntry));
  pool->in_use = 0;
  pool->table = static_cast<HvolNetPoolEntry*>(p);
  // Blocks start 16-aligned after the table.
  uint32_t table_bytes = Round16(pool->count * static_cast<uint32_t>(sizeof(HvolNetPoolEntry)));
  // The count was worked out before the table size was rounded up to 16, so the rounding can push
  // the last block past the region; that block is given up.
  if (table_bytes + pool->count * block_size > region_size && pool->count > 0) --pool->count;
  pool->blocks = static_cast<uint8_t*>(p) + table_bytes;
  for (uint32_t i = 0; i < pool->count; ++i) pool->table[i] = HvolNetPoolEntry{i * block_size, 0};
  return 0;
}

void hvolNetPoolFinalize(HvolNetBlockPool* pool) {
  pool->count = 0;
  pool->in_use = 0;
}

// First fit over the table, where mark 0 is a free block, 1 a block inside a run and 2 its last
// block. With blocks of 128, 300 bytes need (300 + 127) / 128 = 3 blocks, marked 1, 1, 2. Zero
// bytes or no long enough gap give -1.
int32_t hvolNetPoolAllocRun(HvolNetBlockPool* pool, uint32_t bytes) {
  const uint32_t k = (bytes + pool->block_size - 1) / pool->block_size;
  std::lock_guard<platform::RecursiveLock> lock(pool->lock);
  if (k == 0 || k > pool->count) return -1;
  uint32_t run = 0;
  for (uint32_t i = 0; i < pool->count; ++i) {
    if (pool->table[i].mark != 0) {
      run = 0;
      continue;
    }
    if (++run == k) {
      uint32_t first = i + 1 - k;
      for (uint32_t j = first; j < i; ++j) pool->table[j].mark = 1;
      pool->table[i].mark = 2;
      pool->in_use += k;
      return static_cast<int32_t>(first);
    }
  }
  return -1;
}

// Clears marks up to and including the 2 that ends the run, so first has to be the run's first
// block: starting in the middle would leave the front marked. A block that is already free ends
// the walk at once.
void hvolNetPoolFreeRun(HvolNetBlockPool* pool, uint32_t first) {
  std::lock_guard<platform::RecursiveLock> lock(pool->lock);
  uint32_t cleared = 0;
  for (uint32_t i = first; i < pool->count; ++i) {
    uint32_t mark = pool->table[i].mark;
    if (mark == 0) break;
    pool->table[i].mark = 0;
    ++cleared;
    if (mark == 2) break;
  }
  pool->in_use -= cleared;
}

HvolResult hvolNetListInitialize(HvolNetMessageList* list, HvolNetBlockPool* pool, uint32_t capacity) {
  list->first = list->last = 0;
  list->count = 0;
  list->capacity = capacity;
  list->active = true;
  list->pool = pool;
  return 0;
}

void hvolNetListFinalize(HvolNetMessageList* list) {
  std::lock_guard<platform::RecursiveLock> lock(list->lock);
  uint32_t link = list->first;
  while (link != 0) {
    HvolNetMessageNode* node = NodeAtLink(list->pool, link);
    // Read before the run is freed, because the pool may hand those blocks to another thread right
    // after.
    uint32_t next = node->next;
    hvolNetPoolFreeRun(list->pool, node->first_block);
    link = next;
  }
  list->first = list->last = 0;
  list->count = 0;
  list->capacity = 0;
  list->active = false;
}

// Stops new allocations and takes, but leaves the nodes linked, so holders can still free theirs.
void hvolNetListDeactivate(HvolNetMessageList* list) {
  std::lock_guard<platform::RecursiveLock> lock(list->lock);
  list->capacity = 0;
  list->active = false;
}

// Counts nodes in every state, so a taken node keeps the list from being empty until it is freed.
uint32_t hvolNetListCount(HvolNetMessageList* list) {
  std::lock_guard<platform::RecursiveLock> lock(list->lock);
  return list->count;
}

bool hvolNetListIsEmpty(HvolNetMessageList* list) { return hvolNetListCount(list) == 0; }

HvolNetMessageNode* hvolNetNodeAt(HvolNetMessageList* list, uint32_t link) { return NodeAtLink(list->pool, link); }

uint32_t hvolNetNodeLink(HvolNetMessageList* /*list*/, const HvolNetMessageNode* node) {
  return node ? node->first_block + 1 : 0;
}

uint8_t* hvolNetNodeBytes(HvolNetMessageNode* node) { return reinterpret_cast<uint8_t*>(node) + node->bytes; }

HvolNetMessageNode* hvolNetNodeAlloc(HvolNetMessageList* list, uint32_t size, uint32_t kind,
                                     const HvolNetAddress* address, uint16_t port, HvolResult* error) {
  std::lock_guard<platform::RecursiveLock> lock(list->lock);
  if (!list->active || list->count >= list->capacity) {
    *error = hvol::kNetNoNode;
    return nullptr;
  }
  int32_t first = hvolNetPoolAllocRun(list->pool, static_cast<uint32_t>(sizeof(HvolNetMessageNode)) + size);
  if (first < 0) {
    *error = hvol::kNetNoRoom;
    return nullptr;
  }
  HvolNetMessageNode* node = NodeAtLink(list->pool, static_cast<uint32_t>(first) + 1);
  std::memset(node, 0, sizeof(*node));
  // Readers skip a filling node, so the caller can write the bytes without the lock and then
  // publish them with hvolNetNodeSetState.
  node->state = kNodeFilling;
  node->first_block = static_cast<uint32_t>(first);
  if (address) node->address = *address;
  node->port = port;
  node->kind = static_cast<uint16_t>(kind);
  node->length = size;
  node->bytes = sizeof(HvolNetMessageNode);
  const uint32_t link = static_cast<uint32_t>(first) + 1;
  node->prev = list->last;
  if (list->last) NodeAtLink(list->pool, list->last)->next = link;
  list->last = link;
  if (!list->first) list->first = link;
  ++list->count;
  *error = 0;
  return node;
}

// The neighbours are relinked before the run goes back to the pool, since the node's own links may
// be overwritten after that. The node must belong to this list.
void hvolNetNodeFree(HvolNetMessageList* list, HvolNetMessageNode* node) {
  std::lock_guard<platform::RecursiveLock> lock(list->lock);
  const uint32_t link = node->first_block + 1;
  if (node->prev) {
    NodeAtLink(list->pool, node->prev)->next = node->next;
  } else {
    list->first = node->next;
  }
  if (node->next) {
    NodeAtLink(list->pool, node->next)->prev = node->prev;
  } else {
    list->last = node->prev;
  }
  (void)link;
  --list->count;
  hvolNetPoolFreeRun(list->pool, node->first_block);
}

// Changing the state under the lock also makes the bytes written before it visible to the thread
// that takes the node.
void hvolNetNodeSetState(HvolNetMessageList* list, HvolNetMessageNode* node, uint32_t state) {
  std::lock_guard<platform::RecursiveLock> lock(list->lock);
  node->state = state;
}

namespace {

// Takes the oldest ready node that pred accepts; a ready node can overtake an older one still
// being filled. The node is only marked, so no other reader gets it, and the taker has to free it.
// pred runs under the list's lock.
template <class Pred>
HvolNetMessageNode* TakeFirst(HvolNetMessageList* list, Pred pred) {
  std::lock_guard<platform::RecursiveLock> lock(list->lock);
  if (!list->active) return nullptr;
  for (uint32_t link = list->first; link != 0;) {
    HvolNetMessageNode* node = NodeAtLink(list->pool, link);
    if (node->state == kNodeReady && pred(node)) {
      node->state = kNodeTaken;
      return node;
    }
    link = node->next;
  }
  return nullptr;
}

}  // namespace

HvolNetMessageNode* hvolNetListTakeReady(HvolNetMessageList* list) {
  return TakeFirst(list, [](HvolNetMessageNode*) { return true; });
}

HvolNetMessageNode* hvolNetListTakeReadyKind(HvolNetMessageList* list, uint32_t kind_mask) {
  return TakeFirst(list, [kind_mask](HvolNetMessageNode* n) { return (n->kind & kind_mask) != 0; });
}

HvolNetMessageNode* hvolNetListTakeReadyTo(HvolNetMessageList* list, uint32_t kind_mask, const HvolNetAddress* address,
                                           uint16_t port) {
  return TakeFirst(list, [&](HvolNetMessageNode* n) {
    return (n->kind & kind_mask) != 0 && n->port == port && hvolNetAddressEqual(&n->address, address);
  });
}

// ---- Rings ------------------------------------------------------------------

HvolResult hvolNetRingInitialize(HvolNetRing* ring, HvolNetWorkBuffer* buffer, uint32_t kind, uint32_t capacity) {
  // Push and pop copy exactly this many bytes, so the caller's entry has to match the ring's kind.
  uint32_t entry_size;
  switch (kind) {
    case kRingSendRequests:
    case kRingReleases:
    case kRingSent:
      entry_size = 4;
      break;
    case kRingReceived:
      entry_size = sizeof(HvolNetReceivedEntry);
      break;
    default:
      return static_cast<HvolResult>(-1);
  }
  if (capacity == 0) return hvol::kNetInvalidArgument;
  void* p = nullptr;
  if (HvolResult r = hvolNetWorkBufferAlloc(buffer, &p, entry_size * capacity); r != 0) return r;
  ring->buffer = static_cast<uint8_t*>(p);
  ring->write = ring->read = ring->count = 0;
  ring->capacity = capacity;
  ring->entry_size = entry_size;
  ring->kind = kind;
  return 0;
}

void hvolNetRingFinalize(HvolNetRing* ring) {
  std::lock_guard<platform::RecursiveLock> lock(ring->lock);
  ring->count = 0;
  ring->capacity = 0;
}

HvolResult hvolNetRingPush(HvolNetRing* ring, const void* entry) {
  std::lock_guard<platform::RecursiveLock> lock(ring->lock);
  // The count tells full from empty, as read equals write in both cases: with capacity 3, three
  // pushes bring write back to 0. After finalize the capacity is 0 and this test also keeps the
  // modulo below from dividing by zero.
  if (ring->count >= ring->capacity) return hvol::kNetNoRoom;
  std::memcpy(ring->buffer + ring->write * ring->entry_size, entry, ring->entry_size);
  ring->write = (ring->write + 1) % ring->capacity;
  ++ring->count;
  return 0;
}

uint32_t hvolNetRingPop(HvolNetRing* ring, void* entry) {
  std::lock_guard<platform::RecursiveLock> lock(ring->lock);
  uint32_t before = ring->count;
  if (before == 0) return 0;
  std::memcpy(entry, ring->buffer + ring->read * ring->entry_size, ring->entry_size);
  ring->read = (ring->read + 1) % ring->capacity;
  --ring->count;
  // The count from before the pop: 0 means nothing was copied, 1 that this was the last entry.
  return before;
}

// The answer holds only for the moment; another thread may fill the ring before the caller pushes,
// so the push result still counts.
bool hvolNetRingHasRoom(HvolNetRing* ring) {
  if (!ring) return false;
  std::lock_guard<platform::RecursiveLock> lock(ring->lock);
  return ring->count < ring->capacity;
}

uint32_t hvolNetRingCount(HvolNetRing* ring) {
  std::lock_guard<platform::RecursiveLock> lock(ring->lock);
  return ring->count;
}

// ---- Event sets ---------------------------------------------------------------

HvolNetEventSet* hvolNetEventSetCreate(HvolNetWorkBuffer* buffer) {
  void* p = nullptr;
  if (hvolNetWorkBufferAlloc(buffer, &p, sizeof(HvolNetEventSet)) != 0) return nullptr;
  return new (p) HvolNetEventSet;
}

void hvolNetEventSetClose(HvolNetEventSet* set) {
  // Only the destructor runs, because the memory belongs to the work buffer.
  if (set) set->~HvolNetEventSet();
}

// Wakes under the lock: a waiter that sees the bit cannot return (and its
// owner close the set) before the signaller is done with the set.
void hvolNetEventSetSignal(HvolNetEventSet* set, uint32_t bit) {
  std::lock_guard<std::mutex> lock(set->mutex);
  set->mask |= bit;
  set->signalled.notify_all();
}

void hvolNetEventSetReset(HvolNetEventSet* set, uint32_t bit) {
  std::lock_guard<std::mutex> lock(set->mutex);
  set->mask &= ~bit;
}

void hvolNetEventSetResetAll(HvolNetEventSet* set) {
  std::lock_guard<std::mutex> lock(set->mutex);
  set->mask = 0;
}

// A negative timeout waits without limit, 0 only looks, and a positive one waits that many
// milliseconds. Bits outside the four tested here do not end a wait.
uint32_t hvolNetEventSetWait(HvolNetEventSet* set, int32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(set->mutex);
  auto any = [set] { return (set->mask & (kEventBit0 | kEventBit1 | kEventBit2 | kEventBit3)) != 0; };
  if (timeout_ms < 0) {
    set->signalled.wait(lock, any);
  } else if (timeout_ms == 0) {
    if (!any()) return kEventTimeout;
  } else if (!set->signalled.wait_for(lock, std::chrono::milliseconds(timeout_ms), any)) {
    return kEventTimeout;
  }
  // Hands out one bit per call, the earliest in this list, and leaves the others set: with bits 1
  // and 3 set, this call returns bit 1 and the next one bit 3.
  for (uint32_t bit : {kEventBit0, kEventBit1, kEventBit2, kEventBit3}) {
    if (set->mask & bit) {
      set->mask &= ~bit;
      return bit;
    }
  }
  return kEventFailed;
}

// ---- Thread records -------------------------------------------------------------

namespace {

struct Trampoline {
  HvolNetThreadRecord* record;
  int (*entry)(void*);
  void* argument;
};

// Copies the start data and frees its block before the entry runs. The release store comes after
// the entry has returned, so a thread that sees alive as false also sees what the entry wrote. The
// record is still used here, so it has to outlive the entry.
int RunThread(void* raw) {
  Trampoline t = *static_cast<Trampoline*>(raw);
  HvolContext* context = t.record->context;
  hvolFree(context, raw);
  int code = t.entry(t.argument);
  t.record->alive.store(false, std::memory_order_release);
  return code;
}

constexpr std::size_t kWorkerStack = 256 * 1024;

}  // namespace

HvolResult hvolNetThreadIDInit(HvolContext* context, HvolNetThreadRecord** record) {
  *record = hvol::New<HvolNetThreadRecord>(context, "hvolNetThreadIDInit");
  if (!*record) return hvol::kNetAllocFailed;
  (*record)->context = context;
  return 0;
}

// Joins before deleting the record that RunThread writes to. It blocks until the entry returns, so
// the worker has to be told to stop first and must not call this itself.
void hvolNetThreadIDDelete(HvolContext* context, HvolNetThreadRecord* record) {
  if (!record) return;
  if (record->thread) {
    record->thread->Join();
    hvol::Delete(context, record->thread);
    record->thread = nullptr;
  }
  hvol::Delete(context, record);
}

HvolResult hvolNetThreadStart(HvolContext* context, HvolNetThreadRecord* record, const HvolNetThreadStart* start) {
  auto* t = static_cast<Trampoline*>(hvolAlloc(context, 16, sizeof(Trampoline), "hvolNetThreadStart"));
  if (!t) return hvol::Fail(context, hvol::kNetThreadFailed, 8);
  *t = Trampoline{record, start->entry, start->slot};
  auto* thread = hvol::New<platform::Thread>(context, "hvolNetThreadStart");
  // Set before the thread can run; set later, it could overwrite the false of an entry that
  // returned quickly.
  record->alive.store(true, std::memory_order_release);
  if (!thread || !thread->Create(RunThread, t, start->stack_size > kWorkerStack ? start->stack_size : kWorkerStack)) {
    record->alive.store(false, std::memory_order_release);
    hvol::Delete(context, thread);
    // RunThread frees this block only if the thread runs, so on failure it is freed here.
    hvolFree(context, t);
    return hvol::Fail(context, hvol::kNetThreadFailed, 8);
  }
  thread->SetName("hvol-worker");
  // Stored before Resume, so that hvolNetThreadIsCurrent already works inside the entry.
  record->thread = thread;
  thread->Resume();
  return 0;
}

bool hvolNetThreadIsAlive(HvolNetThreadRecord* record) {
  return record && record->alive.load(std::memory_order_acquire);
}

bool hvolNetThreadIsCurrent(HvolNetThreadRecord* record) {
  return record && record->thread && record->thread->IsCurrent();
}

bool hvolNetThreadWaitTimer(HvolContext* context, uint32_t milliseconds) {
  return context->timer_event.WaitFor(milliseconds);
}

HvolResult hvolNetThreadSignalTimer(HvolContext* context) {
  context->timer_event.Set();
  return 0;
}

void hvolNetThreadClose(HvolContext* context, HvolNetThreadRecord* record) { hvolNetThreadIDDelete(context, record); }
