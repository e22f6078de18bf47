/*
 * Runs the peer-to-peer library for one global manager object: start-up in three steps, the
 * device, one stream connection and the library's callbacks. Startup must succeed before the rest
 * is useful, and Update must be called regularly, since the device state and event bits change
 * only when the library delivers its events. OpenSocket returns no result; callers learn the
 * outcome from m_events. An accepted peer replaces the listener in m_connection, so sends and
 * receives through that field move to the peer without further work. Memory callbacks may run on
 * other threads and therefore reach their heap through an atomic pointer.
 */
#include "online/manager/online_manager.h"

#include <atomic>
#include <climits>

#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"

namespace {

COnlineManager g_online_manager;
// Set when the whole start-up succeeded; the shell reads it as IsRunning.
bool g_online_manager_started = false;
// The heap of the memory callbacks while the library runs (the library
// allocates on its worker and receive threads too).
std::atomic<hvgl::IMemoryAllocator*> g_net_heap{nullptr};
hvgl::IMemoryAllocator* g_test_heap = nullptr;

constexpr hvgl::AllocTag kNetTag{hvgl::kAllocCategoryGame, 0, 0};

void Log(const char* text) { g_err_log.Write(text); }

HvolNetOpenParams StreamParams() {
  HvolNetOpenParams p{};
  p.type = kHvolTypeP2PStream | kHvolTypePrefixed;  // 0x92
  p.send_size = 1024;
  p.receive_size = 2048;
  p.work_buffer_size = 0x6000;
  p.options = kHvolOptionTag | kHvolOptionEncrypt;  // 3
  return p;
}

}  // namespace

COnlineManager::~COnlineManager() { Shutdown(); }

int COnlineManager::Startup() {
  if (g_online_manager_started) return 1;
  m_modules = 0;
  m_events = 0;
  m_open_params = StreamParams();
  m_peer_address = OnlinePeerAddress{};
  // The heap must be in place before hvolStartup, because NetAlloc returns null while there is
  // none. It is chosen once per start, so blocks are freed to the heap they came from.
  g_net_heap.store(g_test_heap ? g_test_heap : &g_memory_pool14, std::memory_order_release);

  const HvolStartupParams core{NetAlloc, NetFree, -1, 0, 0x12345678};
  if (hvolStartup(&core) != 0) {
    UndoStartup();
    return 0;
  }
  // Each bit is set only after its step has succeeded; UndoStartup relies on this to tell what has
  // to be cleaned up.
  m_modules |= kModuleLibrary;
  const HvolDeviceParams device{OnNetDeviceEvent, 20};
  if (hvolDeviceModuleStartup(&device) != 0) {
    UndoStartup();
    return 0;
  }
  m_modules |= kModuleDevice;
  const HvolNetParams net{OnNetConnectionEvent, 3, -1};
  if (hvolNetModuleStartup(&net) != 0) {
    UndoStartup();
    return 0;
  }
  m_modules |= kModuleNet;
  m_modules |= kModuleReady;
  g_online_manager_started = true;
  return 1;
}

// A failed step leaves the library as it was before Startup, so a later
// Startup can succeed.
void COnlineManager::UndoStartup() {
  // If the net module fails to start, m_modules is 1 + 2 = 3: the net clean-up is skipped, then
  // the device module and the library are cleaned up.
  if (m_modules & kModuleNet) {
    if (hvolNetModuleCleanup() == 0) m_modules &= ~kModuleNet;
  }
  if (m_modules & kModuleDevice) {
    if (hvolDeviceModuleCleanup() == 0) m_modules &= ~kModuleDevice;
  }
  if (m_modules & kModuleLibrary) {
    if (hvolCleanup() == 0) m_modules &= ~kModuleLibrary;
  }
  m_modules = 0;
  // Withdrawn last, because NetFree ignores blocks once the heap is gone, and the clean-ups above
  // may still free memory.
  g_net_heap.store(nullptr, std::memory_order_release);
}

