// The peer-to-peer network library: reliable streams and datagrams over one
// shared UDP port, with NAT port mapping, per-packet encryption and
// authentication tags, worker threads and host events.
//
// All library state lives in an HvolContext. Every function has a form that
// takes the context first; the form without it works on the default context,
// which hvolStartup creates and hvolCleanup frees.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/result.h"

// Only declared here, so users of this header hold pointers to it and never depend on its layout.
struct HvolContext;

using HvolAllocCallback = void* (*)(uint32_t alignment, uint32_t size);
using HvolFreeCallback = void (*)(void* pointer);

// The same struct starts the default context and any further one, so two contexts can run on
// different allocators.
struct HvolStartupParams {
  HvolAllocCallback allocate;
  HvolFreeCallback release;
  int32_t host_value_a;
  int32_t host_value_b;
  uint32_t device_value;
};

// The shared port's datagram endpoint: system UDP by default, an in-memory
// fabric in tests. Errors are Windows Sockets numbers.
struct HvolDatagramOps {
  // Comes back as the first argument of all five functions below, so one set of functions can
  // serve several fabrics.
  void* user;
  // Opens an endpoint bound to ip:port (network order); a handle >= 0 or -1.
  int (*open)(void* user, uint32_t ip, uint16_t port, int* error);
  void (*close)(void* user, int handle);
  long (*send_to)(void* user, int handle, const void* data, size_t length, uint32_t ip, uint16_t port, int* error);
  // Bytes read, 0 when nothing is waiting, -1 on failure.
  long (*recv_from)(void* user, int handle, void* buffer, size_t size, uint32_t* ip, uint16_t* port, int* error);
  // 1 readable, 0 timed out or woken, -1 failed.
  int (*wait)(void* user, int handle, uint32_t timeout_ms);
  // Ends a wait in progress on the handle.
  void (*wake)(void* user, int handle);
};

// Zero means discovery, so settings cleared to zero ask for a gateway search. A context that must
// leave the router alone has to say kHvolUpnpOff.
enum HvolUpnpMode : int32_t { kHvolUpnpDiscover = 0, kHvolUpnpOff = 1, kHvolUpnpUrl = 2 };

// No member has a default, so a plain local variable holds garbage until it is filled. Clearing it
// to zero gives a working set: any address, no loopback limit, UPnP discovery, system UDP, a
// receive thread and kernel random bytes.
struct HvolContextSettings {
  uint32_t bind_address;                // the shared port binds this (network order); 0 = any
  bool loopback_only;                   // refuse connect and sendto outside 127.0.0.0/8 and UPnP discovery
  int32_t upnp_mode;                    // HvolUpnpMode
  char upnp_url[256];                   // root description URL for kHvolUpnpUrl
  const HvolDatagramOps* datagram_ops;  // null: system UDP
  // The timers run inside the same pass as the receives, so an owner that stops calling it holds
  // up resends too, not just incoming packets. The owner stops when a pass returns -1.
  bool manual_receive;                  // no receive thread: the owner runs SocketP2PReceivePass
  // Random bytes for nonces and keys; null: the kernel. Returns 0 on success.
  int (*random_fill)(void* user, void* buffer, size_t length);
  // Handed to random_fill as its user argument.
  void* random_user;
};

// Settings from ORVEX_P2P_BIND, ORVEX_NET_LOOPBACK_ONLY, ORVEX_UPNP and
// ORVEX_UPNP_IGD_URL.
void hvolSettingsFromEnvironment(HvolContextSettings* settings);

// Further contexts beside the default one.
HvolResult hvolContextStartup(const HvolStartupParams* params, const HvolContextSettings* settings,
                              HvolContext** context_out);
HvolResult hvolContextCleanup(HvolContext* context);
// The context that the forms without a context argument pass on as their first argument.
HvolContext* hvolGetDefaultContext();

// ---- Core -----------------------------------------------------------------

