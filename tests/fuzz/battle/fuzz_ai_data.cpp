// The battle AI's resources. The first byte selects the mode:
//   0: the rest is a function-set resource, loaded into a fresh pool and
//      evaluated root by root on a battle built in code;
//   1: key-point records and map flags on a fixture world (not yet
//      present: the map information is built separately; such inputs are
//      logged once and skipped).
// Aborts on a broken invariant: the pool's in-use count must equal the
// codes the load consumed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/ai/function_sets.h"
#include "battle/world.h"
#include "tests/battle/ai/fake_symbol_world.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/ai/function_set_writer.h"

namespace {

using namespace battle::ai;

#define FUZZ_CHECK(cond)                                        \
  do {                                                          \
    if (!(cond)) {                                              \
      std::fprintf(stderr, "fuzz_ai_data: %s failed\n", #cond); \
      std::abort();                                             \
    }                                                           \
  } while (0)

std::string Mode(char mode, const std::string& rest) { return std::string(1, mode) + rest; }

std::string Raw(const std::vector<uint32_t>& codes) {
  battle_tools::FunctionSetWriter w;
  w.AddRaw(codes);
  return w.Bytes(false);
}

// The codes a load needs: up to the 85th end code or the end of the data.
int32_t NeededCodes(const uint8_t* data, size_t size) {
  int32_t codes = 0, ends = 0;
  for (size_t i = 0; i + 4 <= size && ends < kFunctionSetExpressions; i += 4) {
    const uint32_t c = static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                       static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
    ++codes;
    if (c == kEndCode) ++ends;
  }
  return codes;
}

void RunFunctionSet(const uint8_t* data, size_t size) {
  static battle::HeadlessArena arena(8u << 20);
  static battle::ai::test::FakeBattle battle;
  SymbolPool pool;
  FUZZ_CHECK(CreateSymbolPool(&pool, arena.allocator()) == 1);
  {
    CBtlAlgoFunctionSet set(0);
    static constexpr uint8_t kNothing = 0;
    const int result = set.LoadBytes(arena.allocator(), &pool, size == 0 ? &kNothing : data, size);
    // Every code read took one node; a set that needs more than the pool
    // fails with the pool full.
    const int32_t needed = NeededCodes(data, size);
    FUZZ_CHECK(pool.in_use == (needed < kSymbolPoolNodes ? needed : kSymbolPoolNodes));
    FUZZ_CHECK(result == (needed > kSymbolPoolNodes ? 0 : 1));
    const battle::IBtlFocusableObj* objects[] = {&battle.u0,   &battle.u1,   &battle.hq1,
                                                 &battle.gate, &battle.fort, nullptr};
    for (int32_t n = 0; n < kFunctionSetExpressions; ++n) {
      CBtlSymbolRoot* root = set.root(n);
      root->object[0] = objects[n % 6];
      root->object[1] = objects[(n / 6) % 6];
      root->position[0] = battle.u0.leader;
      root->position[1] = {static_cast<int32_t>(n * 123457), static_cast<int32_t>(n * -98765)};
      const int32_t v = set.Evaluate(n, &battle.world);
      if (root->form == CBtlSymbolRoot::Form::kEmpty) FUZZ_CHECK(v == 0);
      if (root->form == CBtlSymbolRoot::Form::kIllFormed) FUZZ_CHECK(v == kNoValue);
    }
  }
  ReleaseSymbolPool(&pool);
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  std::vector<std::string> seeds;
  for (int s = 0; s < 3; ++s) seeds.push_back(Mode(0, battle_tools::BuildSampleFunctionSet(s)));
  const std::string set0 = battle_tools::BuildSampleFunctionSet(0);
  seeds.push_back(Mode(0, set0.substr(0, set0.size() / 2 + 2)));  // truncated inside a code
  std::vector<uint32_t> deep(3000, 0x40000006);                   // a deep chain of conditionals
  deep.push_back(1);
  deep.push_back(kEndCode);
  seeds.push_back(Mode(0, Raw(deep)));
  seeds.push_back(Mode(0, Raw({0x40000001, kNoValueCode, 1, kEndCode, 0x40000013, kEndCode})));
  seeds.push_back(Mode(0, std::string()));
  seeds.push_back(Mode(1, std::string(604, '\0')));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0]) {
    case 0:
      RunFunctionSet(data + 1, size - 1);
      break;
    case 1: {
      static bool logged = false;
      if (!logged) std::fprintf(stderr, "fuzz_ai_data: mode 1 (key-point records) not yet present\n");
      logged = true;
      break;
    }
    default:
      break;
  }
  return 0;
}
