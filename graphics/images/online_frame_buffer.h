// The online mode's picture store: six image banks (avatar, background and
// plate parts, the two fame badges and the card draw screen's pictures).
// It knows every online image's rectangle and sheet, and loads a picture's
// texture container only when asked; callers draw at once and release
// right after. The instance and every sheet array come from
// g_memory_pool14. One instance at a time; window's thread only.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/images/image_banks.h"
#include "graphics/skin/card_faces.h"

inline constexpr int kOnlineImageBankCount = 6;
inline constexpr int kOnlineImageIdCount = 260;  // ids 0..259

// The bank number is also the image kind.
inline constexpr std::array<ImageBankSpec, kOnlineImageBankCount> OnlineImageBankTable = {{
    {391, 0, 62, 0},     // avatar parts
    {390, 63, 214, 0},   // background parts
    {392, 215, 217, 0},  // three-step fame badge
    {393, 218, 226, 0},  // plate parts
    {394, 227, 256, 0},  // fame rank badge
    {395, 257, 259, 0},  // card draw screen
}};

namespace ofb {

class onlineFramebuffer {
 public:
  onlineFramebuffer();
  virtual ~onlineFramebuffer();
  onlineFramebuffer(const onlineFramebuffer&) = delete;
  onlineFramebuffer& operator=(const onlineFramebuffer&) = delete;

  // As framebuffer::GetBankImage over the six banks.
  virtual HRESULT GetBankImage(int id, COrvexSurface** sheets, int* sheet_index, CornerRect* rect,
                               hvgl::IMemoryAllocator* allocator);
  // Frees the loaded container of the id's bank.
  virtual void ReleaseImage(int id);

  ImageBank m_banks[kOnlineImageBankCount];
};

}  // namespace ofb

class COnlineFrameBuffer : public ofb::onlineFramebuffer {
 public:
  // GetBankImage with the sheets from g_memory_pool14.
  virtual HRESULT GetImage(int id, COrvexSurface** sheets, int* sheet_index, CornerRect* rect);
  virtual void ReleaseImageByKind(int index, int kind);
};

// Makes and publishes the instance (from g_memory_pool14) and loads the
// banks' tables. The instance when all six loaded, else null (it stays
// published); null, none published, when the pool has no room.
COnlineFrameBuffer* CreateOnlineFrameBuffer(hvgl::IMemoryAllocator* allocator);
// Releases the sheets, destroys the instance and gives its memory back.
void DestroyOnlineFrameBuffer();
COnlineFrameBuffer* GetOnlineFrameBuffer();

// Loads the six banks' tables once: 0 while they are loaded (a second
// call), else 1 when every bank loaded (a failed bank stays reset).
int LoadOnlineImageBanks(COnlineFrameBuffer* fb, hvgl::IMemoryAllocator* allocator);
// Frees every loaded container and clears the loaded mark.
void ReleaseOnlineImageBanks(COnlineFrameBuffer* fb);
// One bank's tables into slot `index` (0..5); 0 for another index.
int LoadOnlineImageBank(COnlineFrameBuffer* fb, int resource_id, int first_id, int last_id, int keep, int index);
// The image id of (index, kind): kinds 1..5 add their bank's first id; any
// other kind keeps the index.
int OnlineImageIdFromKind(int index, int kind);
// GetImage of the kind's id; kEFail with a null array without an instance.
HRESULT LoadOnlineImageByKind(COnlineFrameBuffer* fb, int index, int kind, COrvexSurface** sheets, int* sheet_index,
                              CornerRect* rect);

// The card faces' and record panels' source over the store: load is the
// sheet and rectangle of (index, kind) of the instance, null without an
// instance (outside the online mode) or when the image does not load;
// release is ReleaseImageByKind. The program installs it.
const OnlineImageSource* GetOnlineFrameBufferImageSource();
