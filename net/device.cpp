// Device module (id 90): turns open and close requests into events that
// reach the host at the next update.
#include "net/context.h"

// Lives in context->device from startup to cleanup, and that pointer being non-null is the test
// for "started". Open, close and ready go through the operations table by index: 0, 1 and 2 in
// that order.
struct HvolDeviceContext {
  HvolDeviceEventCallback callback;
  HvolResult (*operations[3])(HvolContext*, int32_t);
};

namespace {

// Event in the upper 32 bits, detail in the lower 32, so both travel in one atomic word:
// PackEvent(2, 0) gives 0x200000000. Going through uint32_t keeps a negative detail from
// sign-extending over the event half.
uint64_t PackEvent(int32_t event, int32_t detail) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(event)) << 32) | static_cast<uint32_t>(detail);
}

HvolResult OperationOpen(HvolContext* context, int32_t) {
  // There is one pending slot, so a later request before the next update replaces this one. The
  // release store pairs with the exchange in DeviceUpdate.
  context->device_pending.store(PackEvent(1, 0), std::memory_order_release);
  return 0;
}
HvolResult OperationClose(HvolContext* context, int32_t) {
  context->device_pending.store(PackEvent(2, 0), std::memory_order_release);
  return 0;
}
HvolResult OperationReady(HvolContext*, int32_t) { return 1; }

void DeviceUpdate(HvolContext* context) {
  // Reading and clearing in one step means a request stored at the same moment is either taken now
  // or left for the next update. Event 0 means nothing was pending.
  uint64_t pending = context->device_pending.exchange(0, std::memory_order_acq_rel);
  int32_t event = static_cast<int32_t>(pending >> 32);
  if (event == 0) return;
  int32_t detail = static_cast<int32_t>(static_cast<uint32_t>(pending));
  if (hvolDeviceSendEvent(context, event, detail) < 0) hvolSetLastErrorCode(context, hvol::kDeviceEventFailed);
}

HvolResult DeviceStartup(HvolContext* context, const HvolDeviceParams* params) {
  if (!params || !params->callback) return hvol::Fail(context, hvol::kDeviceNoCallback);
  if (context->device) return hvol::Fail(context, hvol::kDeviceAlreadyStarted);
  auto* device =
      static_cast<HvolDeviceContext*>(hvolAlloc(context, 16, sizeof(HvolDeviceContext), "hvolDeviceStartup"));
  if (!device) return hvol::Fail(context, hvol::kDeviceAllocFailed);
  device->callback = params->callback;
  device->operations[0] = OperationOpen;
  device->operations[1] = OperationClose;
  device->operations[2] = OperationReady;
  // Published last, once the callback and the table are filled in.
  context->device = device;
  return 0;
}

}  // namespace

HvolResult hvolDeviceModuleStartup(HvolContext* context, const HvolDeviceParams* params) {
  HvolModuleCallbacks callbacks{0, nullptr, DeviceUpdate};
  HvolResult r = hvolRegisterModule(context, kHvolModuleDevice, 0, &callbacks);
  if (r != 0) return r;
  r = DeviceStartup(context, params);
  if (r != 0) {
    // Undoes the registration, so a failed start leaves no update hook behind.
    hvolUnregisterModule(context, kHvolModuleDevice);
    return r;
  }
  // The device open hook always succeeds.
  return 0;
}

HvolResult hvolDeviceModuleCleanup(HvolContext* context) {
  if (!context->device) return hvol::Fail(context, hvol::kDeviceNotStarted);
  hvolFree(context, context->device);
  context->device = nullptr;
  // Drops an event that was not yet sent; otherwise the next startup would deliver it to the new
  // callback.
  context->device_pending.store(0);
  hvolUnregisterModule(context, kHvolModuleDevice);
  return 0;
}

HvolResult hvolDeviceOpen(HvolContext* context, int32_t argument) {
  if (!context->device) return hvol::Fail(context, hvol::kDeviceNotStarted);
  return context->device->operations[0](context, argument);
}

HvolResult hvolDeviceClose(HvolContext* context) {
  if (!context->device) return hvol::Fail(context, hvol::kDeviceNotStarted);
  return context->device->operations[1](context, 0);
}

bool hvolDeviceIsReady(HvolContext* context) {
  // OperationReady returns 1, so ready amounts to the module being started.
  return context->device && context->device->operations[2](context, 0) != 0;
}

int32_t hvolDeviceSendEvent(HvolContext* context, int32_t event, int32_t detail) {
  // A nonzero detail is recorded as the last error before the callback check, so it is set even
  // when no callback runs.
  if (detail != 0) hvolSetLastErrorCode(context, static_cast<HvolResult>(detail));
  if (!context->device || !context->device->callback) {
    hvolSetLastErrorCode(context, hvol::kDeviceEventFailed);
    return -1;
  }
  return context->device->callback(event, detail, 0);
}

HvolDeviceEventCallback hvolDeviceSetEventCallback(HvolContext* context, HvolDeviceEventCallback callback) {
  // Null can mean either that the module is not started or that no callback was set before. After
  // a null callback is installed, hvolDeviceSendEvent returns -1.
  if (!context->device) return nullptr;
  HvolDeviceEventCallback old = context->device->callback;
  context->device->callback = callback;
  return old;
}

HvolResult hvolDeviceModuleStartup(const HvolDeviceParams* params) {
  HvolContext* context = hvolGetDefaultContext();
  // Returned directly, since there is no context to record an error on.
  if (!context) return hvol::kCoreNotStarted;
  return hvolDeviceModuleStartup(context, params);
}

HvolResult hvolDeviceModuleCleanup() {
  HvolContext* context = hvolGetDefaultContext();
  if (!context) return hvol::kCoreNotStarted;
  return hvolDeviceModuleCleanup(context);
}