void COnlineManager::Shutdown() {
  // Makes a repeated call harmless, such as the destructor's after an explicit stop.
  if (!g_online_manager_started) return;
  m_modules &= ~kModuleReady;
  if (hvolNetModuleCleanup() == 0) {
    m_modules &= ~kModuleNet;
    // The clean-up closed the connection with everything else.
    m_socket_open = 0;
    m_listener_open = false;
  }
  if (hvolDeviceModuleCleanup() == 0) m_modules &= ~kModuleDevice;
  if (hvolCleanup() == 0) m_modules &= ~kModuleLibrary;
  g_online_manager_started = false;
  m_modules = 0;
  m_events = 0;
  m_expect_peer = false;
  g_net_heap.store(nullptr, std::memory_order_release);
}

int COnlineManager::StartDevice() {
  // Reset before the request, so that a later 1 or 2 comes from this open and not from an earlier
  // one.
  m_device_state = 0;
  Log("net device b\n");
  HvolContext* context = hvolGetDefaultContext();
  const HvolResult r = context ? hvolDeviceOpen(context, 0) : hvol::kCoreNotStarted;
  Log("net device e\n");
  if (r != 0) {
    Log("net device error\n");
    return 0;
  }
  m_modules |= kModuleDeviceOpen;
  return 1;
}

int COnlineManager::StopDevice() {
  HvolContext* context = hvolGetDefaultContext();
  // On failure the open bit stays set. The device state is not touched here; device events 2 and 3
  // set it to 0.
  if (!context || hvolDeviceClose(context) != 0) return 0;
  m_modules &= ~kModuleDeviceOpen;
  return 1;
}

int COnlineManager::Update() {
  hvolUpdate();
  return 0;
}

// m_events is left as it is, so a caller waiting for a new result has to clear the old bits first.
void COnlineManager::OpenSocket(int any) {
  // Works on a copy, so listening does not overwrite the stored peer address.
  OnlinePeerAddress target = m_peer_address;
  if (any != 0) {
    HvolSocketAddress everywhere{};
    hvolNetMakeSocketAddress(0, hvolNetPortToNetwork(kHvolP2PPort), &everywhere);
    hvolNetConvertAddress(&everywhere, &target.address, &target.port);
  }
  m_open_params.peer = target.address;
  m_open_params.port = target.port;
  Log("net socket open b\n");
  const HvolResult r = hvolNetOpen(&m_open_params, &m_connection);
  Log("net socket open e\n");
  if (r == 0) {
    m_socket_open = 1;
    // The listener is remembered apart from m_connection because an accept event overwrites that
    // field.
    m_listener_open = any != 0;
    if (m_listener_open) m_listener = m_connection;
  } else {
    Log("net socket open error\n");
  }
}

void COnlineManager::CloseSocket() {
  if (!m_socket_open) return;
  Log("net socket close b\n");
  const HvolResult r = hvolNetClose(m_connection);
  Log("net socket close e\n");
  if (r == 0) {
    m_socket_open = 0;
  } else {
    Log("net socket close error\n");
  }
  if (m_listener_open) {
    // A handle is the same only if serial and slot both match. They match while no peer has been
    // accepted, and then the close above was already the listener's; otherwise the listener needs
    // a close of its own.
    const bool same = m_listener.serial == m_connection.serial && m_listener.slot == m_connection.slot;
    if (!same) hvolNetClose(m_listener);
    m_listener_open = false;
  }
}

long COnlineManager::NetSend(uint32_t length, const void* data, HvolNetHandle connection) {
  return hvolNetSend(connection, data, length, kHvolKindMessage);
}

long COnlineManager::NetReceive(uint32_t length, void* buffer, HvolNetHandle connection) {
  return hvolNetRecv(connection, buffer, length, kHvolKindMessage);
}

void COnlineManager::SetExpectedPeer(const HvolNetAddress& address) {
  m_expected_peer = address;
  m_expect_peer = true;
}

void COnlineManager::ClearExpectedPeer() {
  m_expected_peer = HvolNetAddress{};
  m_expect_peer = false;
}

bool COnlineManager::IsRunning() const { return g_online_manager_started; }

