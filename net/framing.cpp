// Message framing: length prefixes, the host's put, hand-over, delivery and
// take, and the worker's stream and datagram send and receive steps.
#include <cstring>
#include <new>

#include "net/connection.h"
#include "net/context.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "platform/clock.h"

namespace {

// Only the low five bits select the transport, so flag bits above them do not disturb the
// comparisons below.
uint32_t Type(const HvolNetConnectionSlot* s) { return s->type & 0x1F; }
bool Prefixed(const HvolNetConnectionSlot* s) { return (s->type & kHvolTypePrefixed) != 0; }
bool IsDatagram(const HvolNetConnectionSlot* s) { return Type(s) == kHvolTypeUdp || Type(s) == kHvolTypeP2PDatagram; }
bool IsP2PDatagram(const HvolNetConnectionSlot* s) { return Type(s) == kHvolTypeP2PDatagram; }
uint32_t Now() { return platform::Clock::NowMs(); }

long FailLength(HvolContext* context, HvolResult code) {
  hvolSetLastErrorCode(context, code);
  return -1;
}

// Nodes cross the rings as links, not pointers. Link 0 stands for "no node", which is why
// pending_node and partial_node can be tested against zero.
HvolNetMessageNode* SendNode(HvolNetWorker* w, uint32_t link) { return hvolNetNodeAt(&w->send_list, link); }

}  // namespace

// ---- Length prefixes ------------------------------------------------------------

uint32_t hvolNetPrefixSize(HvolContext* context, uint32_t length) {
  // The result is prefix plus payload, not the prefix alone: 127 gives 128, 128 gives 130 and
  // 0x4000 gives 0x4004. An empty message still takes one byte, so 0 is free to mean an error.
  if (length <= 127) return length + 1;
  if (length <= 0x3FFF) return length + 2;
  if (length <= 0x1FFFFFFF) return length + 4;
  hvolSetLastErrorCode(context, hvol::kNetInvalidSize);
  return 0;
}

long hvolNetPrefixEncode(HvolContext* context, uint8_t* buffer, uint32_t room, const void* data, uint32_t length) {
  uint32_t total = hvolNetPrefixSize(context, length);
  if (total == 0) return -1;
  if (total > room) return FailLength(context, hvol::kNetNoRoom);
  // The prefix width follows from the total. For length 300 the total is 302, the prefix is 2
  // bytes, and 0x8000 | 300 is written as 81 2C.
  uint32_t prefix = total - length;
  if (prefix == 1) {
    buffer[0] = static_cast<uint8_t>(length);
  } else if (prefix == 2) {
    hvol::PutBe16(buffer, static_cast<uint16_t>(0x8000 | length));
  } else {
    hvol::PutBe32(buffer, 0xC0000000u | length);
  }
  // An empty message has no bytes to copy, and its data pointer is left untouched.
  if (length) std::memcpy(buffer + prefix, data, length);
  return static_cast<long>(total);
}