struct HvolModuleCallbacks {
  // A module need not supply every member: the net module registers with host_value 0, a null
  // event and only an update function.
  uint32_t host_value;
  void (*event)(uint32_t a, uint32_t b, uint32_t c);
  void (*update)(HvolContext* context);
};

struct HvolModuleInfo {
  // Links the records into one list per context, which hvolGetModuleInfoList exposes by its head.
  HvolModuleInfo* next;
  uint32_t host_value;
  void (*event)(uint32_t a, uint32_t b, uint32_t c);
  void (*update)(HvolContext* context);
  int32_t id;
};

// Ids under which modules are registered, found and unregistered. A module must unregister with
// the id it registered with, as the net module does with 40 in its start-up failure path and its
// clean-up.
constexpr int32_t kHvolModuleCore = 1;
constexpr int32_t kHvolModuleNet = 40;
constexpr int32_t kHvolModuleDevice = 90;

HvolResult hvolStartup(const HvolStartupParams* params);
HvolResult hvolCleanup();
void hvolUpdate();
void hvolUpdate(HvolContext* context);

// Alignment comes before size, in the same order as HvolAllocCallback. Both are uint32_t, so
// swapped arguments compile without a warning.
void* hvolAlloc(HvolContext* context, uint32_t alignment, uint32_t size, const char* tag);
void hvolFree(HvolContext* context, void* pointer);
void* hvolAlloc(uint32_t alignment, uint32_t size, const char* tag);
void hvolFree(void* pointer);

HvolResult hvolPrepareModuleInfo(HvolContext* context);
void hvolReleaseModuleInfo(HvolContext* context);
HvolModuleInfo* hvolFindModuleInfo(HvolContext* context, int32_t id);
HvolResult hvolRegisterModule(HvolContext* context, int32_t id, uint32_t reserved,
                              const HvolModuleCallbacks* callbacks);
// The callback struct of hvolRegisterModule spread over separate arguments, with value in the
// place of host_value.
HvolResult hvolRegisterModuleInfo(HvolContext* context, int32_t id, uint32_t reserved, uint32_t value,
                                  void (*event)(uint32_t, uint32_t, uint32_t), void (*update)(HvolContext*));
HvolResult hvolUnregisterModule(HvolContext* context, int32_t id);
HvolResult hvolUnregisterModuleInfo(HvolContext* context, int32_t id);
void hvolNotifyModules(HvolContext* context, uint32_t a, uint32_t b, uint32_t c);

// The detail keeps the lower-level number behind a code. When the socket layer fails to start, the
// net module stores kNetSocketStartup as the code and the number SocketStartup returned as the
// detail.
void hvolSetLastError(HvolContext* context, HvolResult code, int32_t detail);
void hvolSetLastErrorCode(HvolContext* context, HvolResult code);
void hvolForceLastError(HvolContext* context, HvolResult code, int32_t detail);
HvolResult hvolTakeLastError(HvolContext* context);
int32_t hvolGetLastErrorDetail(HvolContext* context);
void hvolSetLastErrorDetail(HvolContext* context, int32_t detail);
int32_t hvolTakeLastErrorDetail(HvolContext* context);
void hvolSetLastError(HvolResult code, int32_t detail);
void hvolSetLastErrorCode(HvolResult code);
void hvolForceLastError(HvolResult code, int32_t detail);
HvolResult hvolTakeLastError();
int32_t hvolGetLastErrorDetail();
void hvolSetLastErrorDetail(int32_t detail);
int32_t hvolTakeLastErrorDetail();

HvolContext* hvolGetCoreContext();
HvolModuleInfo* hvolGetModuleInfoList(HvolContext* context);
int32_t hvolGetHostValueA(HvolContext* context);
int32_t hvolGetHostValueB(HvolContext* context);
uint32_t hvolGetDeviceValue(HvolContext* context);
void hvolSetCoreOption(HvolContext* context, int32_t value);
int32_t hvolGetCoreOption(HvolContext* context);

