// Any application reply (kind, sz, po, cd, dt, ls) through the decoder, the
// kind's result record and the dispatcher into the game's tables and a
// scratch user record: no sanitizer report, a rejected reply changes
// nothing, and every record and list goes back to the allocator.
//
// Input: byte 0 picks the kind; then sz, po, cd as little-endian int32; a
// little-endian uint16 dt length and the dt bytes; the rest is ls.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "foundation/hvgl/memory_allocator.h"
#include "online/client/online_client.h"
#include "online/document/online_alloc.h"
#include "online/records/result_records.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

constexpr int kKinds[] = {6,  15, 16, 17, 18, 19, 20, 25, 27, 28, 29, 30, 31, 32, 35, 36,
                          45, 46, 55, 56, 57, 58, 59, 60, 61, 63, 65, 67, 75, 86, 87, 88};

std::string Input(uint8_t kind_index, int32_t sz, int32_t po, int32_t cd, const std::string& dt,
                  const std::string& ls) {
  std::string out(1, static_cast<char>(kind_index));
  for (const int32_t v : {sz, po, cd}) out.append(reinterpret_cast<const char*>(&v), 4);
  const auto n = static_cast<uint16_t>(dt.size());
  out.append(reinterpret_cast<const char*>(&n), 2);
  return out + dt + ls;
}

uint8_t IndexOf(int kind) {
  for (uint8_t i = 0; i < sizeof kKinds / sizeof kKinds[0]; ++i) {
    if (kKinds[i] == kind) return i;
  }
  return 0;
}

// The bytes the dispatcher may change: the tables and records it imports
// into, the tuning constants and the user record, one region at a time.
template <class F>
void ForEachTouchedRegion(const online::OnlineUserRecord& user, F&& region) {
  const CGameData& g = g_game_data;
  const auto bytes = [&](const auto& object) { region(reinterpret_cast<const char*>(&object), sizeof object); };
  bytes(g.m_hisaku);
  bytes(g.m_heika);
  bytes(g.m_tactics);
  bytes(g.m_net_user_card);
  bytes(g.m_net_user_item);
  bytes(g.m_net_user_hisaku);
  bytes(g.m_net_user_parts);
  bytes(g.m_net_user_card_get);
  bytes(g.m_net_history);
  bytes(g.m_net_ranking);
  bytes(g.m_net_card);
  bytes(g.m_net_item);
  bytes(g.m_net_parts);
  bytes(g.m_net_compose);
  bytes(g.m_net_event);
  bytes(g.m_net_user);
  bytes(g.m_net_user2);
  bytes(g.m_net_deck);
  bytes(g.m_net_config);
  bytes(g_adjust_param);
  bytes(user);
}

// Resets what the dispatcher may change, each part as the game data's own
// reset does it (the rest of the game data, which no reply touches, stays
// as the process's one full reset left it).
void ResetTouched(online::OnlineUserRecord* user) {
  CGameData& g = g_game_data;
  g.m_hisaku.ResetTable();
  g.m_heika.ResetTable();
  g.m_tactics.ResetTable();
  g.m_net_user_card.ResetTable();
  g.m_net_user_item.ResetTable();
  g.m_net_user_hisaku.ResetTable();
  g.m_net_user_parts.ResetTable();
  g.m_net_user_card_get.ResetTable();
  g.m_net_history.ResetTable();
  g.m_net_ranking.ResetTable();
  g.m_net_card.ResetTable();
  g.m_net_item.ResetTable();
  g.m_net_parts.ResetTable();
  g.m_net_compose.ResetTable();
  g.m_net_event.Clear();
  g.m_net_user.Clear();
  g.m_net_user2.Clear();
  g.m_net_deck.Clear();
  g.m_net_config.Clear();
  g_adjust_param.ResetTable();
  std::memset(user, 0, sizeof *user);
}

