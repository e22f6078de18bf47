// The scene manager's record readers on arbitrary service data. The input
// is a 2996-byte user record, a 288-byte battle result, the profile
// record (CNetUser) and a 528-byte match-menu block, each zero-padded when
// the input runs short, then the player's id. It runs the after-battle and
// history summaries, the fame-change read, the progress values from both
// records with their title join and count, and the match menu's notice
// copy, and checks that every text stays in its bounds and ends on a
// whole character.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "battle/result_record.h"
#include "data/gamedata/game_data.h"
#include "foundation/byte_order.h"
#include "online/client/online_user_record.h"
#include "online/scenes/match_menu_values.h"
#include "online/scenes/progress_notices.h"
#include "online/scenes/scene_records.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

constexpr size_t kProfileBytes = CNetUser::kRecordBytes;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // n bytes into out, zero past the input's end.
  void Copy(uint8_t* out, size_t n) {
    const size_t have = at < size ? std::min(n, size - at) : 0;
    if (have > 0) std::memcpy(out, data + at, have);
    std::memset(out + have, 0, n - have);
    at += have;
  }
};

bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Walking the text a character at a time ends exactly at its end: no lead
// byte waits for a trail byte that was cut off.
bool EndsOnAWholeCharacter(const char* text, size_t n) {
  size_t i = 0;
  while (i < n) i += IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
  return i == n;
}

void CheckTitle(const online::ProgressValues& values) {
  const std::string title = online::JoinProgressTitle(values.title);
  FUZZ_CHECK(title.size() <= online::kProgressTitleBytes + 2);
  FUZZ_CHECK(title.find('\0') == std::string::npos);
  const int count = online::ProgressTitleCount(values.title_index);
  if (values.title_index < 0 || values.title_index > 7) FUZZ_CHECK(count == 0);
  FUZZ_CHECK(count >= 0 && count <= 50);
}

std::string Le32(int32_t v) {
  std::string s(4, '\0');
  byte_order::StoreLe32(reinterpret_cast<uint8_t*>(s.data()), static_cast<uint32_t>(v));
  return s;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const size_t record = sizeof(online::OnlineUserRecord);
  std::string lead_bytes(record + battle::kBtlResultBytes + kProfileBytes + online::kMatchMenuBytes, '\x82');
  return {
      std::string(record + battle::kBtlResultBytes + kProfileBytes + online::kMatchMenuBytes, '\0') + Le32(1001),
      std::string(record + battle::kBtlResultBytes + kProfileBytes + online::kMatchMenuBytes, '\xff') + Le32(-1),
      lead_bytes + Le32(0),
      std::string(100, '\x01'),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  static online::OnlineUserRecord record;
  in.Copy(reinterpret_cast<uint8_t*>(&record), sizeof(record));
  uint8_t result_bytes[battle::kBtlResultBytes];
  in.Copy(result_bytes, sizeof result_bytes);
  static uint8_t profile[kProfileBytes];
  in.Copy(profile, sizeof profile);
  uint8_t block[online::kMatchMenuBytes];
  in.Copy(block, sizeof block);
  uint8_t id[4];
  in.Copy(id, sizeof id);
  const int32_t player = static_cast<int32_t>(byte_order::LoadLe32(id));

  battle::BtlResult result{};
  FUZZ_CHECK(battle::ReadBtlResult(result_bytes, sizeof result_bytes, &result));
  (void)online::BuildAfterBattleSummary(result, player);
  (void)online::BuildHistorySummary(record, player);

  online::BraveChangeInfo info{};
  if (online::ReadBraveChange(record, &info) != 0) {
    FUZZ_CHECK(info.has_place == 0 || info.has_place == 1);
    for (int32_t flag : info.flags) FUZZ_CHECK(flag == 0 || flag == 1);
  }

  CheckTitle(online::ReadProgressFromEndMatch(reinterpret_cast<const uint8_t*>(&record)));
  CheckTitle(online::ReadProgressFromProfile(profile));

  char notice[online::kMatchNoticeBuffer];
  std::memset(notice, 0x5A, sizeof notice);
  const size_t n = online::CopyMatchNotice(block, notice);
  FUZZ_CHECK(n <= online::kMatchNoticeBytes);
  FUZZ_CHECK(notice[n] == '\0');
  FUZZ_CHECK(std::strlen(notice) == n);
  FUZZ_CHECK(EndsOnAWholeCharacter(notice, n));
  return 0;
}
