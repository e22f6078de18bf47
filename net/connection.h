// Connection slots, the worker context, the transport table and the host
// events of the net module.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/buffers.h"
#include "net/hvol.h"
#include "platform/recursive_lock.h"

struct HvolNetConnectionSlot;

enum HvolNetMode : uint32_t { kModeListener = 1, kModeConnecting = 2, kModeAccepted = 3 };

enum HvolNetSlotState : int32_t {
  kSlotFree = 0,
  kSlotReserved = 1,
  kSlotOpening = 2,
  kSlotConnected = 3,
  kSlotOpenFailed = 4,
  kSlotLost = 5,
  kSlotClosing = 6,
  kSlotTornDown = 7,
};

enum HvolNetWorkerState : int32_t {
  kWorkerNone = 0,
  kWorkerStarting = 1,
  kWorkerReady = 2,
  kWorkerRunning = 3,
  kWorkerClosing = 5,
  kWorkerEnded = 6,
};

enum HvolNetSlotFlag : uint32_t {
  kFlagLossReported = 2,
  kFlagCloseRequested = 4,
  kFlagNoClosingEvent = 8,
  // A listener's worker is still setting up this accepted slot: the host's
  // update leaves it alone, since a failed set-up is torn down and freed by
  // that worker.
  kFlagAccepting = 0x100,
};

// Command set bits (host -> worker) and notice set bits (worker -> host).
constexpr uint32_t kCommandClose = 2;
constexpr uint32_t kCommandSend = 8;
constexpr uint32_t kCommandReleased = 16;
constexpr uint32_t kNoticeSent = 8;
constexpr uint32_t kNoticeReceived = 16;
constexpr uint32_t kWakeBit = 1;

// Receive staging record header of datagram types.
constexpr uint32_t kDatagramRecordHeader = 18;

struct HvolNetWorker {
  HvolNetOpenParams params;
  uint32_t send_limit;
  uint32_t receive_limit;
  HvolNetMessageList send_list;
  HvolNetMessageList receive_list;
  HvolNetBlockPool send_pool;
  HvolNetBlockPool receive_pool;
  HvolNetRing send_requests;
  HvolNetRing releases;
  HvolNetRing sent;
  HvolNetRing received;
  HvolNetStaging send_staging;
  HvolNetStaging receive_staging;

  // Timing (worker thread, started by the host when the slot connects).
  uint32_t last_activity = 0;
  uint32_t last_send = 0;
  uint32_t last_idle_notice = 0;
  bool send_deferred = false;
  // A send step left work over: the next pass runs another (worker).
  bool send_again = false;

  // Datagram batch of the current send step (worker).
  HvolNetAddress batch_address{};
  uint16_t batch_port = 0;
  uint32_t held_raw = 0;
  bool raw_held = false;
  bool raw_sent = false;
  bool has_message = false;
  bool batch_open = false;
  uint32_t batch_count_at = 0;  // where the 2-byte count sits in the staging

  // Host-side picking of datagram batches.
  bool pick_open = false;
  bool pick_raw = false;
  uint32_t pick_first_length = 0;
  HvolNetAddress pick_address{};
  uint16_t pick_port = 0;
  uint32_t pick_taken = 0;

  // Stream send: a node only partly copied into the staging (worker).
  uint32_t pending_node = 0;

  // Stream receive parse state (worker).
  uint32_t parse = 0;      // bytes before this are turned into entries
  uint32_t remaining = 0;  // bytes the current message still lacks
  uint32_t total = 0;      // its whole length
  // Datagram parse continuation (worker).
  bool dg_resume = false;
  uint32_t dg_record = 0;      // record start
  uint32_t dg_at = 0;          // next message position
  uint32_t dg_framed_end = 0;  // end of the framed part
  uint32_t dg_end = 0;         // end of the record
  uint32_t outstanding = 0;    // entries given to the host and not yet released

  // Host side of the receive path.
  bool has_deferred = false;
  HvolNetReceivedEntry deferred{};
  uint32_t partial_node = 0;

  uint32_t codec_state = 0;
  bool codec_attached = false;
};

struct HvolNetListenerContext {
  HvolNetOpenParams params;
};

struct HvolNetConnectionSlot {
  HvolContext* context = nullptr;
  uint16_t index = 0;
  int32_t socket = -1;
  std::atomic<uint32_t> serial{0};
  uint16_t listener_serial = 0;
  uint16_t listener_slot = 0;
  uint32_t type = 0;
  uint32_t mode = 0;
  std::atomic<int32_t> slot_state{0};
  std::atomic<int32_t> worker_state{0};
  std::atomic<uint32_t> flags{0};
  std::atomic<uint32_t> slot_error{0};
  HvolNetAddress peer{};
  uint16_t port = 0;
  int32_t open_value = 0;
  HvolNetThreadRecord* thread = nullptr;
  platform::RecursiveLock lock;  // the connection lock
  HvolNetWorker* worker = nullptr;
  HvolNetListenerContext* listener = nullptr;
  HvolNetWorkBuffer work{};
  HvolNetEventSet* command = nullptr;
  HvolNetEventSet* notice = nullptr;
  HvolNetEventSet* wake = nullptr;
  uint32_t wait_period = 0;
};