// The accepted connection's source endpoint must be the expected peer's
// public or private endpoint.
bool COnlineManager::AcceptsPeer(const HvolNetEventInfo* info) const {
  // With no expected peer set, the source of the connection is not checked.
  if (!m_expect_peer) return true;
  if (!info) return false;
  HvolNetAddress peer{};
  uint16_t port = 0;
  if (hvolNetGetPeerAddress(info->accepted, &peer, &port) != 0) return false;
  // The endpoint the connection came from is compared alone, with the private fields zeroed, so
  // private values in the library's answer play no part.
  const HvolNetAddress source{peer.public_ip, 0, peer.public_port, 0};
  return hvolNetAddressEqual(&source, &m_expected_peer);
}

bool COnlineManager::HoldsAcceptedConnection() const {
  if ((m_events & kEventAccepted) == 0 || !m_listener_open) return false;
  // While m_connection is still the listener itself, no peer has taken its place, so the first
  // accept goes through. Once they differ, only a live connection blocks a newcomer; a dropped one
  // may be replaced.
  if (m_connection.serial == m_listener.serial && m_connection.slot == m_listener.slot) return false;
  return hvolNetIsConnected(m_connection);
}

int32_t COnlineManager::OnNetDeviceEvent(int32_t event, int32_t detail, int32_t /*zero*/) {
  COnlineManager* m = GET_ONLINE_MANAGER();
  if (event == 1) {
    // For event 1, detail 0 gives state 1 and detail 5 gives state 2. Events other than 1, 2 and 3
    // leave the state alone.
    m->m_device_state = detail != 0 ? 2 : 1;
  } else if (event == 2 || event == 3) {
    m->m_device_state = 0;
  }
  return 0;
}

// Events 1, 2 and 8 come inside Update on the window thread; the ones the
// workers raise (3, 5, 6, 7) and the loss (9) are ignored.
int32_t COnlineManager::OnNetConnectionEvent(int32_t event, HvolResult error, const HvolNetEventInfo* info) {
  COnlineManager* m = GET_ONLINE_MANAGER();
  switch (event) {
    case kHvolEventOpen:
      // The result counts as a failure when its top bit is set: 0 sets bit 4, while 0x80000001 is
      // negative as a signed value and sets bit 16.
      m->m_events |= static_cast<int32_t>(error) < 0 ? kEventConnectFailed : kEventConnected;
      break;
    case kHvolEventClosed:
      // The accepted bit stays set after a close, which is why HoldsAcceptedConnection also asks
      // the library whether the connection is up.
      m->m_events &= ~kEventConnected;
      break;
    case kHvolEventAccepted:
      // A stranger that completed the handshake first is turned away (the
      // library closes it); the expected peer can still come.
      if (!m->AcceptsPeer(info)) return -1;
      // The accepted connection, while it is up, keeps its place: once the
      // matching has cleared the expected peer the listener is still open,
      // and a later caller must not take the battle's connection over.
      if (m->HoldsAcceptedConnection()) return -1;
      m->m_connection = info->accepted;
      m->m_events |= kEventAccepted;
      break;
    default:
      break;
  }
  return 0;
}

void* COnlineManager::NetAlloc(uint32_t alignment, uint32_t size) {
  hvgl::IMemoryAllocator* heap = g_net_heap.load(std::memory_order_acquire);
  // The allocator takes signed ints; a size such as 0x80000000 would turn negative, so it is
  // refused with null.
  if (!heap || size > static_cast<uint32_t>(INT_MAX) || alignment > static_cast<uint32_t>(INT_MAX)) return nullptr;
  // A request for zero bytes is served as one for 4.
  return heap->AllocAligned(size == 0 ? 4 : static_cast<int>(size), static_cast<int>(alignment), &kNetTag);
}

void COnlineManager::NetFree(void* pointer) {
  if (!pointer) return;
  if (hvgl::IMemoryAllocator* heap = g_net_heap.load(std::memory_order_acquire)) heap->Free(pointer);
}

COnlineManager* GET_ONLINE_MANAGER() { return &g_online_manager; }

int StartOnlineManager() { return GET_ONLINE_MANAGER()->Startup(); }
void StopOnlineManager() { GET_ONLINE_MANAGER()->Shutdown(); }
int StartOnlineDevice() { return GET_ONLINE_MANAGER()->StartDevice(); }
int StopOnlineDevice() { return GET_ONLINE_MANAGER()->StopDevice(); }

void SetOnlineManagerHeapForTesting(hvgl::IMemoryAllocator* heap) { g_test_heap = heap; }
