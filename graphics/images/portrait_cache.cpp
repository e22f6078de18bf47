/*
 * Serves portraits from five rows of surfaces allocated up front, one row per portrait size. An id
 * selects its row, and the row is searched for a slot holding it. On a miss a free or least
 * recently used slot is chosen, and the bank tables tell where in the resource the texture
 * container lies and which rectangle to report. Ids outside the portrait range go to the base
 * class's banks instead. InitPortraitCache must run first; a row that was not built has slot_count
 * 0 and its loads fail.
 */
#include "graphics/images/portrait_cache.h"

#include <cstring>
#include <new>

#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "foundation/file.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/fills.h"
#include "graphics/surface/texture_container.h"

orvexframebuffer* g_portrait_cache = nullptr;

namespace {

constexpr hvgl::AllocTag kGameTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr char kFaceDataName[] = "FACEDATA.OVX";

// Folds the second half of the id space onto the first, then finds the range: 10179 becomes 2000
// and gives row 1. The ranges cover 0..8178 without gaps, so the final 0 is not reached for a
// valid portrait id; callers check that beforehand.
int RowOf(int id) {
  const int first_half = id >= kPortraitHalf ? id - kPortraitHalf : id;
  for (int r = 0; r < 5; ++r) {
    if (first_half >= kPortraitRows[static_cast<size_t>(r)].first_id &&
        first_half <= kPortraitRows[static_cast<size_t>(r)].last_id) {
      return r;
    }
  }
  return 0;
}

template <typename T>
T* AllocArray(int count) {
  void* block = g_memory_pool11.AllocZeroed(static_cast<int>(sizeof(T)) * count, &kGameTag);
  return static_cast<T*>(block);
}

// A cleared surface of w x h from pool 11 (Create leaves its pixels 0);
// null when the object cannot be had (a surface whose planes fail stays,
// without planes).
COrvexSurface* NewSurface(int w, int h) {
  void* block = g_memory_pool11.Alloc(static_cast<int>(sizeof(COrvexSurface)), &kGameTag);
  if (block == nullptr) return nullptr;
  auto* s = new (block) COrvexSurface();
  s->m_allocator = &g_memory_pool11;
  s->Create(w, h, &g_memory_pool11);
  return s;
}

// The surface pointer stays, since surfaces are made once and reused. An id of -1 matches no
// portrait, and loaded 0 offers the slot to the next miss. The slot's list node is left alone.
void ClearSlot(PortraitSlot* slot) {
  slot->id = -1;
  slot->loaded = 0;
  slot->left = slot->top = slot->right = slot->bottom = 0;
}

// Moves the slot to the most recent end of the row's list. A slot gets a node on its first use and
// keeps it until a flush. With A, B, C from least to most recent, touching A makes B the least
// recent and links A after C.
void Touch(PortraitRow* row, PortraitSlot* slot) {
  PortraitLruNode* node = nullptr;
  for (int i = 0; i < row->nodes_used; ++i) {
    if (row->nodes[i].slot == slot) node = &row->nodes[i];
  }
  if (node == nullptr) {
    if (row->nodes_used >= row->slot_count) return;
    node = &row->nodes[row->nodes_used++];
    node->slot = slot;
  } else {
    // Needed for correctness, not just speed: the unlinking below does not update most_recent, so
    // a node already at that end would be linked to itself.
    if (node == row->most_recent) return;
    // Unlink.
    if (node->prev != nullptr) node->prev->next = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    if (row->least_recent == node) row->least_recent = node->next;
  }
  node->prev = row->most_recent;
  node->next = nullptr;
  if (row->most_recent != nullptr) row->most_recent->next = node;
  row->most_recent = node;
  if (row->least_recent == nullptr) row->least_recent = node;
}

// Returns the slot that holds the id, or on a miss the slot to fill. On a miss that slot still
// carries its old id, pixels and rectangle; the caller replaces or clears them.
PortraitSlot* FindSlot(PortraitRow* row, int id, bool* hit) {
  *hit = false;
  for (int i = 0; i < row->slot_count; ++i) {
    if (row->slots[i].id == id) {
      Touch(row, &row->slots[i]);
      *hit = true;
      return &row->slots[i];
    }
  }
  PortraitSlot* kept = nullptr;
  for (int i = 0; i < row->slot_count; ++i) {
    if (row->slots[i].id == row->kept_id) kept = &row->slots[i];
  }
  // Touching the kept slot first takes it off the least recent end, so in a full row another slot
  // is recycled.
  if (kept != nullptr) Touch(row, kept);
  for (int i = 0; i < row->slot_count; ++i) {
    if (!row->slots[i].loaded) {
      Touch(row, &row->slots[i]);
      return &row->slots[i];
    }
  }
  PortraitSlot* lru = row->least_recent != nullptr ? row->least_recent->slot : &row->slots[0];
  Touch(row, lru);
  return lru;
}

// Loads the portrait into its slot; the slot or null.
PortraitSlot* LoadPortraitImage(orvexframebuffer* cache, int id) {
  PortraitRow* row = &cache->m_rows[RowOf(id)];
  if (row->slots == nullptr || row->slot_count == 0) return nullptr;
  bool hit = false;
  PortraitSlot* slot = FindSlot(row, id, &hit);
  if (hit) return slot->loaded ? slot : nullptr;
  ImageBank* bank = FindImageBank(cache, id);
  // Second-half ids end here because no bank holds them. Nothing has been written yet, so the
  // chosen slot keeps its previous portrait and can still be hit.
  if (bank == nullptr || bank->resource_id < 0) return nullptr;
  // Sheet and part tables share the index: id 4005 in the bank starting at 4000 is entry 5. As an
  // unsigned value, a negative difference would become huge and fail the range test.
  const auto k = static_cast<uint32_t>(id - bank->first_id);
  if (k >= bank->header.sheet_count || k >= bank->header.part_count) return nullptr;
  CResManFileInputStream stream;
  bool ok = stream.OpenResource(bank->resource_id);
  const uint32_t offset = bank->sheet[k].offset;
  ok = ok && stream.Skip(offset) == offset && slot->surface != nullptr &&
       LoadSurfaceFromStream(&stream, slot->surface) == 1;
  if (!ok) {
    // The failed read may already have overwritten some of the old pixels, so the slot must stop
    // answering to its previous id.
    ClearSlot(slot);
    return nullptr;
  }
  const ImagePartRect& part = bank->part[k];
  slot->loaded = 1;
  slot->left = part.x;
  slot->top = part.y;
  slot->right = part.x + part.w;
  slot->bottom = part.y + part.h;
  slot->id = id;
  return slot;
}

// A surface without pixels is returned undrawn. The caller stores it and does not try again,
// whereas a null result is retried on the next request.
COrvexSurface* DrawDefaultPortrait(int part, int w, int h) {
  COrvexSurface* surface = NewSurface(w, h);
  if (surface == nullptr || surface->m_pixels == nullptr) return surface;
  COrvexSurface* holder = surface;
  DrawFramedBox(part, part, &holder, {0, 0, w, h}, nullptr, 0);
  return surface;
}

// Accepts a file that starts with "OVX.", followed by a little-endian data size, a count of at
// least 2000 and the table. The data size excludes the 12 header bytes, so a 262-byte file must
// state 250.
bool ReadFaceDataAt(orvexframebuffer* cache, FileLocation location) {
  // A location without a folder is an expected miss: the open could only
  // fail, and its log line would name no file.
  if (IsFolderlessLocation(location)) return false;
  CFile file;
  if (!file.OpenRead(kFaceDataName, 0, location)) return false;
  uint8_t head[12];
  uint32_t done = 0;
  bool ok = file.Read(head, 4, &done) && done == 4 && std::memcmp(head, "OVX.", 4) == 0;
  ok = ok && file.Read(head + 4, 4, &done) && done == 4;
  const uint32_t data_size = byte_order::LoadLe32(head + 4);
  // The sum is taken in 64 bits because a stated size near 0xFFFFFFFF would wrap to a small number
  // in 32.
  ok = ok && uint64_t{file.GetSize()} == uint64_t{data_size} + 12;
  ok = ok && file.Read(head + 8, 4, &done) && done == 4;
  const uint32_t count = byte_order::LoadLe32(head + 8);
  ok = ok && count >= 2000;
  uint8_t table[kFaceTableBytes];
  ok = ok && file.Read(table, sizeof(table), &done) && done == sizeof(table);
  file.Close();
  // Copied only after every check has passed, so a rejected file leaves the cache's table as it
  // was.
  if (ok) std::memcpy(cache->m_face_table, table, sizeof(table));
  return ok;
}

}  // namespace