// The 23 transport operations.
struct HvolNetTransport {
  HvolResult (*open)(HvolNetConnectionSlot*, const HvolNetOpenParams*, uint32_t mode);
  void (*close)(HvolNetConnectionSlot*);
  HvolResult (*datagram_receive)(HvolNetConnectionSlot*);
  long (*datagram_put_prefixed)(HvolNetConnectionSlot*, const void*, uint32_t, uint32_t, const HvolNetAddress*,
                                uint16_t);
  long (*datagram_put)(HvolNetConnectionSlot*, const void*, uint32_t, uint32_t, const HvolNetAddress*, uint16_t);
  HvolResult (*datagram_send)(HvolNetConnectionSlot*);
  HvolResult (*stream_receive)(HvolNetConnectionSlot*);
  long (*stream_put)(HvolNetConnectionSlot*, const void*, uint32_t, uint32_t, const HvolNetAddress*, uint16_t);
  long (*stream_put2)(HvolNetConnectionSlot*, const void*, uint32_t, uint32_t, const HvolNetAddress*, uint16_t);
  HvolResult (*stream_send)(HvolNetConnectionSlot*);
  HvolResult (*listen)(HvolNetConnectionSlot*);
  HvolResult (*accept_step)(HvolNetConnectionSlot*);
  HvolResult (*connect)(HvolNetConnectionSlot*);
  HvolResult (*connect_check)(HvolNetConnectionSlot*);
  bool (*always_false)(HvolNetConnectionSlot*);
  bool (*address_unusable)(const HvolNetAddress*);
  bool (*address_equal)(const HvolNetAddress*, const HvolNetAddress*);
  HvolResult (*local_address)(HvolNetConnectionSlot*, HvolNetAddress*, uint16_t*);
  HvolResult (*peer_address)(HvolNetConnectionSlot*, HvolNetAddress*, uint16_t*);
  HvolResult (*check_params)(const HvolNetOpenParams*);
  uint32_t (*send_need)(const HvolNetOpenParams*);
  uint32_t (*receive_need)(const HvolNetOpenParams*);
  bool (*is_p2p_datagram)(HvolNetConnectionSlot*);
};

struct HvolNetModule {
  HvolNetEventCallback callback = nullptr;
  const HvolNetTransport* transport = nullptr;
  HvolNetConnectionSlot* slots = nullptr;
  int32_t slot_count = 0;
  std::atomic<int32_t> in_use{0};
  int32_t priority = -1;
  platform::RecursiveLock lock;  // slot reservation and release
};

extern const HvolNetTransport kHvolNetTransport;

// Connection layer (connection.cpp).
HvolResult hvolNetStartup(HvolContext* context, const HvolNetParams* params, const HvolNetTransport* transport);
void hvolNetCleanup(HvolContext* context);
void hvolNetUpdate(HvolContext* context);
int32_t hvolNetReserveSlot(HvolContext* context, uint32_t flags = 0);
void hvolNetFreeSlot(HvolContext* context, HvolNetConnectionSlot* slot);
HvolResult hvolNetOpenSlot(HvolContext* context, HvolNetConnectionSlot* slot, const HvolNetOpenParams* params,
                           int32_t open_value);
HvolResult hvolNetOpenAccepted(HvolContext* context, HvolNetConnectionSlot* slot, HvolNetConnectionSlot* listener,
                               int32_t socket, const HvolNetAddress* address, uint16_t port);
void hvolNetTeardown(HvolContext* context, HvolNetConnectionSlot* slot);
int32_t hvolNetSendEvent(HvolContext* context, int32_t event, HvolResult error, HvolNetConnectionSlot* slot,
                         const HvolNetAddress* address, uint16_t port, uint32_t value);
HvolResult hvolNetCloseConnection(HvolContext* context, HvolNetConnectionSlot* slot);
void hvolNetCloseAll(HvolContext* context);
HvolNetConnectionSlot* hvolNetSlotOf(HvolContext* context, HvolNetHandle handle);
void hvolNetStartTiming(HvolNetConnectionSlot* slot);

// Framing (framing.cpp).
uint32_t hvolNetPrefixSize(HvolContext* context, uint32_t length);
long hvolNetPrefixEncode(HvolContext* context, uint8_t* buffer, uint32_t room, const void* data, uint32_t length);
int32_t hvolNetPrefixKind(const uint8_t* bytes, uint32_t available);
// Decodes a prefix: 1 complete (size and length set), 0 incomplete, -1 invalid.
int32_t hvolNetPrefixDecode(const uint8_t* bytes, uint32_t available, uint32_t* prefix_size, uint32_t* length);
long hvolNetPutMessage(HvolNetConnectionSlot* slot, const void* data, uint32_t length, uint32_t kind,
                       const HvolNetAddress* address, uint16_t port);
HvolResult hvolNetHandOver(HvolNetConnectionSlot* slot);
long hvolNetTakeMessage(HvolNetConnectionSlot* slot, void* buffer, uint32_t size, uint32_t kind_mask,
                        HvolNetAddress* address, uint16_t* port);
HvolResult hvolNetProcessNotices(HvolNetConnectionSlot* slot);
HvolResult hvolNetReleaseStep(HvolNetConnectionSlot* slot);
HvolResult hvolNetBuildWorker(HvolContext* context, HvolNetConnectionSlot* slot, const HvolNetOpenParams* params);
void hvolNetDestroyWorker(HvolContext* context, HvolNetConnectionSlot* slot);

// Worker (worker.cpp).
int hvolNetWorkerMain(void* slot);
HvolResult hvolNetWakeWorker(HvolNetConnectionSlot* slot);
HvolResult hvolNetWakeIdleWorker(HvolNetConnectionSlot* slot);
bool hvolNetElapsed(uint32_t stamp, uint32_t period);
