/*
 * Turns result codes and socket error numbers into names and readable text. HvolResultText asks
 * HvolResultName for a name, which searches two constant tables in turn, and falls back to the
 * module encoded in the number when a failure has none. The detail word goes through the same
 * lookup, which is how a socket error gets its name beside the result that reports it. Nothing
 * here keeps state between calls, so no order of calls is needed.
 */
#include "net/result.h"

#include <cstdio>

#include "platform/net/socket.h"

namespace hvol {
namespace {

struct NamedResult {
  HvolResult code;
  const char* name;
};

// Searched from top to bottom by exact code. A code added to the header needs a row here too, or
// it is printed as unnamed.
constexpr NamedResult kResultNames[] = {
    {kOk, "Ok"},
    {kCoreAllocFailed, "CoreAllocFailed"},
    {kCoreBadParams, "CoreBadParams"},
    {kCoreNotStarted, "CoreNotStarted"},
    {kCoreAlreadyStarted, "CoreAlreadyStarted"},
    {kCoreModuleExists, "CoreModuleExists"},
    {kCoreModuleMissing, "CoreModuleMissing"},
    {kCoreListPrepared, "CoreListPrepared"},
    {kCoreModuleNotFound, "CoreModuleNotFound"},
    {kDeviceAllocFailed, "DeviceAllocFailed"},
    {kDeviceNoCallback, "DeviceNoCallback"},
    {kDeviceEventFailed, "DeviceEventFailed"},
    {kDeviceAlreadyStarted, "DeviceAlreadyStarted"},
    {kDeviceNotStarted, "DeviceNotStarted"},
    {kNetAllocFailed, "NetAllocFailed"},
    {kNetInvalidArgument, "NetInvalidArgument"},
    {kNetNotAllowed, "NetNotAllowed"},
    {kNetNoRoom, "NetNoRoom"},
    {kNetEventRefused, "NetEventRefused"},
    {kNetInvalidSize, "NetInvalidSize"},
    {kNetAlreadyStarted, "NetAlreadyStarted"},
    {kNetNotStarted, "NetNotStarted"},
    {kNetNoSocket, "NetNoSocket"},
    {kNetInternal, "NetInternal"},
    {kNetSocketStartup, "NetSocketStartup"},
    {kNetUnknownType, "NetUnknownType"},
    {kNetInvalidHandle, "NetInvalidHandle"},
    {kNetNoSlot, "NetNoSlot"},
    {kNetNotConnected, "NetNotConnected"},
    {kNetQueueRead, "NetQueueRead"},
    {kNetNoNode, "NetNoNode"},
    {kNetStagingFull, "NetStagingFull"},
    {kNetBadPrefix, "NetBadPrefix"},
    {kNetClosedBeforeOpen, "NetClosedBeforeOpen"},
    {kNetClosedByPeer, "NetClosedByPeer"},
    {kNetThreadFailed, "NetThreadFailed"},
    {kNetOptionFailed, "NetOptionFailed"},
    {kNetBindFailed, "NetBindFailed"},
    {kNetListenFailed, "NetListenFailed"},
    {kNetConnectFailed, "NetConnectFailed"},
    {kNetSendFailed, "NetSendFailed"},
    {kNetReceiveFailed, "NetReceiveFailed"},
    {kNetSocketCall, "NetSocketCall"},
    {kNetKeyBufferSmall, "NetKeyBufferSmall"},
    {kNetEncryptFailed, "NetEncryptFailed"},
    {kNetDecryptFailed, "NetDecryptFailed"},
    {kNetTagFailed, "NetTagFailed"},
};

// The socket layer reports system failures by their Winsock numbers.
struct NamedSocketError {
  int code;
  const char* name;
};

// These share one lookup with the results above. They do not clash, since a failure result has its
// top bit set and these are small positive numbers.
constexpr NamedSocketError kSocketErrorNames[] = {
    {platform::net::kWsaAccess, "WsaAccess"},
    {platform::net::kWsaInvalid, "WsaInvalid"},
    {platform::net::kWsaTooManyOpen, "WsaTooManyOpen"},
    {platform::net::kWsaWouldBlock, "WsaWouldBlock"},
    {platform::net::kWsaInProgress, "WsaInProgress"},
    {platform::net::kWsaAlready, "WsaAlready"},
    {platform::net::kWsaNotSocket, "WsaNotSocket"},
    {platform::net::kWsaMessageSize, "WsaMessageSize"},
    {platform::net::kWsaAddressInUse, "WsaAddressInUse"},
    {platform::net::kWsaAddressNotAvailable, "WsaAddressNotAvailable"},
    {platform::net::kWsaNetDown, "WsaNetDown"},
    {platform::net::kWsaNetUnreachable, "WsaNetUnreachable"},
    {platform::net::kWsaConnectionAborted, "WsaConnectionAborted"},
    {platform::net::kWsaConnectionReset, "WsaConnectionReset"},
    {platform::net::kWsaNoBuffers, "WsaNoBuffers"},
    {platform::net::kWsaIsConnected, "WsaIsConnected"},
    {platform::net::kWsaNotConnected, "WsaNotConnected"},
    {platform::net::kWsaShutdown, "WsaShutdown"},
    {platform::net::kWsaTimedOut, "WsaTimedOut"},
    {platform::net::kWsaConnectionRefused, "WsaConnectionRefused"},
    {platform::net::kWsaHostDown, "WsaHostDown"},
    {platform::net::kWsaHostUnreachable, "WsaHostUnreachable"},
    {platform::net::kWsaSystemNotReady, "WsaSystemNotReady"},
    {platform::net::kWsaVersionNotSupported, "WsaVersionNotSupported"},
};

const char* ModuleWord(HvolResult code) {
  // The mask drops the failure bit and leaves the module number: 0x80281032 shifts to 0x8028,
  // which masks to 0x28, or 40, "net".
  switch ((code >> 16) & 0x7FFF) {
    case 1:
      return "core";
    case 40:
      return "net";
    case 90:
      return "device";
    default:
      return "unknown module";
  }
}

}  // namespace

}  // namespace hvol

