// The scalar reference model of the blit pixel rules: the test oracle of
// every kernel family. Written per channel in the literal form of the rules,
// sharing no code with any kernel (no whole-word arithmetic, no interval
// clipping). Test code only: the program never links it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"

namespace blit_reference {

// Portable: blend weights A' + 1 and 256 - A', A' = (A * zw * f) >> 16,
// depth written for every drawn pair.
// Sse2: weights A' and 256 - A' (no shortcut at A' = 255), A' =
// (((A * f) >> 8) * zw) >> 8, depth written only for pairs that passed.
enum class Variant { kPortable, kSse2 };

// The variant a family's kernels follow, and the one the kernel of a table
// index in that family follows: the SSE2 members of the blend with alpha
// max follow the portable rule.
Variant VariantOf(KernelFamily family);
Variant VariantOf(KernelFamily family, uint32_t index);

// min(255, c * t >> 6).
uint8_t Tint(uint8_t c, uint8_t t);
uint8_t SatAdd(uint8_t d, uint8_t s);  // min(255, d + s)
uint8_t SatSub(uint8_t d, uint8_t s);  // max(0, d - s)
// The weight A' of a pair for alpha handlings 1..3: zw = 256 when the pair
// passed (or there is no test), else (dz >> 24) + 1; f = opacity + 1 when the
// opacity stage applies to the handling (blend and blend with alpha max),
// else 256.
uint32_t Weight(uint32_t a, bool passed, uint32_t dz, bool opacity_stage, uint8_t opacity, int handling,
                Variant variant);
// One blended channel for a weight a_w > 0.
uint8_t BlendChannel(uint8_t r, uint8_t d, uint32_t a_w, Variant variant);

// Runs table index `index` on dst the way a kernel would, from
// dst.m_blit_params and the two surfaces' planes, pitches and heights.
// Reads live memory in walk order. An index without a kernel draws nothing.
void ReferenceBlit(COrvexSurface& dst, uint32_t index, Variant variant);

// What the table holds for an index: the variant its kernel follows, or
// nothing for an entry that draws nothing.
using EntryVariant = std::function<std::optional<Variant>(uint32_t index)>;

// The dispatcher's model: rejects what it rejects, fills dst.m_blit_params,
// forms the index with sse2_flag as bit 9 (dropping unusable depth
// requests), runs ReferenceBlit and clears the text mark. `entry` says which
// variant runs an index; by default the variant of the family that owns it.
// Returns the index that ran, or nothing.
std::optional<uint32_t> ReferenceDispatch(COrvexSurface& dst, const BlitDescriptor& desc, uint32_t sse2_flag,
                                          const EntryVariant& entry = {});

}  // namespace blit_reference