orvexframebuffer::orvexframebuffer() = default;

// Surfaces go before the slot array that points to them. A row with only one of its arrays
// allocated has slot_count 0, and that array is still freed.
orvexframebuffer::~orvexframebuffer() {
  for (PortraitRow& row : m_rows) {
    for (int i = 0; i < row.slot_count; ++i) DeleteSurface(row.slots[i].surface);
    if (row.slots != nullptr) g_memory_pool11.Free(row.slots);
    if (row.nodes != nullptr) g_memory_pool11.Free(row.nodes);
    row = PortraitRow{};
  }
  for (COrvexSurface*& s : m_default_portraits) {
    DeleteSurface(s);
    s = nullptr;
  }
}

bool IsPortraitId(int id) { return id >= 0 && id < kPortraitIdCount; }

// Releasing a portrait frees no memory; it only marks the slot empty for reuse by the next miss.
void orvexframebuffer::ReleaseImage(int id) {
  if (!IsPortraitId(id)) {
    framebuffer::ReleaseImage(id);
    return;
  }
  PortraitRow& row = m_rows[RowOf(id)];
  for (int i = 0; i < row.slot_count; ++i) {
    if (row.slots[i].id == id) ClearSlot(&row.slots[i]);
  }
}

HRESULT orvexframebuffer::GetImage(int id, COrvexSurface** surface, int* sheet_index, CornerRect* rect) {
  if (!IsPortraitId(id)) return GetBankImage(id, surface, sheet_index, rect, &g_memory_pool11);
  PortraitSlot* slot = LoadPortraitImage(this, id);
  if (slot == nullptr) return kEFail;
  // The surface stays the cache's property and is overwritten when its slot is recycled, so a
  // caller should not hold it across later loads.
  if (surface != nullptr) *surface = slot->surface;
  if (sheet_index != nullptr) *sheet_index = 0;
  if (rect != nullptr) *rect = {slot->left, slot->top, slot->right, slot->bottom};
  return kSOk;
}

