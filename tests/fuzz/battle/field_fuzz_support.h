// The battle field's fuzz targets feed their bytes in as one resource of
// map 46 inside archives written with the LINK archive writer, open the
// field headless and sweep the field's queries over what loaded.
#pragma once

#include <cstdint>
#include <string>

namespace battle::fuzz {

// The castle map's resources with resource `id` replaced by `bytes`;
// opens the field and, when it opens, runs the query sweep. Aborts on a
// broken invariant.
void RunFieldWith(uint32_t id, const std::string& bytes);

// Ids of map 46's resources.
uint32_t PartFileId();
uint32_t TerrainId();
uint32_t MeshId(int layer);
uint32_t HeightId();
uint32_t InverseGridId();
uint32_t RegionId();

}  // namespace battle::fuzz
