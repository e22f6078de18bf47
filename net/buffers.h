// Connection buffers, queues and events: everything the host side and a
// connection's worker share, carved from one work buffer per connection.
// Links and positions inside the carved records are 32-bit offsets.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "net/hvol.h"
#include "platform/recursive_lock.h"

namespace platform {
class Thread;
}

struct HvolNetWorkBuffer {
  uint8_t* begin;
  uint32_t next;
  uint32_t size;
};

struct HvolNetStaging {
  uint8_t* start;
  uint32_t read;  // offsets from start
  uint32_t write;
  uint32_t size;
};

enum HvolNetNodeState : uint32_t { kNodeFilling = 1, kNodeReady = 2, kNodeTaken = 4 };

// A message node's header; the bytes follow it in the same block run.
struct HvolNetMessageNode {
  uint32_t next;  // link: first block index + 1, 0 = none
  uint32_t prev;
  uint32_t state;
  uint32_t first_block;
  HvolNetAddress address;
  uint16_t port;
  uint16_t kind;
  uint32_t length;
  uint32_t read_offset;  // bytes handed out (or filled, while assembling)
  uint32_t bytes;        // offset of the bytes from the node
  uint32_t reserved;
};
static_assert(sizeof(HvolNetMessageNode) == 48);

struct HvolNetPoolEntry {
  uint32_t offset;  // of the block from the block area
  uint32_t mark;    // 0 free, 1 run continues, 2 last block of a run
};
static_assert(sizeof(HvolNetPoolEntry) == 8);

constexpr uint32_t kHvolBlockSize = 32;
constexpr uint32_t kHvolListCapacity = 200;
constexpr uint32_t kHvolRingCapacity = 150;

struct HvolNetBlockPool {
  platform::RecursiveLock lock;
  uint32_t count = 0;
  uint32_t in_use = 0;
  uint32_t block_size = 0;
  HvolNetPoolEntry* table = nullptr;
  uint8_t* blocks = nullptr;
};

struct HvolNetMessageList {
  uint32_t first = 0;
  uint32_t last = 0;
  platform::RecursiveLock lock;
  uint32_t count = 0;
  uint32_t capacity = 0;
  bool active = false;
  HvolNetBlockPool* pool = nullptr;
};

// A piece of a received message found in the receive staging.
struct HvolNetReceivedEntry {
  uint32_t kind;
  uint32_t position;
  uint32_t piece;
  uint32_t total;
  HvolNetAddress address;
  uint16_t port;
  uint16_t reserved;
};
static_assert(sizeof(HvolNetReceivedEntry) == 32);

enum HvolNetRingKind : uint32_t { kRingSendRequests = 1, kRingReleases = 2, kRingReceived = 10, kRingSent = 11 };

struct HvolNetRing {
  uint8_t* buffer = nullptr;
  uint32_t write = 0;
  uint32_t read = 0;
  uint32_t count = 0;
  uint32_t capacity = 0;
  uint32_t entry_size = 0;
  uint32_t kind = 0;
  platform::RecursiveLock lock;
};

// Four manual-reset events named by the bits 1, 2, 8 and 16.
struct HvolNetEventSet {
  std::mutex mutex;
  std::condition_variable signalled;
  uint32_t mask = 0;
};

constexpr uint32_t kEventBit0 = 1;
constexpr uint32_t kEventBit1 = 2;
constexpr uint32_t kEventBit2 = 8;
constexpr uint32_t kEventBit3 = 16;
constexpr uint32_t kEventTimeout = 4;
constexpr uint32_t kEventFailed = 32;

struct HvolNetThreadRecord {
  platform::Thread* thread = nullptr;
  std::atomic<bool> alive{false};
  HvolContext* context = nullptr;
};

struct HvolNetThreadStart {
  void* slot;
  uint32_t slot_size;
  int32_t priority;
  uint32_t stack_size;
  int (*entry)(void*);
};

// Work buffer.
HvolResult hvolNetWorkBufferInitialize(HvolContext* context, HvolNetWorkBuffer* buffer, uint32_t size);
void hvolNetWorkBufferFinalize(HvolContext* context, HvolNetWorkBuffer* buffer);
HvolResult hvolNetWorkBufferAlloc(HvolNetWorkBuffer* buffer, void** out, uint32_t size);

