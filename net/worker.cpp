// Connection worker: one thread per connection that connects, listens or
// accepts, moves bytes between the socket and the staging buffers, and
// follows the host's commands.
#include "net/connection.h"
#include "net/context.h"
#include "net/socket_layer.h"
#include "platform/clock.h"
#include "platform/net/socket.h"

namespace hvol_framing {
HvolResult DatagramReceive(HvolNetConnectionSlot* s);
HvolResult DatagramSend(HvolNetConnectionSlot* s);
HvolResult StreamReceive(HvolNetConnectionSlot* s);
HvolResult StreamSend(HvolNetConnectionSlot* s);
}  // namespace hvol_framing

namespace {

uint32_t Now() { return platform::Clock::NowMs(); }
// Only the low five bits select the connection type; higher bits of the field are masked off, so
// they cannot disturb the comparisons here and in hvolNetWorkerMain.
uint32_t Type(const HvolNetConnectionSlot* s) { return s->type & 0x1F; }
bool IsDatagram(const HvolNetConnectionSlot* s) { return Type(s) == kHvolTypeUdp || Type(s) == kHvolTypeP2PDatagram; }

// The acquire load pairs with the release store in SetWorkerState: a thread that sees a new state
// also sees what the setter wrote before it.
int32_t WorkerState(HvolNetConnectionSlot* s) { return s->worker_state.load(std::memory_order_acquire); }
void SetWorkerState(HvolNetConnectionSlot* s, int32_t v) { s->worker_state.store(v, std::memory_order_release); }

HvolResult SendStep(HvolNetConnectionSlot* s) {
  return IsDatagram(s) ? hvol_framing::DatagramSend(s) : hvol_framing::StreamSend(s);
}

HvolResult ReceiveStep(HvolNetConnectionSlot* s) {
  return IsDatagram(s) ? hvol_framing::DatagramReceive(s) : hvol_framing::StreamReceive(s);
}

// One pass of a stream or datagram worker. *end is set when the worker must
// leave its loop.
HvolResult DataPass(HvolNetConnectionSlot* s, bool* end) {
  HvolContext* context = s->context;
  HvolNetWorker* w = s->worker;
  // With no wait period the pass waits here for the wake bit; with one, it runs through and
  // RunLoop sleeps on the timer between passes.
  if (s->wait_period == 0) hvolNetEventSetWait(s->wake, -1);
  // While connecting, every pass asks the transport how the connect stands. A nonzero result ends
  // the loop and becomes the slot error.
  if (WorkerState(s) == kWorkerStarting) {
    HvolResult r = kHvolNetTransport.connect_check(s);
    if (r != 0) return r;
  }
  // Data moves only after both sides agree: the worker must be ready and the slot connected. Until
  // then the passes just take commands.
  if (WorkerState(s) == kWorkerReady && s->slot_state.load(std::memory_order_acquire) == kSlotConnected)
    SetWorkerState(s, kWorkerRunning);
  if (s->slot_state.load(std::memory_order_acquire) == kSlotTornDown) {
    *end = true;
    return 0;
  }
  // Read once, so all commands of this pass are judged by the same state. Before the worker runs,
  // release and send commands are taken without effect, while close still works.
  const bool running = WorkerState(s) == kWorkerRunning;
  // Takes pending commands one by one without blocking. Receiving happens once, when none is left;
  // a close leaves the loop before that receive.
  for (;;) {
    uint32_t bit = hvolNetEventSetWait(s->command, 0);
    if (bit == kEventFailed) {
      *end = true;
      return hvol::kNetUnknownType;
    }
    if (bit == kEventTimeout) {
      if (running) {
        if (HvolResult r = ReceiveStep(s); r != 0) return r;
      }
      break;
    }
    if (bit == kCommandReleased && running) {
      hvolNetReleaseStep(s);
    } else if (bit == kCommandSend && running) {
      // With an interval of 50 and a last send at 1000, a send command at 1030 is deferred and
      // reported to the host; the check after the loop sends it in a pass at 1050 or later.
      if (w->params.send_interval == 0 || hvolNetElapsed(w->last_send, w->params.send_interval)) {
        if (HvolResult r = SendStep(s); r != 0) return r;
      } else {
        if (hvolNetSendEvent(context, kHvolEventSendDeferred, 0, s, nullptr, 0, 0) < 0) return hvol::kNetEventRefused;
        w->send_deferred = true;
      }
    } else if (bit == kCommandClose) {
      *end = true;
      break;
    }
  }
  // Reached after a close as well, so a deferred send that is due still goes out in the closing
  // pass.
  if (!running) return 0;
  if (w->send_deferred && hvolNetElapsed(w->last_send, w->params.send_interval)) {
    if (HvolResult r = SendStep(s); r != 0) return r;
  }
  // Both stamps must be old enough, otherwise a quiet connection would raise the event on every
  // pass. With a period of 1000 and a last send at 5000, the first notice comes at 6000 and the
  // next no earlier than 7000.
  if (w->params.idle_send_period != 0 && hvolNetElapsed(w->last_send, w->params.idle_send_period) &&
      hvolNetElapsed(w->last_idle_notice, w->params.idle_send_period)) {
    if (hvolNetSendEvent(context, kHvolEventIdleSend, 0, s, nullptr, 0, 0) < 0) return hvol::kNetEventRefused;
    w->last_idle_notice = Now();
  }
  if (w->params.idle_period != 0 && hvolNetElapsed(w->last_activity, w->params.idle_period)) {
    if (hvolNetSendEvent(context, kHvolEventIdle, 0, s, nullptr, 0, 0) < 0) return hvol::kNetEventRefused;
    // Restamping makes the idle event repeat at most once per period while nothing else happens.
    w->last_activity = Now();
  }
  // Leftover send work waits for the next pass. Signalled inside the polling
  // above, it would be taken again at once: a transport buffer that stays
  // full (a peer that is not reading) would spin the pass on its send step
  // and never reach the receive step, and two such peers stall each other.
  if (w->send_again) {
    w->send_again = false;
    hvolNetEventSetSignal(s->command, kCommandSend);
  }
  return 0;
}

// Follows the same pattern as DataPass, but close is the only command that has an effect. One
// accept step runs per pass, after the pending commands are used up and only in the running state.
HvolResult ListenerPass(HvolNetConnectionSlot* s, bool* end) {
  if (s->wait_period == 0) hvolNetEventSetWait(s->wake, -1);
  if (WorkerState(s) == kWorkerReady && s->slot_state.load(std::memory_order_acquire) == kSlotConnected)
    SetWorkerState(s, kWorkerRunning);
  if (s->slot_state.load(std::memory_order_acquire) != kSlotTornDown) {
    for (;;) {
      uint32_t bit = hvolNetEventSetWait(s->command, 0);
      if (bit == kEventFailed) {
        *end = true;
        return hvol::Fail(s->context, hvol::kNetInternal);
      }
      if (bit == kEventTimeout) {
        if (WorkerState(s) == kWorkerRunning) return kHvolNetTransport.accept_step(s);
        return 0;
      }
      if (bit == kCommandClose) break;
    }
  }
  *end = true;
  return 0;
}

// Repeats the pass until it fails, asks to end, or the worker state is no longer one of the three
// live ones. The result is looked at before the end flag, so an error is stored even when the pass
// also set the flag.
void RunLoop(HvolNetConnectionSlot* s, HvolResult (*pass)(HvolNetConnectionSlot*, bool*)) {
  for (;;) {
    bool end = false;
    HvolResult r = pass(s, &end);
    if (r != 0) {
      s->slot_error.store(r, std::memory_order_release);
      break;
    }
    if (end) break;
    int32_t state = WorkerState(s);
    if (state != kWorkerStarting && state != kWorkerReady && state != kWorkerRunning) break;
    if (s->wait_period > 0) hvolNetThreadWaitTimer(s->context, s->wait_period);
  }
}

}  // namespace

