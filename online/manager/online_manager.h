// The online manager: the game's one owner of the peer-to-peer library (its
// default context). It starts the library with the game's memory callbacks,
// turns the library's device and connection events into state and event
// bits, opens and closes the one stream connection between the two players
// on UDP port 3594, and moves the battle's bytes over it.
//
// Everything here runs on the window thread: the events it acts on (device
// events and the connection events 1, 2 and 8) are raised inside Update.
#pragma once

#include <cstdint>

#include "foundation/hvgl/memory_allocator.h"
#include "net/hvol.h"

// The peer address record of the connection and its companion port value.
struct OnlinePeerAddress {
  HvolNetAddress address;
  uint16_t port;  // network order
};

class COnlineManager {
 public:
  // Event bits (m_events).
  static constexpr int32_t kEventConnected = 4;       // the connection is up
  static constexpr int32_t kEventAccepted = 8;        // a listener accepted a peer (m_connection)
  static constexpr int32_t kEventConnectFailed = 16;  // connecting failed
  // Start-up bits (m_modules).
  static constexpr int32_t kModuleLibrary = 1;
  static constexpr int32_t kModuleDevice = 2;
  static constexpr int32_t kModuleDeviceOpen = 4;
  static constexpr int32_t kModuleNet = 8;
  static constexpr int32_t kModuleReady = 16;

  COnlineManager() = default;
  // Runs Shutdown.
  virtual ~COnlineManager();
  COnlineManager(const COnlineManager&) = delete;
  COnlineManager& operator=(const COnlineManager&) = delete;

  // Starts the library, its device module and its net module: 1 on success
  // (also when already started, without doing anything), else 0 with every
  // step that had completed undone.
  int Startup();
  // Stops what Startup started.
  void Shutdown();
  // Opens the device: 1 when asked; the device state changes in a later
  // Update. 0 on failure.
  int StartDevice();
  int StopDevice();
  // The library's per-frame step (delivers the pending events); returns 0.
  int Update();
  // 0 closed, 1 opened, 2 opened with a non-zero detail.
  int GetDeviceState() const { return m_device_state; }
  // Opens the stream connection: listening on 0.0.0.0:3594 when `any` is
  // non-zero, else connecting to m_peer_address.
  void OpenSocket(int any);
  void CloseSocket();
  // On `connection` (callers pass m_connection): bytes accepted or
  // received (0 when nothing waits), negative on error. Whole messages.
  long NetSend(uint32_t length, const void* data, HvolNetHandle connection);
  long NetReceive(uint32_t length, void* buffer, HvolNetHandle connection);

  // Until cleared, a listener hands over only a connection from this peer
  // (its public or its private endpoint); any other is refused and
  // m_connection stays as it is.
  void SetExpectedPeer(const HvolNetAddress& address);
  void ClearExpectedPeer();

  // True between a successful Startup and Shutdown (the process-wide
  // started flag).
  bool IsRunning() const;

  // The library's host callbacks (the default context's).
  static int32_t OnNetDeviceEvent(int32_t event, int32_t detail, int32_t zero);
  static int32_t OnNetConnectionEvent(int32_t event, HvolResult error, const HvolNetEventInfo* info);
  static void* NetAlloc(uint32_t alignment, uint32_t size);
  static void NetFree(void* pointer);

  int32_t m_device_state = 0;
  int32_t m_events = 0;
  int32_t m_modules = 0;
  HvolNetHandle m_connection{0, 0xFFFF};
  OnlinePeerAddress m_peer_address{};
  HvolNetOpenParams m_open_params{};
  int32_t m_socket_open = 0;
  // The peer a listener may accept (SetExpectedPeer).
  bool m_expect_peer = false;
  HvolNetAddress m_expected_peer{};
  // The listener OpenSocket(1) opened, kept when an accepted connection
  // takes m_connection's place, so that CloseSocket closes it too (else it
  // holds its slot and the shared port until Shutdown).
  HvolNetHandle m_listener{0, 0xFFFF};
  bool m_listener_open = false;

 private:
  // Undoes the completed start-up steps, newest first.
  void UndoStartup();
  bool AcceptsPeer(const HvolNetEventInfo* info) const;
  // An accepted connection holds m_connection and is still connected.
  bool HoldsAcceptedConnection() const;
};

// The one online manager (never null).
COnlineManager* GET_ONLINE_MANAGER();

int StartOnlineManager();
void StopOnlineManager();
int StartOnlineDevice();
int StopOnlineDevice();

// Tests: the heap the memory callbacks use from the next Startup on, in
// place of the online pool (null: the pool again). It must be thread-safe:
// the library allocates on its own threads too.
void SetOnlineManagerHeapForTesting(hvgl::IMemoryAllocator* heap);
