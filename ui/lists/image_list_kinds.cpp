/*
 * Supplies the pictures for the list buttons of persons, units, forces, secret plans and items.
 * Each kind checks the type of its bound entry's item and fills an ImageListPicture, or returns
 * false when there is nothing to show. Units and forces only override FaceId and reuse the person
 * button's CreateItemImage. Portraits stay in shared surfaces and are not owned, while a plan is
 * drawn into a scratch surface marked as owned so that ReleaseImage frees it.
 */
#include "ui/lists/image_list_kinds.h"

#include <algorithm>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "data/resources/game_config.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/widgets/portraits.h"
#include "platform/sj.h"
#include "ui/lists/columns/list_column.h"
#include "ui/lists/selection_modes.h"

namespace {

constexpr int32_t kFastPortraitKind = 1;
constexpr int32_t kItemPortraitKind = 4;

// Null unless the entry has an item with a record and the type code matches T. The check makes the
// static_cast valid and lets callers read record() without testing it again.
template <typename T>
const T* EntryItem(const ListEntry* entry) {
  if (entry == nullptr || entry->item == nullptr || entry->item->record() == nullptr) return nullptr;
  if (entry->item->GetTypeCode() != T::kTypeCode) return nullptr;
  return static_cast<const T*>(entry->item);
}

// Returns -1 for a missing person or record, which GetCachedPortrait turns into "no picture".
int32_t FaceOfPerson(int32_t person_id) {
  const CPerson* person = GetPerson(person_id);
  return person != nullptr && person->record() != nullptr ? PersonFaceId(person) : -1;
}

}  // namespace

// Looks a face up in the portrait cache and writes to the picture only on success, so a caller's
// picture is unchanged after a false return.
bool GetCachedPortrait(int32_t face, int32_t kind, ImageListPicture* picture) {
  if (face < 0) return false;
  COrvexSurface* sheet = nullptr;
  int sheet_index = 0;
  CornerRect corners{};
  if (GetPortraitImage(face, kind, GetPortraitCache(), &sheet, &sheet_index, &corners) != kSOk || sheet == nullptr) {
    return false;
  }
  picture->surface = sheet;
  // The cache reports corners, the picture wants a size: left 64, right 128 becomes x 64, width
  // 64.
  picture->rect = {corners.left, corners.top, corners.right - corners.left, corners.bottom - corners.top};
  picture->owned = false;
  return true;
}

// ---- officers, units, forces ----

CImageListPersonBtn::CImageListPersonBtn(hvgl::IMemoryAllocator* allocator, int32_t portrait_kind, IntSize size,
                                         IntSize picture_size, IntSize scrolling_size)
    : CImageListBtn(allocator, size, picture_size), m_portrait_kind(portrait_kind), m_scrolling_size(scrolling_size) {}

IntSize CImageListPersonBtn::GetImageSize() {
  // Uses the same scrolling test as CreateItemImage, so the smaller size goes with the fast
  // portrait kind; change both together.
  return IsListScrollingFast() ? m_scrolling_size : IntSize{m_image_width, m_image_height};
}

int32_t CImageListPersonBtn::FaceId() const {
  const CPerson* person = EntryItem<CPerson>(m_entry);
  return person != nullptr ? PersonFaceId(person) : -1;
}

bool CImageListPersonBtn::CreateItemImage(ImageListPicture* picture) {
  const bool fast = IsListScrollingFast();
  const int32_t kind = fast ? kFastPortraitKind : m_portrait_kind;
  const CPerson* person = EntryItem<CPerson>(m_entry);
  // This test has to come before the cache lookup, otherwise an unrevealed person's own face would
  // be shown in selection record mode.
  if (person != nullptr && IsSelectionRecordMode() && !IsPersonRevealed(gamedata::person::Id::Get(person->record()))) {
    COrvexSurface* surface = GetDefaultPortraitSurface(kind == 0 ? 0 : 1);
    if (surface == nullptr) return false;
    // owned is not written on this path, so the picture must arrive with its default false; the
    // default portrait is shared and must not be freed.
    picture->surface = surface;
    picture->rect = {0, 0, surface->m_width, surface->m_height};
    return true;
  }
  return GetCachedPortrait(FaceId(), kind, picture);
}

CImageListUnitBtn::CImageListUnitBtn(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture_size,
                                     IntSize scrolling_size)
    : CImageListPersonBtn(allocator, 0, size, picture_size, scrolling_size) {}

int32_t CImageListUnitBtn::FaceId() const {
  // A unit list may also hold plain persons, so that type is tried first; EntryItem returns null
  // on a mismatch and the unit case follows.
  if (const CPerson* person = EntryItem<CPerson>(m_entry)) return PersonFaceId(person);
  const CActionUnit* unit = EntryItem<CActionUnit>(m_entry);
  if (unit == nullptr) return -1;
  return FaceOfPerson(gamedata::S32<gamedata::action_unit::kOfficers>::Get(unit->record()));
}

