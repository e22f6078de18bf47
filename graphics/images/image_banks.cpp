/*
 * Finds pictures by id in a set of banks, each covering a range of ids and backed by one resource.
 * Loading a bank reads only its header and tables; the sheets are read when a picture is first
 * asked for. A bank holds the sheets of one entry at a time, so asking it for another picture
 * frees those of the previous one. Releasing sheets keeps the tables, so a later request can load
 * them again, while releasing the whole bank also drops its resource and makes requests fail until
 * it is loaded anew.
 */
#include "graphics/images/image_banks.h"

#include <cstring>
#include <memory>

#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "graphics/surface/texture_container.h"

namespace {

// A short read counts as failure, so a truncated resource is never parsed from a half-filled
// buffer.
bool ReadExactly(hvgl::IInputStream& stream, uint8_t* buffer, uint32_t n) { return stream.Read(buffer, 0, n) == n; }

// Moves the stream forward from *position to `target`.
bool SkipTo(hvgl::IInputStream& stream, uint32_t* position, uint32_t target) {
  // The stream only moves forward, so a table starting before the current position, inside the
  // header or overlapping the previous table, is refused.
  if (target < *position) return false;
  const uint32_t n = target - *position;
  if (stream.Skip(n) != n) return false;
  *position = target;
  return true;
}

// Clears loaded and loaded_entry together with the array, because GetImageFromBanks decides from
// these two whether it must read the sheets again.
void ReleaseSheets(ImageBank* bank) {
  ReleaseSurfaceArray(&bank->sheets, &bank->sheet_count);
  bank->sheets = nullptr;
  bank->sheet_count = 0;
  bank->loaded = 0;
  bank->loaded_entry = -1;
}

}  // namespace

framebuffer::framebuffer() {
  for (ImageBank& bank : m_banks) ResetImageBank(&bank);
}

framebuffer::~framebuffer() {
  for (ImageBank& bank : m_banks) ReleaseImageBank(&bank);
}

// Overwrites the sheets pointer without freeing it, so a bank that may hold sheets must go through
// ReleaseImageBank first, as LoadImageBankInto does.
void ResetImageBank(ImageBank* bank) {
  if (bank == nullptr) return;
  bank->resource_id = -1;
  bank->header = LinkSubArchiveHeader{};
  bank->first_id = 0;
  bank->last_id = 0;
  for (SheetEntry& e : bank->sheet) e = {0, 0};
  bank->sheets = nullptr;
  bank->sheet_count = 0;
  // The sheet index 0xFFFFFFFF is beyond any sheet count, so a part that was never filled fails
  // the range check in GetImageFromBanks.
  for (ImagePartRect& p : bank->part) p = {0, 0, 0, 0, 0xFFFFFFFFu};
  bank->loaded = 0;
  bank->keep = 0;
  bank->loaded_entry = -1;
}

// The id range stays, so lookups still find the bank; its resource_id of -1 is what makes
// GetImageFromBanks turn them down.
void ReleaseImageBank(ImageBank* bank) {
  if (bank == nullptr) return;
  bank->resource_id = -1;
  bank->header = LinkSubArchiveHeader{};
  ReleaseSheets(bank);
  bank->keep = 0;
}

void ReleaseBankSheets(std::span<ImageBank> banks) {
  for (ImageBank& bank : banks) ReleaseSheets(&bank);
}

void ReleaseImageBanks(framebuffer* fb) {
  if (fb == nullptr) return;
  ReleaseBankSheets(fb->m_banks);
}

void InitImageBankSpec(ImageBankSpec* spec, int resource_id, int first_id, int last_id) {
  if (spec != nullptr) *spec = {resource_id, first_id, last_id, 0};
}

// Both ends are inclusive: a range of 100 to 103 holds four ids.
bool ImageBankContainsId(int id, const ImageBank& bank) { return bank.first_id <= id && id <= bank.last_id; }

// Where ranges overlap, the first bank in order wins.
ImageBank* FindImageBankIn(std::span<ImageBank> banks, int id) {
  for (ImageBank& bank : banks) {
    if (ImageBankContainsId(id, bank)) return &bank;
  }
  return nullptr;
}

