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
// baseline once the store is gone (at exit: the store is kept for the
// process, see KeptStore).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <string_view>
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
// process; an input with another bank than the one before rewrites the
// archives and opens them again.
class BankArchives {
 public:
  BankArchives() {
    // In memory where the system has such a folder: every new bank is
    // written to the archives, and on a disk folder the writes and the
    // files' truncation took as long as the rest of such an input.
    struct stat in_memory {};
    const bool shm = stat("/dev/shm", &in_memory) == 0 && S_ISDIR(in_memory.st_mode) && access("/dev/shm", W_OK) == 0;
    std::string pattern = std::string(shm ? "/dev/shm" : "/tmp") + "/orvex-scene-records-fuzz-XXXXXX";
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
  ~BankArchives() {
    ReleaseResourceArchivesForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  BankArchives(const BankArchives&) = delete;
  BankArchives& operator=(const BankArchives&) = delete;
  // Resource 391 = `bank`, nothing else. The archives of the input before
  // stay when its bank was the same: most mutations change the records in
  // front of it, and writing and opening the archives was most of the rest
  // of such an input.
  bool Install(std::string_view bank) {
    if (installed_ && bank == bank_) return opened_;
    installed_ = true;
    bank_.assign(bank);
    ReleaseResourceArchivesForTesting();
    const auto files = mkdata::WriteResourceArchives({{391u, bank_}});
    std::ofstream(folder_ + kResourceArchiveNames[0], std::ios::binary) << files.first;
    std::ofstream(folder_ + kResourceArchiveNames[1], std::ios::binary) << files.second;
    opened_ = OpenResourceArchives() == 1;
    return opened_;
  }

 private:
  static constexpr size_t kSystemSize = 8u << 20;
  std::string folder_;
  bool installed_ = false;
  std::string bank_;
  bool opened_ = false;
  tools::ToolSession session_{g_memory_pool1, 1 << 20};
  unsigned char* pool14_ = nullptr;
};

// Ids of bank 0 (0..62), the first ids of banks 1 and 5, the last id and
// the first beyond it.
constexpr int kProbeIds[] = {0, 1, 31, 62, 63, 257, 259, 260};

// The store, made once per process over the first input's archives, as the
// program keeps it for the whole online mode. Banks 1..5 have no resource
// in these archives and stay reset from its creation; an input changes
// bank 0 only, which each input reads again into its slot (the slot
// released and reset first, as at the store's creation). Making the store
// per input reset all six banks' tables and was a quarter of an input.
// The store is destroyed at exit, and pool 14 must then be back at its
// baseline.
class KeptStore {
 public:
  KeptStore() {
    baseline_ = g_memory_pool14.GetUsedSize();
    // Made even when a bank fails to load (null back, the instance kept).
    CreateOnlineFrameBuffer(&g_memory_pool14);
    store_ = GetOnlineFrameBuffer();
    FUZZ_CHECK(store_ != nullptr);
    tables_ = g_memory_pool14.GetUsedSize();
  }
  ~KeptStore() {
    DestroyOnlineFrameBuffer();
    FUZZ_CHECK(GetOnlineFrameBuffer() == nullptr);
    FUZZ_CHECK(g_memory_pool14.GetUsedSize() == baseline_);
  }
  KeptStore(const KeptStore&) = delete;
  KeptStore& operator=(const KeptStore&) = delete;

  // Bank 0 read again from the archives now open.
  COnlineFrameBuffer* Reload() {
    const ImageBankSpec& spec = OnlineImageBankTable[0];
    (void)LoadOnlineImageBank(store_, spec.resource_id, spec.first_id, spec.last_id, spec.keep, 0);
    FUZZ_CHECK(g_memory_pool14.GetUsedSize() == tables_);
    return store_;
  }
  int tables() const { return tables_; }

 private:
  COnlineFrameBuffer* store_ = nullptr;
  int baseline_ = 0;
  int tables_ = 0;
};

void LoadBank(const uint8_t* data, size_t size) {
  static BankArchives archives;
  if (!archives.Install(std::string_view(reinterpret_cast<const char*>(data), size))) return;
  static KeptStore store;
  COnlineFrameBuffer* fb = store.Reload();
  FUZZ_CHECK(GetOnlineFrameBuffer() == fb);
  // A loaded bank 0 holds this input's tables, not the input's before.
  const ImageBank& bank = fb->m_banks[0];
  if (bank.resource_id >= 0) {
    FUZZ_CHECK(size >= kLinkSubArchiveHeaderBytes && std::memcmp(data, "LINK", 4) == 0);
    FUZZ_CHECK(bank.header.sheet_count == byte_order::LoadLe32(data + 4));
    FUZZ_CHECK(bank.header.part_count == byte_order::LoadLe32(data + 12));
  }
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
    FUZZ_CHECK(g_memory_pool14.GetUsedSize() == store.tables());
  }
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
