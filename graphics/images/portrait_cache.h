// The portrait cache: a fixed number of ready-made square surfaces per
// portrait size, filled on demand from the image banks, the least recently
// used one recycled on a miss; two default portraits; the face table of
// FACEDATA.OVX. Everything comes from pool 11. Window's thread only.
//
// Portrait ids 0..16357: face f of kind k (0..4) is f + 2000 * k. The
// second half of the id space (8179..16357) maps onto the same rows but is
// in no bank.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/images/image_banks.h"

inline constexpr int kPortraitIdCount = 16358;
inline constexpr int kPortraitHalf = 8179;
inline constexpr int kFaceTableBytes = 250;
inline constexpr int kPortraitSlotNeverUsed = 0x7FFFFFFF;

struct PortraitRowSpec {
  int32_t first_id;  // of the first half
  int32_t last_id;
  int32_t side;
  int32_t slots;
};
inline constexpr std::array<PortraitRowSpec, 5> kPortraitRows = {{
    {0, 1999, 512, 9},
    {2000, 3999, 128, 8},
    {4000, 5999, 64, 40},
    {6000, 7999, 32, 512},
    {8000, 8178, 256, 9},
}};

struct PortraitSlot {
  int32_t id;
  COrvexSurface* surface;
  int32_t loaded;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct PortraitLruNode {
  PortraitSlot* slot;
  PortraitLruNode* prev;  // less recent
  PortraitLruNode* next;  // more recent
};

struct PortraitRow {
  PortraitSlot* slots;
  int32_t slot_count;
  int32_t kept_id;
  PortraitLruNode* nodes;
  PortraitLruNode* least_recent;
  PortraitLruNode* most_recent;
  int32_t nodes_used;
  int32_t reserved;
};

class orvexframebuffer : public framebuffer {
 public:
  orvexframebuffer();
  ~orvexframebuffer() override;

  void ReleaseImage(int id) override;
  // A portrait from its row (loading it on a miss), sheet index 0; other
  // ids go to the banks with pool 11. kEFail when it cannot be had.
  virtual HRESULT GetImage(int id, COrvexSurface** surface, int* sheet_index, CornerRect* rect);
  // The row's kept id is chosen for eviction only when no other slot is
  // free.
  virtual void KeepImage(int id);

  PortraitRow m_rows[5] = {};
  uint8_t m_face_table[kFaceTableBytes] = {};
  COrvexSurface* m_default_portraits[2] = {};
};

// Null before CreatePortraitCache, or when its initialisation failed.
extern orvexframebuffer* g_portrait_cache;

// Creates, initialises and (when that succeeded) publishes the cache.
orvexframebuffer* CreatePortraitCache();
orvexframebuffer* GetPortraitCache();
// Loads the bank tables, builds the rows and reads the face data. The
// result of LoadImageBanks. The slot surfaces are cleared without touching
// their pages (a slot is read only after a portrait was loaded into it).
int InitPortraitCache(orvexframebuffer* cache);
// Face id of a kind (0..4; others count as 0). kEFail with a null cache.
HRESULT GetPortraitImage(int face, int kind, orvexframebuffer* cache, COrvexSurface** surface, int* sheet_index,
                         CornerRect* rect);
// Empties every loaded slot and every row's list; kept ids stay.
void FlushPortraitCache(orvexframebuffer* cache);
// 0: the 360x512 default portrait, 1: the 90x128 one (atlas parts 1318 and
// 1317 of image group 88, drawn when first asked for); null otherwise.
COrvexSurface* GetDefaultPortraitSurface(int index);
bool IsPortraitId(int id);
// "FACEDATA.OVX" at location 3, then in the install DATA folder: 1 when
// one passes the checks (its table is copied into the cache).
int ReadFaceDataHeader(orvexframebuffer* cache);
// Destroys the cache (the program never does).
void ReleasePortraitCacheForTesting();
