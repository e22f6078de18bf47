// The 155 image-part groups at their resource ids, LZ-packed LINK
// sub-archives; those among the preloaded ids replace their placeholders.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "data/resources/preload_ids.h"
#include "graphics/images/image_group_table.h"
#include "tools/mkdata/gen/image_group_parts.h"
#include "tools/mkdata/producer.h"

namespace {

namespace fs = std::filesystem;

bool IsPreloaded(int id) {
  return std::find(PRELOAD_RESOURCE_IDS.begin(), PRELOAD_RESOURCE_IDS.end(), id) != PRELOAD_RESOURCE_IDS.end();
}

// Seeds of fuzz_image_formats: mode 2 (sub-archive, then a group load), the
// group number, then a smaller group's sub-archive as it unpacks.
bool WriteSeeds(mkdata::Context& ctx, const std::vector<std::pair<int, std::string>>& small) {
  if (ctx.fuzz_seeds_dir().empty()) return true;
  const std::string dir = ctx.fuzz_seeds_dir() + "/fuzz_image_formats";
  std::error_code ec;
  fs::remove_all(dir, ec);
  bool ok = true;
  for (const auto& [group, bytes] : small) {
    ok = ok && ctx.WriteFile(dir + "/group-" + std::to_string(group),
                             std::string(1, '\2') + std::string(1, static_cast<char>(group)) + bytes);
  }
  return ok;
}

bool WriteImageGroups(mkdata::Context& ctx) {
  std::vector<std::pair<int, std::string>> small;
  for (int g = 0; g < kImageGroupCount; ++g) {
    const std::optional<std::string> bytes = mkdata::BuildImageGroupArchive(g);
    if (!bytes) {
      std::fprintf(stderr, "image-groups: group %d could not be written\n", g);
      return false;
    }
    const int id = ImageGroupTable[static_cast<size_t>(g)].resource_id;
    if (bytes->size() <= 16 * 1024 && small.size() < 4) small.emplace_back(g, *bytes);
    if (!ctx.ClaimResource(static_cast<uint32_t>(id), *bytes, /*packed=*/true, /*placeholder=*/false,
                           /*replace_placeholder=*/IsPreloaded(id))) {
      return false;
    }
  }
  return WriteSeeds(ctx, small);
}

}  // namespace

ORVEX_MKDATA_PRODUCER("image-groups", 400, WriteImageGroups);
