/*
 * Runs a context with its net module for a test and records the events it raises. The callback is
 * static and gets no peer pointer, so a global map leads from the context in the event to the
 * NetPeer that owns it. One mutex guards that map, another the peer's event list.
 */
#include "tests/net/support/net_peer.h"

#include <map>
#include <stdexcept>

#include "net/wire.h"
#include "tests/net/support/host_alloc.h"

namespace orvex::test {

namespace {

std::mutex g_registry_mutex;
std::map<HvolContext*, NetPeer*>& Registry() {
  static std::map<HvolContext*, NetPeer*> registry;
  return registry;
}

}  // namespace

NetPeer::NetPeer(const HvolContextSettings& settings, int32_t slot_count) {
  HvolStartupParams params{HostAlloc::Allocate, HostAlloc::Free, -1, 0, 0x12345678};
  // A failed context start throws, while a failed module start is just kept in start_result_ and
  // leaves the context to be cleaned up by the destructor.
  if (hvolContextStartup(&params, &settings, &context_) != 0) throw std::runtime_error("context start-up failed");
  {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    // Registered before the module starts, so that an event raised during start-up already finds
    // its peer.
    Registry()[context_] = this;
  }
  HvolNetParams net{OnEvent, slot_count, -1};
  start_result_ = hvolNetModuleStartup(context_, &net);
}

NetPeer::~NetPeer() {
  // The module goes down while the peer is still registered, so events raised by the cleanup are
  // recorded too.
  if (start_result_ == 0) hvolNetModuleCleanup(context_);
  {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    Registry().erase(context_);
  }
  hvolContextCleanup(context_);
}

int32_t NetPeer::OnEvent(int32_t event, HvolResult error, const HvolNetEventInfo* info) {
  NetPeer* peer = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    auto it = Registry().find(info->context);
    if (it != Registry().end()) peer = it->second;
  }
  if (!peer) return 0;
  {
    std::lock_guard<std::mutex> lock(peer->mutex_);
    peer->events_.push_back(RecordedEvent{event, error, info->handle, info->accepted, info->value});
  }
  // Both locks are released by now, so answer may call Events() without deadlocking on the
  // non-recursive mutex.
  return peer->answer ? peer->answer(event, error, info) : 0;
}

std::vector<RecordedEvent> NetPeer::Events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<RecordedEvent> NetPeer::EventsOf(int32_t event) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_)
    if (e.event == event) out.push_back(e);
  return out;
}

HvolNetOpenParams NetPeer::StreamParams(uint32_t options, const HvolNetAddress& peer) {
  HvolNetOpenParams p{};
  p.peer = peer;
  p.port = hvol::HostToNet16(kHvolP2PPort);
  p.type = kHvolTypeP2PStream | kHvolTypePrefixed;
  p.send_size = 1024;
  p.receive_size = 2048;
  p.work_buffer_size = 0x6000;
  p.options = options;
  return p;
}

HvolNetOpenParams NetPeer::DatagramParams(uint32_t type, uint32_t options) {
  // Unlike in StreamParams, the peer address stays zeroed.
  HvolNetOpenParams p{};
  p.port = hvol::HostToNet16(kHvolP2PPort);
  p.type = type;
  p.send_size = 1024;
  p.receive_size = 2048;
  p.work_buffer_size = 0x6000;
  p.options = options;
  return p;
}

HvolContextSettings LoopbackSettings(uint32_t bind_ip) {
  HvolContextSettings s{};
  s.bind_address = bind_ip;
  s.loopback_only = true;
  s.upnp_mode = kHvolUpnpOff;
  return s;
}

}  // namespace orvex::test