// Staging buffers.
HvolResult hvolNetStagingInitialize(HvolNetWorkBuffer* buffer, HvolNetStaging* staging, uint32_t size);
void hvolNetStagingReset(HvolNetStaging* staging);
uint32_t hvolNetStagingFree(const HvolNetStaging* staging);
uint32_t hvolNetStagingUnread(const HvolNetStaging* staging);
HvolResult hvolNetStagingAppend(HvolNetStaging* staging, const void* data, uint32_t length);
HvolResult hvolNetStagingConsume(HvolNetStaging* staging, uint32_t position);

// Block pools and message lists.
HvolResult hvolNetPoolInitialize(HvolNetBlockPool* pool, HvolNetWorkBuffer* buffer, uint32_t region_size,
                                 uint32_t block_size);
void hvolNetPoolFinalize(HvolNetBlockPool* pool);
// First-fit run of blocks for n bytes: the first index, or -1 (0x80280004).
int32_t hvolNetPoolAllocRun(HvolNetBlockPool* pool, uint32_t bytes);
void hvolNetPoolFreeRun(HvolNetBlockPool* pool, uint32_t first);

HvolResult hvolNetListInitialize(HvolNetMessageList* list, HvolNetBlockPool* pool, uint32_t capacity);
void hvolNetListFinalize(HvolNetMessageList* list);
void hvolNetListDeactivate(HvolNetMessageList* list);
uint32_t hvolNetListCount(HvolNetMessageList* list);
bool hvolNetListIsEmpty(HvolNetMessageList* list);
HvolNetMessageNode* hvolNetNodeAt(HvolNetMessageList* list, uint32_t link);
uint32_t hvolNetNodeLink(HvolNetMessageList* list, const HvolNetMessageNode* node);
uint8_t* hvolNetNodeBytes(HvolNetMessageNode* node);
// Null and 0x80281012 (inactive or full list) or 0x80280004 (no run).
HvolNetMessageNode* hvolNetNodeAlloc(HvolNetMessageList* list, uint32_t size, uint32_t kind,
                                     const HvolNetAddress* address, uint16_t port, HvolResult* error);
void hvolNetNodeFree(HvolNetMessageList* list, HvolNetMessageNode* node);
void hvolNetNodeSetState(HvolNetMessageList* list, HvolNetMessageNode* node, uint32_t state);
HvolNetMessageNode* hvolNetListTakeReady(HvolNetMessageList* list);
HvolNetMessageNode* hvolNetListTakeReadyKind(HvolNetMessageList* list, uint32_t kind_mask);
HvolNetMessageNode* hvolNetListTakeReadyTo(HvolNetMessageList* list, uint32_t kind_mask, const HvolNetAddress* address,
                                           uint16_t port);

// Rings.
HvolResult hvolNetRingInitialize(HvolNetRing* ring, HvolNetWorkBuffer* buffer, uint32_t kind, uint32_t capacity);
void hvolNetRingFinalize(HvolNetRing* ring);
HvolResult hvolNetRingPush(HvolNetRing* ring, const void* entry);
// The count before the pop: 0 when empty.
uint32_t hvolNetRingPop(HvolNetRing* ring, void* entry);
bool hvolNetRingHasRoom(HvolNetRing* ring);
uint32_t hvolNetRingCount(HvolNetRing* ring);

// Event sets.
HvolNetEventSet* hvolNetEventSetCreate(HvolNetWorkBuffer* buffer);
void hvolNetEventSetClose(HvolNetEventSet* set);
void hvolNetEventSetSignal(HvolNetEventSet* set, uint32_t bit);
void hvolNetEventSetReset(HvolNetEventSet* set, uint32_t bit);
void hvolNetEventSetResetAll(HvolNetEventSet* set);
// Reports the lowest signalled bit and resets it alone; 4 on timeout.
// A negative timeout waits for ever.
uint32_t hvolNetEventSetWait(HvolNetEventSet* set, int32_t timeout_ms);

// Thread records.
HvolResult hvolNetThreadIDInit(HvolContext* context, HvolNetThreadRecord** record);
void hvolNetThreadIDDelete(HvolContext* context, HvolNetThreadRecord* record);
HvolResult hvolNetThreadStart(HvolContext* context, HvolNetThreadRecord* record, const HvolNetThreadStart* start);
bool hvolNetThreadIsAlive(HvolNetThreadRecord* record);
bool hvolNetThreadIsCurrent(HvolNetThreadRecord* record);
// Waits for the context's timer event; true when it was signalled.
bool hvolNetThreadWaitTimer(HvolContext* context, uint32_t milliseconds);
HvolResult hvolNetThreadSignalTimer(HvolContext* context);
// Joins the thread (unless it is the caller) and frees the record.
void hvolNetThreadClose(HvolContext* context, HvolNetThreadRecord* record);
