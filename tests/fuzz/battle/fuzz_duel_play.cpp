// A duel bout on arbitrary hands: bytes -> both hands, the specials and
// the peer's 7-byte play (any length). The check of the peer's play comes
// first; an accepted play then ends the bout. Nothing is read or written
// out of bounds, an accepted play keeps both hands consistent multisets of
// 0..5 cards (the played cards out, as many drawn), and the computer's own
// play on a well-formed hand is always one the peer would accept.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "battle/presentation/duel_rules/duel_rules.h"
#include "data/gamedata/game_data.h"
#include "foundation/byte_order.h"
#include "tests/battle/support/unit_data.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

using battle::DuelCard;
using battle::DuelPlay;
using battle::DuelState;

void LoadCards() {
  static bool done = false;
  if (done) return;
  done = true;
  battle::test::ResetBattleData();
  for (int i = 0; i < 8; ++i) {
    uint8_t* r = g_game_data.m_single_combat_card.Record(i);
    byte_order::StoreLe32(r, static_cast<uint32_t>(i));
    if (i < 3) {
      byte_order::StoreLe32(r + 16 + 4 * ((i + 1) % 3), 10u);
      byte_order::StoreLe32(r + 16 + 4 * ((i + 2) % 3), static_cast<uint32_t>(-10));
    }
  }
  g_game_data.LinkAll();
  for (auto [n, v] : std::map<int, int32_t>{{236, 100}, {237, 10}, {238, 20}, {239, 5}, {241, 2}, {242, 99}})
    battle::test::SetTuningValue(n, v);
}

// The input: hand counts (2 bytes), ten cards (kind, value), the specials'
// bits, the draw count, then the peer's message (the rest).
constexpr std::size_t kHeader = 2 + 20 + 1 + 1;

bool WellFormed(const DuelState& s, int side) {
  for (int i = 0; i < s.m_hand_count[side]; ++i)
    if (s.m_hand[side][i].kind < 0 || s.m_hand[side][i].kind > 2 || s.m_hand[side][i].value < 3 ||
        s.m_hand[side][i].value > 9)
      return false;
  return true;
}

std::multiset<std::pair<int32_t, int32_t>> Cards(const DuelState& s, int side) {
  std::multiset<std::pair<int32_t, int32_t>> out;
  for (int i = 0; i < s.m_hand_count[side]; ++i) out.insert({s.m_hand[side][i].kind, s.m_hand[side][i].value});
  return out;
}

std::string Seed(std::vector<uint8_t> header, std::vector<uint8_t> play) {
  header.resize(kHeader, 0);
  std::string s(header.begin(), header.end());
  s.append(play.begin(), play.end());
  return s;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const std::vector<uint8_t> hands = {3, 5, 0, 7, 0, 5, 1, 3, 0, 0, 0, 0, 2, 9, 1, 4, 1, 4, 0, 3, 2, 3, 0x0F, 12};
  return {Seed(hands, {0, 7, 5, 255, 255, 255, 255}),       Seed(hands, {1, 4, 4, 255, 255, 255, 1}),
          Seed(hands, {255, 255, 255, 255, 255, 255, 255}), Seed(hands, {0, 7, 7, 255, 255, 255, 255}),
          Seed(hands, {0, 7, 255, 5, 255, 255, 2}),         Seed(hands, {3, 7, 255, 255, 255, 255, 255}),
          Seed(hands, {0, 7, 255, 255, 255, 255}),          Seed(hands, {2, 9, 255, 255, 255, 255, 0, 0})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadCards();
  if (size < kHeader) return 0;
  DuelState s;
  s.m_local_side = 0;
  s.m_other_side = 1;
  for (int side = 0; side < 2; ++side) {
    s.m_hand_count[side] = data[side] % 6;
    for (int i = 0; i < 5; ++i) {
      const uint8_t* c = data + 2 + 2 * (side * 5 + i);
      // Kinds -1..3 and values 2..10, so hands may hold what no draw makes.
      s.m_hand[side][i] = DuelCard{static_cast<int32_t>(c[0] % 5) - 1, 2 + c[1] % 9};
    }
    s.m_special[side][0] = (data[22] >> (2 * side)) & 1;
    s.m_special[side][1] = (data[22] >> (2 * side + 1)) & 1;
  }
  s.m_draw_count = data[23];
  s.m_hp[0] = s.m_hp[1] = 100;
  const uint8_t* message = data + kHeader;
  const std::size_t length = size - kHeader;

  const DuelPlay mine = battle::ChooseDuelPlay(s, 0);
  if (WellFormed(s, 0)) {
    uint8_t bytes[battle::kDuelPlayBytes];
    std::memcpy(bytes, &mine, sizeof(bytes));
    FUZZ_CHECK(battle::IsValidDuelPlay(s, 0, bytes, sizeof(bytes)));
  }
  if (!battle::IsValidDuelPlay(s, 1, message, length)) return 0;
  FUZZ_CHECK(length == battle::kDuelPlayBytes);
  DuelPlay peer;
  std::memcpy(&peer, message, sizeof(peer));
  const int played = battle::CountDuelPlayValues(peer);
  std::multiset<std::pair<int32_t, int32_t>> kept = Cards(s, 1);
  for (int i = 0; i < played; ++i) {
    const auto it = kept.find({peer.kind, peer.values[i]});
    FUZZ_CHECK(it != kept.end());
    kept.erase(it);
  }
  const int32_t before = s.m_hand_count[1];
  s.m_plays[0][0] = mine;
  s.m_plays[0][1] = peer;
  int32_t dl = 0, d_o = 0;
  battle::ResolveDuelBout(&s, mine, peer, &dl, &d_o);
  FUZZ_CHECK(dl == -d_o);
  battle::EndDuelBout(&s);
  FUZZ_CHECK(s.m_bout == 1);
  for (int side = 0; side < 2; ++side) FUZZ_CHECK(s.m_hand_count[side] >= 0 && s.m_hand_count[side] <= 5);
  FUZZ_CHECK(s.m_hand_count[1] == before);
  const std::multiset<std::pair<int32_t, int32_t>> after = Cards(s, 1);
  FUZZ_CHECK(std::includes(after.begin(), after.end(), kept.begin(), kept.end()));
  if (peer.special <= 1) FUZZ_CHECK(s.m_special[1][peer.special] == 0);
  return 0;
}