int32_t hvolNetPrefixKind(const uint8_t* bytes, uint32_t available) {
  if (available == 0) return -1;
  const uint8_t b = bytes[0];
  // The leading bits of the first byte choose the form: 0 is one byte, 10 is two, 110 and 1110 are
  // four. A byte starting with 1111 matches none and yields -1, as does an empty input.
  if ((b & 0x80) == 0) return 0;
  if ((b & 0xC0) == 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  return -1;
}

int32_t hvolNetPrefixDecode(const uint8_t* bytes, uint32_t available, uint32_t* prefix_size, uint32_t* length) {
  // Returns 1 for a whole prefix, 0 when more bytes are needed and -1 for a malformed one; the
  // outputs are written only with 1. The empty case must be caught here, because hvolNetPrefixKind
  // answers -1 for it and a stream would be taken as broken. Whether the payload itself has
  // arrived is left to the caller.
  if (available == 0) return 0;
  switch (hvolNetPrefixKind(bytes, available)) {
    case 0:
      *prefix_size = 1;
      *length = bytes[0] & 0x7F;
      return 1;
    case 1:
      // The bytes 81 2C read as 0x812C, and masking off the two marker bits gives 300.
      if (available < 2) return 0;
      *prefix_size = 2;
      *length = hvol::Be16(bytes) & 0x3FFF;
      return 1;
    case 2:
      if (available < 4) return 0;
      *prefix_size = 4;
      *length = hvol::Be32(bytes) & 0x1FFFFFFF;
      return 1;
    case 3:
      // hvolNetPrefixEncode does not produce this form, but it is accepted from a peer. Its marker
      // is one bit longer, which leaves 28 bits for the length.
      if (available < 4) return 0;
      *prefix_size = 4;
      *length = hvol::Be32(bytes) & 0x0FFFFFFF;
      return 1;
    default:
      return -1;
  }
}

// ---- Worker context -------------------------------------------------------------

HvolResult hvolNetBuildWorker(HvolContext* context, HvolNetConnectionSlot* slot, const HvolNetOpenParams* params) {
  // The worker, its rings, the staging areas and the pools are all set up from the slot's work
  // buffer. Each step runs only while r is still 0, so the first failure falls through to the
  // teardown below.
  HvolNetWorkBuffer* wb = &slot->work;
  void* p = nullptr;
  if (HvolResult r = hvolNetWorkBufferAlloc(wb, &p, sizeof(HvolNetWorker)); r != 0) return r;
  auto* w = new (p) HvolNetWorker;
  // Set before the remaining steps so that hvolNetDestroyWorker can find and undo a half-built
  // worker.
  slot->worker = w;
  w->params = *params;
  w->send_limit = params->send_size;
  // The extra bytes leave room for framing on top of the requested payload size: a two-byte count
  // and one four-byte prefix take six of the eight.
  w->receive_limit = params->receive_size + ((params->type & kHvolTypePrefixed) ? 8 : 0);
  HvolResult r = hvolNetRingInitialize(&w->send_requests, wb, kRingSendRequests, kHvolRingCapacity);
  if (r == 0) r = hvolNetRingInitialize(&w->releases, wb, kRingReleases, kHvolRingCapacity);
  if (r == 0) r = hvolNetRingInitialize(&w->sent, wb, kRingSent, kHvolRingCapacity);
  if (r == 0) r = hvolNetRingInitialize(&w->received, wb, kRingReceived, kHvolRingCapacity);
  if (r == 0) r = hvolNetStagingInitialize(wb, &w->send_staging, kHvolNetTransport.send_need(params));
  if (r == 0) r = hvolNetStagingInitialize(wb, &w->receive_staging, kHvolNetTransport.receive_need(params));
  if (r == 0) {
    // The pools share whatever the earlier steps left, so they must come last. The send half is
    // rounded down to a multiple of 16, for example 1000 bytes left gives 496, and the receive
    // pool takes all the rest.
    uint32_t left = wb->size - wb->next;
    uint32_t half = (left / 2) & ~15u;
    r = hvolNetPoolInitialize(&w->send_pool, wb, half, kHvolBlockSize);
    if (r == 0) r = hvolNetPoolInitialize(&w->receive_pool, wb, wb->size - wb->next, kHvolBlockSize);
  }
  if (r == 0) {
    hvolNetListInitialize(&w->send_list, &w->send_pool, kHvolListCapacity);
    hvolNetListInitialize(&w->receive_list, &w->receive_pool, kHvolListCapacity);
  }
  if (r == 0 && (params->options & kHvolOptionCodec)) {
    const HvolNetCodecHook* hook = context->codec_hook.load(std::memory_order_acquire);
    // Asking for the codec without a hook installed fails the build. A hook without an attach
    // function counts as attached.
    if (!hook) {
      r = hvol::kNetInvalidArgument;
    } else if (hook->attach && hook->attach(params, &w->codec_state) < 0) {
      r = hvol::kNetInvalidArgument;
    } else {
      // Set only after attach succeeded, so teardown does not detach a state that was never
      // attached.
      w->codec_attached = true;
    }
  }
  if (r != 0) {
    hvolNetDestroyWorker(context, slot);
    return r == static_cast<HvolResult>(-1) ? hvol::kNetInternal : r;
  }
  return 0;
}

void hvolNetDestroyWorker(HvolContext* context, HvolNetConnectionSlot* slot) {
  HvolNetWorker* w = slot->worker;
  // Makes a second call, or a call for a slot that has no worker, do nothing.
  if (!w) return;
  if (w->codec_attached) {
    if (const HvolNetCodecHook* hook = context->codec_hook.load(std::memory_order_acquire); hook && hook->detach)
      hook->detach(&w->codec_state);
    w->codec_attached = false;
  }
  // The build may have stopped before the lists were set up; the pool pointer tells whether there
  // is something to finalize.
  if (w->send_list.pool) hvolNetListFinalize(&w->send_list);
  if (w->receive_list.pool) hvolNetListFinalize(&w->receive_list);
  hvolNetRingFinalize(&w->send_requests);
  hvolNetRingFinalize(&w->releases);
  hvolNetRingFinalize(&w->sent);
  hvolNetRingFinalize(&w->received);
  // The worker was made with placement new inside the work buffer, so its destructor is called by
  // hand and no delete follows.
  w->~HvolNetWorker();
  slot->worker = nullptr;
}

// ---- Host side: put, hand-over, notices, take --------------------------------------

long hvolNetPutMessage(HvolNetConnectionSlot* slot, const void* data, uint32_t length, uint32_t kind,
                       const HvolNetAddress* address, uint16_t port) {
  // Copies the message into a send node and marks it ready; nothing reaches the worker until
  // hvolNetHandOver picks it up. Returns the payload length without the prefix, or -1 with the
  // last error set.
  HvolContext* context = slot->context;
  if (!data) return FailLength(context, hvol::kNetInvalidArgument);
  if (slot->mode == kModeListener) return FailLength(context, hvol::kNetNotAllowed);
  HvolNetWorker* w = slot->worker;
  if (!w) return FailLength(context, hvol::kNetInvalidHandle);
  if (slot->slot_state.load(std::memory_order_acquire) != kSlotConnected)
    return FailLength(context, hvol::kNetNotConnected);
  // Raw messages exist only on P2P datagram connections, and they do not get a prefix even when
  // the connection is prefixed.
  if (!(kind == kHvolKindMessage || (kind == kHvolKindRaw && IsP2PDatagram(slot))))
    return FailLength(context, hvol::kNetInvalidArgument);
  const bool prefix = Prefixed(slot) && kind == kHvolKindMessage;
  uint32_t size = length;
  if (prefix) {
    size = hvolNetPrefixSize(context, length);
    if (size == 0) return -1;
  }
  // An empty message passes only when prefixed, where it has size 1. Without a prefix there would
  // be nothing to send.
  if (size == 0) return FailLength(context, hvol::kNetInvalidSize);
  // A datagram message must fit in one send, prefix included. Stream messages have no such limit,
  // because the worker can copy them out in pieces.
  if (IsDatagram(slot) && size > w->send_limit) return FailLength(context, hvol::kNetInvalidSize);
  HvolResult error = 0;
  HvolNetMessageNode* node = hvolNetNodeAlloc(&w->send_list, size, kind, address, port, &error);
  if (!node) return FailLength(context, error);
  if (prefix) {
    hvolNetPrefixEncode(context, hvolNetNodeBytes(node), size, data, length);
  } else {
    std::memcpy(hvolNetNodeBytes(node), data, length);
  }
  // The state changes last, after the bytes are in place, since PickNext may hand over a node as
  // soon as it is ready.
  hvolNetNodeSetState(&w->send_list, node, kNodeReady);
  return static_cast<long>(length);
}

namespace {

// The next node to hand over, by the batching rules of the connection.
HvolNetMessageNode* PickNext(HvolNetConnectionSlot* slot) {
  HvolNetWorker* w = slot->worker;
  HvolNetMessageList* list = &w->send_list;
  if (!IsP2PDatagram(slot)) return hvolNetListTakeReady(list);
  // The first round may find that the open batch takes nothing more and close it; the second round
  // then starts a new batch.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!w->pick_open) {
      // A raw message is preferred as the start of a batch, because a datagram carries at most one
      // and the framed messages are fitted around it.
      HvolNetMessageNode* n = hvolNetListTakeReadyKind(list, kHvolKindRaw);
      if (!n) n = hvolNetListTakeReady(list);
      if (!n) return nullptr;
      w->pick_raw = n->kind == kHvolKindRaw;
      // Unprefixed without a raw message: every message travels alone.
      w->pick_open = Prefixed(slot) || w->pick_raw;
      w->pick_first_length = n->length;
      w->pick_address = n->address;
      w->pick_port = n->port;
      w->pick_taken = 0;
      return n;
    }
    // Without prefixes, a batch is one raw message plus at most one framed message, since the
    // receiver could not tell two framed ones apart.
    if (Prefixed(slot) || w->pick_taken == 0) {
      std::lock_guard<platform::RecursiveLock> lock(list->lock);
      for (uint32_t link = list->first; link != 0;) {
        HvolNetMessageNode* n = hvolNetNodeAt(list, link);
        // A follower must go to the same address and port as the first node. The size is weighed
        // against the first node alone; DatagramSendStep checks the real staging space again and
        // starts another datagram when a node does not fit.
        if (n->state == kNodeReady && n->kind == kHvolKindMessage && n->port == w->pick_port &&
            hvolNetAddressEqual(&n->address, &w->pick_address) && n->length + w->pick_first_length <= w->send_limit) {
          n->state = kNodeTaken;
          ++w->pick_taken;
          if (!Prefixed(slot)) w->pick_open = false;
          return n;
        }
        link = n->next;
      }
    }
    w->pick_open = false;  // nothing more fits: the next pick starts a batch
  }
  return nullptr;
}

