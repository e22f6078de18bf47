// Library core: contexts, host allocation, the module list, the per-frame
// update and the last-error slot.
#include <cstdlib>
#include <cstring>

#include "net/context.h"

namespace {

// Creates and destroys library contexts, routes memory through the host's callbacks, and keeps
// each context's module list and last-error slot. Startup builds a context in host memory, fills
// its settings and prepares the module list. Modules then register their callbacks, which the
// per-frame update and the notifier reach by walking that list. Functions without a context
// argument forward to the default context held here, so they depend on hvolStartup having
// succeeded. The list is walked and edited without a lock, so callers must keep those operations
// from overlapping, while the default pointer and the error slot are atomic.
std::atomic<HvolContext*> g_default_context{nullptr};

uint32_t ParseIpv4(const char* text) {
  // Dotted quad to network order; 0 when malformed.
  uint32_t parts[4];
  int n = 0;
  const char* p = text;
  while (n < 4) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    // end equal to p means strtol consumed no digits, which rejects empty parts such as the one in
    // "1..2.3".
    if (end == p || v < 0 || v > 255) return 0;
    parts[n++] = static_cast<uint32_t>(v);
    p = end;
    if (n < 4) {
      if (*p != '.') return 0;
      ++p;
    }
  }
  if (*p != '\0') return 0;
  uint8_t bytes[4] = {static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]), static_cast<uint8_t>(parts[2]),
                      static_cast<uint8_t>(parts[3])};
  uint32_t ip;
  std::memcpy(&ip, bytes, 4);
  return ip;
}

}  // namespace

// Unset variables leave the zeroed defaults, except that UPnP starts in discover mode.
void hvolSettingsFromEnvironment(HvolContextSettings* settings) {
  std::memset(settings, 0, sizeof(*settings));
  if (const char* bind = std::getenv("ORVEX_P2P_BIND")) settings->bind_address = ParseIpv4(bind);
  if (const char* lo = std::getenv("ORVEX_NET_LOOPBACK_ONLY")) settings->loopback_only = std::strcmp(lo, "1") == 0;
  settings->upnp_mode = kHvolUpnpDiscover;
  if (const char* url = std::getenv("ORVEX_UPNP_IGD_URL"); url && *url) {
    settings->upnp_mode = kHvolUpnpUrl;
    // The last byte is never written and stays zero from the memset, so an overlong URL is cut but
    // still terminated.
    std::strncpy(settings->upnp_url, url, sizeof(settings->upnp_url) - 1);
  }
  // Checked last so that "off" wins even when a URL has been given.
  if (const char* mode = std::getenv("ORVEX_UPNP"); mode && std::strcmp(mode, "off") == 0)
    settings->upnp_mode = kHvolUpnpOff;
}

// Failures are only returned, not recorded, since no context survives to hold them. context_out is
// written on success alone. Null settings mean the environment is read instead.
HvolResult hvolContextStartup(const HvolStartupParams* params, const HvolContextSettings* settings,
                              HvolContext** context_out) {
  if (!params || !params->allocate || !params->release || !context_out) return hvol::kCoreBadParams;
  void* memory = params->allocate(16, sizeof(HvolContext));
  if (!memory) return hvol::kCoreAllocFailed;
  auto* context = new (memory) HvolContext;
  context->allocate = params->allocate;
  context->release = params->release;
  context->host_value_a = params->host_value_a;
  context->host_value_b = params->host_value_b;
  context->device_value = params->device_value;
  context->core_option = 6;
  if (settings) {
    context->settings = *settings;
    // The caller's array may be full without a terminator, so one is forced into the copy.
    context->settings.upnp_url[sizeof(context->settings.upnp_url) - 1] = '\0';
  } else {
    hvolSettingsFromEnvironment(&context->settings);
  }
  hvol::InstallSystemDatagramOps(context);
  HvolResult r = hvolPrepareModuleInfo(context);
  if (r != 0) {
    hvolReleaseModuleInfo(context);
    // The callback is stored inside the object about to be destroyed, so it is copied out before
    // the destructor runs.
    HvolFreeCallback release = context->release;
    context->~HvolContext();
    release(memory);
    return r;
  }
  *context_out = context;
  return 0;
}

// Frees the module nodes and the context itself without calling any module callback. The net,
// device, sockets and keys pointers are plain pointers that the destructor does not follow, so
// their owners must release them while the context still exists.
HvolResult hvolContextCleanup(HvolContext* context) {
  if (!context) return hvol::kCoreNotStarted;
  hvolReleaseModuleInfo(context);
  HvolFreeCallback release = context->release;
  context->~HvolContext();
  release(context);
  return 0;
}

// The acquire load pairs with the release store in hvolStartup, so a caller that sees the pointer
// also sees the finished context. Null before startup and after cleanup.
HvolContext* hvolGetDefaultContext() { return g_default_context.load(std::memory_order_acquire); }
HvolContext* hvolGetCoreContext() { return hvolGetDefaultContext(); }