// The unsigned subtraction stays right when the millisecond counter wraps: stamp 0xFFFFFFF0 and
// now 0x10 give 32 elapsed. A period of 0 has always elapsed.
bool hvolNetElapsed(uint32_t stamp, uint32_t period) { return Now() - stamp >= period; }

// Thread entry. The result is always 0; failures are left in the slot error, or in the context's
// last error when the slot has no serial. The ended state is set last on each path, after any
// error is stored.
int hvolNetWorkerMain(void* raw) {
  auto* s = static_cast<HvolNetConnectionSlot*>(raw);
  HvolContext* context = s->context;
  if (s->serial.load(std::memory_order_acquire) == 0) {
    hvolSetLastErrorCode(context, hvol::kNetInvalidHandle);
    SetWorkerState(s, kWorkerEnded);
    return 0;
  }
  const uint32_t type = Type(s);
  if (type == kHvolTypeUdp || type == kHvolTypeP2PDatagram) {
    if (!s->worker) {
      s->slot_error.store(hvol::kNetInvalidHandle);
    } else {
      SetWorkerState(s, kWorkerReady);
      RunLoop(s, DataPass);
    }
  } else if (type == kHvolTypeTcp || type == kHvolTypeP2PStream) {
    if (s->mode == kModeListener) {
      HvolResult r = kHvolNetTransport.listen(s);
      if (r != 0) {
        s->slot_error.store(r);
      } else {
        SetWorkerState(s, kWorkerReady);
        RunLoop(s, ListenerPass);
      }
    } else if (!s->worker) {
      s->slot_error.store(hvol::kNetInvalidHandle);
    } else {
      HvolResult r = 0;
      // A connecting slot is not marked ready here, because connect_check in DataPass follows the
      // connect. Slots in other modes start as ready.
      if (s->mode == kModeConnecting) {
        r = kHvolNetTransport.connect(s);
      } else {
        SetWorkerState(s, kWorkerReady);
      }
      if (r != 0) {
        s->slot_error.store(r);
      } else {
        RunLoop(s, DataPass);
      }
    }
  } else {
    s->slot_error.store(hvol::kNetInternal);
  }
  SetWorkerState(s, kWorkerEnded);
  return 0;
}

// Signals both the wake bit and the timer, since the worker may be waiting on either, depending on
// its wait period.
HvolResult hvolNetWakeWorker(HvolNetConnectionSlot* slot) {
  if (!hvolNetThreadIsAlive(slot->thread)) return 0;
  hvolNetEventSetSignal(slot->wake, kWakeBit);
  return hvolNetThreadSignalTimer(slot->context);
}

HvolResult hvolNetWakeIdleWorker(HvolNetConnectionSlot* slot) {
  // A worker with a wait period comes round by its own timer, so only one that waits on the wake
  // bit needs the signal.
  if (slot->wait_period != 0 || !hvolNetThreadIsAlive(slot->thread)) return 0;
  return hvolNetWakeWorker(slot);
}
