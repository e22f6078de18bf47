/*
 * Passes the matching's connection calls on to the one online manager and its key calls to the
 * library's default context. The forwarding object holds no state: connection, event bits and
 * expected peer live in the manager, so a change made there shows up here at the next call. The
 * rendezvous socket is different, because it owns a library handle separate from the battle
 * connection, and open_ decides whether that handle may be used or closed. The three parts are
 * handed out together as plain pointers to objects that live until the program ends.
 */
#include "online/manager/match_parts.h"

#include "foundation/err_log.h"
#include "online/manager/online_manager.h"
#include "platform/crypto/random.h"

namespace online {

void OnlineManagerMatchNet::OpenListening() { GET_ONLINE_MANAGER()->OpenSocket(1); }

// The peer is stored before the open because OpenSocket(0) takes its target from m_peer_address;
// in the other order it would connect to the previous peer.
void OnlineManagerMatchNet::OpenToPeer(const HvolNetAddress& peer, uint16_t port) {
  COnlineManager* m = GET_ONLINE_MANAGER();
  m->m_peer_address = OnlinePeerAddress{peer, port};
  m->OpenSocket(0);
}

void OnlineManagerMatchNet::CloseConnection() { GET_ONLINE_MANAGER()->CloseSocket(); }

int32_t OnlineManagerMatchNet::GetEvents() { return GET_ONLINE_MANAGER()->m_events; }
// Bits are added to those already set: with m_events at 4, SetEvents(8) gives 12, and
// ClearEvents(4) then leaves 8.
void OnlineManagerMatchNet::SetEvents(int32_t bits) { GET_ONLINE_MANAGER()->m_events |= bits; }
void OnlineManagerMatchNet::ClearEvents(int32_t bits) { GET_ONLINE_MANAGER()->m_events &= ~bits; }

long OnlineManagerMatchNet::NetSend(const void* data, uint32_t length) {
  COnlineManager* m = GET_ONLINE_MANAGER();
  // The manager takes the length first. m_connection is read on each call, so once a listener has
  // accepted a peer the bytes go to the accepted connection.
  return m->NetSend(length, data, m->m_connection);
}

long OnlineManagerMatchNet::NetReceive(void* buffer, uint32_t length) {
  COnlineManager* m = GET_ONLINE_MANAGER();
  return m->NetReceive(length, buffer, m->m_connection);
}

bool OnlineManagerMatchNet::ConnectionUp() {
  return hvolGetDefaultContext() != nullptr && hvolNetIsConnected(GET_ONLINE_MANAGER()->m_connection);
}

void OnlineManagerMatchNet::SetExpectedPeer(const HvolNetAddress& peer) { GET_ONLINE_MANAGER()->SetExpectedPeer(peer); }
void OnlineManagerMatchNet::ClearExpectedPeer() { GET_ONLINE_MANAGER()->ClearExpectedPeer(); }

bool OnlineManagerMatchNet::CreateKeys(uint8_t* mac_key, uint8_t* session_key) {
  return hvolGetDefaultContext() != nullptr && hvolNetCreateKeys(mac_key, session_key) == 0;
}

bool OnlineManagerMatchNet::SetKeys(const uint8_t* mac_key, const uint8_t* session_key) {
  return hvolGetDefaultContext() != nullptr && hvolNetSetKeys(mac_key, session_key) == 0;
}

LibraryRendezvousSocket::~LibraryRendezvousSocket() { Close(); }

HvolResult LibraryRendezvousSocket::Open(const HvolNetOpenParams& params) {
  // hvolNetOpen writes over handle_, so a handle still open from an earlier call is closed first;
  // afterwards nothing could close it.
  Close();
  if (!hvolGetDefaultContext()) return hvol::kCoreNotStarted;
  HvolNetOpenParams p = params;
  const HvolResult r = hvolNetOpen(&p, &handle_);
  open_ = r == 0;
  return r;
}

void LibraryRendezvousSocket::Close() {
  if (!open_) return;
  // Cleared before the library call, so a second Close or the destructor does nothing. Without a
  // default context the handle is just forgotten.
  open_ = false;
  if (hvolGetDefaultContext()) hvolNetClose(handle_);
}

// Returns 1 when connected, 0 while a caller should keep polling, and -1 when waiting longer is
// useless.
int LibraryRendezvousSocket::Ready() {
  if (!open_ || !hvolGetDefaultContext()) return -1;
  if (hvolNetIsConnected(handle_)) return 1;
  // hvolNetGetState: 1 reserved and 2 opening, while the handle's worker
  // starts; anything else (free, failed, lost, closing) never becomes ready.
  const int32_t state = hvolNetGetState(handle_);
  return state == 1 || state == 2 ? 0 : -1;
}

HvolResult LibraryRendezvousSocket::GetP2PAddress(HvolNetAddress* address, uint16_t* port) {
  if (!hvolGetDefaultContext()) return hvol::kCoreNotStarted;
  return hvolNetGetP2PAddress(address, port);
}

long LibraryRendezvousSocket::SendTo(const void* data, uint32_t length, const HvolNetAddress& address, uint16_t port) {
  if (!open_) return -1;
  return hvolNetSendTo(handle_, data, length, kHvolKindMessage, &address, port);
}

long LibraryRendezvousSocket::RecvFrom(void* buffer, uint32_t size, HvolNetAddress* address, uint16_t* port) {
  if (!open_) return -1;
  return hvolNetRecvFrom(handle_, buffer, size, kHvolKindMessage, address, port);
}

uint32_t KernelMatchRandom::NextNonce() {
  uint32_t value = 0;
  if (!platform::crypto::FillRandom(&value, sizeof value)) g_err_log.Write("nonce random error\n");
  // Dropping the top bit keeps the nonce within 0 to kMaxNonce: 0x80000005 becomes 5.
  return value & 0x7FFFFFFFu;
}

MatchParts OnlineManagerMatchParts() {
  // Function statics are built on the first call and reused by later ones, so the returned
  // pointers stay valid after this function returns.
  static OnlineManagerMatchNet net;
  static LibraryRendezvousSocket socket;
  static KernelMatchRandom random;
  return MatchParts{&socket, &net, &random};
}

void UseOnlineManagerMatchParts() { SetDefaultMatchParts(OnlineManagerMatchParts()); }

}  // namespace online
