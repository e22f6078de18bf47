// Result codes: 0 is success; a failure is 0x80000000 | module << 16 | code.
#pragma once

#include <cstddef>
#include <cstdint>

using HvolResult = uint32_t;

// The name of a result code ("NetClosedByPeer"), of a socket error number the
// socket layer passes on ("WsaConnectionReset"), or null for a code without one.
const char* HvolResultName(HvolResult code);
// A result for people: its name and number, and the detail word of the last
// error when not 0 ("NetSocketCall (0x80282401), detail WsaConnectionReset
// (10054)"). Always terminated; cut to size.
void HvolResultText(HvolResult code, int32_t detail, char* out, std::size_t size);

namespace hvol {

constexpr HvolResult kOk = 0;

// Core (module 1).
constexpr HvolResult kCoreAllocFailed = 0x80010001;
constexpr HvolResult kCoreBadParams = 0x80010002;
constexpr HvolResult kCoreNotStarted = 0x80010009;
constexpr HvolResult kCoreAlreadyStarted = 0x8001000A;
constexpr HvolResult kCoreModuleExists = 0x80011001;
constexpr HvolResult kCoreModuleMissing = 0x80011002;
constexpr HvolResult kCoreListPrepared = 0x80011801;
constexpr HvolResult kCoreModuleNotFound = 0x80011802;

// Device (module 90).
constexpr HvolResult kDeviceAllocFailed = 0x805A0001;
constexpr HvolResult kDeviceNoCallback = 0x805A0002;
constexpr HvolResult kDeviceEventFailed = 0x805A0005;
constexpr HvolResult kDeviceAlreadyStarted = 0x805A0008;
constexpr HvolResult kDeviceNotStarted = 0x805A0009;

// Net (module 40).
constexpr HvolResult kNetAllocFailed = 0x80280001;
constexpr HvolResult kNetInvalidArgument = 0x80280002;
constexpr HvolResult kNetNotAllowed = 0x80280003;
constexpr HvolResult kNetNoRoom = 0x80280004;
constexpr HvolResult kNetEventRefused = 0x80280005;
constexpr HvolResult kNetInvalidSize = 0x80280006;
constexpr HvolResult kNetAlreadyStarted = 0x80280008;
constexpr HvolResult kNetNotStarted = 0x80280009;
constexpr HvolResult kNetNoSocket = 0x8028000A;
constexpr HvolResult kNetInternal = 0x8028000B;
constexpr HvolResult kNetSocketStartup = 0x80280400;
constexpr HvolResult kNetUnknownType = 0x8028080B;
constexpr HvolResult kNetInvalidHandle = 0x80281001;
constexpr HvolResult kNetNoSlot = 0x80281002;
constexpr HvolResult kNetNotConnected = 0x80281003;
constexpr HvolResult kNetQueueRead = 0x80281011;
constexpr HvolResult kNetNoNode = 0x80281012;
constexpr HvolResult kNetStagingFull = 0x80281013;
constexpr HvolResult kNetBadPrefix = 0x80281014;
constexpr HvolResult kNetClosedBeforeOpen = 0x80281031;
constexpr HvolResult kNetClosedByPeer = 0x80281032;
constexpr HvolResult kNetThreadFailed = 0x80281401;
constexpr HvolResult kNetOptionFailed = 0x80282001;
constexpr HvolResult kNetBindFailed = 0x80282002;
constexpr HvolResult kNetListenFailed = 0x80282004;
constexpr HvolResult kNetConnectFailed = 0x80282005;
constexpr HvolResult kNetSendFailed = 0x80282007;
constexpr HvolResult kNetReceiveFailed = 0x80282008;
constexpr HvolResult kNetSocketCall = 0x80282401;
constexpr HvolResult kNetKeyBufferSmall = 0x80283002;
constexpr HvolResult kNetEncryptFailed = 0x80283401;
constexpr HvolResult kNetDecryptFailed = 0x80283402;
constexpr HvolResult kNetTagFailed = 0x80283403;

// The fixed detail reported for a failure of the cipher library.
constexpr int32_t kCryptoErrorDetail = static_cast<int32_t>(0x80090020);

}  // namespace hvol
