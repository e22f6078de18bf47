// The record, ranking and fame-change rules on arbitrary service data. The
// input is a ranking reply (a count byte, then up to that many 176-byte
// entries, then the 64-byte block), a 240-byte detail block, a 608-byte
// history detail, a 376-byte end-match result and an 8-byte compose
// result, each zero-padded when the input runs short; what is left names
// the ranking searches. It runs the history summary, the fame change read
// from the end-match result with its count over 400 ticks, the record's
// rows and marks, the ranking's page turns and labels, the composition's
// prediction over any configuration, and the query builders, and checks that every figure stays in its range and every
// text in its bounds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/byte_order.h"
#include "online/client/online_user_record.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "online/scenes/change_brave_view.h"
#include "online/scenes/compose_rules.h"
#include "online/scenes/detail_record_view.h"
#include "online/scenes/ranking_query.h"
#include "online/scenes/scene_records.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

constexpr size_t kEntryBytes = 176;
constexpr size_t kBlockBytes = 64;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  // n bytes into out, zero past the input's end.
  void Copy(uint8_t* out, size_t n) {
    const size_t have = std::min(n, size - at);
    if (have > 0) std::memcpy(out, data + at, have);
    std::memset(out + have, 0, n - have);
    at += have;
  }
};

std::string Le32(int32_t v) {
  std::string s(4, '\0');
  byte_order::StoreLe32(reinterpret_cast<uint8_t*>(s.data()), static_cast<uint32_t>(v));
  return s;
}

// A reply of `count` entries ranked from `first`, with the block's figures.
std::string Ranking(uint8_t count, int32_t first, int32_t focus, int32_t matches, int32_t total) {
  std::string s(1, static_cast<char>(count));
  for (int i = 0; i < count; ++i) {
    std::string e(kEntryBytes, '\0');
    e.replace(160, 4, Le32(first + i));
    e.replace(164, 4, Le32(1000 + i));
    s += e;
  }
  std::string block(kBlockBytes, '\0');
  block.replace(0, 4, Le32(count));
  block.replace(4, 4, Le32(focus));
  block.replace(12, 4, Le32(matches));
  block.replace(16, 4, Le32(total));
  block.replace(20, 19, "2026-06-01 09:00:00");
  return s + block;
}

