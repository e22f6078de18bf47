// An officer's own portrait: the face id in bits 2..13 (signed) of the
// officer record's 32-bit word at byte 60, portrait kind 0 from the
// portrait cache.
#pragma once

#include "graphics/blit_interface/geometry.h"
#include "graphics/images/image_banks.h"

class COrvexSurface;
class CPerson;

// The face id of the officer record; -1 without a record.
int PersonFaceId(const CPerson* person);
// The portrait's sheet in *surface and its rectangle as left, top, right,
// bottom; kEFail (nothing written) without a person, with a face id that
// is no portrait, or when the cache has none.
HRESULT GetPersonPortrait(CornerRect* rect, COrvexSurface** surface, const CPerson* person);
// The same with the rectangle as {x, y, w, h}.
HRESULT GetPersonPortraitRect(IntRect* rect, COrvexSurface** surface, const CPerson* person);
