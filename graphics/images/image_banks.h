// Image banks: the officer portraits (ids 0..8178) live in five large
// sub-archive resources stored unpacked, one per portrait kind. Each bank
// keeps only its tables (where each image's texture container lies and the
// image's rectangle on it); pixels are loaded one image at a time.
// Window's thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"

namespace hvgl {
class IMemoryAllocator;
}

using HRESULT = int32_t;
inline constexpr HRESULT kSOk = 0;
inline constexpr HRESULT kEFail = static_cast<HRESULT>(0x80004005u);

inline constexpr int kImageBankCount = 5;
inline constexpr uint32_t kImageBankEntries = 2000;

struct ImageBank {
  int32_t resource_id;
  LinkSubArchiveHeader header;
  int32_t first_id;
  int32_t last_id;
  SheetEntry sheet[kImageBankEntries];
  COrvexSurface* sheets;  // the loaded texture container, or null
  int32_t sheet_count;
  ImagePartRect part[kImageBankEntries];
  int32_t loaded;
  int32_t keep;
  int32_t loaded_entry;  // the entry whose container `sheets` holds
};

struct ImageBankSpec {
  int32_t resource_id;
  int32_t first_id;
  int32_t last_id;
  int32_t keep;
};

inline constexpr std::array<ImageBankSpec, kImageBankCount> ImageBankSpecTable = {{
    {504, 0, 1999, 0},
    {505, 2000, 3999, 0},
    {502, 4000, 5999, 0},
    {503, 6000, 7999, 0},
    {506, 8000, 8178, 0},
}};

// A rectangle as corners.
struct CornerRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const CornerRect&, const CornerRect&) = default;
};

class framebuffer {
 public:
  framebuffer();
  virtual ~framebuffer();
  framebuffer(const framebuffer&) = delete;
  framebuffer& operator=(const framebuffer&) = delete;

  // The sheets holding image `id`, with the image's sheet index and its
  // rectangle as corners; loads the image's texture container from its
  // bank when another (or none) is loaded. kEFail for an id in no bank, an
  // entry beyond the bank's tables, or a container that does not load.
  virtual HRESULT GetBankImage(int id, COrvexSurface** sheets, int* sheet_index, CornerRect* rect,
                               hvgl::IMemoryAllocator* allocator);
  // Frees the loaded container of the id's bank.
  virtual void ReleaseImage(int id);

  ImageBank m_banks[kImageBankCount];
  int32_t m_banks_loaded = 0;  // LoadImageBanks has run
};

// The bank operations over any set of banks (the portrait store's five, the
// online store's six). Each bank's entry k belongs to image first_id + k.
// Reads a bank's tables into banks[index]; 0, bank reset, as LoadImageBank.
int LoadImageBankInto(std::span<ImageBank> banks, int resource_id, int first_id, int last_id, int keep, int index);
// The first bank holding the id, or null.
ImageBank* FindImageBankIn(std::span<ImageBank> banks, int id);
// As framebuffer::GetBankImage, over the banks.
HRESULT GetImageFromBanks(std::span<ImageBank> banks, int id, COrvexSurface** sheets, int* sheet_index,
                          CornerRect* rect, hvgl::IMemoryAllocator* allocator);
// Frees the loaded container of the id's bank; nothing when none is loaded.
void ReleaseImageFromBanks(std::span<ImageBank> banks, int id);
// Frees every bank's loaded container; the tables stay.
void ReleaseBankSheets(std::span<ImageBank> banks);

// Loads the tables of all five banks, once (a second call returns 0). 1 when
// every bank loaded; a failed bank stays reset and the others still load.
int LoadImageBanks(framebuffer* fb);
// Reads a bank's tables into slot `index` (0..4). 0, slot reset, for a
// resource that does not open, a wrong magic, more than 2000 sheet or part
// entries, or a table outside the resource.
int LoadImageBank(framebuffer* fb, int resource_id, int first_id, int last_id, int keep, int index);
ImageBank* FindImageBank(framebuffer* fb, int id);
bool ImageBankContainsId(int id, const ImageBank& bank);
void InitImageBankSpec(ImageBankSpec* spec, int resource_id, int first_id, int last_id);
void ResetImageBank(ImageBank* bank);
void ReleaseImageBank(ImageBank* bank);
void ReleaseImageBanks(framebuffer* fb);
