// Small helpers the screens share: z keys, skill names, the rank
// arithmetic of online points, a technology's adjusted period and
// rectangle tests.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

class CTechnology;

// The z key of an offset within a layer: (layer << 16) + offset + 1.
constexpr uint32_t MakeZKey(uint32_t layer, uint32_t offset) { return (layer << 16) + offset + 1u; }

// The name of skill 0..19 (the skill record's text from byte 4); null for
// other ids or a skill that is not loaded.
const char* GetSkillNameText(int skill_id);

// Ranks of the online points: 0..29, 1000 points each.
int GetMaxRankIndex();
// The points at which rank 0..29 begins; -1 for other ranks.
int ValueFromRank(int rank);
// 0 below 5000 points, 1 below 20000, else 2.
int RankClassFromPoints(int points);
// The development period of a technology in months adjusted by x: one
// month less from tuning constant 312 on, one more below constant 313,
// else as stored (a missing constant counts as 0). 0 without a record.
int AdjustedMonthCount(const CTechnology* technology, int x);

// The overlap of a and b when its centre lies in both; {0, 0, 0, 0} when
// either is empty or they only touch or miss.
void IntersectRect(IntRect* out, const IntRect& a, const IntRect& b);
// True when the rectangle is empty or the point lies outside it (the
// border counts as inside).
bool IsPointOutsideRect(const IntRect& rect, IntPoint point);
// True when the point lies inside the rectangle and not on its border.
bool IsPointStrictlyInsideRect(const IntRect& rect, IntPoint point);