// ---- Device module --------------------------------------------------------

using HvolDeviceEventCallback = int32_t (*)(int32_t event, int32_t detail, int32_t zero);

struct HvolDeviceParams {
  HvolDeviceEventCallback callback;
  uint32_t value;
};

HvolResult hvolDeviceModuleStartup(HvolContext* context, const HvolDeviceParams* params);
HvolResult hvolDeviceModuleCleanup(HvolContext* context);
HvolResult hvolDeviceOpen(HvolContext* context, int32_t argument);
HvolResult hvolDeviceClose(HvolContext* context);
bool hvolDeviceIsReady(HvolContext* context);
int32_t hvolDeviceSendEvent(HvolContext* context, int32_t event, int32_t detail);
HvolDeviceEventCallback hvolDeviceSetEventCallback(HvolContext* context, HvolDeviceEventCallback callback);
HvolResult hvolDeviceModuleStartup(const HvolDeviceParams* params);
HvolResult hvolDeviceModuleCleanup();

// ---- Net module: addresses, handles, parameters ---------------------------

struct HvolNetAddress {
  // If all four fields of a connection's stored peer are zero, hvolNetPut and hvolNetSend take it
  // as no peer and address the message to 255.255.255.255. One non-zero field is enough to keep
  // the address as it is.
  uint32_t public_ip;     // network order
  uint32_t private_ip;    // network order
  uint16_t public_port;   // network order
  uint16_t private_port;  // network order
};
// Two 4-byte and two 2-byte fields add up to 12, which proves there is no padding between or after
// them.
static_assert(sizeof(HvolNetAddress) == 12);

struct HvolNetHandle {
  // The low 16 bits of the slot's serial at the time of the open, kept beside the index so that a
  // handle names one use of a slot and not just its position.
  uint16_t serial;
  // Index into the module's slot array. A failed open writes serial 0 and slot 0xFFFF, so 0xFFFF
  // must never be a real index.
  uint16_t slot;
};
static_assert(sizeof(HvolNetHandle) == 4);

struct HvolNetEventInfo {
  HvolNetHandle handle;
  HvolNetHandle accepted;
  HvolNetAddress address;
  uint16_t port;
  uint32_t value;
  // The callback has no user pointer, so this is how one function shared by several contexts tells
  // them apart.
  HvolContext* context;  // the context that raised the event
};

using HvolNetEventCallback = int32_t (*)(int32_t event, HvolResult error, const HvolNetEventInfo* info);

struct HvolNetParams {
  HvolNetEventCallback callback;
  // Handles carry a 16-bit index and 0xFFFF marks a failed open, so at most 65535 slots (indices 0
  // to 65534) can be named without a clash.
  int32_t slot_count;
  int32_t thread_priority;
};

// Type word: low five bits the socket type, 0x80 length-prefixed messages.
constexpr uint32_t kHvolTypeUdp = 1;
constexpr uint32_t kHvolTypeP2PDatagram = 2;
// The stream types are the datagram types plus 0x10: 17 is 16 + 1 for TCP beside UDP, and 18 is 16
// + 2 for the P2P pair.
constexpr uint32_t kHvolTypeTcp = 17;
constexpr uint32_t kHvolTypeP2PStream = 18;
// Lies outside the low five bits, so it can be added to a type without changing it: 18 | 0x80 is
// 0x92, and 0x92 & 0x1F is 18 again.
constexpr uint32_t kHvolTypePrefixed = 0x80;

// Options.
constexpr uint32_t kHvolOptionTag = 1;
// The options are single bits and combine with OR, so tag and encryption together are 1 | 2 = 3.
constexpr uint32_t kHvolOptionEncrypt = 2;
// Value 4 is the bit that the codec hook's comment calls option bit 2, counting from zero.
constexpr uint32_t kHvolOptionCodec = 4;
constexpr uint32_t kHvolOptionNoDelay = 8;

