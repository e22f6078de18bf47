/*
 * Builds the text by walking two structures of the context: the net module's slots, then the
 * shared port's linked connections and its drop counters. Either part is left out when its pointer
 * is null, so a context with neither yields an empty string. No lock is taken here, so values read
 * while workers run may not belong to one moment.
 */
#include "tests/net/support/net_dump.h"

#include <cstdio>

#include "net/connection.h"
#include "net/context.h"
#include "net/p2p.h"

namespace orvex::test {

std::string DescribeNet(HvolContext* context) {
  std::string out;
  char line[512];
  if (HvolNetModule* m = context->net.load()) {
    for (int i = 0; i < m->slot_count; ++i) {
      HvolNetConnectionSlot* s = &m->slots[i];
      // A zero serial marks a slot to pass over, so the printed slot numbers can have gaps.
      if (s->serial.load() == 0) continue;
      HvolNetWorker* w = s->worker;
      std::snprintf(line, sizeof(line), "[slot %d state %d worker %d error %x", i, s->slot_state.load(),
                    s->worker_state.load(), s->slot_error.load());
      out += line;
      // The bracket opened above is closed in both branches, by the worker's figures or by itself.
      if (w) {
        std::snprintf(line, sizeof(line),
                      " send list %u pool %u/%u requests %u sent %u staging %u/%u pending node %u | receive "
                      "staging %u/%u parse %u remaining %u out %u ring %u list %u deferred %d]",
                      w->send_list.count, w->send_pool.in_use, w->send_pool.count, w->send_requests.count,
                      w->sent.count, w->send_staging.read, w->send_staging.write, w->pending_node,
                      w->receive_staging.read, w->receive_staging.write, w->parse, w->remaining, w->outstanding,
                      w->received.count, w->receive_list.count, w->has_deferred);
        out += line;
      } else {
        out += "]";
      }
    }
  }
  if (SocketP2PState* p = hvol::P2P(context)) {
    for (SocketP2PConnection* c = p->connections; c; c = c->next) {
      // The buffer is reused for each piece and snprintf cuts at its size, so 512 limits one piece
      // and not the whole text.
      std::snprintf(line, sizeof(line), "{p2p vsid %u state %d pending %u base %u next %u delivered %u queued %d}",
                    c->vsid, c->state, c->pending, c->send_base, c->recv_next, c->delivered, c->queue_head != nullptr);
      out += line;
    }
    std::snprintf(line, sizeof(line), " drops: window %u cap %u tag %u flags %u header %u unbound %u resent %u",
                  p->stats.drop_window.load(), p->stats.drop_unread_cap.load(), p->stats.drop_tag.load(),
                  p->stats.drop_flags.load(), p->stats.drop_header.load(), p->stats.drop_unbound.load(),
                  p->stats.resent_segments.load());
    out += line;
  }
  return out;
}

}  // namespace orvex::test