HvolResult hvolStartup(const HvolStartupParams* params) {
  if (hvolGetDefaultContext()) return hvol::kCoreAlreadyStarted;
  HvolContext* context = nullptr;
  HvolResult r = hvolContextStartup(params, nullptr, &context);
  if (r != 0) return r;
  g_default_context.store(context, std::memory_order_release);
  return 0;
}

HvolResult hvolCleanup() {
  // The exchange hands the pointer to one caller only; a second cleanup gets null and reports not
  // started.
  HvolContext* context = g_default_context.exchange(nullptr, std::memory_order_acq_rel);
  if (!context) return hvol::kCoreNotStarted;
  return hvolContextCleanup(context);
}

void hvolUpdate(HvolContext* context) {
  if (!context) return;
  // next is read after the callback returns, so an update callback must not unregister its own
  // module, which would free the node being visited.
  for (HvolModuleInfo* m = context->modules; m; m = m->next) {
    if (m->update) m->update(context);
  }
}

void hvolUpdate() { hvolUpdate(hvolGetDefaultContext()); }

// A zero size or alignment yields null without reaching the host's callback.
void* hvolAlloc(HvolContext* context, uint32_t alignment, uint32_t size, const char* /*tag*/) {
  if (!context || alignment == 0 || size == 0) return nullptr;
  return context->allocate(alignment, size);
}

void hvolFree(HvolContext* context, void* pointer) {
  if (context && pointer) context->release(pointer);
}

void* hvolAlloc(uint32_t alignment, uint32_t size, const char* tag) {
  return hvolAlloc(hvolGetDefaultContext(), alignment, size, tag);
}

// Does nothing once the default context is gone, so blocks from the default context must be freed
// before hvolCleanup.
void hvolFree(void* pointer) { hvolFree(hvolGetDefaultContext(), pointer); }

// ---- Module list ----------------------------------------------------------

HvolResult hvolPrepareModuleInfo(HvolContext* context) {
  if (context->modules) return hvol::kCoreListPrepared;
  auto* head = static_cast<HvolModuleInfo*>(hvolAlloc(context, 16, sizeof(HvolModuleInfo), "hvolPrepareModuleInfo"));
  if (!head) return hvol::kCoreAllocFailed;
  std::memset(head, 0, sizeof(*head));
  head->id = kHvolModuleCore;
  context->modules = head;
  return 0;
}

void hvolReleaseModuleInfo(HvolContext* context) {
  HvolModuleInfo* m = context->modules;
  while (m) {
    // Read before the node is freed.
    HvolModuleInfo* next = m->next;
    hvolFree(context, m);
    m = next;
  }
  context->modules = nullptr;
}

HvolModuleInfo* hvolFindModuleInfo(HvolContext* context, int32_t id) {
  for (HvolModuleInfo* m = context->modules; m; m = m->next) {
    if (m->id == id) return m;
  }
  return nullptr;
}

// Rejects an id that is already listed, a check hvolRegisterModuleInfo does not make itself. Null
// callbacks register a module that the update and event walks skip.
HvolResult hvolRegisterModule(HvolContext* context, int32_t id, uint32_t reserved,
                              const HvolModuleCallbacks* callbacks) {
  if (hvolFindModuleInfo(context, id)) return hvol::Fail(context, hvol::kCoreModuleExists);
  HvolModuleCallbacks none{};
  if (!callbacks) callbacks = &none;
  return hvolRegisterModuleInfo(context, id, reserved, callbacks->host_value, callbacks->event, callbacks->update);
}

HvolResult hvolRegisterModuleInfo(HvolContext* context, int32_t id, uint32_t /*reserved*/, uint32_t value,
                                  void (*event)(uint32_t, uint32_t, uint32_t), void (*update)(HvolContext*)) {
  // The list can be empty here after its last node was unregistered, so the head is prepared
  // again.
  if (!context->modules) {
    HvolResult r = hvolPrepareModuleInfo(context);
    if (r != 0) return hvol::Fail(context, r);
  }
  HvolModuleInfo* node = context->modules;
  // A lone node with id 0 is filled in place; otherwise a new node is appended at the tail, so
  // updates run in registration order.
  if (!(node->next == nullptr && node->id == 0)) {
    node = static_cast<HvolModuleInfo*>(hvolAlloc(context, 16, sizeof(HvolModuleInfo), "hvolRegisterModuleInfo"));
    if (!node) return hvol::Fail(context, hvol::kCoreAllocFailed);
    std::memset(node, 0, sizeof(*node));
    HvolModuleInfo* tail = context->modules;
    while (tail->next) tail = tail->next;
    tail->next = node;
  }
  node->host_value = value;
  node->event = event;
  node->update = update;
  node->id = id;
  return 0;
}

HvolResult hvolUnregisterModule(HvolContext* context, int32_t id) {
  if (!hvolFindModuleInfo(context, id)) return hvol::Fail(context, hvol::kCoreModuleMissing);
  return hvolUnregisterModuleInfo(context, id);
}