const char* HvolResultName(HvolResult code) {
  using namespace hvol;
  for (const NamedResult& row : kResultNames) {
    if (row.code == code) return row.name;
  }
  for (const NamedSocketError& row : kSocketErrorNames) {
    // The table holds signed numbers and the argument is unsigned, so the cast makes both sides
    // the same type.
    if (static_cast<HvolResult>(row.code) == code) return row.name;
  }
  return nullptr;
}

void HvolResultText(HvolResult code, int32_t detail, char* out, std::size_t size) {
  // With no room even for the terminator, out is left untouched.
  if (size == 0) return;
  const char* name = HvolResultName(code);
  int n;
  if (name) {
    n = std::snprintf(out, size, "%s (0x%08X)", name, code);
  } else if (code & 0x80000000u) {
    // A failure without a row still tells its module: 0x80280007 gives "unnamed net result
    // 0x80280007".
    n = std::snprintf(out, size, "unnamed %s result 0x%08X", hvol::ModuleWord(code), code);
  } else {
    // Without the failure bit the upper half is no module number, so only the value is shown.
    n = std::snprintf(out, size, "0x%08X", code);
  }
  // snprintf returns the length the full text would have, not what it stored. When that reaches
  // size the text was cut, and out + n would lie outside the buffer. "Ok (0x00000000)" has 15
  // characters: with size 15 the detail is skipped, with size 16 only the terminator still fits.
  if (detail != 0 && n >= 0 && static_cast<std::size_t>(n) < size) {
    const char* detail_name = HvolResultName(static_cast<HvolResult>(detail));
    // Only a positive detail is shown by name, which covers the socket errors. A detail with the
    // top bit set is negative here and goes to the numeric form, even if it equals a named result.
    if (detail_name && detail > 0) {
      std::snprintf(out + n, size - static_cast<std::size_t>(n), ", detail %s (%d)", detail_name, detail);
    } else {
      // Both forms are given because a code stored in a signed word is hard to recognise in
      // decimal: kCryptoErrorDetail reads -2146893792 (0x80090020).
      std::snprintf(out + n, size - static_cast<std::size_t>(n), ", detail %d (0x%08X)", detail,
                    static_cast<uint32_t>(detail));
    }
  }
}