// The worker gives nodes back through the sent ring and the host side frees them. A node in flight
// must stay allocated until its link comes back here.
void FreeSent(HvolNetConnectionSlot* slot) {
  HvolNetWorker* w = slot->worker;
  uint32_t link;
  while (hvolNetRingPop(&w->sent, &link) != 0) {
    if (HvolNetMessageNode* n = SendNode(w, link)) hvolNetNodeFree(&w->send_list, n);
  }
}

HvolResult Deliver(HvolNetConnectionSlot* slot) {
  HvolContext* context = slot->context;
  HvolNetWorker* w = slot->worker;
  HvolResult result = 0;
  const bool stream = !IsDatagram(slot);
  // Consuming an entry ends with a push to the releases ring, so no entry is taken unless that
  // push has room.
  while (hvolNetRingHasRoom(&w->releases)) {
    HvolNetReceivedEntry e;
    const bool deferred = w->has_deferred;
    // This entry was popped earlier but found no free node. It goes ahead of newer entries so that
    // the bytes stay in order.
    if (deferred) {
      e = w->deferred;
    } else if (hvolNetRingPop(&w->received, &e) == 0) {
      break;
    }
    // A stream message can arrive in several pieces that fill one node. With a total of 1000
    // arriving as 600 and 400, the first piece allocates 1000 bytes and the second continues at
    // offset 600.
    HvolNetMessageNode* node = stream && w->partial_node ? hvolNetNodeAt(&w->receive_list, w->partial_node) : nullptr;
    if (!node) {
      HvolResult error = 0;
      node = hvolNetNodeAlloc(&w->receive_list, stream ? e.total : e.piece, e.kind & 0xF, &e.address, e.port, &error);
      if (!node) {
        // No release is pushed for a deferred entry, so its bytes stay in the receive staging
        // until a later call copies them.
        w->deferred = e;
        w->has_deferred = true;
        result = hvol::kNetNoNode;
        break;
      }
    }
    w->has_deferred = false;
    std::memcpy(hvolNetNodeBytes(node) + node->read_offset, w->receive_staging.start + e.position, e.piece);
    // While a node is being filled, read_offset is the write position. It goes back to 0 on
    // completion because hvolNetTakeMessage then uses it for reading.
    node->read_offset += e.piece;
    if (node->read_offset >= node->length) {
      node->read_offset = 0;
      w->partial_node = 0;
      {
        std::lock_guard<platform::RecursiveLock> lock(slot->lock);
        hvolNetNodeSetState(&w->receive_list, node, kNodeReady);
      }
      hvolNetSendEvent(context, kHvolEventReceived, 0, slot, &node->address, node->port, node->kind);
    } else {
      w->partial_node = hvolNetNodeLink(&w->receive_list, node);
    }
    // The end of the piece is what hvolNetReleaseStep expects: for a stream it becomes the new
    // read position.
    uint32_t position = e.position + e.piece;
    hvolNetRingPush(&w->releases, &position);
  }
  {
    std::lock_guard<platform::RecursiveLock> lock(slot->lock);
    // One signal after the loop covers all the releases pushed in it.
    hvolNetEventSetSignal(slot->command, kCommandReleased);
  }
  if (result != 0) hvolSetLastErrorCode(context, result);
  return result;
}

}  // namespace

