/*
 * Keeps one published picture store in g_memory_pool14 and turns an (index, kind) pair into an
 * image id, which the shared bank functions resolve to a sheet array, a sheet index and a
 * rectangle. Creation constructs the store, publishes it and then loads the bank tables. The
 * global loaded mark lives outside the instance, so the tables can be loaded again only after
 * ReleaseOnlineImageBanks has cleared it. The function table at the end reaches the store through
 * the global pointer and yields null, or does nothing, while no store exists.
 */
#include "graphics/images/online_frame_buffer.h"

#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/memory_pools.h"

namespace {

constexpr hvgl::AllocTag kOnlineTag{hvgl::kAllocCategoryGame, 37, 0};

COnlineFrameBuffer* g_online_frame_buffer = nullptr;
// The allocator LoadOnlineImageBanks was given; null while no banks are
// loaded. One for the program, not a member of the instance.
hvgl::IMemoryAllocator* g_online_banks_loaded = nullptr;

}  // namespace

namespace ofb {

onlineFramebuffer::onlineFramebuffer() {
  // The bank's plain fields have no initialisers, so this gives ReleaseImageBank and the lookups a
  // defined empty state even if no table is ever loaded.
  for (ImageBank& bank : m_banks) ResetImageBank(&bank);
}

onlineFramebuffer::~onlineFramebuffer() {
  for (ImageBank& bank : m_banks) ReleaseImageBank(&bank);
}

HRESULT onlineFramebuffer::GetBankImage(int id, COrvexSurface** sheets, int* sheet_index, CornerRect* rect,
                                        hvgl::IMemoryAllocator* allocator) {
  return GetImageFromBanks(m_banks, id, sheets, sheet_index, rect, allocator);
}

void onlineFramebuffer::ReleaseImage(int id) { ReleaseImageFromBanks(m_banks, id); }

}  // namespace ofb

HRESULT COnlineFrameBuffer::GetImage(int id, COrvexSurface** sheets, int* sheet_index, CornerRect* rect) {
  return GetBankImage(id, sheets, sheet_index, rect, &g_memory_pool14);
}

void COnlineFrameBuffer::ReleaseImageByKind(int index, int kind) { ReleaseImage(OnlineImageIdFromKind(index, kind)); }

COnlineFrameBuffer* CreateOnlineFrameBuffer(hvgl::IMemoryAllocator* allocator) {
  void* block = g_memory_pool14.Alloc(static_cast<int>(sizeof(COnlineFrameBuffer)), &kOnlineTag);
  if (block == nullptr) {
    g_online_frame_buffer = nullptr;
    return nullptr;
  }
  // Published before the tables load, so after a partial load GetOnlineFrameBuffer returns the
  // store although this function returns null. DestroyOnlineFrameBuffer can then still free it.
  g_online_frame_buffer = ::new (block) COnlineFrameBuffer();
  return LoadOnlineImageBanks(g_online_frame_buffer, allocator) ? g_online_frame_buffer : nullptr;
}

void DestroyOnlineFrameBuffer() {
  COnlineFrameBuffer* fb = g_online_frame_buffer;
  if (fb == nullptr) return;
  // Runs while the banks still exist, and also clears the loaded mark, without which the next
  // store would load no tables. The destructor is called by hand because the object was built in a
  // pool block.
  ReleaseOnlineImageBanks(fb);
  fb->~COnlineFrameBuffer();
  g_memory_pool14.Free(fb);
  g_online_frame_buffer = nullptr;
}

COnlineFrameBuffer* GetOnlineFrameBuffer() { return g_online_frame_buffer; }

int LoadOnlineImageBanks(COnlineFrameBuffer* fb, hvgl::IMemoryAllocator* allocator) {
  if (fb == nullptr || g_online_banks_loaded != nullptr) return 0;
  // The pointer doubles as the loaded mark, so a null argument is replaced by the pool to keep the
  // mark non-null. It is set before the loop: a load in which some bank failed also counts as done
  // and is not retried until the mark is cleared.
  g_online_banks_loaded = allocator != nullptr ? allocator : &g_memory_pool14;
  int loaded = 0;
  for (size_t i = 0; i < OnlineImageBankTable.size(); ++i) {
    const ImageBankSpec& spec = OnlineImageBankTable[i];
    loaded += LoadOnlineImageBank(fb, spec.resource_id, spec.first_id, spec.last_id, spec.keep, static_cast<int>(i));
  }
  return loaded == kOnlineImageBankCount ? 1 : 0;
}

void ReleaseOnlineImageBanks(COnlineFrameBuffer* fb) {
  if (fb != nullptr) ReleaseBankSheets(fb->m_banks);
  g_online_banks_loaded = nullptr;
}

int LoadOnlineImageBank(COnlineFrameBuffer* fb, int resource_id, int first_id, int last_id, int keep, int index) {
  if (fb == nullptr) return 0;
  return LoadImageBankInto(fb->m_banks, resource_id, first_id, last_id, keep, index);
}

int OnlineImageIdFromKind(int index, int kind) {
  // Kind 3 with index 4 gives 218 + 4 = 222. Kind 0 needs no case of its own because its bank
  // starts at id 0.
  if (kind >= 1 && kind < kOnlineImageBankCount)
    return index + OnlineImageBankTable[static_cast<size_t>(kind)].first_id;
  return index;
}

HRESULT LoadOnlineImageByKind(COnlineFrameBuffer* fb, int index, int kind, COrvexSurface** sheets, int* sheet_index,
                              CornerRect* rect) {
  if (fb == nullptr) {
    // Only the array pointer is reset here; the sheet index and rectangle keep the caller's
    // values.
    if (sheets != nullptr) *sheets = nullptr;
    return kEFail;
  }
  return fb->GetImage(OnlineImageIdFromKind(index, kind), sheets, sheet_index, rect);
}

namespace {

COrvexSurface* LoadFromStore(int index, int kind, IntRect* rect) {
  COnlineFrameBuffer* fb = GetOnlineFrameBuffer();
  if (fb == nullptr) return nullptr;
  COrvexSurface* sheets = nullptr;
  int sheet = 0;
  CornerRect corners;
  if (LoadOnlineImageByKind(fb, index, kind, &sheets, &sheet, &corners) != kSOk || sheets == nullptr) return nullptr;
  // Corners become position and size: (10, 20, 74, 148) turns into x 10, y 20, w 64, h 128.
  if (rect != nullptr) *rect = {corners.left, corners.top, corners.right - corners.left, corners.bottom - corners.top};
  // Points into the bank's own sheet array, so it is valid only until the image is released or
  // another container of the same bank is loaded.
  return &sheets[sheet];
}

void ReleaseFromStore(int index, int kind) {
  if (COnlineFrameBuffer* fb = GetOnlineFrameBuffer()) fb->ReleaseImageByKind(index, kind);
}

constexpr OnlineImageSource kStoreSource{LoadFromStore, ReleaseFromStore};

}  // namespace

const OnlineImageSource* GetOnlineFrameBufferImageSource() { return &kStoreSource; }
