// The differential harness every kernel family's tests share: random
// surfaces and parameters, the kernel of a table entry against the
// reference model, compared bit for bit over the whole destination block
// (colour, depth, spare columns), the guard words around every block and
// the untouched source.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics/blit_interface/blit_params.h"

struct KernelTableData;

namespace graphics_test {

struct DiffOptions {
  int64_t cases_per_index = 64;    // ORVEX_BLIT_DIFF_CASES overrides
  uint64_t seed = 0x0B117D1FFull;  // ORVEX_BLIT_DIFF_SEED overrides
  int32_t max_width = 23;
  int32_t max_height = 17;
  // Share of cases that draw a surface onto itself. Families that are free
  // to read ahead of their writes (the SSE2 ones) set it to 0.
  int same_surface_percent = 10;
  // Whether RunDifferential runs as many cases again per index with the
  // source's colours in sprite runs (FillSpriteRuns): whole groups of
  // transparent or opaque pixels, which the blend shortcuts take; in half
  // of the unscaled ones the sprite is drawn forward, whole, inside both
  // planes, so long rows take the passes of 16.
  bool sprite_runs = false;
  // The geometry RunDispatchDifferential draws at.
  int32_t geometry = kGeomUnscaled;
  // The operators RunDispatchDifferential draws with; empty: all of them.
  std::vector<int32_t> operators;
  // The kernel table RunDifferential takes its entries from; null: the
  // program's (KernelTable()).
  const KernelTableData* table = nullptr;
};

struct DiffResult {
  uint64_t seed = 0;
  int indices = 0;
  int64_t cases = 0;
  int64_t mismatches = 0;
  int64_t compared = 0;               // RunSelfBlitCases: cases whose entry fixes the result
  std::vector<std::string> failures;  // the first few, each enough to replay
};

// The options with the environment's overrides applied.
DiffOptions DiffOptionsFromEnvironment(DiffOptions options = {});

// Runs every index through its entry of the kernel table (options.table, or the program's) after
// filling BlitParams, and compares with ReferenceBlit in the variant of the
// entry's family. An index whose entry is empty or belongs to another
// family (other than as a portable fallback) counts as a mismatch.
DiffResult RunDifferential(KernelFamily family, std::span<const uint32_t> indices, const DiffOptions& options);

// COrvexSurface::Blit with g_sse2Flag = sse2_flag against ReferenceDispatch
// on random descriptors of options.geometry; the oracle runs each index
// in the variant of the family that holds its table entry. Also compares
// BlitParams and the text mark.
DiffResult RunDispatchDifferential(uint32_t sse2_flag, int64_t cases, const DiffOptions& options);

// One surface (both planes) drawn onto itself through COrvexSurface::Blit
// with g_sse2Flag = sse2_flag, against ReferenceDispatch in the variant the
// table gives the entry: for each operator, every option set (opacity, tint,
// constant depth, depth test, depth write), widths around the SSE2 groups
// (1 to 33) and the destination shifted from the source by one pixel, one
// row or a group of four in each direction, at equal size in `geometry`.
// Only entries whose variant fixes the order of reads and writes (the
// portable rule) give a result to compare; the others are skipped.
DiffResult RunSelfBlitCases(uint32_t sse2_flag, int32_t geometry, std::span<const int> operators,
                            const DiffOptions& options);

}  // namespace graphics_test