// Message kinds.
constexpr uint32_t kHvolKindMessage = 1;
// Kinds are single bits because the receive calls take a mask of them: 1 | 4 = 5 accepts either
// kind.
constexpr uint32_t kHvolKindRaw = 4;

struct HvolNetOpenParams {
  HvolNetAddress peer;
  uint16_t port;  // network order
  // One kHvolType value, with kHvolTypePrefixed added where messages need their length in front.
  uint32_t type;
  uint32_t send_size;
  uint32_t receive_size;
  uint32_t work_buffer_size;
  uint32_t wait_period;
  uint32_t send_interval;
  uint32_t idle_send_period;
  uint32_t idle_period;
  // An OR of the kHvolOption bits; 0 asks for none of them.
  uint32_t options;
};

// Host events.
enum HvolNetEvent : int32_t {
  // The callback receives the event as a plain int32_t, so host code may depend on these numbers.
  // Add new events at the end and leave the old values alone.
  kHvolEventOpen = 1,
  kHvolEventClosed = 2,
  kHvolEventSending = 3,
  kHvolEventReceived = 4,
  kHvolEventSendDeferred = 5,
  kHvolEventIdleSend = 6,
  kHvolEventIdle = 7,
  kHvolEventAccepted = 8,
  kHvolEventLost = 9,
};

constexpr uint16_t kHvolP2PPort = 3594;

// ---- Net module API ---------------------------------------------------------

HvolResult hvolNetModuleStartup(HvolContext* context, const HvolNetParams* params);
HvolResult hvolNetModuleCleanup(HvolContext* context);
// Needs a started net module. Once the arguments are accepted, the handle is written whatever
// happens: a live one on success, serial 0 with slot 0xFFFF on failure.
HvolResult hvolNetOpen(HvolContext* context, const HvolNetOpenParams* params, HvolNetHandle* handle);
HvolResult hvolNetClose(HvolContext* context, HvolNetHandle handle);
// A put followed by a flush. The result is the put's count, or -1 if either step fails. After a -1
// from the flush step the message had already been accepted, so sending it again can deliver it
// twice.
long hvolNetSend(HvolContext* context, HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind);
long hvolNetSendTo(HvolContext* context, HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind,
                   const HvolNetAddress* address, uint16_t port);
// Only the first half of hvolNetSend: it does not hand the message over itself. Several puts
// followed by one hvolNetFlush give the transport a batch.
long hvolNetPut(HvolContext* context, HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind);
long hvolNetPutTo(HvolContext* context, HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind,
                  const HvolNetAddress* address, uint16_t port);
HvolResult hvolNetFlush(HvolContext* context, HvolNetHandle handle);
// The same take as hvolNetRecvFrom, without reporting the sender.
long hvolNetRecv(HvolContext* context, HvolNetHandle handle, void* buffer, uint32_t size, uint32_t kind_mask);
long hvolNetRecvFrom(HvolContext* context, HvolNetHandle handle, void* buffer, uint32_t size, uint32_t kind_mask,
                     HvolNetAddress* address, uint16_t* port);
// Returns 0 for a handle that matches no slot, so it can be polled after a close.
int32_t hvolNetGetState(HvolContext* context, HvolNetHandle handle);
bool hvolNetIsConnected(HvolContext* context, HvolNetHandle handle);
HvolResult hvolNetGetLocalAddress(HvolContext* context, HvolNetHandle handle, HvolNetAddress* address, uint16_t* port);
HvolResult hvolNetGetPeerAddress(HvolContext* context, HvolNetHandle handle, HvolNetAddress* address, uint16_t* port);
// Takes no handle because it asks about the context's shared port, not about one connection.
HvolResult hvolNetGetP2PAddress(HvolContext* context, HvolNetAddress* address, uint16_t* port);
HvolNetEventCallback hvolNetSetEventCallback(HvolContext* context, HvolNetEventCallback callback);

