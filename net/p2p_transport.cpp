// SocketP2P transport: segment sending, the stream state machine with its
// timers, and the receive pass.
#include <cstring>

#include "net/context.h"
#include "net/p2p.h"
#include "net/security.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "platform/clock.h"
#include "platform/net/socket.h"
#include "platform/thread.h"

namespace pn = platform::net;

namespace hvol {

// Null before SocketP2PStartup and after SocketP2PCleanup.
SocketP2PState* P2P(HvolContext* context) { return context->sockets ? context->sockets->p2p : nullptr; }

}  // namespace hvol

namespace {

using hvol::Be32;
using hvol::PutBe32;
using hvol::SeqDiff;

uint32_t Now() { return platform::Clock::NowMs(); }

constexpr uint32_t kForcedResendSpacing = 200;

// The meaning of state_timer depends on the state. When established it is the time of the last
// data segment, used to delay acknowledgements, and starts at 0; in other states it is the time of
// entry, from which their 20 second limit runs.
void SetState(SocketP2PConnection* c, uint8_t state) {
  c->state = state;
  if (state == kP2PEstablished) {
    c->state_timer = 0;
    c->ack_owed = false;
  } else {
    c->state_timer = Now();
  }
}

// The ports are copied as they are, being in network order already, while sequence and
// acknowledgement are converted. The header tells the peer recv_next whatever the control bits
// are.
void BuildStreamHeader(const SocketP2PConnection* c, uint8_t control, uint32_t sequence, uint8_t out[16]) {
  out[0] = hvol::kSegmentStream;
  out[1] = hvol::kStreamHeaderSize;
  out[2] = c->security;
  out[3] = control;
  std::memcpy(out + 4, &c->local_port, 2);
  std::memcpy(out + 6, &c->remote_port, 2);
  PutBe32(out + 8, sequence);
  PutBe32(out + 12, c->recv_next);
}

// The stream offset just past the last byte sent: what a FIN stands for.
// The peer takes a FIN only once it has received everything before it.
uint32_t StreamEnd(const SocketP2PConnection* c) { return c->send_base + c->pending; }

long SendControlAt(HvolContext* context, SocketP2PConnection* c, uint8_t control, uint32_t sequence) {
  uint8_t header[16];
  BuildStreamHeader(c, control, sequence, header);
  c->last_send = Now();
  // Any segment with the ACK bit delivers the acknowledgement that was owed.
  if (control & hvol::kAck) c->ack_owed = false;
  return SocketP2PSendTo(context, header, sizeof(header), nullptr, 0, &c->peer);
}

long SendControl(HvolContext* context, SocketP2PConnection* c, uint8_t control) {
  // With send_base 1000 and 200 bytes pending, a FIN goes out at 1200 and any other control
  // segment at 1000.
  return SendControlAt(context, c, control, (control & hvol::kFin) ? StreamEnd(c) : c->send_base);
}

// Sends everything unacknowledged again from send_base on, as the receiver keeps nothing that
// arrives after a gap. The data is cut into pieces of at most kResendPiece, so two and a half
// pieces' worth makes three segments.
void Resend(HvolContext* context, SocketP2PConnection* c) {
  SocketP2PState* state = hvol::P2P(context);
  uint32_t offset = 0;
  while (offset < c->pending) {
    uint32_t piece = c->pending - offset;
    if (piece > hvol::kResendPiece) piece = hvol::kResendPiece;
    uint8_t header[16];
    BuildStreamHeader(c, hvol::kPsh | hvol::kAck, c->send_base + offset, header);
    SocketP2PSendTo(context, header, sizeof(header), c->send_buffer + offset, piece, &c->peer);
    state->stats.resent_segments.fetch_add(1, std::memory_order_relaxed);
    offset += piece;
  }
  // Both timers restart here: last_send holds off the regular resend, and last_resend spaces out
  // the ones asked for by duplicate acknowledgements.
  c->last_send = Now();
  c->last_resend = c->last_send;
  c->ack_owed = false;
  c->force_resend = false;
}

void FreePackets(HvolContext* context, SocketP2PPacket* p) {
  while (p) {
    SocketP2PPacket* next = p->next;
    hvolFree(context, p);
    p = next;
  }
}

// Copies the payload, because the receive buffer it points into is overwritten by the next
// datagram. On failure the result is null and the caller drops the data.
SocketP2PPacket* MakePacket(HvolContext* context, const uint8_t* bytes, uint32_t length, uint32_t offset, uint32_t ip,
                            uint16_t port, uint16_t source_port) {
  auto* p = static_cast<SocketP2PPacket*>(
      hvolAlloc(context, 16, static_cast<uint32_t>(sizeof(SocketP2PPacket)) + length, "SocketP2PHandleReceiveData"));
  if (!p) {
    hvolSetLastErrorCode(context, hvol::kNetAllocFailed);
    return nullptr;
  }
  p->next = nullptr;
  p->offset = offset;
  p->ip = ip;
  p->port = port;
  p->source_port = source_port;
  p->length = length;
  // The bytes sit directly behind the struct in the same allocation, so one hvolFree releases
  // both.
  p->bytes = reinterpret_cast<uint8_t*>(p + 1);
  std::memcpy(p->bytes, bytes, length);
  return p;
}

// A peer is identified by its virtual port together with the UDP address the datagram came from.
// Only the address and port seen on the wire are known, so the other two fields are 0.
bool Matches(const SocketP2PConnection* c, uint16_t source_port, uint32_t ip, uint16_t port) {
  if (c->remote_port != source_port) return false;
  HvolNetAddress sender{ip, 0, port, 0};
  return hvolNetAddressEqual(&sender, &c->peer);
}

// The live connection a segment belongs to (any state but closed and listen).
SocketP2PConnection* FindMatch(SocketP2PState* state, uint16_t local_port, uint16_t source_port, uint32_t ip,
                               uint16_t port) {
  for (SocketP2PConnection* c = state->connections; c; c = c->next) {
    if (c->local_port != local_port || c->state == kP2PClosed || c->state == kP2PListen) continue;
    if (Matches(c, source_port, ip, port)) return c;
  }
  return nullptr;
}

// A parsed stream header. Ports stay in packet byte order so that they compare directly with a
// connection's ports, while sequence and acknowledgement are converted. The payload points into
// the receive buffer and is valid only during dispatch; it is null for a header-only segment.
struct Segment {
  uint8_t security;
  uint8_t control;
  uint16_t source_port;
  uint16_t destination_port;
  uint32_t sequence;
  uint32_t acknowledgement;
  const uint8_t* payload;
  uint32_t payload_length;
  uint32_t ip;
  uint16_t port;
};

// A reset names the receive next of the connection it ends: the
// acknowledgement number of the segment it answers.
long SendReset(HvolContext* context, SocketP2PConnection* c, const Segment& s) {
  return SendControlAt(context, c, hvol::kRst, s.acknowledgement);
}

// A RST, or a FIN that ends what the peer may send, is taken only at
// exactly the next offset expected: a forged one has to guess it.
bool AtReceiveNext(const SocketP2PConnection* c, const Segment& s) { return s.sequence == c->recv_next; }

// The acknowledgement of a segment from the peer: moves the send base. A
// duplicate with data outstanding asks for a resend (if asked). Any
// acknowledgement within the data sent shows the peer is there.
void TakeAcknowledgement(SocketP2PConnection* c, const Segment& s, bool resend_on_duplicate) {
  // The signed difference keeps working when offsets wrap. With send_base 1000 and 500 bytes
  // pending, acknowledgement 1200 advances by 200 and leaves 300 pending, while 900 and 1600 are
  // both ignored.
  int32_t advance = SeqDiff(s.acknowledgement, c->send_base);
  if (advance < 0 || static_cast<uint32_t>(advance) > c->pending) return;  // outside the data sent: ignored
  // Starts the count of unanswered resends afresh, so the timer step gives up only on a peer that
  // has been silent throughout.
  c->unanswered = 0;
  if (advance > 0) {
    c->peer_ack = s.acknowledgement;
    c->send_base = s.acknowledgement;
    c->pending -= static_cast<uint32_t>(advance);
    // The first byte of the send buffer must stay the byte at send_base, since Resend reads from
    // there. The two ranges can overlap, hence memmove.
    std::memmove(c->send_buffer, c->send_buffer + advance, c->pending);
  } else if (resend_on_duplicate && c->pending > 0 && Now() - c->last_resend >= kForcedResendSpacing) {
    // No advance with data outstanding: resend at the next timer step,
    // at most once per spacing so crossing traffic cannot start a storm.
    c->last_send = 0;
    c->force_resend = true;
  }
}

// A closing side (FIN-wait-1, last-ACK) still owns the data it sent: it
// takes acknowledgements, and once everything is acknowledged its FIN goes
// out again at once, now at the offset the peer expects.
void TakeClosingAcknowledgement(HvolContext* context, SocketP2PConnection* c, const Segment& s) {
  if (!(s.control & hvol::kAck)) return;
  const uint32_t before = c->pending;
  TakeAcknowledgement(c, s, false);
  // The test on the earlier count makes this happen once, on the acknowledgement that empties the
  // buffer. A segment that carries a FIN itself needs no such nudge.
  if (before > 0 && c->pending == 0 && !(s.control & hvol::kFin)) SendControl(context, c, hvol::kFin);
}

void QueueStreamData(HvolContext* context, SocketP2PConnection* c, const Segment& s) {
  SocketP2PState* state = hvol::P2P(context);
  // A segment may start at or before recv_next but not after it, as there is no reordering. With
  // recv_next at 1000, 200 bytes at offset 900 are queued whole and move it to 1100, and the
  // reader skips the first 100; a segment at 1050 is dropped.
  if (SeqDiff(s.sequence, c->recv_next) <= 0) {
    uint32_t end = s.sequence + s.payload_length;
    if (SeqDiff(end, c->recv_next) > 0) {
      // The limit is measured from what the reader has taken, not from what has arrived. A refused
      // segment leaves recv_next alone, so the peer keeps the bytes and sends them again once the
      // reader has caught up.
      if (static_cast<uint32_t>(end - c->delivered) > kP2PUnreadLimit) {
        state->stats.drop_unread_cap.fetch_add(1, std::memory_order_relaxed);
      } else if (SocketP2PPacket* p =
                     MakePacket(context, s.payload, s.payload_length, s.sequence, s.ip, s.port, s.source_port)) {
        if (c->queue_tail) {
          c->queue_tail->next = p;
        } else {
          c->queue_head = p;
        }
        c->queue_tail = p;
        c->recv_next = end;  // never moves back
      }
    }
  } else {
    state->stats.drop_window.fetch_add(1, std::memory_order_relaxed);
  }
  // Owed even when the segment was dropped or brought nothing new, because the acknowledgement
  // tells the peer where to continue. The timer step sends it after 200 ms unless an outgoing
  // segment carries it first.
  c->ack_owed = true;
  c->state_timer = Now();
}

void HandleEstablished(HvolContext* context, SocketP2PConnection* c, const Segment& s) {
  if (s.control & hvol::kAck) TakeAcknowledgement(c, s, true);
  // Data is taken before the FIN and RST checks below, because it can move recv_next, which both
  // are compared with.
  if ((s.control & hvol::kPsh) && s.payload_length > 0) QueueStreamData(context, c, s);
  if (s.control & hvol::kRst) {
    if (AtReceiveNext(c, s)) SetState(c, kP2PClosed);
    return;
  }
  // A FIN alone means the peer closes; FIN with ACK is the answer to a FIN. In this state no FIN
  // of ours is out, so the second kind is not treated as a close.
  if ((s.control & hvol::kFin) && !(s.control & hvol::kAck)) {
    if (!AtReceiveNext(c, s)) {
      // Not at the end of what arrived: data is missing (the closer resends
      // it), or the FIN is forged. Tell the sender where the stream stands.
      SendControl(context, c, hvol::kAck);
      return;
    }
    // What is queued can still be read in this state, but SocketP2PSend refuses new data.
    SetState(c, kP2PCloseWait);
    // This only confirms the peer's FIN. Our own goes out when the socket is closed here, which
    // moves the state on to last-ACK.
    SendControl(context, c, hvol::kFin | hvol::kAck);
    return;
  }
  // The peer missed our handshake ACK: answer it again.
  if ((s.control & hvol::kSyn) && (s.control & hvol::kAck)) SendControl(context, c, hvol::kAck);
}

// With the listener's half-open places all taken, the one a new SYN
// replaces: the oldest of the source address holding the most; else null.
SocketP2PConnection* HalfOpenToReplace(SocketP2PState* state, uint16_t local_port) {
  auto half_open = [&](const SocketP2PConnection* o) {
    return o->state == kP2PSynReceived && o->vsid == 0 && o->local_port == local_port;
  };
  uint32_t count = 0;
  for (SocketP2PConnection* o = state->connections; o; o = o->next) count += half_open(o);
  if (count < kP2PHalfOpenLimit) return nullptr;
  SocketP2PConnection* victim = nullptr;
  uint32_t victim_share = 0;
  // Each half-open connection is scored by how many share its source address. If one source holds
  // five places and another two, the first of the five wins with a score of 5; its later ones
  // score the same but don't replace it, as the comparison is strict.
  for (SocketP2PConnection* o = state->connections; o; o = o->next) {
    if (!half_open(o)) continue;
    uint32_t share = 0;
    for (SocketP2PConnection* p = state->connections; p; p = p->next) {
      share += half_open(p) && p->peer.public_ip == o->peer.public_ip;
    }
    // The list is in creation order: the first of a share is its oldest.
    if (share > victim_share) {
      victim = o;
      victim_share = share;
    }
  }
  return victim;
}

// Handles a segment in a connection's state; true when the walk stops.
bool HandleSegment(HvolContext* context, SocketP2PConnection* c, const Segment& s) {
  // A false result sends the walk on to the next connection with the same local port. A listener
  // comes before the connections it made, so it must return false for whatever isn't an opening
  // SYN, or their segments would never reach them.
  SocketP2PState* state = hvol::P2P(context);
  const uint8_t ctl = s.control;
  const bool fin_only = (ctl & hvol::kFin) && !(ctl & hvol::kAck);
  const bool fin_ack = (ctl & hvol::kFin) && (ctl & hvol::kAck);
  if (c->state == kP2PClosed) return false;
  if (c->state == kP2PListen) {
    if ((ctl & (hvol::kSyn | hvol::kAck | hvol::kRst | hvol::kFin)) != hvol::kSyn) return false;
    if (s.security != c->security) {
      state->stats.drop_flags.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
    if (SocketP2PConnection* m = FindMatch(state, s.destination_port, s.source_port, s.ip, s.port)) {
      // A repeated SYN: answer it without disturbing the connection.
      SendControl(context, m, m->state == kP2PSynReceived ? (hvol::kSyn | hvol::kAck) : hvol::kAck);
      return true;
    }
    if (SocketP2PConnection* victim = HalfOpenToReplace(state, c->local_port)) {
      // The table is full: the newcomer takes the place of the oldest
      // half-open connection of the source that holds the most, so forged
      // SYNs cannot keep a real peer out for their lifetime.
      state->stats.drop_half_open.fetch_add(1, std::memory_order_relaxed);
      // The victim is only marked closed here; the next timer step unlinks and frees it.
      SetState(victim, kP2PClosed);
    }
    // A vsid of 0 marks the connection as not accepted yet. SocketP2PAccept looks for that value
    // and replaces it.
    SocketP2PConnection* n = SocketP2PCreateConnection(context, 0);
    if (!n) return true;
    n->peer = HvolNetAddress{s.ip, 0, s.port, 0};
    n->remote_port = s.source_port;
    n->local_port = s.destination_port;
    n->security = c->security;
    n->send_base = 0;
    // The SYN doesn't use up an offset as it does in TCP: the first data byte is expected at the
    // SYN's own sequence number.
    n->recv_next = s.sequence;
    n->delivered = s.sequence;
    SetState(n, kP2PSynReceived);
    SendControl(context, n, hvol::kSyn | hvol::kAck);
    return true;
  }
  if (!Matches(c, s.source_port, s.ip, s.port)) return false;
  if (s.security != c->security) {
    state->stats.drop_flags.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  // Every reset this program sends carries the receive next of the
  // connection it ends (see SendReset): one at another offset is forged or
  // stale, and is ignored.
  if ((ctl & hvol::kRst) && !AtReceiveNext(c, s)) return true;
  switch (c->state) {
    case kP2PSynReceived:
      if (ctl & hvol::kRst) {
        SetState(c, kP2PClosed);
      } else if (ctl & hvol::kAck) {
        c->peer_ack = s.acknowledgement;
        SetState(c, kP2PEstablished);
      }
      break;
    case kP2PSynSent:
      if (ctl & hvol::kRst) {
        SetState(c, kP2PClosed);
      } else if ((ctl & hvol::kSyn) && (ctl & hvol::kAck)) {
        c->recv_next = s.sequence;
        // The reader's position starts where the peer's stream starts, the same value as
        // recv_next, so that nothing counts as unread.
        c->delivered = s.sequence;
        c->peer_ack = s.acknowledgement;
        SetState(c, kP2PEstablished);
        SendControl(context, c, hvol::kAck);
      } else if (ctl & hvol::kAck) {
        // A stale connection of ours on the peer's side: reset it so our next SYN succeeds.
        SendReset(context, c, s);
      }
      break;
    case kP2PEstablished:
      HandleEstablished(context, c, s);
      break;
    case kP2PFinWait1:
      // A FIN here needs no offset check: this side has closed and delivers
      // nothing more, and the peer's FIN only finishes the teardown.
      if (ctl & hvol::kRst) {
        SetState(c, kP2PClosed);
      } else if (fin_ack) {
        // The answer to our FIN may also acknowledge the last data, so that is taken before the
        // state changes.
        TakeClosingAcknowledgement(context, c, s);
        SetState(c, kP2PFinWait2);
      } else if (fin_only) {
        // Both sides closed at the same moment and the FINs crossed. Ours is still unanswered, so
        // the state waits for the peer's FIN with ACK before going to time-wait.
        SetState(c, kP2PClosing);
        SendControl(context, c, hvol::kFin | hvol::kAck);
      } else {
        TakeClosingAcknowledgement(context, c, s);
      }
      break;
    case kP2PFinWait2:
      if (ctl & hvol::kRst) {
        SetState(c, kP2PClosed);
      } else if (fin_only) {
        // The connection lingers here until the 20 second limit in the timer step, so that late
        // segments still find it and are answered with a reset.
        SetState(c, kP2PTimeWait);
        SendControl(context, c, hvol::kFin | hvol::kAck);
      }
      break;
    case kP2PClosing:
      if (ctl & hvol::kRst) {
        SetState(c, kP2PClosed);
      } else if (fin_ack) {
        SetState(c, kP2PTimeWait);
      } else if (fin_only) {
        SendControl(context, c, hvol::kFin | hvol::kAck);
      }
      break;
    case kP2PTimeWait:
      if (ctl & hvol::kRst) {
        SetState(c, kP2PClosed);
      } else {
        SendReset(context, c, s);
      }
      break;
    case kP2PCloseWait:
      if (ctl & hvol::kRst) {
        SetState(c, kP2PClosed);
      } else if (fin_only) {
        // The peer repeats its FIN because our answer was lost, so the answer is given again
        // without a change of state.
        SendControl(context, c, hvol::kFin | hvol::kAck);
      }
      break;
    case kP2PLastAck:
      if (ctl & hvol::kRst) {
        SetState(c, kP2PClosed);
      } else if (fin_ack) {
        // Both directions are finished once our FIN is confirmed, so the connection goes straight
        // to closed and the next timer step frees it.
        SetState(c, kP2PClosed);
      } else if (fin_only) {
        SendControl(context, c, hvol::kFin | hvol::kAck);
      } else {
        TakeClosingAcknowledgement(context, c, s);
      }
      break;
    default:
      break;
  }
  return true;
}

// The bound datagram entry for a virtual port; table lock taken inside.
int FindDatagramEntry(HvolContext* context, uint16_t port) {
  SocketLayer* layer = context->sockets;
  std::lock_guard<platform::RecursiveLock> lock(layer->table_lock);
  SocketP2PState* state = layer->p2p;
  for (int i = 0; i < kSocketTableSize; ++i) {
    const SocketEntry& e = layer->table[i];
    // The generation check leaves out entries opened on an earlier shared socket. The first match
    // in table order wins, and its index is returned after the table lock is released; the
    // caller's state lock still covers what follows.
    if (e.handle == state->generation && e.type == kHvolTypeP2PDatagram && e.bound && e.local_port == port) return i;
  }
  return -1;
}

void DispatchDatagram(HvolContext* context, uint8_t* packet, size_t length, uint32_t ip, uint16_t port) {
  SocketP2PState* state = hvol::P2P(context);
  const uint8_t security = packet[2];
  const uint16_t source_port = hvol::Raw16(packet + 4);
  const uint16_t destination_port = hvol::Raw16(packet + 6);
  int entry = FindDatagramEntry(context, destination_port);
  if (entry < 0) {
    state->stats.drop_unbound.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  SocketEntry& e = context->sockets->table[entry];
  if (e.security != security) {
    state->stats.drop_flags.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const size_t envelope = hvol::EnvelopeSize(security);
  // At least one payload byte is required. With an 8-byte header and no envelope, a packet of 8
  // bytes is dropped and one of 9 delivers a single byte.
  if (length <= hvol::kDatagramHeaderSize + envelope) {
    state->stats.drop_header.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  size_t offset = hvol::kDatagramHeaderSize;
  // The packet is opened before anything is queued, so one that fails the check is counted and
  // leaves the entry's queue as it was. On success offset is where the payload starts.
  if (envelope > 0 && hvol::OpenPacket(context, packet, length, hvol::kDatagramHeaderSize, security, &offset) != 0) {
    state->stats.drop_tag.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  uint32_t n = static_cast<uint32_t>(length - offset);
  SocketP2PPacket* p = MakePacket(context, packet + offset, n, 0, ip, port, source_port);
  if (!p) return;
  if (e.queue_tail) {
    e.queue_tail->next = p;
  } else {
    e.queue_head = p;
  }
  e.queue_tail = p;
  e.queue_count += 1;
  e.queue_bytes += n;
  // The oldest packets make way for the newest until both limits hold. A single packet above the
  // byte limit empties the queue and is itself dropped, which is why the tail may have to be
  // cleared.
  while (e.queue_head && (e.queue_count > kP2PDatagramQueuePackets || e.queue_bytes > kP2PDatagramQueueBytes)) {
    SocketP2PPacket* old = e.queue_head;
    e.queue_head = old->next;
    if (!e.queue_head) e.queue_tail = nullptr;
    e.queue_count -= 1;
    e.queue_bytes -= old->length;
    hvolFree(context, old);
    state->stats.drop_overflow.fetch_add(1, std::memory_order_relaxed);
  }
}

void DispatchStream(HvolContext* context, uint8_t* packet, size_t length, uint32_t ip, uint16_t port) {
  SocketP2PState* state = hvol::P2P(context);
  Segment s;
  s.security = packet[2];
  s.control = packet[3];
  s.source_port = hvol::Raw16(packet + 4);
  s.destination_port = hvol::Raw16(packet + 6);
  s.sequence = Be32(packet + 8);
  s.acknowledgement = Be32(packet + 12);
  s.payload = nullptr;
  s.payload_length = 0;
  s.ip = ip;
  s.port = port;
  // A segment with nothing behind its header is pure control and has no envelope, matching
  // SocketP2PSendTo, which adds one only when there is a payload.
  if (length > hvol::kStreamHeaderSize) {
    const size_t envelope = hvol::EnvelopeSize(s.security);
    if (length <= hvol::kStreamHeaderSize + envelope) {
      state->stats.drop_header.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    // Payload is only for a live connection, opened before anything moves.
    SocketP2PConnection* m = FindMatch(state, s.destination_port, s.source_port, ip, port);
    if (!m) {
      state->stats.drop_unbound.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    if (m->security != s.security) {
      state->stats.drop_flags.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    size_t offset = hvol::kStreamHeaderSize;
    if (envelope > 0 && hvol::OpenPacket(context, packet, length, hvol::kStreamHeaderSize, s.security, &offset) != 0) {
      state->stats.drop_tag.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    s.payload = packet + offset;
    s.payload_length = static_cast<uint32_t>(length - offset);
  }
  // Walks the connections in creation order until one takes the segment. If none does, it is
  // counted as unbound and no reset is sent back.
  for (SocketP2PConnection* c = state->connections; c; c = c->next) {
    if (c->local_port != s.destination_port) continue;
    if (HandleSegment(context, c, s)) return;
  }
  state->stats.drop_unbound.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Builds and sends one packet: header, envelope, payload. Returns the number of payload bytes
// taken, which is 0 for a control segment that went out, or -1 on failure; callers must therefore
// test for a negative result.
long SocketP2PSendTo(HvolContext* context, const uint8_t* header, size_t header_length, const void* payload,
                     size_t length, const HvolNetAddress* peer) {
  SocketP2PState* state = hvol::P2P(context);
  // Too long a payload is cut to one segment and not refused. The return value shows the shorter
  // length, and SocketP2PSend relies on it to know how much to keep.
  if (length + 32 > hvol::kMaxUdpPacket) length = hvol::kMaxSegmentPayload;
  const uint8_t security = header[2];
  const size_t envelope = length > 0 ? hvol::EnvelopeSize(security) : 0;
  const size_t total = header_length + envelope + length;
  auto* packet = static_cast<uint8_t*>(hvolAlloc(context, 16, static_cast<uint32_t>(total), "SocketP2PSendTo"));
  if (!packet) {
    hvolSetLastErrorCode(context, hvol::kNetAllocFailed);
    return -1;
  }
  std::memcpy(packet, header, header_length);
  if (length > 0) {
    // The payload goes behind a gap the size of the envelope, so that SealPacket can work on the
    // packet in place.
    std::memcpy(packet + header_length + envelope, payload, length);
    if (envelope > 0 && hvol::SealPacket(context, packet, header_length, security, length) != 0) {
      hvolFree(context, packet);
      return -1;
    }
  }
  uint32_t ip;
  uint16_t port;
  // A peer with our own public address is behind the same gateway, so its private address is used.
  // The same goes for a peer without a public address.
  if (peer->public_ip != 0 && peer->public_ip != state->upnp_ip) {
    ip = peer->public_ip;
    port = peer->public_port;
  } else {
    ip = peer->private_ip;
    port = peer->private_port;
  }
  // A non-zero result is an error code that stops the packet before it gets to the socket, and is
  // then handled like a failed send.
  int error = hvol::GuardDestination(context, ip, true);
  long sent = -1;
  int32_t handle = state->shared.load(std::memory_order_acquire);
  if (error == 0 && handle < 0) error = pn::kWsaNotSocket;
  if (error == 0) {
    const HvolDatagramOps* ops = context->settings.datagram_ops;
    sent = ops->send_to(ops->user, handle, packet, total, ip, port, &error);
  }
  hvolFree(context, packet);
  if (sent < 0) {
    SocketSetLastError(context, error);
    // An unreachable host is reported as if the packet had gone out, so one such error doesn't end
    // a stream. If the peer really is gone, the unanswered resends will show it.
    if (error == pn::kWsaHostUnreachable) return static_cast<long>(length);
    // A full socket buffer loses this one packet, as a congested link
    // would; the stream's resends cover it, and datagrams may be lost
    // anyway. Failing the send would end the connection over a moment's
    // congestion.
    if (error == pn::kWsaWouldBlock || error == pn::kWsaNoBuffers) {
      state->stats.send_dropped.fetch_add(1, std::memory_order_relaxed);
      return static_cast<long>(length);
    }
    hvolSetLastError(context, hvol::kNetSocketCall, error);
    return -1;
  }
  state->stats.packets_out.fetch_add(1, std::memory_order_relaxed);
  return static_cast<long>(length);
}

void SocketP2PDispatch(HvolContext* context, uint8_t* packet, size_t length, uint32_t ip, uint16_t port) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  state->stats.packets_in.fetch_add(1, std::memory_order_relaxed);
  // The length is tested first in both branches, so the header bytes are only read when they
  // exist. The second byte must equal the exact header size for the segment type.
  if (length >= hvol::kDatagramHeaderSize && packet[0] == hvol::kSegmentDatagram &&
      packet[1] == hvol::kDatagramHeaderSize) {
    DispatchDatagram(context, packet, length, ip, port);
  } else if (length >= hvol::kStreamHeaderSize && packet[0] == hvol::kSegmentStream &&
             packet[1] == hvol::kStreamHeaderSize) {
    DispatchStream(context, packet, length, ip, port);
  } else {
    state->stats.drop_header.fetch_add(1, std::memory_order_relaxed);
  }
}

void SocketP2PTimerStep(HvolContext* context) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketP2PConnection* c = state->connections;
  while (c) {
    // The next pointer is read beforehand because a closed connection is freed within this turn.
    SocketP2PConnection* next = c->next;
    const uint32_t now = Now();
    // Unsigned subtraction gives the right interval across a wrap of the millisecond clock: from
    // 0xFFFFFF00 to 0x100 is 512.
    const uint32_t in_state = now - c->state_timer;
    const uint32_t since_send = now - c->last_send;
    switch (c->state) {
      case kP2PClosed:
        // Closing elsewhere only sets the state, and the freeing is left to this step. Code that
        // holds the lock can therefore keep using a connection it has just closed. Destroying one
        // may also release the last count and close the shared socket.
        SocketP2PDestroyConnection(context, c);
        break;
      case kP2PListen:
        break;
      case kP2PSynReceived:
      case kP2PFinWait2:
      case kP2PClosing:
      case kP2PTimeWait:
      case kP2PCloseWait:
        if (in_state > 20000) SetState(c, kP2PClosed);
        break;
      case kP2PSynSent:
        if (in_state > 20000) {
          SetState(c, kP2PClosed);
        } else if (since_send > 3000) {
          // The SYN is repeated about every 3 seconds, which gives roughly six repeats before the
          // 20 second limit.
          SendControl(context, c, hvol::kSyn);
        }
        break;
      case kP2PEstablished:
        // A resend asked for by a duplicate acknowledgement doesn't add to unanswered, since that
        // acknowledgement shows the peer is there.
        if (c->pending > 0 && c->force_resend) {
          Resend(context, c);
        } else if (c->pending > 0 && since_send > 3000) {
          // Counts timed resends in a row without a valid acknowledgement; TakeAcknowledgement
          // sets the count back to 0.
          if (c->unanswered >= kP2PGiveUpResends) {
            // The peer has vanished: the reader sees the connection end.
            SetState(c, kP2PClosed);
            break;
          }
          Resend(context, c);
          ++c->unanswered;
        }
        // In this state state_timer is the arrival time of the last data segment, so this is the
        // delayed acknowledgement. Any segment sent with ACK in the meantime has already cleared
        // the flag.
        if (c->ack_owed && now - c->state_timer > 200) SendControl(context, c, hvol::kAck);
        break;
      case kP2PFinWait1:
      case kP2PLastAck:
        if (in_state > 20000) {
          SetState(c, kP2PClosed);
        } else if (since_send > 3000) {
          // Data still unacknowledged goes again ahead of the FIN.
          if (c->pending > 0) Resend(context, c);
          // The FIN is repeated even while data is pending. Its offset is the end of the stream,
          // so a peer that lacks some of the data doesn't take it yet.
          SendControl(context, c, hvol::kFin);
        }
        break;
      default:
        break;
    }
    c = next;
  }
}

// Does one round of waiting, reading and timer work, for the receive thread or for a caller that
// receives manually. It returns -1 when the socket is gone, stop is set or the wait failed, which
// ends the thread's loop.
int SocketP2PReceivePass(HvolContext* context, uint32_t timeout_ms) {
  SocketP2PState* state = hvol::P2P(context);
  const HvolDatagramOps* ops = context->settings.datagram_ops;
  int32_t handle = state->shared.load(std::memory_order_acquire);
  if (handle < 0 || state->stop.load(std::memory_order_acquire)) return -1;
  int ready = ops->wait(ops->user, handle, timeout_ms);
  if (ready < 0) return -1;
  if (ready > 0) {
    // At most 64 datagrams are read in one pass, so that steady traffic can't keep the timer step
    // below from running.
    for (int k = 0; k < 64; ++k) {
      uint32_t ip = 0;
      uint16_t port = 0;
      int error = 0;
      long n = ops->recv_from(ops->user, handle, state->receive_buffer, hvol::kReceiveBufferSize, &ip, &port, &error);
      if (n < 0) {
        // Would-block just means the socket is drained. A connection reset on UDP reports that an
        // earlier send found no receiver, as Windows does, and says nothing about this socket, so
        // neither is recorded as an error.
        if (error != pn::kWsaWouldBlock && error != pn::kWsaConnectionReset)
          hvolSetLastError(context, hvol::kNetSocketCall, error);
        break;
      }
      SocketP2PDispatch(context, state->receive_buffer, static_cast<size_t>(n), ip, port);
      // Stop may have been set while the packet was handled, and no more should then be read from
      // a handle that is due to be closed.
      if (state->stop.load(std::memory_order_acquire)) break;
    }
  }
  // Runs after a timeout or wake-up as well, so that resends and time limits go on without
  // traffic.
  SocketP2PTimerStep(context);
  return 0;
}

int SocketP2PThreadProc(void* raw) {
  auto* context = static_cast<HvolContext*>(raw);
  SocketP2PState* state = hvol::P2P(context);
  while (!state->stop.load(std::memory_order_acquire)) {
    SocketP2PUpnpRenew(context);
    // The 10 ms timeout sets how often the timers run on an idle socket.
    if (SocketP2PReceivePass(context, 10) < 0) break;
  }
  {
    // Closing here, after the loop, means the socket isn't closed while this thread is still
    // waiting on it. The lock is needed for that, so whoever joins this thread must not be holding
    // it.
    std::lock_guard<platform::RecursiveLock> lock(state->lock);
    if (state->closing_handle >= 0) {
      const HvolDatagramOps* ops = context->settings.datagram_ops;
      ops->close(ops->user, state->closing_handle);
      state->closing_handle = -1;
    }
  }
  state->thread_alive.store(false, std::memory_order_release);
  return 0;
}

// The caller holds the state lock. The connection returned is already in the list, and the caller
// still has to fill in its ports, peer and state.
SocketP2PConnection* SocketP2PCreateConnection(HvolContext* context, uint32_t vsid) {
  SocketP2PState* state = hvol::P2P(context);
  auto* c = static_cast<SocketP2PConnection*>(
      hvolAlloc(context, 16, static_cast<uint32_t>(sizeof(SocketP2PConnection)) + hvol::kStreamSendBuffer,
                "SocketP2PCreateConnection"));
  if (!c) {
    hvolSetLastErrorCode(context, hvol::kNetAllocFailed);
    return nullptr;
  }
  // Only the struct is cleared. The send buffer behind it stays uninitialised, which does no harm
  // because only the first pending bytes are ever read.
  std::memset(c, 0, sizeof(*c));
  c->vsid = vsid;
  c->send_buffer = reinterpret_cast<uint8_t*>(c + 1);
  c->last_send = Now();
  c->state_timer = Now();
  // New connections go to the end of the list. Accept and the choice of a half-open connection to
  // replace both rely on the list being in creation order.
  SocketP2PConnection** link = &state->connections;
  while (*link) link = &(*link)->next;
  *link = c;
  return c;
}

void SocketP2PDestroyConnection(HvolContext* context, SocketP2PConnection* connection) {
  SocketP2PState* state = hvol::P2P(context);
  SocketP2PConnection** link = &state->connections;
  while (*link && *link != connection) link = &(*link)->next;
  if (*link) *link = connection->next;
  FreePackets(context, connection->queue_head);
  // The flag is saved before the memory is freed. The release comes last, when the connection is
  // out of the list, because it may close the shared socket.
  const bool release = connection->holds_ref;
  hvolFree(context, connection);
  if (release) SocketP2PRelease(context);
}

// Sets up only the state and the receive buffer; the UDP socket is opened by the first
// SocketP2POpen. If the buffer can't be allocated the state is deleted again, so P2P never gives a
// half-built one.
int SocketP2PStartup(HvolContext* context) {
  auto* state = hvol::New<SocketP2PState>(context, "SocketStartup");
  if (!state) return -1;
  state->receive_buffer =
      static_cast<uint8_t*>(hvolAlloc(context, 16, hvol::kReceiveBufferSize, "SocketP2PThreadProc"));
  if (!state->receive_buffer) {
    hvol::Delete(context, state);
    return -1;
  }
  context->sockets->p2p = state;
  return 0;
}

void SocketP2PCleanup(HvolContext* context) {
  SocketP2PState* state = hvol::P2P(context);
  if (!state) return;
  const HvolDatagramOps* ops = context->settings.datagram_ops;
  platform::Thread* thread = nullptr;
  {
    std::lock_guard<platform::RecursiveLock> lock(state->lock);
    // Closes the shared socket whatever the number of users, as everything that could hold a count
    // is freed below.
    int32_t handle = state->shared.exchange(-1);
    if (handle >= 0) {
      if (state->upnp_ip != 0) SocketP2PUpnpClose(context, state->upnp_port);
      state->upnp_ip = 0;
      state->upnp_port = 0;
      if (state->thread) {
        state->closing_handle = handle;
        ops->wake(ops->user, handle);
      } else {
        ops->close(ops->user, handle);
      }
    }
    state->stop.store(true, std::memory_order_release);
    thread = state->thread;
    state->thread = nullptr;
  }
  // The join is done outside the lock, because the thread takes that lock on its way out and would
  // otherwise never finish.
  if (thread) {
    thread->Join();
    hvol::Delete(context, thread);
  }
  // Still set if the thread had ended before the handle was parked for it, in which case the
  // socket is closed here.
  if (state->closing_handle >= 0) {
    ops->close(ops->user, state->closing_handle);
    state->closing_handle = -1;
  }
  // Freed directly and not through SocketP2PDestroyConnection, since there is no shared socket
  // left to release.
  while (state->connections) {
    SocketP2PConnection* c = state->connections;
    state->connections = c->next;
    FreePackets(context, c->queue_head);
    hvolFree(context, c);
  }
  SocketLayer* layer = context->sockets;
  for (SocketEntry& e : layer->table) {
    // Entries the program never closed are cleared too, along with their queued datagrams. The
    // memset leaves a handle of 0, which would count as in use, so it is set to -1 afterwards.
    if (e.handle >= 0 && (e.type == kHvolTypeP2PDatagram || e.type == kHvolTypeP2PStream)) {
      FreePackets(context, e.queue_head);
      std::memset(&e, 0, sizeof(e));
      e.handle = -1;
    }
  }
  if (state->gateway) SocketP2PUpnpClose(context, 0);
  hvolFree(context, state->receive_buffer);
  hvol::Delete(context, state);
  // From here on P2P gives null, so a second cleanup returns at once.
  layer->p2p = nullptr;
}