// Set up once per process: the heap, the game data reset whole, the user
// record and a copy of the touched bytes as a reset leaves them. An input
// that changed them is followed by a reset of those parts only; each input
// is compared with the copy region by region, without building another.
// (A whole reset and a fresh copy of the tables per input were nearly all
// of the time an input took.)
struct Harness {
  Harness() {
    buffer.resize(kHeapSize);
    heap.Initialize(buffer.data(), kHeapSize, 4, 4, 16);
    online::SetOnlineAllocatorForTesting(&heap);
    online::GetOrvexNet().m_user = &user;
    // The client's teardown at exit frees m_user: hand the record back first.
    std::atexit([] { online::GetOrvexNet().m_user = nullptr; });
    g_game_data.ResetToConstructedState();
    ResetTouched(&user);
    ForEachTouchedRegion(user, [this](const char* p, std::size_t n) { clean.append(p, n); });
  }
  // Before an input: the touched parts as a reset leaves them.
  void Reset() {
    if (!Untouched()) ResetTouched(&user);
  }
  // Whether the touched bytes are as a reset leaves them.
  bool Untouched() const {
    std::size_t at = 0;
    bool same = true;
    ForEachTouchedRegion(user, [&](const char* p, std::size_t n) {
      same = same && std::memcmp(p, clean.data() + at, n) == 0;
      at += n;
    });
    return same;
  }
  static constexpr int kHeapSize = 64 << 20;
  std::vector<uint8_t> buffer;
  hvgl::CSafeMemoryAllocator heap;
  online::OnlineUserRecord user{};
  std::string clean;
};

}  // namespace

ORVEX_FUZZ_SEEDS {
  std::string init(776, '\0');
  for (int i = 0; i < 8; ++i) {
    const int32_t count = 1, offset = 776;
    std::memcpy(&init[712 + 8 * i], &count, 4);
    std::memcpy(&init[716 + 8 * i], &offset, 4);
  }
  init += std::string(200, '\x11');
  std::string header(64, '\0');
  header[0] = 2;
  return {Input(IndexOf(25), 2, 0, 0, "", std::string(48, '\x05')),
          Input(IndexOf(75), 0, 0, 0, header, std::string(352, '\x07')),
          Input(IndexOf(45), 25, 0, 0, "", std::string(20 * 176, '\x01')),
          Input(IndexOf(88), 1, 0, 0, std::string(8, '\x02'), std::string(24, '\x03')),
          Input(IndexOf(30), 0, 120, 7, "", ""),
          Input(IndexOf(60), 0, 0, 0, std::string(376, '\x09'), ""),
          Input(IndexOf(6), 0, 0, 0, init, ""),
          Input(IndexOf(36), 1, 0, 0, std::string(96, '\x04'), std::string(24, '\x06'))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* h = new Harness();
  if (size < 15) return 0;
  const int kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
  int32_t ints[3];
  std::memcpy(ints, data + 1, 12);
  uint16_t dt_size;
  std::memcpy(&dt_size, data + 13, 2);
  const std::size_t rest = size - 15;
  if (dt_size > rest) dt_size = static_cast<uint16_t>(rest);
  const uint8_t* dt = data + 15;
  const uint8_t* ls = dt + dt_size;
  const std::size_t ls_size = rest - dt_size;

  h->Reset();
  const int baseline = h->heap.GetUsedSizeByTag(hvgl::kAllocCategoryGame);

  online::rpc::Value reply = online::rpc::Value::Struct();
  reply.AddInt("rt", 0);
  reply.AddInt("sz", ints[0]);
  reply.AddInt("po", ints[1]);
  reply.AddInt("cd", ints[2]);
  reply.AddBase64("dt", dt, dt_size);
  reply.AddBase64("ls", ls, ls_size);

  online::COrvexNetRecord* record = nullptr;
  const int accepted = online::CreateResultRecord(kind, reply, &record);
  if (accepted != 1) {
    if (record != nullptr) std::abort();
    if (h->heap.GetUsedSizeByTag(hvgl::kAllocCategoryGame) != baseline) std::abort();
  }
  online::COrvexNet& net = online::GetOrvexNet();
  net.m_step_flags = 0;
  net.OnAppRpcResult(kind, true, record, nullptr);
  // A kind without a record (or a rejected reply) changes nothing.
  if (record == nullptr && !h->Untouched()) std::abort();
  if ((net.m_step_flags & 1) == 0) std::abort();
  online::DeleteResultRecord(record);
  if (h->heap.GetUsedSizeByTag(hvgl::kAllocCategoryGame) != baseline) std::abort();
  return 0;
}