std::string EndMatch(int32_t before, int32_t after) {
  std::string r(376, '\0');
  r.replace(344, 4, Le32(after));
  r.replace(348, 4, Le32(before));
  r.replace(362, 2, std::string("\x0c\x00", 2));
  r.replace(364, 2, std::string("\x01\x00", 2));
  r[366] = r[367] = r[368] = 1;
  r[369] = 1;
  return r;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const std::string detail(240, '\x03');
  const std::string history(608, '\0');
  return {
      Ranking(3, 100, 1, 3, 261) + detail + history + EndMatch(2500, 3200) + std::string(8, '\xff') + "Zeta",
      Ranking(0, 0, 0, 0, 0) + detail + history + EndMatch(500, -400) + std::string(8, '\0'),
      Ranking(2, 0x7FFFFFF0, 0x7FFFFFFF, -1, 0x7FFFFFFF) + std::string(240, '\xff') + std::string(608, '\xff') +
          EndMatch(29500, 30500) + std::string(200, 'N'),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  static online::OnlineUserRecord record;
  std::memset(&record, 0, sizeof(record));

  // The ranking reply.
  const size_t count = std::min<size_t>(in.Byte(), (size - std::min(size, in.at)) / kEntryBytes);
  static uint8_t entries[255 * kEntryBytes];
  in.Copy(entries, count * kEntryBytes);
  uint8_t block[kBlockBytes];
  in.Copy(block, kBlockBytes);
  in.Copy(record.detail_data, sizeof(record.detail_data));
  in.Copy(record.battle_detail, sizeof(record.battle_detail));
  in.Copy(record.battle_result, sizeof(record.battle_result));
  in.Copy(record.compose_result, sizeof(record.compose_result));

  // The history summary, from either side.
  const int32_t first_user = byte_order::LoadLeI32(record.battle_detail + 96);
  (void)online::BuildHistorySummary(record, first_user);
  (void)online::BuildHistorySummary(record, static_cast<int32_t>(static_cast<uint32_t>(first_user) + 1));

  // The fame change and its count, tick by tick, through every rank change.
  online::BraveChangeInfo info{};
  if (online::ReadBraveChange(record, &info) == 1) {
    FUZZ_CHECK(info.has_place == 0 || info.has_place == 1);
    int rank = std::clamp(info.value_a / 1000, 0, online::kFameTopRank);
    if (info.value_a < 0) rank = 0;
    int32_t start = info.value_a;
    int32_t ms = 0;
    for (int tick = 0; tick < 400; ++tick) {
      ms += 33;
      const online::FameCountResult r = online::FameCountStep(rank, start, info.value_b, ms);
      FUZZ_CHECK(r.next_state >= 1 && r.next_state <= 3);
      const int width = online::FameGaugeWidth(r.value, online::FameBoundsOfRank(rank));
      FUZZ_CHECK(width >= 0 && width <= online::kFameGaugeWidth);
      if (r.next_state == 3) {
        FUZZ_CHECK(r.value == info.value_b);
        break;
      }
      if (r.next_state == 2) {
        rank += info.value_b >= info.value_a ? 1 : -1;
        FUZZ_CHECK(rank >= 0 && rank <= online::kFameTopRank);
        start = r.value;
        ms = 0;
      }
    }
  }

  // The detailed record's figures and marks.
  const int32_t fame = byte_order::LoadLeI32(record.detail_data + 140);
  const int32_t distance = online::NextTitleDistance(fame);
  FUZZ_CHECK(distance >= 0 && distance <= 99999);
  for (int k = 0; k < online::kDetailResults; ++k) {
    const int code = online::DetailResultCode(record.detail_data, k);
    FUZZ_CHECK(code >= 0 && code <= 3);
    FUZZ_CHECK(online::DetailResultMark(code) != nullptr);
  }

  // The ranking's pages and labels.
  const int32_t total = byte_order::LoadLeI32(block + 16);
  const int32_t focus = byte_order::LoadLeI32(block + 4);
  const int32_t first_rank = count > 0 ? byte_order::LoadLeI32(entries + 160) : 0;
  const int32_t position = static_cast<int32_t>(static_cast<uint32_t>(first_rank) + static_cast<uint32_t>(focus));
  for (int kind = online::kRankingPrevious; kind <= online::kRankingLast; ++kind) {
    const int32_t to = online::RankingTurnPosition(kind, position, total);
    FUZZ_CHECK(to >= 0 && (total <= 0 ? to == 0 : to < total));
  }
  FUZZ_CHECK(online::RankingPageLabel(position, total).size() <= 11);
  FUZZ_CHECK(online::RankingUpdateLabel(block, sizeof block).size() <= 9 + 11);

  // The composition's figures with the detail block as the online
  // configuration (any thresholds, table and percentages) and the history
  // detail's first bytes as one owned card; the compose result is the gain.
  static const bool linked = (g_game_data.LinkAll(), true);
  (void)linked;
  std::memcpy(g_game_data.m_net_config.data(), record.detail_data, CNetConfig::kRecordBytes);
  if (ImportNetUserCards(&g_game_data.m_net_user_card, record.battle_detail, 24, 1)) {
    const CNetUserCard* card = GetNetUserCard(0);
    const int32_t gain = byte_order::LoadLeI32(record.compose_result);
    (void)online::GetCompositionExp(card, card);
    const online::ComposePrediction p = online::PredictComposition(card, gain);
    FUZZ_CHECK(p.width >= 1 && p.in_level >= 0 && p.in_level <= p.width);
    FUZZ_CHECK(p.level_after >= 1 && p.level_after <= 9);
  }
  for (int level = 0; level <= 10; ++level) FUZZ_CHECK(online::LevelWidth(online::LevelBoundsOf(level)) >= 1);

  // The query builders with the rest of the input as names.
  while (in.at < size) {
    const size_t n = std::min<size_t>(size - in.at, 200);
    std::string name(reinterpret_cast<const char*>(data + in.at), n);
    in.at += n;
    online::RankingQuery q;
    online::InitRankingQuery(&q);
    online::ResetRankingQuery(&q);
    online::SetRankingQueryByName(&q, name.c_str(), static_cast<int32_t>(n));
    uint8_t out[152];
    online::WriteRankingQuery(q, out);
    FUZZ_CHECK(out[129] == 0 && out[130] == 1);
    FUZZ_CHECK(std::memcmp(out, name.data(), std::min<size_t>(std::strlen(name.c_str()), 129)) == 0);
    online::SetRankingQueryByPosition(&q, position);
    online::WriteRankingQuery(q, out);
    for (int i = 0; i < 130; ++i) FUZZ_CHECK(out[i] == 0);
  }
  return 0;
}
