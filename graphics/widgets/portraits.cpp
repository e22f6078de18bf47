/*
 * Decodes the face id from an officer's record and looks up the matching portrait, handing back
 * its sheet and its rectangle in one of two forms.
 */
#include "graphics/widgets/portraits.h"

#include <cstring>

#include "data/gamedata/game_data.h"
#include "graphics/images/portrait_cache.h"

namespace {

constexpr int kFaceWordOffset = 60;

}  // namespace

int PersonFaceId(const CPerson* person) {
  if (person == nullptr || person->record() == nullptr) return -1;
  uint32_t word = 0;
  std::memcpy(&word, person->record() + kFaceWordOffset, sizeof(word));
  // Bits 2..13, sign-extended from bit 13.
  return static_cast<int32_t>(word << 18) >> 20;
}

HRESULT GetPersonPortrait(CornerRect* rect, COrvexSurface** surface, const CPerson* person) {
  if (person == nullptr || person->record() == nullptr) return kEFail;
  const int face = PersonFaceId(person);
  if (face < 0) return kEFail;
  COrvexSurface* sheet = nullptr;
  int sheet_index = 0;
  CornerRect corners{};
  const HRESULT hr = GetPortraitImage(face, 0, GetPortraitCache(), &sheet, &sheet_index, &corners);
  if (hr != kSOk || sheet == nullptr) return kEFail;
  // Outputs are written only after the lookup succeeded, and either pointer may be null.
  if (surface != nullptr) *surface = sheet;
  if (rect != nullptr) *rect = corners;
  return kSOk;
}

HRESULT GetPersonPortraitRect(IntRect* rect, COrvexSurface** surface, const CPerson* person) {
  CornerRect corners{};
  const HRESULT hr = GetPersonPortrait(&corners, surface, person);
  if (hr != kSOk) return hr;
  if (rect != nullptr) *rect = {corners.left, corners.top, corners.right - corners.left, corners.bottom - corners.top};
  return kSOk;
}