HvolResult hvolNetProcessNotices(HvolNetConnectionSlot* slot) {
  if (!slot->worker) return hvol::kNetInvalidHandle;
  for (;;) {
    // A zero timeout makes this a poll. Notices are handled one bit at a time until none is left.
    uint32_t bit = hvolNetEventSetWait(slot->notice, 0);
    if (bit == kEventTimeout) {
      // A piece held back for want of a node is tried again as nodes free up.
      if (slot->worker->has_deferred) Deliver(slot);
      return 0;
    }
    if (bit == kNoticeSent) {
      FreeSent(slot);
    } else if (bit == kNoticeReceived) {
      // The result is not passed on. Running out of nodes is not a failure of this call; the entry
      // stays deferred and the code is kept as the last error.
      Deliver(slot);
    } else if (bit != kEventBit0) {
      return hvol::Fail(slot->context, hvol::kNetInternal);
    }
  }
}

HvolResult hvolNetHandOver(HvolNetConnectionSlot* slot) {
  HvolContext* context = slot->context;
  HvolNetWorker* w = slot->worker;
  if (!w) return hvol::Fail(context, hvol::kNetInvalidHandle);
  std::lock_guard<platform::RecursiveLock> lock(slot->lock);
  // Frees nodes that came back and empties the sent ring first, which gives the worker room to go
  // on.
  hvolNetProcessNotices(slot);
  for (;;) {
    if (!hvolNetRingHasRoom(&w->send_requests)) {
      hvolNetEventSetSignal(slot->command, kCommandSend);
      while (!hvolNetRingHasRoom(&w->send_requests)) {
        // The worker is gone or the connection left the connected state:
        // nobody will make room.
        if (!hvolNetThreadIsAlive(slot->thread) || slot->slot_state.load(std::memory_order_acquire) != kSlotConnected)
          return hvol::Fail(context, hvol::kNetNotConnected);
        if (hvolNetWakeWorker(slot) != 0) break;
        platform::Clock::SleepMs(10);
        // Notices must be drained while waiting: the worker takes no new requests when the sent
        // ring is full, so without this both sides could wait on each other.
        hvolNetProcessNotices(slot);
      }
      // The wait can also end because waking the worker reported a failure. The hand-over then
      // stops without an error, and messages not yet picked stay ready for the next call.
      if (!hvolNetRingHasRoom(&w->send_requests)) break;
    }
    HvolNetMessageNode* node = PickNext(slot);
    if (!node) break;
    uint32_t link = hvolNetNodeLink(&w->send_list, node);
    if (hvolNetRingPush(&w->send_requests, &link) != 0) {
      // Puts the node back, so a message that could not be queued is picked again later.
      hvolNetNodeSetState(&w->send_list, node, kNodeReady);
      break;
    }
  }
  hvolNetEventSetSignal(slot->command, kCommandSend);
  return 0;
}

long hvolNetTakeMessage(HvolNetConnectionSlot* slot, void* buffer, uint32_t size, uint32_t kind_mask,
                        HvolNetAddress* address, uint16_t* port) {
  HvolContext* context = slot->context;
  if (!buffer) return FailLength(context, hvol::kNetInvalidArgument);
  if (slot->mode == kModeListener) return FailLength(context, hvol::kNetNotAllowed);
  HvolNetWorker* w = slot->worker;
  if (!w) return FailLength(context, hvol::kNetInvalidHandle);
  if (slot->slot_state.load(std::memory_order_acquire) != kSlotConnected)
    return FailLength(context, hvol::kNetNotConnected);
  // Moves entries the worker has already announced into nodes first, so that bytes just received
  // can be taken by this call.
  hvolNetProcessNotices(slot);
  std::lock_guard<platform::RecursiveLock> lock(slot->lock);
  HvolNetMessageNode* node = hvolNetListTakeReadyKind(&w->receive_list, kind_mask);
  // 0 means no message of the wanted kinds is waiting; failures return -1.
  if (!node) return 0;
  uint32_t n;
  bool keep = false;
  if (Prefixed(slot) && node->kind == kHvolKindMessage) {
    // A prefixed message is handed out whole or not at all. If the buffer is too small the node
    // becomes ready again, so the caller can retry with a larger one.
    if (node->length > size) {
      hvolNetNodeSetState(&w->receive_list, node, kNodeReady);
      return FailLength(context, hvol::kNetNoRoom);
    }
    n = node->length;
    std::memcpy(buffer, hvolNetNodeBytes(node), n);
  } else if (!IsDatagram(slot)) {
    // Stream bytes may be taken in parts. With 1000 bytes in the node and a 600-byte buffer, this
    // call returns 600 and keeps the node; the next returns the other 400 and frees it.
    n = node->length - node->read_offset;
    if (n > size) n = size;
    std::memcpy(buffer, hvolNetNodeBytes(node) + node->read_offset, n);
    node->read_offset += n;
    keep = node->read_offset < node->length;
  } else {
    // A datagram longer than the buffer is cut to its size, and the rest goes away with the node.
    n = node->length < size ? node->length : size;
    std::memcpy(buffer, hvolNetNodeBytes(node), n);
  }
  if (address) *address = node->address;
  if (port) *port = node->port;
  if (keep) {
    hvolNetNodeSetState(&w->receive_list, node, kNodeReady);
  } else {
    hvolNetNodeFree(&w->receive_list, node);
  }
  return static_cast<long>(n);
}