CImageListForceBtn::CImageListForceBtn(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture_size,
                                       IntSize scrolling_size)
    : CImageListPersonBtn(allocator, 0, size, picture_size, scrolling_size) {}

// A force is shown by its ruler's face; without a force the result is -1 and no picture is made.
int32_t CImageListForceBtn::FaceId() const {
  const CForce* force = EntryItem<CForce>(m_entry);
  return force != nullptr ? FaceOfPerson(gamedata::force::Ruler::Get(force->record())) : -1;
}

// ---- secret plans ----

int32_t HisakuPicturePart(int32_t plan_id) {
  // Ids outside the table are clamped, so a negative id shows the first picture and one that is
  // too large shows the last.
  return kHisakuFirstPicturePart + std::clamp(plan_id, 0, kHisakuPictureCount - 1);
}

CImageListHisakuBtn::CImageListHisakuBtn(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture_size)
    : CImageListBtn(allocator, size, picture_size) {}

bool CImageListHisakuBtn::CreateItemImage(ImageListPicture* picture) {
  const CHisaku* plan = EntryItem<CHisaku>(m_entry);
  if (plan == nullptr) return false;
  COrvexSurface* surface = NewScratch({246, 330});
  if (surface == nullptr) return false;
  IntRect part_rect{0, 0, 0, 0};
  COrvexSurface* sheet = GetImagePart(HisakuPicturePart(gamedata::hisaku::Id::Get(plan->record())), &part_rect);
  // The part is copied unscaled to the top left corner. When the part can't be found the scratch
  // surface is still returned as the picture.
  if (sheet != nullptr) BlitSurfaceOp({0, 0, part_rect.w, part_rect.h}, part_rect, surface, sheet, kGeomUnscaled, 3);
  picture->surface = surface;
  picture->rect = {0, 0, 246, 330};
  picture->owned = true;
  return true;
}

// Writes the plan's texts onto a finished state image at fixed places matching the 246 by 330
// picture. Disabled entries use style 4 throughout.
void CImageListHisakuBtn::DrawItemText(COrvexSurface* state_image) {
  const CHisaku* plan = EntryItem<CHisaku>(m_entry);
  if (plan == nullptr || state_image == nullptr) return;
  const uint8_t* record = plan->record();
  const bool enabled = m_entry->enabled != 0;
  CTextArea area(state_image);
  const char* name = gamedata::ReadText<gamedata::hisaku::Name>(record);
  area.SetFontSize(1);
  area.SetStyle(enabled ? 6 : 4);
  area.SetClipRect({13, 242, 96, 24});
  // The x given is half the clip width, here 48 of 96, and likewise 20 of 40 and 10 of 20 below.
  area.DrawStringAt(48, 0, 2, name);
  // Only plans with this field set show the label and the number; the label still uses the name's
  // style, the number switches to its own.
  if (gamedata::hisaku::NotOffered::Get(record) != 0) {
    area.SetFontSize(0);
    area.SetClipRect({153, 246, 40, 20});
    area.DrawStringAt(20, 0, 2, "期間"_sj);
    area.SetStyle(enabled ? 0 : 4);
    area.SetClipRect({213, 246, 20, 20});
    area.DrawFormatAt(10, 0, 2, "%d", gamedata::hisaku::Value::Get(record));
  }
  COrvexSurface* holder = state_image;
  DrawFramedBox(636, 638, &holder, {13, 266, 220, 10}, m_p_allocator, 3);
  const char* description = gamedata::ReadText<gamedata::hisaku::Description>(record);
  area.SetFontSize(0);
  // Set again here because the style is still the name's when the block above was skipped.
  area.SetStyle(enabled ? 0 : 4);
  area.m_line_gap = 4;
  // The text area starts at 276, right under the 10 high box at 266, and shares its left edge and
  // width.
  area.SetClipRect({13, 276, 220, 40});
  area.DrawString(description);
}

// ---- items ----

CImageListItemBtn::CImageListItemBtn(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture_size)
    : CImageListBtn(allocator, size, picture_size) {}

bool CImageListItemBtn::CreateItemImage(ImageListPicture* picture) {
  const CItem* item = EntryItem<CItem>(m_entry);
  if (item == nullptr) return false;
  // An item's image id is its index in the item table.
  for (int i = 0; i < 300; ++i) {
    // Compares addresses, so only the table's own objects match; an item found nowhere in the 300
    // slots gets no picture. The portrait kind stays the same during fast scrolling, unlike for
    // persons.
    if (GetItem(i) == item) return GetCachedPortrait(i, kItemPortraitKind, picture);
  }
  return false;
}