ImageBank* FindImageBank(framebuffer* fb, int id) { return fb != nullptr ? FindImageBankIn(fb->m_banks, id) : nullptr; }

int LoadImageBanks(framebuffer* fb) {
  if (fb == nullptr || fb->m_banks_loaded) return 0;
  // Set before loading, so the banks are tried once per framebuffer; a repeated call returns 0
  // even if the first one succeeded. One failing bank does not stop the others, but the result is
  // 1 only when the count of loaded banks reaches kImageBankCount.
  fb->m_banks_loaded = 1;
  int loaded = 0;
  for (size_t i = 0; i < ImageBankSpecTable.size(); ++i) {
    const ImageBankSpec& spec = ImageBankSpecTable[i];
    loaded += LoadImageBank(fb, spec.resource_id, spec.first_id, spec.last_id, spec.keep, static_cast<int>(i));
  }
  return loaded == kImageBankCount ? 1 : 0;
}

int LoadImageBank(framebuffer* fb, int resource_id, int first_id, int last_id, int keep, int index) {
  if (fb == nullptr) return 0;
  return LoadImageBankInto(fb->m_banks, resource_id, first_id, last_id, keep, index);
}

int LoadImageBankInto(std::span<ImageBank> banks, int resource_id, int first_id, int last_id, int keep, int index) {
  if (index < 0 || static_cast<size_t>(index) >= banks.size()) return 0;
  ImageBank& slot = banks[static_cast<size_t>(index)];
  // Release frees any sheets of the old bank, then reset clears the fields release leaves alone,
  // such as the id range. Each failure below returns before the slot is written again, so it stays
  // in this empty state.
  ReleaseImageBank(&slot);
  ResetImageBank(&slot);
  auto work = std::make_unique<ImageBank>();
  ResetImageBank(work.get());
  work->resource_id = resource_id;
  work->first_id = first_id;
  work->last_id = last_id;
  work->keep = keep != 0 ? 1 : 0;

  CResManFileInputStream stream;
  if (!stream.OpenResource(resource_id)) return 0;
  uint8_t head[kLinkSubArchiveHeaderBytes];
  if (!ReadExactly(stream, head, sizeof(head)) || std::memcmp(head, "LINK", 4) != 0) return 0;
  uint32_t position = sizeof(head);
  std::memcpy(work->header.magic, head, 4);
  work->header.sheet_count = byte_order::LoadLe32(head + 4);
  work->header.sheet_table_offset = byte_order::LoadLe32(head + 8);
  work->header.part_count = byte_order::LoadLe32(head + 12);
  work->header.part_table_offset = byte_order::LoadLe32(head + 16);
  std::memcpy(work->header.reserved, head + 20, sizeof(work->header.reserved));
  // This limit guards the fixed arrays of the bank and the read buffer below, which are all sized
  // by kImageBankEntries.
  if (work->header.sheet_count > kImageBankEntries || work->header.part_count > kImageBankEntries) return 0;

  // The tables in the order they lie (either may come first).
  struct Table {
    uint32_t offset;
    uint32_t count;
    bool sheets;
  };
  Table tables[2] = {{work->header.sheet_table_offset, work->header.sheet_count, true},
                     {work->header.part_table_offset, work->header.part_count, false}};
  // With parts at 32 (four entries) and sheets at 80, the parts are read first: 32 + 4 * 12 = 80,
  // just where the sheets begin. In the other order the second skip would have to go backwards and
  // fail.
  if (tables[1].offset < tables[0].offset) std::swap(tables[0], tables[1]);
  for (const Table& t : tables) {
    // An empty table is passed over before its offset is looked at, so an offset of 0 there does
    // no harm.
    if (t.count == 0) continue;
    if (!SkipTo(stream, &position, t.offset)) return 0;
    // One read per table: the stream hands each read to the file device's
    // thread, so a read per entry would cost a round trip per entry.
    const uint32_t entry_bytes = t.sheets ? kSheetEntryBytes : kPartEntryBytes;
    // Sized for the larger 12-byte part entries, so a full table of 8-byte sheet entries fits too.
    uint8_t bytes[kImageBankEntries * kPartEntryBytes];
    if (!ReadExactly(stream, bytes, t.count * entry_bytes)) return 0;
    position += t.count * entry_bytes;
    for (uint32_t i = 0; i < t.count; ++i) {
      const uint8_t* e = bytes + i * entry_bytes;
      if (t.sheets) {
        work->sheet[i] = {byte_order::LoadLe32(e), byte_order::LoadLe32(e + 4)};
      } else {
        work->part[i] = {byte_order::LoadLe16(e), byte_order::LoadLe16(e + 2), byte_order::LoadLe16(e + 4),
                         byte_order::LoadLe16(e + 6), byte_order::LoadLe32(e + 8)};
      }
    }
  }
  stream.Close();
  slot = *work;
  return 1;
}