// ---- Worker side ---------------------------------------------------------------------

namespace {

HvolResult SendStagedStream(HvolNetConnectionSlot* slot) {
  HvolNetWorker* w = slot->worker;
  HvolNetStaging* st = &w->send_staging;
  // The host sees the event before any bytes leave and can refuse by returning a negative value.
  // The staged bytes are then left as they were.
  if (hvolNetSendEvent(slot->context, kHvolEventSending, 0, slot, &slot->peer, slot->port, 0) < 0)
    return hvol::kNetEventRefused;
  long n = SocketSend(slot->context, slot->socket, st->start + st->read, st->write - st->read);
  if (n < 0) return hvol::kNetSendFailed;
  // The transport may take fewer bytes than offered. Only read moves, so callers compare it with
  // write to see whether something is left.
  st->read += static_cast<uint32_t>(n);
  w->last_activity = w->last_send = Now();
  w->send_deferred = false;
  return 0;
}

HvolResult StreamSendStep(HvolNetConnectionSlot* slot) {
  HvolNetWorker* w = slot->worker;
  HvolNetStaging* st = &w->send_staging;
  // Bytes left from the last pass go out first. Resetting the staging before that would lose them
  // and break the stream.
  if (st->write > st->read) {
    if (HvolResult r = SendStagedStream(slot); r != 0) return r;
    if (st->write > st->read) {
      // The transport's buffer is full: try again at the next pass.
      w->send_again = true;
      return 0;
    }
  }
  hvolNetStagingReset(st);
  bool handled = false;
  // Room in the sent ring is required before a node is taken, since a fully copied node is pushed
  // there at once.
  while (hvolNetRingHasRoom(&w->sent) && hvolNetStagingFree(st) > 0) {
    uint32_t link = w->pending_node;
    // A partly copied node comes before the queue, or bytes of two messages would be mixed.
    if (link == 0 && hvolNetRingPop(&w->send_requests, &link) == 0) break;
    HvolNetMessageNode* node = SendNode(w, link);
    uint32_t n = node->length - node->read_offset;
    // With 1000 bytes free and 1500 in the node, 1000 are copied now. The link stays in
    // pending_node, and the other 500 follow from read_offset.
    if (n > hvolNetStagingFree(st)) n = hvolNetStagingFree(st);
    hvolNetStagingAppend(st, hvolNetNodeBytes(node) + node->read_offset, n);
    node->read_offset += n;
    if (node->read_offset == node->length) {
      // The node is done once its bytes are in staging, even if the transport has not taken them
      // yet; from there on the staging holds the only copy needed.
      hvolNetRingPush(&w->sent, &link);
      w->pending_node = 0;
      handled = true;
    } else {
      w->pending_node = link;
    }
  }
  HvolResult result = 0;
  if (st->write > st->read) {
    result = SendStagedStream(slot);
    if (result == 0 && st->write == st->read) hvolNetStagingReset(st);
  }
  if (handled) hvolNetEventSetSignal(slot->notice, kNoticeSent);
  // Work left over (a part-sent node, bytes the transport did not take,
  // queued requests) continues at the next pass without a new hand-over;
  // not within this one, which must still reach its receive step.
  if (result == 0 && (w->pending_node != 0 || st->write > st->read || hvolNetRingCount(&w->send_requests) > 0))
    w->send_again = true;
  return result;
}

HvolResult SendStagedDatagram(HvolNetConnectionSlot* slot) {
  HvolNetWorker* w = slot->worker;
  HvolNetStaging* st = &w->send_staging;
  // The raw message is appended last and left out of the count, so on the receiving side the bytes
  // past the counted part are the raw message.
  if (w->raw_held && !w->raw_sent) {
    HvolNetMessageNode* raw = SendNode(w, w->held_raw);
    hvolNetStagingAppend(st, hvolNetNodeBytes(raw), raw->length);
  }
  HvolResult result = 0;
  if (hvolNetSendEvent(slot->context, kHvolEventSending, 0, slot, &w->batch_address, w->batch_port, 0) < 0) {
    result = hvol::kNetEventRefused;
  } else if (SocketSendTo(slot->context, slot->socket, st->start, st->write, &w->batch_address, w->batch_port) < 0) {
    result = hvol::kNetSendFailed;
  } else {
    w->last_activity = w->last_send = Now();
    w->send_deferred = false;
  }
  // The batch is closed whether or not the send worked; a refused or failed datagram is not kept
  // for another try. Marking the raw message as sent lets PushSentRaw return its node in either
  // case.
  hvolNetStagingReset(st);
  w->has_message = false;
  w->batch_open = false;
  if (w->raw_held) w->raw_sent = true;
  return result;
}

HvolResult StartDatagram(HvolNetConnectionSlot* slot, HvolNetMessageNode* node, uint32_t link) {
  HvolNetWorker* w = slot->worker;
  HvolNetStaging* st = &w->send_staging;
  hvolNetStagingReset(st);
  w->batch_open = true;
  w->batch_address = node->address;
  w->batch_port = node->port;
  w->has_message = false;
  if (IsP2PDatagram(slot)) {
    // Placeholder for the big-endian count of framed bytes, raised as messages are added. Framed
    // messages of 100 and 50 bytes plus a raw one of 30 give a count of 150 in a datagram of 182
    // bytes.
    const uint8_t zero[2] = {0, 0};
    w->batch_count_at = st->write;
    hvolNetStagingAppend(st, zero, 2);
  }
  if (node->kind == kHvolKindRaw) {
    // The raw node is only remembered here. It is still needed when the datagram is finished, so
    // its link goes to the sent ring after that.
    w->raw_held = true;
    w->raw_sent = false;
    w->held_raw = link;
    return 0;
  }
  hvolNetStagingAppend(st, hvolNetNodeBytes(node), node->length);
  if (IsP2PDatagram(slot)) {
    uint16_t count = static_cast<uint16_t>(hvol::Be16(st->start + w->batch_count_at) + node->length);
    hvol::PutBe16(st->start + w->batch_count_at, count);
  }
  w->has_message = true;
  // Callers make sure the sent ring has room before they start a datagram, so a failed push here
  // counts as an internal error.
  return hvolNetRingPush(&w->sent, &link) == 0 ? 0 : hvol::kNetInternal;
}

// Pushes a raw message whose datagram went out; false when the sent ring is full.
bool PushSentRaw(HvolNetWorker* w) {
  if (!(w->raw_held && w->raw_sent)) return true;
  if (hvolNetRingPush(&w->sent, &w->held_raw) != 0) return false;
  w->raw_held = false;
  w->raw_sent = false;
  return true;
}

HvolResult DatagramSendStep(HvolNetConnectionSlot* slot) {
  HvolNetWorker* w = slot->worker;
  HvolNetStaging* st = &w->send_staging;
  // There is one place for a held raw node. If the previous one cannot be returned yet, no new
  // batch may start, and the host is signalled to drain the ring.
  if (!PushSentRaw(w)) {
    hvolNetEventSetSignal(slot->notice, kNoticeSent);
    return 0;
  }
  w->batch_open = false;
  w->has_message = false;
  hvolNetStagingReset(st);
  bool handled = false;
  HvolResult result = 0;
  uint32_t link;
  for (;;) {
    if (result != 0 || !hvolNetRingHasRoom(&w->sent)) break;
    // A node set aside by the previous step goes first, ahead of the queued requests.
    if (w->pending_node != 0) {
      link = w->pending_node;
      w->pending_node = 0;
    } else if (hvolNetRingPop(&w->send_requests, &link) == 0) {
      break;
    }
    handled = true;
    HvolNetMessageNode* node = SendNode(w, link);
    // Plain UDP without prefixes sends one message per datagram, because the datagram boundary is
    // the only thing that separates messages.
    if (Type(slot) == kHvolTypeUdp && !Prefixed(slot)) {
      StartDatagram(slot, node, link);
      result = SendStagedDatagram(slot);
      continue;
    }
    bool fits = w->batch_open && node->port == w->batch_port && hvolNetAddressEqual(&node->address, &w->batch_address);
    // Space for the held raw message is reserved, as it is copied only when the datagram is sent.
    // With 500 bytes free and 200 held, a message of 400 does not fit and starts a new datagram.
    uint32_t raw_length = w->raw_held ? SendNode(w, w->held_raw)->length : 0;
    if (fits && node->kind == kHvolKindMessage) {
      // Without prefixes, a second framed message would run into the first, so it has to open its
      // own datagram.
      fits = hvolNetStagingFree(st) >= node->length + raw_length && (Prefixed(slot) || !w->has_message);
    } else if (fits) {
      fits = !w->raw_held && hvolNetStagingFree(st) >= node->length;
    }
    if (fits && node->kind == kHvolKindMessage) {
      hvolNetStagingAppend(st, hvolNetNodeBytes(node), node->length);
      if (IsP2PDatagram(slot)) {
        uint16_t count = static_cast<uint16_t>(hvol::Be16(st->start + w->batch_count_at) + node->length);
        hvol::PutBe16(st->start + w->batch_count_at, count);
      }
      w->has_message = true;
      hvolNetRingPush(&w->sent, &link);
    } else if (fits) {
      w->raw_held = true;
      w->raw_sent = false;
      w->held_raw = link;
    } else {
      if (w->batch_open) {
        result = SendStagedDatagram(slot);
        if (result != 0) break;
        // Sending may have used the last place in the sent ring for the raw node. The new datagram
        // needs a place of its own and a free raw slot, so both are checked again.
        if (!PushSentRaw(w) || !hvolNetRingHasRoom(&w->sent)) {
          // The sent ring is full: this node starts the next step.
          w->pending_node = link;
          break;
        }
      }
      result = StartDatagram(slot, node, link);
    }
  }
  // Sends the batch the loop left open, since the next step starts by resetting the staging.
  if (result == 0 && w->batch_open) result = SendStagedDatagram(slot);
  PushSentRaw(w);
  if (handled) hvolNetEventSetSignal(slot->notice, kNoticeSent);
  if (result == 0 && (w->pending_node != 0 || w->raw_held || hvolNetRingCount(&w->send_requests) > 0))
    w->send_again = true;
  return result;
}

// Cuts received datagram records into entries; resumable when the ring fills.
HvolResult ParseDatagrams(HvolNetConnectionSlot* slot, bool* pushed) {
  HvolNetWorker* w = slot->worker;
  HvolNetStaging* st = &w->receive_staging;
  // The dg_ fields describe one datagram and survive between calls, so parsing goes on where a
  // full ring stopped it.
  while (w->dg_resume) {
    if (!hvolNetRingHasRoom(&w->received)) return 0;
    const uint8_t* record = st->start + w->dg_record;
    HvolNetReceivedEntry e{};
    // The record header, as written by DatagramReceiveStep, holds the length at 0, the address at
    // 4 and the port at 16.
    std::memcpy(&e.address, record + 4, 12);
    std::memcpy(&e.port, record + 16, 2);
    if (w->dg_at < w->dg_framed_end) {
      uint32_t at = w->dg_at;
      // Without prefixes the whole framed part is one message.
      uint32_t len = w->dg_framed_end - at;
      if (Prefixed(slot)) {
        uint32_t ps = 0;
        // An incomplete prefix is an error here, unlike in a stream, because the rest of a
        // datagram cannot arrive later. The same goes for a length that runs past the framed part.
        if (hvolNetPrefixDecode(st->start + at, w->dg_framed_end - at, &ps, &len) != 1 ||
            len > w->dg_framed_end - at - ps) {
          w->dg_resume = false;
          return hvol::kNetBadPrefix;
        }
        at += ps;
      }
      w->dg_at = at + len;
      // An empty message gets no entry. dg_at has already moved past its prefix, so the loop still
      // advances.
      if (len == 0) continue;
      e.kind = kHvolKindMessage;
      e.position = at;
      e.piece = e.total = len;
    } else if (w->dg_at < w->dg_end && IsP2PDatagram(slot)) {
      e.kind = kHvolKindRaw;
      e.position = w->dg_at;
      e.piece = e.total = w->dg_end - w->dg_at;
      w->dg_at = w->dg_end;
    } else {
      w->dg_resume = false;
      break;
    }
    hvolNetRingPush(&w->received, &e);
    // Counts entries whose staging bytes the host may still be reading. hvolNetReleaseStep counts
    // them down, and the buffer is not reused from the start before it reaches 0.
    ++w->outstanding;
    *pushed = true;
  }
  return 0;
}

HvolResult DatagramReceiveStep(HvolNetConnectionSlot* slot) {
  HvolNetWorker* w = slot->worker;
  HvolNetStaging* st = &w->receive_staging;
  if (!hvolNetRingHasRoom(&w->received)) return 0;
  bool pushed = false;
  // Finishes the datagram left over from the last call; reading another one first would overwrite
  // its dg_ fields.
  HvolResult result = ParseDatagrams(slot, &pushed);
  while (result == 0 && !w->dg_resume) {
    // Pads the record start so that the payload behind the header begins at an offset divisible by
    // four.
    uint32_t write = st->write;
    while ((write + kDatagramRecordHeader) % 4 != 0) ++write;
    // A receive starts only with room for the largest datagram allowed. Otherwise the host is
    // signalled, since handing entries back is what lets the staging start over.
    if (write + kDatagramRecordHeader + w->receive_limit > st->size) {
      hvolNetEventSetSignal(slot->notice, kNoticeReceived);
      break;
    }
    HvolNetAddress from{};
    uint16_t port = 0;
    uint8_t* data = st->start + write + kDatagramRecordHeader;
    long n = SocketRecvFrom(slot->context, slot->socket, data, st->size - write - kDatagramRecordHeader, &from, &port);
    if (n < 0) {
      result = hvol::kNetReceiveFailed;
      break;
    }
    if (n == 0) break;
    w->last_activity = Now();
    uint32_t length = static_cast<uint32_t>(n);
    uint8_t* record = st->start + write;
    std::memcpy(record, &length, 4);
    std::memcpy(record + 4, &from, 12);
    std::memcpy(record + 16, &port, 2);
    uint32_t begin = write + kDatagramRecordHeader;
    uint32_t end = begin + length;
    uint32_t framed_begin = begin;
    uint32_t framed_end = end;
    if (IsP2PDatagram(slot)) {
      // write has not moved yet, so the next datagram simply reuses the space of a dropped one.
      if (length < 2) continue;  // nothing framed: dropped
      uint32_t count = hvol::Be16(data);
      framed_begin = begin + 2;
      // With 152 bytes received, a count of 150 is the largest accepted; a smaller count leaves
      // the remainder as the raw message.
      if (count > length - 2) continue;  // a count beyond its bytes: dropped whole
      framed_end = framed_begin + count;
    }
    st->write = end;
    w->dg_record = write;
    w->dg_at = framed_begin;
    w->dg_framed_end = framed_end;
    w->dg_end = end;
    w->dg_resume = true;
    result = ParseDatagrams(slot, &pushed);
    if (!hvolNetRingHasRoom(&w->received)) break;
  }
  if (pushed) hvolNetEventSetSignal(slot->notice, kNoticeReceived);
  return result;
}

HvolResult ParseStream(HvolNetConnectionSlot* slot, bool* pushed) {
  HvolNetWorker* w = slot->worker;
  HvolNetStaging* st = &w->receive_staging;
  while (w->parse < st->write && hvolNetRingHasRoom(&w->received)) {
    // remaining is 0 between messages, so the next bytes must be a prefix. Otherwise they belong
    // to the message already begun.
    if (Prefixed(slot) && w->remaining == 0) {
      uint32_t ps = 0;
      uint32_t len = 0;
      int32_t r = hvolNetPrefixDecode(st->start + w->parse, st->write - w->parse, &ps, &len);
      // The prefix is not complete. parse stays on its first byte, and the next receive adds the
      // rest.
      if (r == 0) break;
      if (r < 0) return hvol::kNetBadPrefix;
      // A message no receive pool can ever hold.
      uint64_t blocks = (static_cast<uint64_t>(len) + sizeof(HvolNetMessageNode) + kHvolBlockSize - 1) / kHvolBlockSize;
      // Refused at the prefix, because Deliver allocates the whole message at once and would
      // otherwise defer its first piece forever. The block count is worked out in 64 bits so that
      // a large length cannot wrap.
      if (blocks > w->receive_pool.count) return hvol::kNetBadPrefix;
      w->parse += ps;
      if (len == 0) continue;
      w->remaining = w->total = len;
    }
    uint32_t piece = st->write - w->parse;
    uint32_t total = piece;
    if (Prefixed(slot)) {
      // A piece stops at the end of its message. If 600 of 1000 bytes are here, the entry has
      // piece 600 and total 1000, and remaining drops to 400. Without prefixes every chunk is its
      // own message, with total equal to piece.
      if (piece > w->remaining) piece = w->remaining;
      total = w->total;
    }
    HvolNetReceivedEntry e{kHvolKindMessage, w->parse, piece, total, slot->peer, slot->port, 0};
    hvolNetRingPush(&w->received, &e);
    ++w->outstanding;
    *pushed = true;
    w->parse += piece;
    if (Prefixed(slot)) w->remaining -= piece;
  }
  return 0;
}

HvolResult StreamReceiveStep(HvolNetConnectionSlot* slot) {
  HvolNetWorker* w = slot->worker;
  HvolNetStaging* st = &w->receive_staging;
  if (!hvolNetRingHasRoom(&w->received)) return 0;
  bool pushed = false;
  // Bytes may be left unparsed from a call that ended with a full ring; they come before anything
  // new.
  HvolResult result = ParseStream(slot, &pushed);
  while (result == 0 && hvolNetRingHasRoom(&w->received)) {
    if (hvolNetStagingFree(st) == 0) {
      // Move the unparsed tail (an incomplete prefix) to the front once the
      // host has handed back everything before it.
      if (w->outstanding == 0 && w->parse > 0) {
        uint32_t tail = st->write - w->parse;
        // Entries refer to staging by position and the host copies straight from there, so bytes
        // may move only when no entry is outstanding.
        std::memmove(st->start, st->start + w->parse, tail);
        st->read = 0;
        w->parse = 0;
        st->write = tail;
      }
      if (hvolNetStagingFree(st) == 0) break;
    }
    long n = SocketRecv(slot->context, slot->socket, st->start + st->write, hvolNetStagingFree(st));
    if (n < 0) {
      // The close is held back while received bytes have not been released by the host. It is
      // reported by a later pass, once read has caught up with write.
      if (st->write > st->read) break;
      result = hvol::kNetClosedByPeer;
      break;
    }
    if (n == 0) break;
    w->last_activity = Now();
    st->write += static_cast<uint32_t>(n);
    result = ParseStream(slot, &pushed);
  }
  if (pushed) hvolNetEventSetSignal(slot->notice, kNoticeReceived);
  return result;
}

}  // namespace