HvolResult hvolNetModuleStartup(const HvolNetParams* params);
HvolResult hvolNetModuleCleanup();
HvolResult hvolNetOpen(const HvolNetOpenParams* params, HvolNetHandle* handle);
HvolResult hvolNetClose(HvolNetHandle handle);
long hvolNetSend(HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind);
long hvolNetSendTo(HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind,
                   const HvolNetAddress* address, uint16_t port);
long hvolNetPut(HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind);
long hvolNetPutTo(HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind, const HvolNetAddress* address,
                  uint16_t port);
HvolResult hvolNetFlush(HvolNetHandle handle);
long hvolNetRecv(HvolNetHandle handle, void* buffer, uint32_t size, uint32_t kind_mask);
long hvolNetRecvFrom(HvolNetHandle handle, void* buffer, uint32_t size, uint32_t kind_mask, HvolNetAddress* address,
                     uint16_t* port);
int32_t hvolNetGetState(HvolNetHandle handle);
bool hvolNetIsConnected(HvolNetHandle handle);
HvolResult hvolNetGetLocalAddress(HvolNetHandle handle, HvolNetAddress* address, uint16_t* port);
HvolResult hvolNetGetPeerAddress(HvolNetHandle handle, HvolNetAddress* address, uint16_t* port);
HvolResult hvolNetGetP2PAddress(HvolNetAddress* address, uint16_t* port);

// Socket-address form used by hvolNetConvertAddress.
struct HvolSocketAddress {
  uint16_t family;  // 2 = AF_INET
  uint16_t port;    // network order
  uint32_t ip;      // network order
};
void hvolNetConvertAddress(const HvolSocketAddress* socket_address, HvolNetAddress* address, uint16_t* port);
void hvolNetMakeSocketAddress(uint32_t ip, uint16_t port, HvolSocketAddress* out);
bool hvolNetAddressEqual(const HvolNetAddress* a, const HvolNetAddress* b);
bool hvolNetPortEqual(uint16_t a, uint16_t b);
// On a little-endian machine this swaps the two bytes: 3594 is 0x0E0A and becomes 0x0A0E, which is
// 2574. Converting twice therefore swaps back, so a port must be converted exactly once.
uint16_t hvolNetPortToNetwork(uint16_t host_port);
uint16_t hvolNetPortToHost(uint16_t network_port);

// Keys.
HvolResult hvolNetCreateKeys(HvolContext* context, uint8_t* mac_key_out, uint8_t* session_key_out);
HvolResult hvolNetSetKeys(HvolContext* context, const uint8_t* mac_key, const uint8_t* session_key);
void hvolNetClearKeys(HvolContext* context);
HvolResult hvolNetGetSessionKey(HvolContext* context, uint8_t* buffer, uint32_t size);
HvolResult hvolNetGetMacKey(HvolContext* context, uint8_t* buffer, uint32_t size);
HvolResult hvolNetCreateKeys(uint8_t* mac_key_out, uint8_t* session_key_out);
HvolResult hvolNetSetKeys(const uint8_t* mac_key, const uint8_t* session_key);
void hvolNetClearKeys();

// Codec hook (option bit 2): attach and detach only; no data passes it.
struct HvolNetCodecHook {
  // State is a single 32-bit word: attach receives a pointer to fill, and detach gets a pointer of
  // the same type to undo the work.
  int32_t (*attach)(const HvolNetOpenParams* params, uint32_t* state);
  void (*detach)(uint32_t* state);
};
// The context keeps the pointer and does not copy the struct, so the hook must stay alive and
// unchanged while it is set. The context must not be null.
void hvolNetSetCodecHook(HvolContext* context, const HvolNetCodecHook* hook);
void hvolNetClearCodecHook(HvolContext* context);