HvolResult hvolUnregisterModuleInfo(HvolContext* context, int32_t id) {
  // Walking the links rather than the nodes lets the head be removed like any other node.
  HvolModuleInfo** link = &context->modules;
  while (*link && (*link)->id != id) link = &(*link)->next;
  if (!*link) return hvol::Fail(context, hvol::kCoreModuleNotFound);
  HvolModuleInfo* node = *link;
  *link = node->next;
  hvolFree(context, node);
  return 0;
}

void hvolNotifyModules(HvolContext* context, uint32_t a, uint32_t b, uint32_t c) {
  for (HvolModuleInfo* m = context->modules; m; m = m->next) {
    if (m->event) m->event(a, b, c);
  }
}

// ---- Last-error slot --------------------------------------------------------

namespace {

// Code 0x10 with detail 3 packs to 0x0000000300000010, so one atomic operation covers both halves.
uint64_t Pack(HvolResult code, int32_t detail) {
  return static_cast<uint64_t>(code) | (static_cast<uint64_t>(static_cast<uint32_t>(detail)) << 32);
}
HvolResult CodeOf(uint64_t v) { return static_cast<HvolResult>(v); }
int32_t DetailOf(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v >> 32)); }

}  // namespace

// The first nonzero detail sticks. After (A, 0), a call with (B, 5) replaces it, but a later (C,
// 7) is dropped because the stored detail is 5.
void hvolSetLastError(HvolContext* context, HvolResult code, int32_t detail) {
  if (!context) return;
  uint64_t old = context->last_error.load(std::memory_order_acquire);
  // A failed exchange reloads old, so the detail is tested again and another thread's detailed
  // error is not overwritten.
  while (DetailOf(old) == 0) {
    if (context->last_error.compare_exchange_weak(old, Pack(code, detail), std::memory_order_acq_rel)) return;
  }
}

void hvolSetLastErrorCode(HvolContext* context, HvolResult code) { hvolSetLastError(context, code, 0); }

// Overwrites the slot even when a detail is held.
void hvolForceLastError(HvolContext* context, HvolResult code, int32_t detail) {
  if (context) context->last_error.store(Pack(code, detail), std::memory_order_release);
}

// Clears the code but keeps the detail. A nonzero detail therefore goes on blocking
// hvolSetLastError until it is taken, set to 0 or forced over.
HvolResult hvolTakeLastError(HvolContext* context) {
  if (!context) return 0;
  uint64_t old = context->last_error.load(std::memory_order_acquire);
  while (!context->last_error.compare_exchange_weak(old, Pack(0, DetailOf(old)), std::memory_order_acq_rel)) {}
  return CodeOf(old);
}

int32_t hvolGetLastErrorDetail(HvolContext* context) {
  return context ? DetailOf(context->last_error.load(std::memory_order_acquire)) : 0;
}

void hvolSetLastErrorDetail(HvolContext* context, int32_t detail) {
  if (!context) return;
  uint64_t old = context->last_error.load(std::memory_order_acquire);
  // The new value is rebuilt from the reloaded old on each retry, so a code stored meanwhile by
  // another thread is kept.
  while (!context->last_error.compare_exchange_weak(old, Pack(CodeOf(old), detail), std::memory_order_acq_rel)) {}
}

// Clears only the detail, which lets hvolSetLastError store again; the code stays for
// hvolTakeLastError.
int32_t hvolTakeLastErrorDetail(HvolContext* context) {
  if (!context) return 0;
  uint64_t old = context->last_error.load(std::memory_order_acquire);
  while (!context->last_error.compare_exchange_weak(old, Pack(CodeOf(old), 0), std::memory_order_acq_rel)) {}
  return DetailOf(old);
}

void hvolSetLastError(HvolResult code, int32_t detail) { hvolSetLastError(hvolGetDefaultContext(), code, detail); }
void hvolSetLastErrorCode(HvolResult code) { hvolSetLastErrorCode(hvolGetDefaultContext(), code); }
void hvolForceLastError(HvolResult code, int32_t detail) { hvolForceLastError(hvolGetDefaultContext(), code, detail); }
HvolResult hvolTakeLastError() { return hvolTakeLastError(hvolGetDefaultContext()); }
int32_t hvolGetLastErrorDetail() { return hvolGetLastErrorDetail(hvolGetDefaultContext()); }
void hvolSetLastErrorDetail(int32_t detail) { hvolSetLastErrorDetail(hvolGetDefaultContext(), detail); }
int32_t hvolTakeLastErrorDetail() { return hvolTakeLastErrorDetail(hvolGetDefaultContext()); }

// ---- Accessors --------------------------------------------------------------

HvolModuleInfo* hvolGetModuleInfoList(HvolContext* context) { return context->modules; }
// Unlike the error functions, these accessors need a non-null context.
int32_t hvolGetHostValueA(HvolContext* context) { return context->host_value_a; }
int32_t hvolGetHostValueB(HvolContext* context) { return context->host_value_b; }
uint32_t hvolGetDeviceValue(HvolContext* context) { return context->device_value; }
void hvolSetCoreOption(HvolContext* context, int32_t value) { context->core_option = value; }
int32_t hvolGetCoreOption(HvolContext* context) { return context->core_option; }