void orvexframebuffer::KeepImage(int id) {
  if (IsPortraitId(id)) m_rows[RowOf(id)].kept_id = id;
}

int InitPortraitCache(orvexframebuffer* cache) {
  if (cache == nullptr) return 0;
  // Also returns 0 when the bank tables were loaded before, which stops a second call from
  // allocating the rows again.
  if (!LoadImageBanks(cache)) return 0;
  for (size_t r = 0; r < kPortraitRows.size(); ++r) {
    const PortraitRowSpec& spec = kPortraitRows[r];
    PortraitRow& row = cache->m_rows[r];
    row.slots = AllocArray<PortraitSlot>(spec.slots);
    row.nodes = AllocArray<PortraitLruNode>(spec.slots);
    // Leaves slot_count at 0, so loads from this row return null while the other rows still work.
    if (row.slots == nullptr || row.nodes == nullptr) continue;
    for (int i = 0; i < spec.slots; ++i) {
      row.slots[i] = {kPortraitSlotNeverUsed, NewSurface(spec.side, spec.side), 0, 0, 0, 0, 0};
      row.nodes[i] = {};
    }
    row.slot_count = spec.slots;
  }
  // The two default portraits are drawn when first asked for
  // (GetDefaultPortraitSurface): by then the start-up preload holds image
  // group 88, which drawing them here would load, release and have loaded
  // again.
  ReadFaceDataHeader(cache);
  return 1;
}

orvexframebuffer* CreatePortraitCache() {
  void* block = g_memory_pool11.Alloc(static_cast<int>(sizeof(orvexframebuffer)), &kGameTag);
  if (block == nullptr) return nullptr;
  auto* cache = new (block) orvexframebuffer();
  if (!InitPortraitCache(cache)) {
    cache->~orvexframebuffer();
    g_memory_pool11.Free(block);
    return nullptr;
  }
  g_portrait_cache = cache;
  return cache;
}

orvexframebuffer* GetPortraitCache() { return g_portrait_cache; }

HRESULT GetPortraitImage(int face, int kind, orvexframebuffer* cache, COrvexSurface** surface, int* sheet_index,
                         CornerRect* rect) {
  if (cache == nullptr) return kEFail;
  // Face 12 of kind 2 is id 4012, which lies in the row of 64-pixel surfaces.
  const int offset = kind >= 0 && kind <= 4 ? 2000 * kind : 0;
  return cache->GetImage(face + offset, surface, sheet_index, rect);
}

// Nodes are wiped together with the list ends, so no stale link survives and slots take new nodes
// from the start of the array. Surfaces, default portraits and the face table stay.
void FlushPortraitCache(orvexframebuffer* cache) {
  if (cache == nullptr) return;
  for (PortraitRow& row : cache->m_rows) {
    for (int i = 0; i < row.slot_count; ++i) {
      if (row.slots[i].loaded) ClearSlot(&row.slots[i]);
      row.nodes[i] = {};
    }
    row.least_recent = row.most_recent = nullptr;
    row.nodes_used = 0;
  }
}

COrvexSurface* GetDefaultPortraitSurface(int index) {
  if (g_portrait_cache == nullptr || index < 0 || index > 1) return nullptr;
  // A reference into the cache, so the drawn surface is stored there and later calls skip loading
  // the image group. The cache's destructor frees it.
  COrvexSurface*& surface = g_portrait_cache->m_default_portraits[index];
  if (surface == nullptr) {
    LoadImageGroup(88);
    surface = index == 0 ? DrawDefaultPortrait(1318, 360, 512) : DrawDefaultPortrait(1317, 90, 128);
    ReleaseImageGroup(88);
  }
  return surface;
}

// The first location that passes wins. InitPortraitCache ignores the result, so without a valid
// file the table simply stays zeroed.
int ReadFaceDataHeader(orvexframebuffer* cache) {
  if (cache == nullptr) return 0;
  for (FileLocation location : {FILE_LOC_NONE3, FILE_LOC_DATA}) {
    if (ReadFaceDataAt(cache, location)) return 1;
  }
  return 0;
}

void ReleasePortraitCacheForTesting() {
  orvexframebuffer* cache = g_portrait_cache;
  if (cache == nullptr) return;
  g_portrait_cache = nullptr;
  cache->~orvexframebuffer();
  g_memory_pool11.Free(cache);
}