HvolResult hvolNetReleaseStep(HvolNetConnectionSlot* slot) {
  HvolNetWorker* w = slot->worker;
  HvolNetStaging* st = &w->receive_staging;
  uint32_t position;
  HvolResult result = 0;
  while (hvolNetRingPop(&w->releases, &position) != 0) {
    // Each release stands for one entry, whatever its position, so the count drops even when the
    // check below rejects the position.
    if (w->outstanding > 0) --w->outstanding;
    // Stream positions must not go backwards or pass the received bytes. The loop goes on after a
    // bad one, so the ring is still emptied and the error is returned at the end.
    if (position > st->write || (!IsDatagram(slot) && position < st->read)) {
      result = hvol::kNetStagingFull;
      continue;
    }
    if (!IsDatagram(slot)) st->read = position;
  }
  // Every entry given out came back: the staging can start over.
  if (w->outstanding == 0) {
    if (IsDatagram(slot)) {
      // A datagram still being parsed has bytes without entries yet, so an outstanding count of 0
      // is not enough by itself to reuse the buffer.
      if (!w->dg_resume) hvolNetStagingReset(st);
    } else if (w->parse == st->write) {
      hvolNetStagingReset(st);
      w->parse = 0;
    }
  }
  return result;
}

// Transport table entries for the framing steps.
namespace hvol_framing {
// The steps themselves have internal linkage, so these wrappers give them names that other files
// can link to.
HvolResult DatagramReceive(HvolNetConnectionSlot* s) { return DatagramReceiveStep(s); }
HvolResult DatagramSend(HvolNetConnectionSlot* s) { return DatagramSendStep(s); }
HvolResult StreamReceive(HvolNetConnectionSlot* s) { return StreamReceiveStep(s); }
HvolResult StreamSend(HvolNetConnectionSlot* s) { return StreamSendStep(s); }
}  // namespace hvol_framing
