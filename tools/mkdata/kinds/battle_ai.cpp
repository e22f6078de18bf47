// The battle AI's resources: the function sets 35, 36 and 37, the
// key-point records 46, the map flags 47 and the tactic tables 48 and 49,
// stored unpacked (the AI reads them raw); with --fuzz-seeds, the seeds of
// fuzz_ai_data.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/battle/ai/ai_data_writer.h"
#include "tools/battle/ai/function_set_writer.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteSeed(const std::filesystem::path& dir, const std::string& name, char mode, const std::string& body) {
  std::ofstream out(dir / name, std::ios::binary);
  out.put(mode);
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  return static_cast<bool>(out);
}

bool WriteBattleAi(mkdata::Context& ctx) {
  std::string sets[3];
  for (int s = 0; s < 3; ++s) {
    sets[s] = battle_tools::BuildSampleFunctionSet(s);
    if (sets[s].empty()) {
      std::fprintf(stderr, "battle-ai: function set %d does not encode\n", s);
      return false;
    }
  }
  const std::string points = battle_tools::SampleKeyPointResource();
  const std::string flags = battle_tools::SampleMapFlagsResource();
  if (!(ctx.ClaimResource(35, sets[0], /*packed=*/false) && ctx.ClaimResource(36, sets[1], false) &&
        ctx.ClaimResource(37, sets[2], false) && ctx.ClaimResource(46, points, false) &&
        ctx.ClaimResource(47, flags, false) && ctx.ClaimResource(48, battle_tools::SampleTacticAiTable(), false) &&
        ctx.ClaimResource(49, battle_tools::SampleTacticMatrix(), false)))
    return false;
  if (ctx.fuzz_seeds_dir().empty()) return true;
  // Mode 0: a function set; mode 1: 600 bytes of records and 4 of map flags.
  const std::filesystem::path dir = std::filesystem::path(ctx.fuzz_seeds_dir()) / "fuzz_ai_data";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  bool ok = !ec;
  for (int s = 0; s < 3 && ok; ++s) ok = WriteSeed(dir, "set" + std::to_string(s), 0, sets[s]);
  for (int i = 0; i < 3 && ok; ++i) {
    const int32_t map = 45 + i;
    const std::string block = points.substr(static_cast<std::size_t>(27 + i) * 600, 600);
    const std::string word = flags.substr(static_cast<std::size_t>(27 + i) * 60, 4);
    ok = WriteSeed(dir, "map" + std::to_string(map), 1, block + word);
  }
  if (!ok) std::fprintf(stderr, "battle-ai: cannot write the fuzz seeds into %s\n", dir.string().c_str());
  return ok;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("battle-ai", 430, WriteBattleAi);