HRESULT framebuffer::GetBankImage(int id, COrvexSurface** sheets, int* sheet_index, CornerRect* rect,
                                  hvgl::IMemoryAllocator* allocator) {
  return GetImageFromBanks(m_banks, id, sheets, sheet_index, rect, allocator);
}

// The id's distance from first_id picks both a sheet entry and a part entry: in a bank starting at
// 100, id 103 uses entry 3 of each table. The array handed out belongs to the bank and is valid
// until its sheets are released or another of its entries is requested.
HRESULT GetImageFromBanks(std::span<ImageBank> banks, int id, COrvexSurface** sheets, int* sheet_index,
                          CornerRect* rect, hvgl::IMemoryAllocator* allocator) {
  if (sheets != nullptr) *sheets = nullptr;
  ImageBank* bank = FindImageBankIn(banks, id);
  // A reset bank covers the range 0 to 0 and so matches id 0; the negative resource_id rejects it.
  if (bank == nullptr || bank->resource_id < 0) return kEFail;
  const auto k = static_cast<uint32_t>(id - bank->first_id);
  if (k >= bank->header.sheet_count || k >= bank->header.part_count) return kEFail;
  const ImagePartRect& part = bank->part[k];
  // The index and rectangle are written before the sheets are loaded, so they may be set even when
  // the call then fails; *sheets stays null in that case. The rectangle turns from size to
  // corners: x 10, y 20, w 30, h 40 becomes 10, 20, 40, 60.
  if (sheet_index != nullptr) *sheet_index = static_cast<int>(part.sheet);
  if (rect != nullptr) *rect = {part.x, part.y, part.x + part.w, part.y + part.h};
  // A repeated request for the same entry skips both this release and the load below, and reuses
  // the sheets in memory.
  if (bank->loaded && bank->loaded_entry != static_cast<int32_t>(k)) ReleaseSheets(bank);
  if (!bank->loaded) {
    CResManFileInputStream stream;
    if (!stream.OpenResource(bank->resource_id)) return kEFail;
    const uint32_t offset = bank->sheet[k].offset;
    if (stream.Skip(offset) != offset) return kEFail;
    COrvexSurface* array = nullptr;
    int count = 0;
    if (!LoadSurfaceArrayFromStream(&stream, &array, &count, allocator)) {
      ReleaseSurfaceArray(&array, &count);
      return kEFail;
    }
    // The bank takes the array only once it is complete; after a failed load it stays marked as
    // not loaded, and the next request tries again.
    bank->sheets = array;
    bank->sheet_count = count;
    bank->loaded = 1;
    bank->loaded_entry = static_cast<int32_t>(k);
  }
  if (part.sheet >= static_cast<uint32_t>(bank->sheet_count)) return kEFail;
  if (sheets != nullptr) *sheets = bank->sheets;
  return kSOk;
}

void framebuffer::ReleaseImage(int id) { ReleaseImageFromBanks(m_banks, id); }

// Releases by bank, not by picture: an id whose own entry is not the loaded one still frees
// whatever sheets its bank holds.
void ReleaseImageFromBanks(std::span<ImageBank> banks, int id) {
  ImageBank* bank = FindImageBankIn(banks, id);
  if (bank != nullptr && bank->loaded) ReleaseSheets(bank);
}
