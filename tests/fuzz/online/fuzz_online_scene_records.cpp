// The scene manager's record readers on arbitrary service data. The input
// is a 2996-byte user record, a 288-byte battle result, the profile
// record (CNetUser) and a 528-byte match-menu block, each zero-padded when
// the input runs short, then the player's id. It runs the after-battle and
// history summaries, the fame-change read, the progress values from both
// records with their title join and count, and the match menu's notice
// copy, and checks that every text stays in its bounds and ends on a
// whole character.
//
// What follows the id, when anything does, is the online picture store's
// first bank (resource 391: its header, tables and image containers) in
// resource archives of its own: the store is made over it in pool 14,
// images of that bank and of the others (absent) are loaded and released,
// and pool 14 must be back at its tables after each release and at its
// baseline once the store is gone.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "battle/result_record.h"
#include "data/gamedata/game_data.h"
#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "graphics/images/online_frame_buffer.h"
#include "online/client/online_user_record.h"
#include "online/scenes/match_menu_values.h"
#include "online/scenes/progress_notices.h"
#include "online/scenes/scene_records.h"
#include "platform/memory.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/common/tool_session.h"
#include "tools/mkdata/writers/image_subarchive_writer.h"
#include "tools/mkdata/writers/link_archive_writer.h"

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

// The bank's resource archives under /tmp, a system object and a tool
// session (the file system and pool 1), and pool 14, set up once per
// process; each input rewrites the archives and opens them again.
class BankArchives {
 public:
  BankArchives() {
    std::string pattern = "/tmp/orvex-scene-records-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern + "/";
    setenv("ORVEX_INSTALL_DIR", folder_.c_str(), 1);
    const hvgl::SystemParams params{0, 5, 0, 1, 0, 0, nullptr};
    FUZZ_CHECK(hvgl::CreateSystem(platform::ReserveMemory(kSystemSize), kSystemSize, &params) != nullptr);
    FUZZ_CHECK(session_.Start());
    const size_t size = static_cast<size_t>(kMemoryPoolSizes[13]);
    pool14_ = static_cast<unsigned char*>(::operator new (size, std::align_val_t{64}));
    g_memory_pool14.Initialize(pool14_, static_cast<int>(size), kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                               kMemoryPoolBucketCount);
  }
  // Resource 391 = `bank`, nothing else.
  bool Install(const std::string& bank) {
    ReleaseResourceArchivesForTesting();
    const auto files = mkdata::WriteResourceArchives({{391u, bank}});
    std::ofstream(folder_ + kResourceArchiveNames[0], std::ios::binary) << files.first;
    std::ofstream(folder_ + kResourceArchiveNames[1], std::ios::binary) << files.second;
    return OpenResourceArchives() == 1;
  }

 private:
  static constexpr size_t kSystemSize = 8u << 20;
  std::string folder_;
  tools::ToolSession session_{g_memory_pool1, 1 << 20};
  unsigned char* pool14_ = nullptr;
};

// Ids of bank 0 (0..62), the first ids of banks 1 and 5, the last id and
// the first beyond it.
constexpr int kProbeIds[] = {0, 1, 31, 62, 63, 257, 259, 260};

void LoadBank(const uint8_t* data, size_t size) {
  static BankArchives archives;
  if (!archives.Install(std::string(reinterpret_cast<const char*>(data), size))) return;
  const int baseline = g_memory_pool14.GetUsedSize();
  // Made even when a bank fails to load (null back, the instance kept).
  CreateOnlineFrameBuffer(&g_memory_pool14);
  COnlineFrameBuffer* fb = GetOnlineFrameBuffer();
  FUZZ_CHECK(fb != nullptr);
  const int tables = g_memory_pool14.GetUsedSize();
  for (int id : kProbeIds) {
    COrvexSurface* sheets = reinterpret_cast<COrvexSurface*>(0x1);
    int index = -1;
    CornerRect rect;
    if (fb->GetImage(id, &sheets, &index, &rect) == kSOk) {
      FUZZ_CHECK(id < 63);
      FUZZ_CHECK(sheets != nullptr && index >= 0);
      FUZZ_CHECK(sheets[index].m_width > 0 && sheets[index].m_height > 0);
    } else {
      FUZZ_CHECK(sheets == nullptr);
    }
    fb->ReleaseImage(id);
    FUZZ_CHECK(g_memory_pool14.GetUsedSize() == tables);
  }
  DestroyOnlineFrameBuffer();
  FUZZ_CHECK(GetOnlineFrameBuffer() == nullptr);
  FUZZ_CHECK(g_memory_pool14.GetUsedSize() == baseline);
}

// A bank of `count` entries over four 8 x 8 pictures, entry k at
// {k % 8, 0, 1, 8} of picture k % 4.
std::string SeedBank(uint32_t count) {
  std::vector<mkdata::HvtxImage> pictures(4);
  for (uint32_t p = 0; p < 4; ++p) {
    pictures[p].width = 8;
    pictures[p].height = 8;
    pictures[p].pixels.assign(64, 0xFF000000u | (p * 0x404040u));
  }
  std::vector<mkdata::BankEntry> entries;
  for (uint32_t k = 0; k < count; ++k) {
    entries.push_back({k % 4, mkdata::SubArchivePart{static_cast<uint16_t>(k % 8), 0, 1, 8, 0}});
  }
  return mkdata::WriteImageBank(pictures, entries).value_or("");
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
      // Bank 0 at its size, with fewer entries than its ids, and cut short.
      std::string(record + battle::kBtlResultBytes + kProfileBytes + online::kMatchMenuBytes, '\0') + Le32(1001) +
          SeedBank(63),
      std::string(record + battle::kBtlResultBytes + kProfileBytes + online::kMatchMenuBytes, '\0') + Le32(1001) +
          SeedBank(5),
      std::string(record + battle::kBtlResultBytes + kProfileBytes + online::kMatchMenuBytes, '\0') + Le32(1001) +
          SeedBank(63).substr(0, 300),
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

  if (in.at < size) LoadBank(data + in.at, size - in.at);
  return 0;
}
